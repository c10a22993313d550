// How a circuit steps: flip-flop data inputs read the value from before the
// edge, everything else this step's value, loops are calculated in name
// order, and no recorded value depends on the order of the bench's statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "test_library.hpp"
#include "expected_values.hpp"

namespace sdlm::bench {
namespace {

// Every probed net's value at every step, by net name.
struct waveforms {
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;  // by probe, then step
    std::string warnings;

    const std::vector<double>& at(const std::string& name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) throw std::runtime_error("no net " + name);
        return values[static_cast<std::size_t>(it - names.begin())];
    }
};

// Builds and runs the bench; through_elements sends every hook call through
// sdlm::element (as a traced run does) instead of the direct callbacks.
waveforms run_bench(const std::string& text, std::int64_t steps, bool through_elements = false) {
    diagnostics found;
    const bench parsed = parse(text, "test.bench", found);
    std::FILE* trace = through_elements ? std::fopen("/dev/null", "w") : nullptr;
    auto built = circuit::build(sdlm::testing::test_library(), parsed, found, trace);
    waveforms result;
    for (const auto& d : found) result.warnings += d.text() + "\n";
    if (!built) {
        if (trace) std::fclose(trace);
        ADD_FAILURE() << result.warnings;
        return result;
    }
    recorder recording(*built, steps, steps, 0);
    EXPECT_TRUE(built->initialize());
    const run_result run = run_steps(in_order(*built), steps, recording);
    EXPECT_TRUE(run.statuses_ok);
    for (const std::size_t net : built->probes()) result.names.push_back(built->net_names()[net]);
    result.values.resize(result.names.size());
    for (std::size_t p = 0; p < result.names.size(); ++p) {
        for (std::int64_t t = 0; t < steps; ++t) result.values[p].push_back(recording.at(t, p));
    }
    built.reset();
    if (trace) std::fclose(trace);
    return result;
}

using sdlm::testing::bits;
using sdlm::testing::sequence;

// The bench with its inst lines shuffled among themselves.
std::string shuffled_instances(const std::string& text, std::mt19937& random) {
    std::vector<std::string> lines, instances;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const auto& line : lines) {
        if (line.rfind("inst ", 0) == 0) instances.push_back(line);
    }
    std::shuffle(instances.begin(), instances.end(), random);
    std::string out;
    std::size_t next = 0;
    for (const auto& line : lines) out += (line.rfind("inst ", 0) == 0 ? instances[next++] : line) + "\n";
    return out;
}

const char* const shift_register =
    "clock clk period=4\n"
    "bits d 0011111100000000\n"
    "const one 1\n"
    "inst ff0 dff one clk d one -> q0 -\n"
    "inst ff1 dff one clk q0 one -> q1 -\n"
    "inst ff2 dff one clk q1 one -> q2 -\n";

// Three D flip-flops, next state from inv, dxor and dand.
const char* const synchronous_counter =
    "clock clk period=2\n"
    "const one 1\n"
    "inst ff0 dff one clk n0 one -> q0 -\n"
    "inst ff1 dff one clk n1 one -> q1 -\n"
    "inst ff2 dff one clk n2 one -> q2 -\n"
    "inst next0 inv q0 -> n0\n"
    "inst next1 dxor q0 q1 -> n1\n"
    "inst carry dand q0 q1 -> c01\n"
    "inst next2 dxor q2 c01 -> n2\n";

TEST(EdgeRule, ShiftRegisterMovesOneStagePerRisingEdge) {
    // Edges at steps 2, 6, 10, 14.  d rises on the edge of step 2 and falls
    // between edges 6 and 10, so its pulse enters the first stage at step 6,
    // the second at 10 and the third at 14, one edge long in each.
    for (const bool through_elements : {false, true}) {
        SCOPED_TRACE(through_elements ? "through elements" : "direct");
        const waveforms w = run_bench(shift_register, 16, through_elements);
        EXPECT_EQ(w.at("q0"), bits("0000001111000000"));
        EXPECT_EQ(w.at("q1"), bits("0000000000111100"));
        EXPECT_EQ(w.at("q2"), bits("0000000000000011"));
        EXPECT_EQ(w.warnings, "");
    }
}

