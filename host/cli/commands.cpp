// The tool's commands.  Each lives in a file of its own and is listed here once.
#include <cstdio>

#include "command.hpp"
#include "sdlm/bench.hpp"

namespace sdlm::cli {

// Joins the command entries defined elsewhere into the one table that the tool's main searches and
// lists, and gives the commands a shared way to find and load the library.
extern const command list_entry;
extern const command describe_entry;
extern const command run_entry;
extern const command fmu_entry;
extern const command import_entry;
extern const command synth_entry;

const std::vector<command>& commands() {
    // Built on the first call and kept until the program ends, so the pointers that find_command
    // hands out stay valid.
    static const std::vector<command> all = {
        list_entry,
        describe_entry,
        run_entry,
        fmu_entry,
        import_entry,
        synth_entry,
    };
    return all;
}

std::string library_path(arguments& args) {
    if (auto given = args.value("--library")) {
        // Reached by "--library=" with nothing after it; a missing option takes the default path
        // instead.
        if (given->empty()) fail_usage("--library needs a path", "");
        return *given;
    }
    return sdlm::library::default_path();
}

std::unique_ptr<sdlm::library> load_library(const std::string& path) {
    try {
        return std::make_unique<sdlm::library>(path);
    } catch (const sdlm::library_error& error) {
        std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(error.what()).c_str());
        return nullptr;
    }
}

}  // namespace sdlm::cli
