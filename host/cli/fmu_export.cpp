// sdlm fmu: writes the FMU archive of a bench (libzip).
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../fmu/model_description.hpp"
#include "../fmu/variables.hpp"
#include "command.hpp"
#include "fmu_export.hpp"
#include "sdlm/ascii.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/file_text.hpp"

namespace sdlm::cli {
namespace {

// Turns one bench into a zip archive that holds the model description, the runtime as its binary,
// and the bench, library and settings as resources. export_fmu checks the options and finds the
// runtime first, then builds the circuit, which is not run: it serves to find errors and to derive
// the description's variables. write_fmu hands the members to archive, which remembers the first
// failure and ignores later members, so only close() has to be asked for an error.
constexpr const char* runtime_file_name = "sdlm_fmu_runtime.so";

// The empty test comes first because the digit test reads the first character. bit_4 passes, while
// 4bit and bit-4 are refused.
bool c_identifier(const std::string& name) {
    if (name.empty() || ascii::is_digit(name[0])) return false;
    for (const char c : name) {
        if (!(ascii::is_letter_or_digit(c) || c == '_')) return false;
    }
    return true;
}

// Without a slash find_last_of answers npos, and npos + 1 wraps to 0, so the whole string is kept.
// In work/adder.bench the slash is at 4, so the name starts at 5: adder.bench.
std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Asks for read permission, not mere existence, so a file that cannot be read counts as absent.
bool file_exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// Beside sdlm in a build tree; in lib/sys_digital_logic_models/ of an install
// tree, found from sdlm's own folder.
std::string runtime_path() {
    const std::string folder = sdlm::running_program_folder();
    if (!folder.empty()) {
        // The names are appended to folder with no separator, so folder has to end in a slash. The
        // first readable candidate wins.
        for (const std::string& candidate :
             {folder + runtime_file_name,
              folder + SDLM_FMU_RUNTIME_DIRECTORY_FROM_TOOL + "/" + runtime_file_name}) {
            if (file_exists(candidate)) return candidate;
        }
    }
    // Consulted last, so a runtime found from the tool's folder takes precedence. The value is not
    // tested here; archive::file reports one that cannot be read.
    if (const char* configured = std::getenv("SDLM_FMU_RUNTIME"); configured && *configured) return configured;
    return "";
}

// The archive's members, written in one go; the strings live until then.
class archive {
public:
    explicit archive(const std::string& path) : path_(path) {
        int error = 0;
        // The contents of an existing archive are disregarded, not added to. libzip writes the
        // archive in zip_close, so a failure before that leaves an old file as it was.
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            zip_error_t reason;
            // There is no archive to ask for the reason when zip_open fails, so the message is
            // made from the error code.
            zip_error_init_with_code(&reason, error);
            failure_ = "cannot write " + path + ": " + zip_error_strerror(&reason);
            zip_error_fini(&reason);
        }
    }
    ~archive() {
        // zip_ is still set when close() failed or was never reached; the pending members are then
        // dropped unwritten.
        if (zip_) zip_discard(zip_);
    }
    archive(const archive&) = delete;
    archive& operator=(const archive&) = delete;

    void directory(const std::string& name) {
        // zip_ is null when the constructor failed, so failure_ must be tested before libzip is
        // called.
        if (failure_.empty() && zip_dir_add(zip_, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail(name);
    }
    void text(const std::string& name, std::string content) {
        if (!failure_.empty()) return;
        texts_.push_back(std::move(content));
        const std::string& kept = texts_.back();
        // The final 0 tells libzip not to free the buffer. It reads the bytes only in zip_close,
        // so the string must stay in place until then.
        add(name, zip_source_buffer(zip_, kept.data(), kept.size(), 0));
    }
    void file(const std::string& name, const std::string& from) {
        if (!failure_.empty()) return;
        // Names the unreadable file here; a failure met only in zip_close is reported for the
        // archive as a whole.
        if (!file_exists(from)) {
            failure_ = "cannot read " + from;
            return;
        }
        add(name, zip_source_file(zip_, from.c_str(), 0, -1));  // -1: to the end
    }
    // Writes the archive; answers the failure, or "" when it is written.
    std::string close() {
        // A successful zip_close frees the archive, so zip_ is cleared to keep the destructor from
        // discarding it again. After a failed one zip_ stays set, and the destructor releases it.
        if (failure_.empty() && zip_close(zip_) < 0) fail("the archive");
        else if (failure_.empty()) zip_ = nullptr;
        return failure_;
    }

private:
    // Deflated at the fastest level: the binaries are most of the archive,
    // and the best level takes several times as long for little gain.
    void add(const std::string& name, zip_source_t* source) {
        // zip_file_add takes over the source only when it succeeds; otherwise the source still
        // belongs to this method and is freed below. A source that could not be made joins the
        // same failure path as index -1.
        const zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            if (source) zip_source_free(source);
            fail(name);
        } else if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) < 0) {
            fail(name);
        }
    }
    void fail(const std::string& what) {
        // The reason is read from zip_, so this may be called only while the archive is open.
        failure_ = "cannot write " + what + " in " + path_ + ": " + zip_strerror(zip_);
    }

    std::string path_;
    zip_t* zip_ = nullptr;
    std::deque<std::string> texts_;  // a deque: the buffers never move
    std::string failure_;
};

void print_diagnostics(const sdlm::bench::diagnostics& found) {
    for (const auto& d : found) std::fprintf(stderr, "%s\n", d.text().c_str());
}

