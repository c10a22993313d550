// Replays inputs through the fuzz harness without libFuzzer, so that the
// normal test run (any compiler, any sanitizer preset) checks the corpus.
// Arguments: files, or directories whose regular files are replayed in name
// order.  A contract violation aborts inside the harness; a clean run prints
// how many inputs it replayed.  With --types it prints the harness's table of
// the model types instead (for fuzz/make_corpus.py).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
void print_fuzz_model_table();

namespace {

bool replay(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--types") {
        print_fuzz_model_table();
        return 0;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs given\n");
        return 1;
    }
    std::size_t replayed = 0;
    for (const auto& file : files) {
        if (!replay(file)) return 1;
        ++replayed;
    }
    // An empty input must be harmless too.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %zu inputs without a contract violation\n", replayed);
    return 0;
}
