// sdlm run --benchmark: its exact output lines, its checksum against one
// computed here from the expected values, and no recording limit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// Steps and instances start at -1, which the digits-only pattern in parse() cannot yield, so a
// failed parse cannot agree with a real count by chance.
struct benchmark_output {
    std::int64_t steps = -1;
    std::int64_t instances = -1;
    std::uint64_t ones = 0;
    std::string checksum;
};

// Matches the whole output, so an extra, missing or reordered line fails as surely as a wrong
// number format. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
benchmark_output parse(const std::string& out) {
    const std::regex form(
        "steps ([0-9]+)\n"
        "instances ([0-9]+)\n"
        "seconds [0-9]+\\.[0-9]{6}\n"
        "steps_per_second [0-9.e+-]+\n"
        "ones ([0-9]+)\n"
        "checksum ([0-9a-f]{16})\n");
    std::smatch match;
    benchmark_output result;
    EXPECT_TRUE(std::regex_match(out, match, form)) << out;
    // A full match has five entries, the whole text and four groups; after a failed match there
    // are none, and the defaults go back to the caller.
    if (match.size() != 5) return result;
    result.steps = std::stoll(match[1]);
    result.instances = std::stoll(match[2]);
    result.ones = std::stoull(match[3]);
    result.checksum = match[4];
    return result;
}

// 64-bit FNV-1a with each bit fed in as one whole byte, 0 or 1. The result depends on order, so
// bits must be added step by step and, within a step, in probe order.
class fnv1a {
public:
    // The xor comes before the multiplication, and the unsigned product wraps modulo 2^64 as the
    // hash requires.
    void add(bool bit) { hash_ = (hash_ ^ (bit ? 1u : 0u)) * 0x100000001B3ull; }
    std::string hex() const {
        // Sixteen zero-padded digits and the terminating null, the same width that parse()
        // demands.
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, hash_);
        return text;
    }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

