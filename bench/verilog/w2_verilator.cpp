// W2 on the Verilator model of and_gates: the harness draws every input
// from its xorshift generator, evaluates, and probes every output.
//   w2_verilator [STEPS]
#include <cstdlib>
#include <vector>

#include "Vand_gates.h"
#include "support/workload_common.hpp"
#include "verilated.h"

int main(int argc, char** argv) {
    using namespace sdlm_bench;
    const long steps = argc > 1 ? std::atol(argv[1]) : w2_default_steps;
    const int gates = w2_default_gates;
    constexpr int word_bits = 32;
    // Rounds up, so 1000 gates take 32 words: 31 full ones and a last word holding 8 gates.
    const int words = (gates + word_bits - 1) / word_bits;
    VerilatedContext context;
    Vand_gates top{&context};

    std::vector<xorshift> randoms = w2_randoms(gates);
    probe_checksum probes;
    const stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        for (int word = 0; word < words; ++word) {
            std::uint32_t a = 0;
            std::uint32_t b = 0;
            // The second test ends the last word early: in word 31, bit 8 would be gate 1000, so
            // bits 8 to 31 stay 0 and no generator past the end is read.
            for (int bit = 0; bit < word_bits && word * word_bits + bit < gates; ++bit) {
                const std::size_t gate = static_cast<std::size_t>(word * word_bits + bit);
                // next() gives 1.0 or 0.0, so the comparison yields one bit. Each input has its
                // own generator, so packing into words leaves its sequence unchanged.
                a |= static_cast<std::uint32_t>(randoms[2 * gate].next() >= 0.5) << bit;
                b |= static_cast<std::uint32_t>(randoms[2 * gate + 1].next() >= 0.5) << bit;
            }
            top.a[word] = a;
            top.b[word] = b;
        }
        top.eval();
        // Gate 40 is bit 8 of word 1. The checksum depends on order, so the probes go by ascending
        // gate.
        for (int gate = 0; gate < gates; ++gate) probes.add(((top.y[gate / word_bits] >> (gate % word_bits)) & 1u) != 0);
    }
    print_report(steps, gates, watch.seconds(), probes);
    top.final();
    return 0;
}
