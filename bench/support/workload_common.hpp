// The two whole-host workloads and the report that every runner of them
// prints, in the form of `sdlm run BENCH --benchmark`:
//
//   W1  an lfsr of 31 stages, taps 0x48000000 (maximal length), initial
//       content 1, on a clock of period 2: two steps per rising edge;
//   W2  independent dand gates whose inputs come from xorshift nets, the
//       inputs of gate g seeded 2g + 1 and 2g + 2.
//
// Every output is probed after every step.  Nothing here depends on the
// library or the host, so the Verilator harnesses use it as well.
#pragma once

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sdlm_bench {

// The generator of the workloads' random nets: 64-bit xorshift, high when
// the top 53 bits as a fraction fall below p.
struct xorshift {
    std::uint64_t state;
    explicit xorshift(std::uint64_t seed) : state(seed == 0 ? 0x9E3779B97F4A7C15ull : seed) {}
    double next(double p = 0.5) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * 0x1.0p-53 < p ? 1.0 : 0.0;
    }
};

// FNV-1a 64 over one byte per probed value.
struct probe_checksum {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t ones = 0;
    void add(bool high) {
        ones += high ? 1 : 0;
        hash = (hash ^ (high ? 1u : 0u)) * 0x100000001b3ull;
    }
};

inline constexpr int w1_stages = 31;
inline constexpr std::uint32_t w1_taps = 0x48000000u;
inline constexpr std::uint32_t w1_initial_content = 1u;
inline constexpr long w1_default_edges = 10000000;
inline constexpr long w2_default_steps = 10000;
inline constexpr int w2_default_gates = 1000;

inline std::uint64_t w2_seed(int gate, int input) { return 2u * static_cast<std::uint64_t>(gate) + 1u + input; }

// The generators of W2's inputs: gate g's two inputs at 2g and 2g + 1.
inline std::vector<xorshift> w2_randoms(int gates) {
    std::vector<xorshift> randoms;
    randoms.reserve(2 * static_cast<std::size_t>(gates));
    for (int gate = 0; gate < gates; ++gate) {
        randoms.emplace_back(w2_seed(gate, 0));
        randoms.emplace_back(w2_seed(gate, 1));
    }
    return randoms;
}

class stopwatch {
public:
    stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

inline void print_report(long steps, long instances, double seconds, const probe_checksum& probes) {
    std::printf("steps %ld\n", steps);
    std::printf("instances %ld\n", instances);
    std::printf("seconds %.6f\n", seconds);
    std::printf("steps_per_second %.6g\n", seconds > 0 ? static_cast<double>(steps) / seconds : 0.0);
    std::printf("ones %" PRIu64 "\n", probes.ones);
    std::printf("checksum %016" PRIx64 "\n", probes.hash);
}

}  // namespace sdlm_bench
