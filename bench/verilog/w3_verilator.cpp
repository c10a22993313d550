// W3 on the Verilator model of the multiply-accumulate design (its RTL or
// its gate-level netlist): the stimulus of w3_icarus.v, drawn by the same
// generators; the clock changes and is evaluated first, then the inputs.
//   w3_verilator [STEPS]
#include <cstdlib>
#include <vector>

#include "Vmac.h"
#include "support/workload_common.hpp"
#include "verilated.h"

int main(int argc, char** argv) {
    using namespace sdlm_bench;
    const long steps = argc > 1 ? std::atol(argv[1]) : 20000;
    VerilatedContext context;
    Vmac top{&context};
    std::vector<xorshift> randoms;
    for (int seed = 1; seed <= 41; ++seed) randoms.emplace_back(static_cast<std::uint64_t>(seed));
    probe_checksum probes;
    top.rst_n = 1;
    top.eval();
    const stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        top.clk = step & 1;
        top.eval();
        top.rst_n = step > 1;
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        for (int i = 0; i < 20; ++i) a |= static_cast<std::uint32_t>(randoms[i].next() >= 0.5) << i;
        for (int i = 0; i < 20; ++i) b |= static_cast<std::uint32_t>(randoms[20 + i].next() >= 0.5) << i;
        top.a = a;
        top.b = b;
        top.clear = randoms[40].next(0.0625) >= 0.5;
        top.eval();
        for (int i = 0; i < 48; ++i) probes.add(((top.acc >> i) & 1u) != 0);
    }
    print_report(steps, 1, watch.seconds(), probes);
    top.final();
    return 0;
}
