// sdlm: the reference host's command-line tool.  It lists and describes the
// library's model types and runs bench files: circuits of model instances
// driven step by step as a time-step system simulator drives them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command.hpp"
#include "sdlm/bench.hpp"

namespace {

using sdlm::cli::arguments;
using sdlm::cli::command;
using sdlm::cli::fail_usage;

// The command lines come from commands() at each call, so a new entry there shows up without a
// change to this text. Only help is added by hand, since dispatch answers it itself.
std::string general_help() {
    std::string text =
        "usage: sdlm COMMAND [ARGUMENTS] [--library PATH]\n"
        "\n"
        "Loads the digital-logic model library and drives its models as a\n"
        "time-step system simulator does.\n"
        "\n"
        "commands:\n";
    auto line = [&](const std::string& name, const char* summary) {
        // Pads the name to 16 columns, then adds two spaces: "run" gets 13 + 2 blanks. A name of
        // 16 letters or more gets one blank instead, because 16 - name.size() is unsigned and
        // would wrap to a huge count.
        text += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + "  " + summary + "\n";
    };
    for (const command& c : sdlm::cli::commands()) line(c.name, c.summary);
    line("help [COMMAND]", "this text, or the help of a command");
    text +=
        "\n"
        "options of every command:\n"
        "  --library PATH    the library to load; by default the one beside this\n"
        "                    tool or in the lib/ folder of its install, else the\n"
        "                    file that SDLM_LIBRARY names\n"
        "  --help            the command's help\n"
        "  --version         the versions of sdlm and of the library (alone, without\n"
        "                    a command)\n"
        "\n"
        "exit status: 0 success, 1 bench or library error, 2 usage error\n";
    return text;
}

// The name must match exactly, letter case included. Callers have to test for null before they use
// the answer.
const command* find_command(const std::string& name) {
    for (const command& c : sdlm::cli::commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// The command word: the first word that is not an option (nor the value of
// --library), taken out of words.
std::string take_command(std::vector<std::string>& words) {
    std::size_t at = 0;
    for (; at < words.size(); ++at) {
        const std::string& w = words[at];
        if (w == "--library") {
            ++at;  // its value
            continue;
        }
        // In "--library x.so run b" the search stops at run. Values of other options are not
        // stepped over: "--steps 5 run b" would give 5 as the command, so a command's options
        // belong after its name.
        if (w.empty() || w[0] != '-') break;
    }
    if (at == words.size()) return "";
    std::string command = words[at];
    words.erase(words.begin() + static_cast<long>(at));
    return command;
}

// words is what followed "help": none gives the general text, one gives that command's help.
int help_command(const std::vector<std::string>& words) {
    if (words.size() > 1) fail_usage("help takes at most one command", "");
    if (words.empty()) {
        std::fputs(general_help().c_str(), stdout);
        return sdlm::cli::exit_ok;
    }
    const command* about = find_command(words[0]);
    // about is dereferenced right after this, so the code relies on fail_usage not returning.
    if (about == nullptr) fail_usage("unknown command '" + words[0] + "'", "");
    std::fputs(about->help, stdout);
    return sdlm::cli::exit_ok;
}

// The tool's version, and the library's as loaded from --library or the
// default place.
int version_command(std::vector<std::string> words) {
    std::printf("sdlm %s\n", SDLM_VERSION);
    arguments args(std::move(words), "");
    // Read outside the try block, so a usage error in the words reaches main and gets the usage
    // exit status.
    const std::string path = sdlm::cli::library_path(args);
    try {
        const sdlm::library library(path);
        std::printf("library %s: interface version 0x%x\n", path.c_str(), static_cast<unsigned>(library.version()));
    } catch (const sdlm::library_error& error) {
        std::printf("library not loaded: %s\n", error.what());
    }
    return sdlm::cli::exit_ok;
}

int dispatch(std::vector<std::string> words) {
    const std::string name = take_command(words);
    if (name.empty()) {
        // Without a command, the first of --help, -h and --version in the order typed decides.
        for (const auto& w : words) {
            if (w == "--help" || w == "-h") return help_command({});
            if (w == "--version") {
                // Only the first --version is taken out. What remains, such as --library PATH, is
                // what version_command reads its path from.
                words.erase(std::find(words.begin(), words.end(), "--version"));
                return version_command(words);
            }
        }
        if (!words.empty() && words.back() == "--library") fail_usage("--library needs a value", "");
        fail_usage("no command given", "");
    }
    if (name == "help") return help_command(words);
    const command* chosen = find_command(name);
    if (chosen == nullptr) fail_usage("unknown command '" + name + "'", "");
    arguments args(words, name);
    // Tested before run is called, so "sdlm run --help" prints the help instead of complaining
    // that the bench is not given.
    if (args.flag("--help") || args.flag("-h")) {
        std::fputs(chosen->help, stdout);
        return sdlm::cli::exit_ok;
    }
    return chosen->run(args);
}

// The status of a command whose output did not all reach standard output
// (a full disk, a closed pipe) is a failure: a bench imported to a file
// that could not hold it is lost, whatever the import said.
int with_output_written(int status) {
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    // The reason is known when the last write is the one that failed.
    const std::string reason = flushed ? "" : std::string(": ") + std::strerror(errno);
    std::fprintf(stderr, "sdlm: cannot write to standard output%s\n", reason.c_str());
    return sdlm::cli::exit_failure;
}

int run_command_line(int argc, char** argv) {
    try {
        return dispatch(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const sdlm::cli::usage_error& error) {
        std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(error.message).c_str());
        std::fprintf(stderr, "Try 'sdlm %s%s--help'.\n", error.command.c_str(), error.command.empty() ? "" : " ");
        return sdlm::cli::exit_usage;
    } catch (const std::bad_alloc&) {
        std::fputs("sdlm: out of memory\n", stderr);
        return sdlm::cli::exit_failure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(error.what()).c_str());
        return sdlm::cli::exit_failure;
    }
}

}  // namespace

int main(int argc, char** argv) { return with_output_written(run_command_line(argc, argv)); }
