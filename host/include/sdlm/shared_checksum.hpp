// The benchmark checksum of a run whose steps a pool of threads shares:
// every thread hashes its own stretch of the probes, and the calling thread
// puts the stretches together into exactly the checksum's value.
//
// FNV-1a over bits can be cut into stretches because its prime is odd: a
// product keeps the low bit of the hash, so xor-ing a bit b into a hash
// whose low bit is l adds b * (1 - 2l), and that low bit is known from the
// bits before.  Over a stretch of n bits from hash h,
//   h' = h * prime^n + sum of e_k * prime^(n - k),   e_k = b_k * (1 - 2 l_k),
// a stretch hashed with its own low bit starting at 0 gives that sum, or
// its negation when h's low bit is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdlm/parallel.hpp"
#include "sdlm/run.hpp"

namespace sdlm::bench {

// One stretch of bits hashed apart.
struct checksum_stretch {
    std::uint64_t sum = 0;     // the sum above, with the low bit starting at 0
    std::uint64_t parity = 0;  // the bits xor-ed: the low bit's change over the stretch
    std::uint64_t ones = 0;

    void add(std::uint64_t bit) {
        sum = (sum + bit - ((bit & parity) << 1)) * checksum::prime;
        parity ^= bit;
        ones += bit;
    }
    // The hash after the stretch, from the hash before it; multiplier is
    // prime to the power of the stretch's length.
    std::uint64_t fold(std::uint64_t hash, std::uint64_t multiplier) const {
        return hash * multiplier + ((hash & 1) != 0 ? 0 - sum : sum);
    }
};

// prime to the power of length, modulo 2^64.
std::uint64_t checksum_multiplier(std::size_t length);

// checksum's hash and ones, the probes hashed on the pool's threads when
// each would have at least least_per_thread of them, else on the calling
// thread alone.
class shared_checksum {
public:
    static constexpr std::size_t least_per_thread = 2048;

    shared_checksum(const circuit& circuit, parallel_steps& pool);

    void operator()(std::int64_t step) {
        if (stretches_.empty()) return alone_(step);
        pool_->on_every_thread(*this);
        for (const stretch& s : stretches_) {
            hash_ = s.bits.fold(hash_, s.multiplier);
            ones_ += s.bits.ones;
        }
    }
    // The share of thread index: its stretch hashed afresh.
    void operator()(unsigned index);

    std::uint64_t hash() const { return stretches_.empty() ? alone_.hash() : hash_; }
    std::uint64_t ones() const { return stretches_.empty() ? alone_.ones() : ones_; }
    // Whether the probes are hashed on several threads.
    bool shared() const { return !stretches_.empty(); }

private:
    struct alignas(64) stretch {  // a cache line each: every thread writes its own
        const double* const* first;
        const double* const* last;
        std::uint64_t multiplier;
        checksum_stretch bits;
    };

    parallel_steps* pool_;
    checksum alone_;                  // also the probed nets' slots that the stretches cut
    std::vector<stretch> stretches_;  // one per thread, in probe order; none when alone
    std::uint64_t hash_ = checksum::offset_basis;
    std::uint64_t ones_ = 0;
};

// A benchmark run: its steps, with the checksum and ones of its probes.
struct benchmark_result {
    run_result run;
    std::uint64_t hash = 0;
    std::uint64_t ones = 0;
};
// steps steps after initialize() (which the caller makes), on pool's threads
// when pool is not null (their threads hash the probes too), else in order.
benchmark_result run_benchmark(circuit& circuit, parallel_steps* pool, std::int64_t steps);

}  // namespace sdlm::bench
