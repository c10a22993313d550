// sdlm import and sdlm synth in a tool configured without nlohmann-json: the
// commands are there, and say what the build lacked.
#include <cstdio>

#include "netlist_actions.hpp"

namespace sdlm::cli {
namespace {

int netlist_import_missing() {
    std::fputs("sdlm: this sdlm was built without netlist import: install nlohmann-json3-dev, "
               "then configure and build again\n",
               stderr);
    return exit_failure;
}

}  // namespace

int import_netlist(arguments&) { return netlist_import_missing(); }

int synthesise_design(arguments&) { return netlist_import_missing(); }

}  // namespace sdlm::cli
