// W1 on the Verilator model of lfsr31: the harness toggles the clock,
// evaluates and probes the output at every step.
//   w1_verilator [EDGES]
#include <cstdlib>

#include "Vlfsr31.h"
#include "support/workload_common.hpp"
#include "verilated.h"

int main(int argc, char** argv) {
    const long edges = argc > 1 ? std::atol(argv[1]) : sdlm_bench::w1_default_edges;
    VerilatedContext context;
    Vlfsr31 top{&context};
    top.clk = 0;
    top.eval();

    sdlm_bench::probe_checksum probes;
    const long steps = 2 * edges;
    const sdlm_bench::stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        top.clk = step & 1;
        top.eval();
        probes.add(top.q != 0);
    }
    sdlm_bench::print_report(steps, 1, watch.seconds(), probes);
    top.final();
    return 0;
}