TEST(Benchmark, PrintsExactlyTheAgreedLinesWithChecksumOfTheProbedBits) {
    // The toggling flip-flop: clk, q and q_n by steps, in probe order.
    const std::string bench = examples_directory() + "/dff_toggle.bench";
    const std::int64_t steps = 1000;
    const result r = run(with_library({"run", bench, "--benchmark", "--steps", std::to_string(steps)}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const benchmark_output b = parse(r.out);
    fnv1a expected;
    std::uint64_t ones = 0;
    // clk is high at odd steps and q changes there: t = 0, 1, 2, 3 gives q = 0, 1, 1, 0. One of q
    // and its inverse is set at each step, so 1000 steps hold 1000 + 500 = 1500 ones.
    for (std::int64_t t = 0; t < steps; ++t) {
        const bool clk = t % 2 == 1;
        const bool q = ((t + 1) / 2) % 2 == 1;
        for (const bool bit : {clk, q, !q}) {
            expected.add(bit);
            ones += bit;
        }
    }
    EXPECT_EQ(b.steps, steps);
    EXPECT_EQ(b.instances, 1);
    EXPECT_EQ(b.ones, ones);
    EXPECT_EQ(b.checksum, expected.hex());
}

TEST(Benchmark, ValuesFromHalfUpCountAsOnesAndRandomNetsAreReproducible) {
    const std::string bench = write_file("bench_values.bench",
                                         "pattern v 0.5 0.49 2 -1 nan repeat\n"
                                         "random r seed=7 p=0.3\n"
                                         "probe r v\n");
    const result r = run(with_library({"run", bench, "--benchmark", "--steps", "500"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const benchmark_output b = parse(r.out);
    std::uint64_t x = 7;
    fnv1a expected;
    std::uint64_t ones = 0;
    // The pattern's values as bits: 0.5 itself counts as one, 0.49 does not, and nan fails the
    // comparison and counts as zero.
    const bool v_bits[] = {true, false, true, false, false};
    for (int t = 0; t < 500; ++t) {
        // The state advances before it is used, so the seed itself is not the first draw.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top 53 bits fit a double exactly, and scaling by 2^-53 puts them in [0, 1).
        const bool random_bit = static_cast<double>(x >> 11) * 0x1.0p-53 < 0.3;
        // The same order as the probe line, r before v.
        for (const bool bit : {random_bit, v_bits[t % 5]}) {
            expected.add(bit);
            ones += bit;
        }
    }
    EXPECT_EQ(b.ones, ones);
    EXPECT_EQ(b.checksum, expected.hex());
    EXPECT_EQ(b.instances, 0);
}

// Above the size from which the step loop reads ahead: every gate's bits
// from the documented generator, on one thread and shared among four.
TEST(Benchmark, LargeCircuitsStepAsTheGeneratorAndTheGatesSay) {
    const int gates = 20000;
    const int steps = 12;
    std::string text = "steps " + std::to_string(steps) + "\n";
    for (int g = 0; g < gates; ++g) {
        // Seeds run from 1 to 40000 without repeats and without 0, a state the xorshift steps
        // could never leave.
        text += "random a" + std::to_string(g) + " seed=" + std::to_string(2 * g + 1) + "\n";
        text += "random b" + std::to_string(g) + " seed=" + std::to_string(2 * g + 2) + "\n";
    }
    for (int g = 0; g < gates; ++g) {
        const std::string n = std::to_string(g);
        text += "inst gate" + n + " dand a" + n + " b" + n + " -> y" + n + "\n";
    }
    for (int g = 0; g < gates; ++g) text += "probe y" + std::to_string(g) + "\n";
    const std::string bench = write_file("large.bench", text);

    std::vector<std::uint64_t> state(2 * gates);
    // Entry 2g belongs to source a of gate g and entry 2g + 1 to source b, matching the seeds
    // written to the bench.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = i + 1;
    const auto next_bit = [](std::uint64_t& x) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<double>(x >> 11) * 0x1.0p-53 < 0.5;
    };
    fnv1a expected;
    std::uint64_t ones = 0;
    for (int t = 0; t < steps; ++t) {
        std::vector<bool> y(gates);
        for (int g = 0; g < gates; ++g) {
            // Both draws are made before the &&, which would otherwise skip b's generator whenever
            // a is 0 and put it out of step.
            const bool a = next_bit(state[2 * g]);
            const bool b = next_bit(state[2 * g + 1]);
            y[g] = a && b;
        }
        for (int g = 0; g < gates; ++g) {
            expected.add(y[g]);
            ones += y[g];
        }
    }

    const result one = run(with_library({"run", bench, "--benchmark"}));
    ASSERT_EQ(one.status, 0) << one.err;
    const benchmark_output b = parse(one.out);
    EXPECT_EQ(b.ones, ones);
    EXPECT_EQ(b.checksum, expected.hex());
    const result four = run(with_library({"run", bench, "--benchmark", "--threads", "4"}));
    ASSERT_EQ(four.status, 0) << four.err;
    // Only the checksum line is searched for, as the rest of this output is not compared.
    std::smatch checksum;
    ASSERT_TRUE(std::regex_search(four.out, checksum, std::regex("checksum ([0-9a-f]{16})\n"))) << four.out;
    EXPECT_EQ(checksum[1], expected.hex());
}

TEST(Benchmark, RunsBeyondTheRecordingLimit) {
    // 20000 probed nets for 5001 steps is above what a recording may hold.
    std::string text = "steps 5001\nclock clk period=2\ninst g inv clk -> n_clk\n";
    // With clk and n_clk these make 20000 nets; i % 2 sets 9999 of the constants to 1.
    for (int i = 0; i < 19998; ++i) text += "const n" + std::to_string(i) + " " + std::to_string(i % 2) + "\n";
    const std::string bench = write_file("wide.bench", text);
    const result refused =
        run(with_library({"run", bench, "--quiet", "--wavejson", scratch_directory() + "/wide.json"}));
    EXPECT_EQ(refused.status, 1);
    const result r = run(with_library({"run", bench, "--benchmark"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const benchmark_output b = parse(r.out);
    EXPECT_EQ(b.steps, 5001);
    EXPECT_EQ(b.instances, 1);
    // Each step has 1 + 9999 = 10000 ones, so 5001 steps give 50010000.
    EXPECT_EQ(b.ones, 5001u * (1u + 9999u));  // clk or its inverse, and every other constant
}

}  // namespace
}  // namespace sdlm::cli_testing
