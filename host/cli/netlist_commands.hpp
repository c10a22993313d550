// What sdlm import and sdlm synth share: importing a yosys JSON netlist and
// writing the bench where the user asked.
#pragma once

#include <optional>
#include <string>

#include "command.hpp"
#include "sdlm/netlist_import.hpp"

namespace sdlm::cli {

// The --clock ports (any number of them) of the command.
std::vector<std::string> clock_ports(arguments& args, const char* command);

// Imports the netlist file at json_path and writes the bench to output, or
// to standard output; a failure is printed and answers exit_failure.
int import_to_bench(const std::string& json_path, const netlist::import_options& options,
                    const std::optional<std::string>& output);

}  // namespace sdlm::cli
