// What runs sdlm import and sdlm synth: the netlist import itself
// (import_action.cpp and synth_action.cpp, with nlohmann-json), or, in a
// tool configured without nlohmann-json, the answer that the import is not
// built in (netlist_import_missing.cpp).
#pragma once

#include "command.hpp"

namespace sdlm::cli {

int import_netlist(arguments& args);
int synthesise_design(arguments& args);

}  // namespace sdlm::cli
