// sdlm list: the library and its model types.
#include <cstdio>

#include "command.hpp"
#include "sdlm/element.hpp"

namespace sdlm::cli {
namespace {

const char* const list_help =
    "usage: sdlm list [--library PATH]\n"
    "\n"
    "Shows the library file, its interface version, build type and compiler,\n"
    "then its model types in index order with their input and output counts\n"
    "(as hooks 0 and 1 answer them).\n";

int list_command(arguments& args) {
    const std::string path = library_path(args);
    args.positional(0, "");
    const auto library = load_library(path);
    // load_library's empty answer ends the command at once, and nothing more is printed here.
    if (!library) return exit_failure;
    std::printf("library   %s\n", library->path().c_str());
    // The same number is shown in decimal and in hex, so 16 prints as "16 (0x10)". The cast is
    // there because %x takes an unsigned int.
    std::printf("version   %d (0x%x)\n", library->version(), static_cast<unsigned>(library->version()));
    std::printf("build     %s\n", library->build_type().c_str());
    std::printf("compiler  %s\n", library->compiler_name().c_str());
    std::printf("types     %d\n\n", library->model_count());
    std::printf("index  type      inputs  outputs\n");
    const auto names = library->model_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each row makes its own element of the type and drops it at the end of the pass. The
        // counts are therefore that element's answers, and one instance at a time is alive.
        sdlm::element e(*library, names[i]);
        std::printf("%5zu  %-8s  %6d  %7d\n", i, names[i].c_str(), e.num_inputs(), e.num_outputs());
    }
    return exit_ok;
}

}  // namespace

// A const at namespace scope is private to its source unless it is declared extern. The function
// it points to stays in the unnamed namespace and is reached through this entry.
extern const command list_entry{"list", "the library's version, build and model types", list_help, list_command};

}  // namespace sdlm::cli
