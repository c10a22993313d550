// What sdlm synth does: Verilog to a bench in one command, through yosys and
// sdlm's synthesis script, then the import.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "netlist_actions.hpp"
#include "netlist_commands.hpp"
#include "sdlm/file_text.hpp"

namespace sdlm::cli {
namespace {

// Looks up yosys and the synthesis script, runs yosys in a child process on a command file written
// to a scratch directory, and hands the resulting netlist to import_to_bench. synthesise_design
// turns the arguments into import options and checks the top module's name; synthesise then goes
// through the stages in order, and a stage that fails prints its reason and ends the command with
// exit_failure. The tools, script and designs are checked before the scratch directory is made,
// and that directory must outlive both the yosys run and the import, which read from it.
bool executable_file(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The script: share/sdlm beside the bin directory of the build or install tree.
std::string synthesis_script() {
    // The folder is joined without a separator, so it has to end in a slash: "/opt/bin/" gives
    // "/opt/bin/../share/sdlm/sdlm_synth.ys".
    const std::string folder = sdlm::running_program_folder();
    return (folder.empty() ? std::string("./") : folder) + "../share/sdlm/sdlm_synth.ys";
}

// yosys on PATH, or empty.
std::string find_yosys() {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "";
    std::size_t start = 0;
    // The bound is <= so that an empty last entry is still seen: for "/usr/bin:" the second pass
    // has start = 9 = size, and an empty entry means the current directory.
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string directory = end > start ? directories.substr(start, end - start) : ".";
        if (executable_file(directory + "/yosys")) return directory + "/yosys";
        start = end + 1;
    }
    return "";
}

// A word of a yosys script in double quotes; yosys has no escape for a
// quote inside one, so such a name is refused.
std::optional<std::string> quoted(const std::string& word) {
    if (word.find_first_of("\"\n\r") != std::string::npos) return std::nullopt;
    return "\"" + word + "\"";
}

// Owns the directory and the files listed in it. Files go first because rmdir removes only an
// empty directory; a listed file that was never written does no harm, as remove's result is
// ignored.
struct scratch_directory {
    std::string path;
    std::vector<std::string> files;
    ~scratch_directory() {
        for (const auto& file : files) std::remove(file.c_str());
        if (!path.empty()) ::rmdir(path.c_str());
    }
};

bool make_scratch_directory(scratch_directory& scratch) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/sdlm-synth-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null. The path
    // is stored only on success, which leaves the destructor nothing to remove after a failure.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return false;
    scratch.path = buffer.data();
    return true;
}

// The yosys commands of one run, after the designs are read: choose the
// top, synthesise by the script's text, write the netlist.
std::optional<std::string> run_commands(const std::string& top, const std::string& script_text,
                                        const std::string& netlist) {
    auto netlist_word = quoted(netlist);
    if (!netlist_word) return std::nullopt;
    // top goes in unquoted, so the caller must have passed it through valid_module_name: a space
    // or semicolon would change the command.
    return "hierarchy -check -top " + top + "\n" + script_text + "\nwrite_json " + *netlist_word + "\n";
}

// Runs yosys on the designs (Verilog whatever their names end with) and
// then the commands; answers how it ended: "" when it succeeded.
std::string run_yosys(const std::string& yosys, const std::vector<std::string>& designs,
                      const std::string& commands) {
    // -q keeps yosys's ordinary log off standard output, where the bench goes when no -o is given.
    std::vector<std::string> words = {yosys, "-q", "-f", "verilog"};
    // A design named "-x.v" becomes "./-x.v", or yosys would take it for an option.
    for (const auto& design : designs) words.push_back(design[0] == '-' ? "./" + design : design);
    words.insert(words.end(), {"-s", commands});
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not grow or change from here on.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("it could not be started: ") + std::strerror(errno);
    if (child == 0) {
        ::execv(yosys.c_str(), argv.data());
        // _Exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which could otherwise print twice. It is reached only when execv fails, and the parent
        // reads 127 as that.
        std::_Exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal caught while waiting interrupts waitpid without ending the child, so the wait
        // is repeated.
        if (errno != EINTR) return std::string("waiting for it failed: ") + std::strerror(errno);
    }
    if (WIFSIGNALED(status)) return "it was stopped by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 0) return "";
    if (WEXITSTATUS(status) == 127) return "it could not be run";
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Accepts ASCII letters, digits, _ and $, with no digit first: "top_1" passes, "1top" and "a b" do
// not. Escaped Verilog identifiers are refused too.
bool valid_module_name(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '$';
        if (!word) return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

int synthesise(const std::vector<std::string>& designs, const netlist::import_options& options,
               const std::optional<std::string>& output, const std::optional<std::string>& keep_netlist) {
    const std::string yosys = find_yosys();
    if (yosys.empty()) {
        std::fprintf(stderr,
                     "sdlm: synth needs yosys, which is not on PATH; install it (Debian: apt-get install yosys)\n");
        return exit_failure;
    }
    const std::string script = synthesis_script();
    std::string script_text;
    if (const int error = sdlm::read_whole_file(script, script_text)) {
        std::fprintf(stderr, "sdlm: cannot read the synthesis script %s: %s (is sdlm installed whole?)\n",
                     script.c_str(), std::strerror(error));
        return exit_failure;
    }
    for (const auto& design : designs) {
        if (::access(design.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "sdlm: cannot read the design '%s'\n", design.c_str());
            return exit_failure;
        }
    }
    scratch_directory scratch;
    if (!make_scratch_directory(scratch)) {
        std::fprintf(stderr, "sdlm: cannot make a scratch directory: %s\n", std::strerror(errno));
        return exit_failure;
    }
    const std::string netlist = keep_netlist ? *keep_netlist : scratch.path + "/netlist.json";
    const std::string commands = scratch.path + "/synth.ys";
    // A netlist kept by --json stays off the list, so the cleanup leaves it in place.
    if (!keep_netlist) scratch.files.push_back(netlist);
    // Listed before it is written, so that a partly written file is also removed on an early
    // return.
    scratch.files.push_back(commands);
    const auto text = run_commands(options.top, script_text, netlist);
    if (!text) {
        std::fprintf(stderr, "sdlm: the netlist's file name holds a double quote or a line break, which yosys "
                             "cannot write to\n");
        return exit_failure;
    }
    if (!sdlm::write_whole_file(commands, *text)) {
        std::fprintf(stderr, "sdlm: cannot write yosys's commands to %s\n", commands.c_str());
        return exit_failure;
    }
    const std::string failure = run_yosys(yosys, designs, commands);
    if (!failure.empty()) {
        std::fprintf(stderr, "sdlm: yosys failed (%s) on %s; its messages are above\n", failure.c_str(),
                     designs[0].c_str());
        return exit_failure;
    }
    // The import finishes before scratch is destroyed, so a netlist in the scratch directory is
    // still there to read.
    return import_to_bench(netlist, options, output);
}

}  // namespace

int synthesise_design(arguments& args) {
    netlist::import_options options;
    library_path(args);  // taken like every command's; synthesis loads no library
    options.clocks = clock_ports(args, "synth");
    const auto top = args.value("--top");
    const auto output = args.value("-o");
    const auto keep_netlist = args.value("--json");
    const std::vector<std::string> designs = args.positional_list("DESIGN.v");
    // Relies on fail_usage not returning, since top is dereferenced below.
    if (!top) fail_usage("--top NAME is needed: the design's top module", "synth");
    if (!valid_module_name(*top)) fail_usage("--top '" + *top + "' is not a Verilog module name", "synth");
    options.top = *top;
    // The origin names every design, separated by spaces: a.v and b.v give "a.v b.v". The list
    // must hold at least one name here.
    options.origin = designs[0];
    for (std::size_t i = 1; i < designs.size(); ++i) options.origin += " " + designs[i];
    return synthesise(designs, options, output, keep_netlist);
}

}  // namespace sdlm::cli