TEST(EdgeRule, EveryStageOfALongShiftRegisterTakesThePreviousStagesValueFromBeforeTheEdge) {
    // 200 stages: their 200 delays share one level and are copied in
    // groups, whose ends fall inside the register.  Edges at the odd steps.
    constexpr int stages = 200;
    constexpr std::int64_t steps = 600;
    std::string text = "clock clk period=2\nconst one 1\nbits d ";
    std::mt19937 random(7);
    for (int t = 0; t < 97; ++t) text += static_cast<char>('0' + random() % 2);
    text += "\n";
    for (int k = 0; k < stages; ++k) {
        const std::string from = k == 0 ? "d" : "q" + std::to_string(k - 1);
        text += "inst ff" + std::to_string(k) + " dff one clk " + from + " one -> q" + std::to_string(k) + " -\n";
    }
    for (const bool through_elements : {false, true}) {
        SCOPED_TRACE(through_elements ? "through elements" : "direct");
        const waveforms w = run_bench(text, steps, through_elements);
        const std::vector<double>& first = w.at("q0");
        ASSERT_NE(std::count(first.begin(), first.end(), 1.0), 0);
        for (int k = 1; k < stages; ++k) {
            const std::vector<double>& stage = w.at("q" + std::to_string(k));
            for (std::int64_t t = 0; t < steps; ++t) {
                const double expected = t >= 2 * k ? first[static_cast<std::size_t>(t - 2 * k)] : 0.0;
                ASSERT_EQ(stage[static_cast<std::size_t>(t)], expected) << "stage " << k << ", step " << t;
            }
        }
    }
}

TEST(EdgeRule, SynchronousCounterCountsUpByOneAtEveryRisingEdge) {
    // Rising edges at the odd steps.
    const waveforms w = run_bench(synchronous_counter, 20);
    for (std::size_t t = 0; t < 20; ++t) {
        const unsigned count = ((t + 1) / 2) % 8;
        const double value = w.at("q0")[t] + 2 * w.at("q1")[t] + 4 * w.at("q2")[t];
        EXPECT_EQ(value, count) << "step " << t;
    }
}

TEST(EdgeRule, ClearsClocksAndLatchesActWithinTheStep) {
    // The clear of ff acts at step 3, the step of an edge that it masks; the
    // rise of its q_n clocks ff2 within the same step (a ripple), and the
    // latch follows d at once.
    const char* const text =
        "clock clk period=2\n"
        "bits clr_n 1110111111\n"
        "bits d 0111111000\n"
        "const one 1\n"
        "inst ff dff clr_n clk one one -> q q_n\n"
        "inst ff2 dff one q_n ff2_q_n one -> ff2_q ff2_q_n\n"
        "inst follower latch d one -> held\n";
    const waveforms w = run_bench(text, 10);
    EXPECT_EQ(w.at("q"), bits("0110011111"));
    EXPECT_EQ(w.at("ff2_q"), bits("0001111111"));
    EXPECT_EQ(w.at("held"), w.at("d"));
}

TEST(EdgeRule, BeforeTheFirstStepNetsHoldZeroExceptConstants) {
    // An edge at step 0 (the clock starts high): D from a constant 1 is
    // taken, D from a pattern that is 1 at step 0 reads the 0 from before.
    const char* const text =
        "clock clk period=2 phase=1\n"
        "const one 1\n"
        "bits early 11\n"
        "inst from_const dff one clk one one -> a -\n"
        "inst from_bits dff one clk early one -> b -\n";
    const waveforms w = run_bench(text, 4);
    EXPECT_EQ(w.at("clk"), bits("1010"));
    EXPECT_EQ(w.at("a"), bits("1111"));
    EXPECT_EQ(w.at("b"), bits("0011"));
}

TEST(EdgeRule, JkFlipFlopSamplesJAndKFromBeforeTheEdge) {
    // Two JK flip-flops in toggle-on-Q form: the second toggles when the
    // first was high before the edge (a 2-bit synchronous counter).
    const char* const text =
        "clock clk period=2\n"
        "const one 1\n"
        "inst b0 jkff one one clk one one -> q0 -\n"
        "inst b1 jkff one q0 clk q0 one -> q1 -\n";
    const waveforms w = run_bench(text, 12);
    for (std::size_t t = 0; t < 12; ++t) {
        const unsigned count = ((t + 1) / 2) % 4;
        EXPECT_EQ(w.at("q0")[t] + 2 * w.at("q1")[t], count) << "step " << t;
    }
}

