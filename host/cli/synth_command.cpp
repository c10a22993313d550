// sdlm synth: Verilog to a bench in one command, through yosys and sdlm's
// synthesis script, then the import.
#include "netlist_actions.hpp"

namespace sdlm::cli {
namespace {

const char* const synth_help =
    "usage: sdlm synth DESIGN.v... --top NAME [-o BENCH] [--clock PORT]... [--json NETLIST]\n"
    "\n"
    "Synthesises the Verilog design with yosys and sdlm's synthesis script\n"
    "(share/sdlm/sdlm_synth.ys beside the tool's bin directory: it flattens\n"
    "the design, maps memories, legalises flip-flops and latches to kinds the\n"
    "models express and maps the logic onto their gates), then imports the\n"
    "netlist as sdlm import does.  Needs yosys on PATH (Debian package yosys).\n"
    "\n"
    "  --top NAME      the design's top module\n"
    "  -o BENCH        write the bench there (default: standard output)\n"
    "  --clock PORT    drive the input PORT with a clock; may be repeated\n"
    "  --json NETLIST  keep the synthesised netlist in this file\n";

}  // namespace

extern const command synth_entry = {"synth", "Verilog to a bench, through yosys", synth_help, synthesise_design};

}  // namespace sdlm::cli