// Without --step the step is 0.001 s. Infinity and NaN need the finite test of their own, since a
// number may be written as inf or nan.
double step_seconds(const std::optional<std::string>& text) {
    if (!text) return 0.001;
    double step = 0.0;
    if (!sdlm::bench::parse_number(*text, step) || !std::isfinite(step) || step <= 0.0) {
        fail_usage("--step needs a number of seconds above 0, got '" + *text + "'", "fmu");
    }
    return step;
}

std::string model_identifier(const std::string& output) {
    const std::string file = base_name(output);
    const std::string suffix = ".fmu";
    // The size test refuses a bare ".fmu" and keeps the unsigned subtraction after it from
    // wrapping. out/adder.fmu passes and gives the identifier adder.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
        fail_usage("-o needs a file name ending in .fmu, got '" + output + "'", "fmu");
    }
    const std::string name = file.substr(0, file.size() - suffix.size());
    if (!c_identifier(name)) {
        fail_usage("the FMU's name '" + name + "' (from -o) must be a C identifier: letters, digits and '_', "
                   "not starting with a digit", "fmu");
    }
    return name;
}

struct counts {
    std::size_t inputs = 0, outputs = 0, parameters = 0;
};

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

counts count_of(const std::vector<sdlm::fmu::variable>& variables) {
    counts c;
    for (const auto& v : variables) {
        if (v.role == sdlm::fmu::causality::input) ++c.inputs;
        if (v.role == sdlm::fmu::causality::output) ++c.outputs;
        if (v.role == sdlm::fmu::causality::parameter) ++c.parameters;
    }
    return c;
}

std::string write_fmu(const std::string& output, const sdlm::fmu::description& description,
                      const std::string& bench_text, const std::string& library_path, const std::string& runtime) {
    sdlm::fmu::settings settings;
    settings.bench_file = base_name(description.bench_file);
    settings.library_file = base_name(library_path);
    // Two members of resources/ must not share a name, so a bench called like the settings file or
    // the library is stored as circuit.bench. The settings text is made from the same field, so it
    // names the bench as stored.
    if (settings.bench_file == sdlm::fmu::settings_file || settings.bench_file == settings.library_file) {
        settings.bench_file = "circuit.bench";
    }
    settings.step = description.step;
    archive zip(output);
    zip.text("modelDescription.xml", sdlm::fmu::model_description_xml(description));
    zip.directory("binaries");
    zip.directory("binaries/linux64");
    // The same runtime goes into each FMU under the model identifier, the name by which an FMI
    // importer looks for the binary.
    zip.file("binaries/linux64/" + description.model_identifier + ".so", runtime);
    zip.directory("resources");
    zip.text("resources/" + settings.bench_file, bench_text);
    zip.file("resources/" + settings.library_file, library_path);
    zip.text(std::string("resources/") + sdlm::fmu::settings_file, sdlm::fmu::settings_text(settings));
    return zip.close();
}

}  // namespace

int export_fmu(arguments& args) {
    // The options are taken out before positional(), which treats a leftover one as unknown.
    const std::string path = library_path(args);
    const auto output = args.value("-o");
    const double step = step_seconds(args.value("--step"));
    const std::string bench_path = args.positional(1, "BENCH")[0];
    if (!output || output->empty()) fail_usage("-o NAME.fmu is missing", "fmu");
    const std::string identifier = model_identifier(*output);
    const std::string runtime = runtime_path();
    if (runtime.empty()) {
        std::fprintf(stderr,
                     "sdlm: the FMU runtime %s is neither beside sdlm, nor in %s/ from sdlm's folder, nor named by "
                     "SDLM_FMU_RUNTIME\n",
                     runtime_file_name, SDLM_FMU_RUNTIME_DIRECTORY_FROM_TOOL);
        return exit_failure;
    }

    const auto library = load_library(path);
    if (!library) return exit_failure;
    std::string bench_text;
    if (const int error = sdlm::read_whole_file(bench_path, bench_text)) {
        std::fprintf(stderr, "%s: cannot read the bench: %s\n", sdlm::bench::printable(bench_path).c_str(),
                     std::strerror(error));
        return exit_failure;
    }
    sdlm::bench::diagnostics found;
    const sdlm::bench::bench bench = sdlm::bench::parse(bench_text, bench_path, found);
    std::unique_ptr<sdlm::bench::circuit> circuit;
    // A bench with errors is not built; circuit then stays null, and the diagnostics are still
    // printed below.
    if (!sdlm::bench::has_errors(found)) circuit = sdlm::bench::circuit::build(*library, bench, found);
    sdlm::fmu::description description;
    if (circuit) description.variables = sdlm::fmu::variables_of(bench, *circuit, found);
    print_diagnostics(found);
    // found is examined again because variables_of can add errors after the circuit was built.
    if (!circuit || sdlm::bench::has_errors(found)) return exit_failure;

    description.model_identifier = identifier;
    description.guid = sdlm::fmu::guid_of(bench_text, step);
    description.bench_file = base_name(bench_path);
    description.step = step;
    // The bench's step count becomes seconds: 50 steps of 0.001 s stop at 0.05 s.
    description.stop_time = static_cast<double>(bench.steps > 0 ? bench.steps : sdlm::bench::default_steps) * step;
    const std::string failure = write_fmu(*output, description, bench_text, library->path(), runtime);
    if (!failure.empty()) {
        std::fprintf(stderr, "sdlm: %s\n", failure.c_str());
        return exit_failure;
    }
    const counts c = count_of(description.variables);
    std::printf("fmu %s: %s, %s, %s, step %s s, guid %s\n", output->c_str(), plural(c.inputs, "input").c_str(),
                plural(c.outputs, "output").c_str(), plural(c.parameters, "parameter").c_str(),
                sdlm::fmu::seconds_text(step).c_str(), description.guid.c_str());
    return exit_ok;
}

}  // namespace sdlm::cli