// The diagnostics without their line numbers, which move with the lines.
std::string without_lines(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(": ");
        out += (colon == std::string::npos ? line : line.substr(colon)) + "\n";
    }
    return out;
}

// A random circuit of gates, flip-flops and latches wired at random, loops
// included, with unique names chosen independently of the line order.
std::string random_circuit(std::mt19937& random, int size) {
    std::string text = "clock clk period=3 high=1\nrandom r seed=7\nconst one 1\n";
    std::vector<std::string> nets = {"clk", "r", "one"};
    for (int i = 0; i < size; ++i) nets.push_back("n" + std::to_string(i));
    auto any_net = [&] { return nets[std::uniform_int_distribution<std::size_t>(0, nets.size() - 1)(random)]; };
    const char* const gates[] = {"dand", "dor", "dxor", "nand", "nor"};
    for (int i = 0; i < size; ++i) {
        const std::string out = "n" + std::to_string(i);
        const std::string name = "e" + std::to_string((i * 7919) % 1009);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                text += "inst " + name + " dff one " + any_net() + " " + any_net() + " one -> " + out + " -\n";
                break;
            case 1: text += "inst " + name + " latch " + any_net() + " " + any_net() + " -> " + out + "\n"; break;
            case 2: text += "inst " + name + " inv " + any_net() + " -> " + out + "\n"; break;
            default:
                text += "inst " + name + " " + gates[std::uniform_int_distribution<int>(0, 4)(random)] + " " +
                        any_net() + " " + any_net() + " -> " + out + "\n";
        }
    }
    return text;
}

TEST(StatementOrder, EveryRecordedValueIsTheSameUnderRandomPermutationsOfInstances) {
    std::mt19937 random(20261224);
    std::vector<std::string> benches = {shift_register, synchronous_counter};
    for (int i = 0; i < 4; ++i) benches.push_back(random_circuit(random, 40));
    for (const auto& text : benches) {
        const waveforms reference = run_bench(text, 30);
        ASSERT_FALSE(reference.names.empty()) << text;
        for (int permutation = 0; permutation < 8; ++permutation) {
            const std::string shuffled = shuffled_instances(text, random);
            SCOPED_TRACE(shuffled);
            const bool through_elements = permutation % 2 == 1;
            const waveforms w = run_bench(shuffled, 30, through_elements);
            // Nets are listed in the order of their drivers' statements.
            for (const auto& name : reference.names) EXPECT_EQ(w.at(name), reference.at(name)) << name;
            EXPECT_EQ(without_lines(w.warnings), without_lines(reference.warnings));
        }
    }
}

