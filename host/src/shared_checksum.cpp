/*
 * Hashes the probed nets as bits after each step, on one thread or divided among a pool's. For the
 * pool, the probe list is cut into one stretch per thread, and each call works on its own stretch
 * alone. A null pool selects the one-thread checksum.
 */
#include "sdlm/shared_checksum.hpp"

namespace sdlm::bench {

// Raises the prime to the power length, modulo 2^64, by repeated squaring: length 5 (binary 101)
// multiplies in power 1 and power 4. Length 0 gives 1.
std::uint64_t checksum_multiplier(std::size_t length) {
    std::uint64_t result = 1;
    std::uint64_t power = checksum::prime;
    for (; length != 0; length >>= 1) {
        if ((length & 1) != 0) result *= power;
        power *= power;
    }
    return result;
}

shared_checksum::shared_checksum(const circuit& circuit, parallel_steps& pool) : pool_(&pool), alone_(circuit) {
    const std::size_t probes = circuit.probes().size();
    const unsigned threads = pool.threads();
    if (threads < 2 || probes < least_per_thread * threads) return;
    // The probe list is the one-thread checksum's, which stays where it is
    // when this is moved.
    const double* const* const nets = alone_.start_watching().first;
    stretches_.resize(threads);
    for (unsigned index = 0; index < threads; ++index) {
        stretch& s = stretches_[index];
        // Neighbours share a bound, so no probe is missed or taken twice: 10 probes on 4 threads
        // split at 0, 2, 5, 7 and 10.
        s.first = nets + probes * index / threads;
        s.last = nets + probes * (index + 1) / threads;
        s.multiplier = checksum_multiplier(static_cast<std::size_t>(s.last - s.first));
    }
}

void shared_checksum::operator()(unsigned index) {
    stretch& s = stretches_[index];
    checksum_stretch bits;
    for (const double* const* net = s.first; net != s.last; ++net) bits.add(**net >= 0.5 ? 1 : 0);
    s.bits = bits;
}

benchmark_result run_benchmark(circuit& circuit, parallel_steps* pool, std::int64_t steps) {
    if (pool != nullptr) {
        shared_checksum sum(circuit, *pool);
        const run_result run = run_steps(in_parallel(*pool), steps, sum);
        return {run, sum.hash(), sum.ones()};
    }
    checksum sum(circuit);
    const run_result run = run_steps_in_order(circuit, steps, sum);
    return {run, sum.hash(), sum.ones()};
}

}  // namespace sdlm::bench
