// Turning a gate-level netlist that yosys writes (`write_json`) into a bench:
// one net per port bit named after the port ("q[3]"), one or a few model
// instances per cell, the top module's outputs probed, a source for every
// input (a clock for the named clock ports, else a line of zeros to edit).
//
// Cells map onto the models as follows (A, B, ... are the cell's inputs):
//   $_AND_ $_NAND_ $_OR_ $_NOR_ $_XOR_ $_NOT_ $_MUX_   one gate each
//   $_BUF_ dand(A, A); $_XNOR_ dxor + inv; $_ANDNOT_ $_ORNOT_ inv + gate;
//   $_NMUX_ tbmux + inv; $_AOI3_ $_OAI3_ two gates; $_AOI4_ $_OAI4_ three
//   $_DFF_[NP]_, $_DFF_[NP][NP][01]_, $_DFFSR_[NP][NP][NP]_   a dff, with an
//       inv on a falling-edge clock and on an active-high reset or set; with
//       both set and reset, reset wins (the cells' priority), so the preset
//       is masked while the reset is active
//   $_DLATCH_[NP]_   a latch, with an inv on an active-low enable
// A flip-flop whose `init` attribute is 1 is preset at step 0 by the source
// "init_n" (low at step 0, high after), unless its reset is active then; an
// init of 0 needs nothing, since initialize() clears every flip-flop.  A
// flip-flop whose clock is high at step 0 sees an edge there; it loads 0 then
// (a constant 1 on its D goes through a gate), as a flip-flop powers up.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace sdlm::netlist {

struct import_options {
    std::string top;                  // the module to import; empty: the one yosys marked top
    std::vector<std::string> clocks;  // input ports driven by a clock of period 2
    std::string origin;               // where the netlist came from, for the bench's header
};

struct imported_bench {
    std::string text;  // the bench
    std::string top;   // the module imported
    std::size_t cells = 0;
    std::size_t instances = 0;
};

// A netlist that cannot be mapped: the message names the cell or net, its
// type and where it came from in the design.
class import_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Maps the netlist in json_text (the text of a yosys JSON file).
imported_bench import_netlist(const std::string& json_text, const import_options& options);

}  // namespace sdlm::netlist