TEST(Loops, MembersAreCalculatedInNameOrderWithAWarningNamingTheLoopsNets) {
    struct loop_case {
        const char* text;
        const char* warning;
    };
    const loop_case cases[] = {
        {"inst top nor r q_n -> q\ninst bottom nor s q -> q_n\nbits s 0011000000\nbits r 1000001100\n",
         "test.bench:2: warning: feedback loop through bottom, top (nets q, q_n): calculated in name order, so "
         "'bottom' reads q as the previous step left it\n"},
        {"inst self nand one y -> y\nconst one 1\n",
         "test.bench:1: warning: feedback loop through self (nets y): calculated in name order, so 'self' reads "
         "y as the previous step left it\n"},
        // A clock loop: the flip-flop clocks itself from its own Q-bar.
        {"const one 1\ninst ring dff one qn one one -> q qn\n",
         "test.bench:2: warning: feedback loop through ring (nets qn): calculated in name order, so 'ring' "
         "reads qn as the previous step left it\n"},
        // Two loops sharing a member: every read of a member named later is cut.
        {"const one 1\ninst c nand one a -> cc\ninst b nand cc one -> bb\ninst a nand bb cc -> a\n",
         "test.bench:4: warning: feedback loop through a, b, c (nets a, bb, cc): calculated in name order, so 'a' "
         "reads bb, cc and 'b' reads cc as the previous step left them\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run_bench(c.text, 4).warnings, c.warning);
    }
    // The self-reading nand oscillates: y(t) = not y(t - 1), 0 before step 0.
    EXPECT_EQ(run_bench(cases[1].text, 6).at("y"), bits("101010"));
    // The self-clocked flip-flop: each rising qn is an edge seen at the next step.
    const waveforms ring = run_bench(cases[2].text, 6);
    EXPECT_EQ(ring.at("q"), sequence(6, [&](std::size_t t) { return 1.0 - ring.at("qn")[t]; }));
}

TEST(Loops, ALongLoopsWarningNamesTheFirstFewAndCountsTheRest) {
    std::string ring;  // g00 reads n19, g01 reads n00, ...
    auto two_digits = [](int i) {
        return std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
    };
    for (int i = 0; i < 20; ++i) {
        ring += "inst g" + two_digits(i) + " inv n" + two_digits((i + 19) % 20) + " -> n" + two_digits(i) + "\n";
    }
    EXPECT_EQ(run_bench(ring, 2).warnings,
              "test.bench:1: warning: feedback loop through g00, g01, g02, g03, g04, g05, g06, g07 and 12 more (nets "
              "n00, n01, n02, n03, n04, n05, n06, n07 and 12 more): calculated in name order, so 'g00' reads n19 as "
              "the previous step left it\n");
}

TEST(Loops, DataFeedbackThroughAFlipFlopIsNoLoop) {
    // Q-bar to D: the flip-flop toggles at every edge and nothing is cut.
    const waveforms w = run_bench("clock clk period=2\nconst one 1\ninst t dff one clk qn one -> q qn\n", 8);
    EXPECT_EQ(w.at("q"), bits("01100110"));
    EXPECT_EQ(w.warnings, "");
}

// Nets are numbered in the order of the lines that drive them, and a second
// driver is reported against the first by line, however the lists of a bench
// built by a program other than the parser are ordered.
TEST(NetNumbers, FollowTheLinesWhateverTheOrderOfTheLists) {
    const std::string text =
        "const one 1\n"
        "random r seed=3\n"
        "inst b dand one r -> x y_unused\n"
        "inst a inv x -> z\n"
        "const late 0\n"
        "inst c dand z late -> w\n";
    diagnostics found;
    bench in_order = parse(text, "test.bench", found);
    ASSERT_FALSE(has_errors(found));
    bench reordered = in_order;
    std::reverse(reordered.sources.begin(), reordered.sources.end());
    std::reverse(reordered.instances.begin(), reordered.instances.end());
    auto net_names_of = [](const bench& b) {
        diagnostics found_here;
        auto built = circuit::build(sdlm::testing::test_library(), b, found_here);
        std::vector<std::string> names;
        std::string messages;
        for (const auto& d : found_here) messages += d.text() + "\n";
        if (built) {
            for (std::size_t n = 0; n < built->net_names().size(); ++n) names.push_back(built->net_names()[n]);
        }
        return std::make_pair(names, messages);
    };
    const auto expected = net_names_of(in_order);
    EXPECT_EQ(expected.second, "test.bench:3: dand has 2 inputs and 1 output: it needs 2 input nets before '->' and 1 "
                               "output net after it, got 2 and 2\n");
    in_order.instances[0].outputs.pop_back();
    reordered.instances[2].outputs.pop_back();
    const auto built_in_order = net_names_of(in_order);
    EXPECT_EQ(built_in_order.first, (std::vector<std::string>{"one", "r", "x", "z", "late", "w"}));
    EXPECT_EQ(net_names_of(reordered), built_in_order);

    // A net driven twice: the later line is the one reported, in either order.
    for (bench* b : {&in_order, &reordered}) {
        b->sources[b == &in_order ? 2 : 0].net = "x";
        EXPECT_EQ(net_names_of(*b).second,
                  "test.bench:5: net 'x' has two drivers: it is already driven at line 3\n"
                  "test.bench:6: net 'late' has no driver: no source and no instance output drives it\n");
    }
}

}  // namespace
}  // namespace sdlm::bench
