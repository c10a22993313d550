// The random source gives, for every probability, the values of its
// documented generator: x ^= x << 13, x ^= x >> 7, x ^= x << 17, then 1 when
// (x >> 11) * 2^-53 < p.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "sdlm/bench.hpp"

namespace sdlm::bench {
namespace {

double documented_value(std::uint64_t& x, double p) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<double>(x >> 11) * 0x1.0p-53 < p ? 1.0 : 0.0;
}

TEST(RandomSource, EveryValueIsTheDocumentedGeneratorsAtEveryProbability) {
    const double probabilities[] = {0.0, 0x1.0p-53, 0x1.8p-53, 1e-300, 0.001, 0.3, 0.5, 0.7,
                                    std::nextafter(1.0, 0.0), 1.0};
    for (const std::uint64_t seed : {std::uint64_t{1}, std::uint64_t{0x123456789abcdef}}) {
        for (const double p : probabilities) {
            SCOPED_TRACE(p);
            random_bits generator(seed, p);
            std::uint64_t x = seed;
            for (int step = 0; step < 20000; ++step) ASSERT_EQ(generator.next(), documented_value(x, p)) << step;
        }
    }
}

TEST(RandomSource, SeedZeroStartsFromTheGoldenRatioConstant) {
    random_bits generator(0, 0.5);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int step = 0; step < 1000; ++step) ASSERT_EQ(generator.next(), documented_value(x, 0.5));
}

}  // namespace
}  // namespace sdlm::bench
