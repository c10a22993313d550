// The sources' values: a clock's level at every step for every period,
// high time and phase; patterns held or repeated; and the random source's
// documented generator at every probability.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "test_library.hpp"

namespace sdlm::bench {
namespace {

// Each probed net's values over steps steps of a bench of sources alone.
std::vector<std::vector<double>> source_values(const std::string& text, std::int64_t steps) {
    diagnostics found;
    const bench parsed = parse(text, "sources.bench", found);
    auto built = circuit::build(sdlm::testing::test_library(), parsed, found);
    if (!built) {
        ADD_FAILURE() << (found.empty() ? std::string("no circuit") : found[0].text());
        // Empty, so a caller's size check stops the test before it indexes a missing net.
        return {};
    }
    recorder recording(*built, steps, steps, 0);
    run_steps(in_order(*built), steps, recording);
    std::vector<std::vector<double>> values(built->probes().size());
    for (std::size_t p = 0; p < values.size(); ++p) {
        for (std::int64_t t = 0; t < steps; ++t) values[p].push_back(recording.at(t, p));
    }
    return values;
}

TEST(ClockSource, LevelAtEveryStepIsHighForTheLastHighStepsOfEachPeriod) {
    std::string text;
    struct clock {
        std::int64_t period, high, phase;
    };
    std::vector<clock> clocks;
    for (std::int64_t period = 1; period <= 6; ++period) {
        // Both ends are included: high 0 gives a clock that is never high, high equal to period
        // one that is never low.
        for (std::int64_t high = 0; high <= period; ++high) {
            for (std::int64_t phase = 0; phase < period; ++phase) clocks.push_back({period, high, phase});
        }
    }
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        text += "clock c" + std::to_string(i) + " period=" + std::to_string(clocks[i].period) +
                " high=" + std::to_string(clocks[i].high) + " phase=" + std::to_string(clocks[i].phase) + "\n";
    }
    const auto values = source_values(text, 40);
    ASSERT_EQ(values.size(), clocks.size());
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        const clock& c = clocks[i];
        for (std::int64_t t = 0; t < 40; ++t) {
            // The position in the period is phase + t, wrapped. With period 3, high 1 and phase 2,
            // step 0 is at position 2, which reaches 3 - 1, so the level is 1; steps 1 and 2 are
            // at positions 0 and 1 and give 0.
            const double level = (c.phase + t) % c.period >= c.period - c.high ? 1.0 : 0.0;
            ASSERT_EQ(values[i][static_cast<std::size_t>(t)], level)
                << "period " << c.period << " high " << c.high << " phase " << c.phase << " step " << t;
        }
    }
}

TEST(PatternSource, HoldsItsLastValueOrStartsAgain) {
    const auto values = source_values("pattern held 1 1 -0 0 2 2\npattern again 1 1 -0 0 2 repeat\n", 12);
    ASSERT_EQ(values.size(), 2u);
    const std::vector<double> held = {1, 1, -0.0, 0, 2, 2, 2, 2, 2, 2, 2, 2};
    const std::vector<double> again = {1, 1, -0.0, 0, 2, 1, 1, -0.0, 0, 2, 1, 1};
    // Vector equality takes -0.0 and 0 as equal, so a lost sign would pass here; the signbit
    // checks below catch it.
    EXPECT_EQ(values[0], held);
    EXPECT_EQ(values[1], again);
    // Minus zero stays minus zero: equal values are not merged across signs.
    EXPECT_TRUE(std::signbit(values[0][2]) && !std::signbit(values[0][3]));
    // The second round starts at step 5, so steps 7 and 8 repeat steps 2 and 3.
    EXPECT_TRUE(std::signbit(values[1][7]) && !std::signbit(values[1][8]));
}

// Advances x in place, so successive calls walk the sequence. The top 53 bits scale exactly to a
// multiple of 2^-53 in [0, 1), and the strict comparison makes p = 0 always give 0 and p = 1
// always give 1.
double documented_value(std::uint64_t& x, double p) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<double>(x >> 11) * 0x1.0p-53 < p ? 1.0 : 0.0;
}

TEST(RandomSource, EveryValueIsTheDocumentedGeneratorsAtEveryProbability) {
    // The edges of the comparison: 2^-53 lets only a draw of 0 give a 1, 1.5 * 2^-53 also lets a
    // draw of 1 through, and the value just below 1 turns away only the largest draw.
    const double probabilities[] = {0.0, 0x1.0p-53, 0x1.8p-53, 1e-300, 0.001, 0.3, 0.5, 0.7,
                                    std::nextafter(1.0, 0.0), 1.0};
    for (const std::uint64_t seed : {std::uint64_t{1}, std::uint64_t{0x123456789abcdef}}) {
        for (const double p : probabilities) {
            SCOPED_TRACE(p);
            random_bits generator(seed, p);
            // Restarted with the generator for each probability, so both stay in step from the
            // first draw.
            std::uint64_t x = seed;
            for (int step = 0; step < 20000; ++step) ASSERT_EQ(generator.next(), documented_value(x, p)) << step;
        }
    }
}

TEST(RandomSource, SeedZeroStartsFromTheGoldenRatioConstant) {
    random_bits generator(0, 0.5);
    // Zero cannot be the state itself: shifts and exclusive ors of zero stay zero, so the sequence
    // would never move.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int step = 0; step < 1000; ++step) ASSERT_EQ(generator.next(), documented_value(x, 0.5));
}

}  // namespace
}  // namespace sdlm::bench
