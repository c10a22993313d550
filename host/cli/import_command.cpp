// sdlm import: a bench from the JSON netlist that yosys writes.
#include "netlist_actions.hpp"

namespace sdlm::cli {
namespace {

// Holds the help text of sdlm import and the entry that connects the command to import_netlist,
// which does the work.
const char* const import_help =
    "usage: sdlm import NETLIST.json [-o BENCH] [--top NAME] [--clock PORT]...\n"
    "\n"
    "Reads a gate-level netlist written by yosys (write_json) and writes a\n"
    "bench: one net per port bit, named after the port (q[3]), one or a few\n"
    "model instances per cell, the top module's outputs probed, and a source\n"
    "for each input: a clock of period 2 for each port named by --clock, else\n"
    "a line of zero bits to edit.  The netlist should come from sdlm's\n"
    "synthesis script (sdlm synth runs it): a cell it does not map, such as a\n"
    "tristate buffer or a flip-flop the script did not legalise, a net with two\n"
    "drivers or none, is an error naming the cell and where it came from.\n"
    "\n"
    "  -o BENCH       write the bench there (default: standard output)\n"
    "  --top NAME     the module to import (default: the top module yosys marked)\n"
    "  --clock PORT   drive the input PORT with a clock; may be repeated\n";

}  // namespace

extern const command import_entry = {"import", "a bench from a yosys JSON netlist", import_help, import_netlist};

}  // namespace sdlm::cli
