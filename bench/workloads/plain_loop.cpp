// W1 and W2 as a plain C++ loop with no plug-in and no host: what the same
// work costs when written directly.
//
//   sdlm_plain_loop w1 [EDGES]
//   sdlm_plain_loop w2 [STEPS [GATES]]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/workload_common.hpp"

namespace {

using namespace sdlm_bench;

void run_w1(long edges) {
    // The low 31 bits, 0x7fffffff; it drops the bit that each shift pushes out of the register.
    const std::uint32_t mask = (1u << w1_stages) - 1u;
    std::uint32_t cells = w1_initial_content & mask;
    bool out = false;
    probe_checksum probes;
    const long steps = 2 * edges;
    const stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        // Only odd steps are rising edges. On even steps out keeps its value and is still probed,
        // so each edge's output counts twice, apart from the first and last steps.
        if (step & 1) {
            // Reads the last stage before the shift. The initial 1 in bit 0 needs 30 shifts to
            // reach bit 30, so out first goes high on edge 31, at step 61.
            out = ((cells >> (w1_stages - 1)) & 1u) != 0;
            // The taps are bits 30 and 27, so the parity is their exclusive or, taken from the old
            // content before it shifts.
            const std::uint32_t feedback = static_cast<std::uint32_t>(__builtin_parity(cells & w1_taps));
            cells = ((cells << 1) | feedback) & mask;
        }
        probes.add(out);
    }
    print_report(steps, 1, watch.seconds(), probes);
}

void run_w2(long steps, int gates) {
    std::vector<xorshift> randoms = w2_randoms(gates);
    probe_checksum probes;
    const stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        for (int gate = 0; gate < gates; ++gate) {
            // Both inputs are drawn before the test: inside the && a low first input would skip
            // the second draw and leave that generator behind.
            const double a = randoms[2 * static_cast<std::size_t>(gate)].next();
            const double b = randoms[2 * static_cast<std::size_t>(gate) + 1].next();
            probes.add(a >= 0.5 && b >= 0.5);
        }
    }
    print_report(steps, gates, watch.seconds(), probes);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string workload = argc > 1 ? argv[1] : "";
    if (workload == "w1") {
        run_w1(argc > 2 ? std::atol(argv[2]) : w1_default_edges);
    } else if (workload == "w2") {
        run_w2(argc > 2 ? std::atol(argv[2]) : w2_default_steps, argc > 3 ? std::atoi(argv[3]) : w2_default_gates);
    } else {
        std::fprintf(stderr, "usage: %s w1 [EDGES] | w2 [STEPS [GATES]]\n", argv[0]);
        return 2;
    }
    return 0;
}
