// How a run drives the models: the order of hook calls, the calculation
// order and the feedback-loop rule, and the sources' values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

using columns = std::map<std::string, std::vector<double>>;

// Writes the bench text to a scratch file, runs sdlm on it with the shipped library and returns
// the recorded nets by name. The status check is an EXPECT, so after a failed run the function
// still returns, possibly with an empty map; the caller's at() then throws instead of comparing
// against nothing.
columns run_bench(const std::string& name, const std::string& text) {
    const std::string bench = write_file(name + ".bench", text);
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = read_csv(csv);
    columns result;
    // Column 0 holds the step number and is skipped. The test for empty rows comes first in the
    // condition because rows[0] doesn't exist when the CSV came out empty.
    for (std::size_t c = 1; !rows.empty() && c < rows[0].size(); ++c) result[rows[0][c]] = csv_column(rows, rows[0][c]);
    return result;
}

// Builds an expected column by calling f for steps 0 to steps - 1. Callers often pass a lambda
// that indexes a string of digits, so steps must not exceed the length of that string.
std::vector<double> sequence(std::size_t steps, const std::function<double(std::size_t)>& f) {
    std::vector<double> values;
    for (std::size_t t = 0; t < steps; ++t) values.push_back(f(t));
    return values;
}

// The fake library logs the hook calls to the file named by SDLM_FAKE_LOG, and the test rebuilds
// that log line by line. Two orders are in play: creation, callback storing, parameter setting and
// destruction follow the bench, while initialize, calculate and finalize follow the dependencies.
TEST(HookOrder, CallbacksAndParametersThenInitializeThenCalculateInDependencyOrderThenFinalize) {
    // Element 1 reads what element 3 drives, and 3 what 2 drives: the
    // calculation order is 2, 3, 1 whatever the bench order.
    const std::string bench = write_file("hook_order.bench",
                                         "steps 2\n"
                                         "const x 1\n"
                                         "inst last  dand b x -> out\n"
                                         "inst first dand x x -> a P1=1\n"
                                         "inst mid   dand a x -> b P2=2 P3=3\n");
    const std::string log = scratch_directory() + "/hook_order.log";
    const result r = run({"run", bench, "--quiet", "--library", fake_library_path()}, {"SDLM_FAKE_LOG=" + log});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string expected;
    // Appends one log line made of the hook's name, the element number and, where given, a detail
    // after a space. The calls below therefore have to be made in the order in which the log is
    // expected.
    auto line = [&](const std::string& what, int element, const std::string& detail = "") {
        expected += what + " " + std::to_string(element) + (detail.empty() ? "" : " " + detail) + "\n";
    };
    // Keys are element numbers, counted from 1 in bench order: last is 1 and has no parameters,
    // first is 2 and mid is 3.
    const std::map<int, std::vector<std::string>> parameters = {{1, {}}, {2, {"P1"}}, {3, {"P2", "P3"}}};
    // An element is set up completely before the next one is created, so its parameters come
    // straight after its own callbacks rather than in a second pass over the elements.
    for (int element = 1; element <= 3; ++element) {
        line("create", element);
        line("num_inputs", element);
        line("num_outputs", element);
        // Numbers 0 to 28 make 29 store_callback lines per element, and they must come before the
        // first set_parameter line.
        for (int number = 0; number <= 28; ++number) line("store_callback", element, std::to_string(number));
        for (const auto& name : parameters.at(element)) line("set_parameter", element, name);
    }
    const int order[] = {2, 3, 1};
    for (const int element : order) line("initialize", element);
    // Two passes because the bench says steps 2. Within a step the whole order is run through
    // before the next step begins.
    for (int step = 0; step < 2; ++step) {
        for (const int element : order) line("calculate", element);
    }
    for (const int element : order) line("finalize", element);
    for (int element = 1; element <= 3; ++element) line("destroy", element);
    // The log is compared as one text, so an additional call, a lost one or two swapped ones fail
    // the test just as a wrong name does.
    EXPECT_EQ(read_file(log), expected);
}

// In the bench late reads mid, which early drives from ff_q, so the calculation order is ff,
// early, late although late is declared first. ff also reads its own output ff_qn; this loop
// through a single element leaves its place in the order unchanged. Creation and destruction keep
// the bench order late, ff, early.
TEST(HookOrder, TraceOptionWritesEveryHookCallOfTheRun) {
    const std::string bench = write_file("trace.bench",
                                         "steps 2\n"
                                         "clock clk period=2\n"
                                         "const one 1\n"
                                         "inst late inv mid -> out\n"
                                         "inst ff dff one clk ff_qn one -> ff_q ff_qn RIN1=10\n"
                                         "inst early inv ff_q -> mid ROUT=2\n");
    const std::string trace = scratch_directory() + "/run.trace";
    const result r = run(with_library({"run", bench, "--quiet", "--trace", trace}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(trace),
              "create late inv\nports late inputs=1 outputs=1\ncallbacks late 0-28\n"
              "create ff dff\nports ff inputs=4 outputs=2\ncallbacks ff 0-28\nparameter ff RIN1=10 -> 0\n"
              "create early inv\nports early inputs=1 outputs=1\ncallbacks early 0-28\nparameter early ROUT=2 -> 0\n"
              "initialize ff -> 0\ninitialize early -> 0\ninitialize late -> 0\n"
              "step 0\ncalculate ff -> 0\ncalculate early -> 0\ncalculate late -> 0\n"
              "step 1\ncalculate ff -> 0\ncalculate early -> 0\ncalculate late -> 0\n"
              "finalize ff -> 0\nfinalize early -> 0\nfinalize late -> 0\n"
              "destroy late\ndestroy ff\ndestroy early\n");
}

TEST(FeedbackLoops, RingIsCutAtTheMemberNamedFirstWhateverTheStatementOrder) {
    // The ring's inverters are calculated in name order: n1 reads the c of
    // the previous step (0 before the first), n2 and n3 read what n1 and n2
    // wrote in this step.  obs is no part of the ring.
    const auto alternating = [](int first) { return sequence(8, [=](std::size_t t) { return (t + first) % 2 == 0; }); };
    // The same four statements in three orders, with obs ahead of the ring, behind it and in its
    // middle. The expected values below are shared by the three, so a result that depended on the
    // statement order would fail at least one of them.
    const std::vector<std::string> orders[] = {
        {"inst obs inv a -> obs\n", "inst n1 inv c -> a\n", "inst n2 inv a -> b\n", "inst n3 inv b -> c\n"},
        {"inst n3 inv b -> c\n", "inst n1 inv c -> a\n", "inst n2 inv a -> b\n", "inst obs inv a -> obs\n"},
        {"inst n2 inv a -> b\n", "inst obs inv a -> obs\n", "inst n3 inv b -> c\n", "inst n1 inv c -> a\n"},
    };
    for (const auto& order : orders) {
        std::string text = "steps 8\n";
        for (const auto& line : order) text += line;
        // Adds the bench text to the message of a failing check, which is how one tells which of
        // the orders broke.
        SCOPED_TRACE(text);
        const std::string bench = write_file("ring.bench", text);
        const std::string csv = scratch_directory() + "/ring.csv";
        const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
        ASSERT_EQ(r.status, 0) << r.err;
        // The warning lists the members and their nets by name, not by statement, so a single text
        // fits the three orders. It also names the net that is read one step late.
        EXPECT_NE(r.err.find("warning: feedback loop through n1, n2, n3 (nets a, b, c): calculated in name order, so 'n1' reads c "
                           "as the previous step left it\n"),
                  std::string::npos)
            << r.err;
        const auto rows = read_csv(csv);
        EXPECT_EQ(csv_column(rows, "a"), alternating(0));  // 1, 0, 1, ...: a(t) = not c(t-1)
        EXPECT_EQ(csv_column(rows, "b"), alternating(1));  // not a(t), same step
        EXPECT_EQ(csv_column(rows, "c"), alternating(0));  // not b(t), same step
        // obs must invert the a of the same step, which gives 0, 1, 0, ... as on b. Had it been
        // calculated before n1, it would have read 0 first and come out as 1, 0, 1, ... instead.
        EXPECT_EQ(csv_column(rows, "obs"), alternating(1));
    }
}

// Each inverter is declared before the one that drives it. With a = 011010 the nets are x =
// 100101, y = 011010 and z = 100101, without any shift in time. An element that ran ahead of its
// driver would deliver its values one step late.
TEST(FeedbackLoops, ChainsDeclaredBackwardsStillSeeTheirDriversThisStep) {
    const columns chain = run_bench("backwards", "steps 6\n"
                                                 "inst third  inv y -> z\n"
                                                 "inst second inv x -> y\n"
                                                 "inst first  inv a -> x\n"
                                                 "bits a 011010\n");
    EXPECT_EQ(chain.at("z"), sequence(6, [](std::size_t t) { return "100101"[t] - '0'; }));
    EXPECT_EQ(chain.at("y"), sequence(6, [](std::size_t t) { return "011010"[t] - '0'; }));
}

TEST(FeedbackLoops, CrossCoupledNorLatchSetsAndResets) {
    // Two NOR gates that feed each other, calculated in name order, so
    // bottom reads q as the previous step left it: a set pulse shows on q at once and on q_n one step later; a
    // reset pulse clears q at once.  In between q holds.
    const columns latch = run_bench("sr", "steps 10\n"
                                          "bits s 0011000000\n"
                                          "bits r 1000001100\n"
                                          "inst top    nor r q_n -> q\n"
                                          "inst bottom nor s q -> q_n\n");
    // Step 2: s is 1, so bottom puts q_n to 0, and top, which runs after it, already sees that and
    // raises q in the same step. Steps 3 to 5 hold, since q = 1 keeps q_n at 0. Step 6: r is 1 and
    // q falls.
    EXPECT_EQ(latch.at("q"), sequence(10, [](std::size_t t) { return "0011110000"[t] - '0'; }));
    // At step 6 bottom has run before top and still read q as 1, so q_n stays 0 there. It rises at
    // step 7, when the cleared q has become the previous step's value.
    EXPECT_EQ(latch.at("q_n"), sequence(10, [](std::size_t t) { return "1100000111"[t] - '0'; }));
}

TEST(Sources, ClockPatternBitsAndConstValues) {
    const columns c = run_bench("sources", "steps 7\n"
                                           "clock c2 period=2\n"
                                           "clock c3 period=3 high=1\n"
                                           "clock c4 period=4 phase=1\n"
                                           "pattern held 5 -1.5 0.25\n"
                                           "pattern again 1 2 3 repeat\n"
                                           "bits b 1_01\n"
                                           "bits br 10 repeat\n"
                                           "const k 0x10\n"
                                           "const bin 0b101\n");
    // A clock starts with its low part and ends the period with the high part; without high= the
    // period of 2 splits into one step of each.
    EXPECT_EQ(c.at("c2"), sequence(7, [](std::size_t t) { return "0101010"[t] - '0'; }));
    // high=1 counts the high steps at the end of the period: two low, then one high.
    EXPECT_EQ(c.at("c3"), sequence(7, [](std::size_t t) { return "0010010"[t] - '0'; }));
    // Period 4 without high= is 0011, and phase=1 starts one step into it: 0, 1, 1, then 0, 0, 1,
    // 1.
    EXPECT_EQ(c.at("c4"), sequence(7, [](std::size_t t) { return "0110011"[t] - '0'; }));
    // Without repeat a pattern holds its last value once the list is used up, here 0.25 from step
    // 2 on.
    EXPECT_EQ(c.at("held"), (std::vector<double>{5, -1.5, 0.25, 0.25, 0.25, 0.25, 0.25}));
    EXPECT_EQ(c.at("again"), (std::vector<double>{1, 2, 3, 1, 2, 3, 1}));
    // The underscore merely separates digits and takes no step: 1_01 gives 1, 0, 1, and the final
    // 1 is then held as in a pattern.
    EXPECT_EQ(c.at("b"), (std::vector<double>{1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(c.at("br"), (std::vector<double>{1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(c.at("k"), std::vector<double>(7, 16));
    EXPECT_EQ(c.at("bin"), std::vector<double>(7, 5));
}

// The generator that the random source documents.
std::vector<double> xorshift_bits(std::uint64_t seed, double p, std::size_t steps) {
    // A xorshift state of 0 would stay 0 for ever, because shifts and exclusive ors of 0 give 0
    // again. Seed 0 is therefore replaced by a fixed nonzero state.
    std::uint64_t x = seed == 0 ? 0x9E3779B97F4A7C15ull : seed;
    std::vector<double> values;
    for (std::size_t t = 0; t < steps; ++t) {
        // The order and the widths of the three shifts define the sequence, and bits shifted out
        // of the 64 are dropped. From seed 1 the state goes to 8193, then 8257, then 1082269761,
        // which is the state used for step 0; the seed itself is not used as a value.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The upper 53 bits fit a double exactly, and dividing them by 2 to the power 53 gives a
        // number from 0 up to but not including 1. The comparison is strict, so p=0 would give no
        // ones and p=1 nothing else. Seed 1 starts with a tiny fraction, hence with a 1.
        values.push_back(static_cast<double>(x >> 11) / 9007199254740992.0 < p ? 1.0 : 0.0);
    }
    return values;
}

TEST(Sources, RandomNetsFollowTheDocumentedXorshiftEachWithItsOwnState) {
    const columns c = run_bench("random", "steps 200\n"
                                          "random r1 seed=1\n"
                                          "random r0 seed=0 p=0.25\n"
                                          "random rx seed=0xDEADBEEF p=0.9\n"
                                          "random again seed=1\n");
    EXPECT_EQ(c.at("r1"), xorshift_bits(1, 0.5, 200));
    EXPECT_EQ(c.at("r0"), xorshift_bits(0, 0.25, 200));
    EXPECT_EQ(c.at("rx"), xorshift_bits(0xDEADBEEF, 0.9, 200));
    // Same seed, same values, even though two other random sources are declared between the two
    // nets. A state shared among the sources would make them differ.
    EXPECT_EQ(c.at("again"), c.at("r1"));
}

// A run steps most elements through their hooks directly; a traced run
// steps every one through its element.  Both must record the same values,
// whatever mix of sources the bench has.
TEST(StepPaths, DirectAndTracedRunsRecordTheSameValues) {
    // The chain reads clk, one and r, so the sources of each case below must declare these three
    // nets. The flip-flop takes its own q_n as data, which brings a value of the previous step
    // into the comparison.
    const std::string chain = "inst ff dff one clk q_n one -> q q_n\n"
                              "inst g dxor q r -> x\n"
                              "inst m tbmux x q r -> y\n";
    // The cases vary which kinds of source appear together. In every_kind the net one is a pattern
    // that drops to 0, so the flip-flop's control inputs change during the run too.
    const struct {
        const char* name;
        std::string sources;
    } cases[] = {
        {"clocks_only", "clock clk period=2\nconst one 1\nclock r period=5 high=2\n"},
        {"randoms_and_clocks", "clock clk period=3 high=1\nconst one 1\nrandom r seed=3\n"},
        {"randoms_only", "random clk seed=5\nconst one 1\nrandom r seed=9 p=0.7\n"},
        {"every_kind", "clock clk period=2\npattern one 1 1 0 1 repeat\nrandom r seed=11\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bench = write_file(std::string(c.name) + ".bench", "steps 60\n" + c.sources + chain);
        const std::string direct_csv = scratch_directory() + "/" + c.name + "_direct.csv";
        const std::string traced_csv = scratch_directory() + "/" + c.name + "_traced.csv";
        const result direct = run(with_library({"run", bench, "--quiet", "--csv", direct_csv}));
        ASSERT_EQ(direct.status, 0) << direct.err;
        const result traced = run(with_library(
            {"run", bench, "--quiet", "--csv", traced_csv, "--trace", scratch_directory() + "/" + c.name + ".trace"}));
        ASSERT_EQ(traced.status, 0) << traced.err;
        const auto rows = read_csv(direct_csv);
        // 60 steps and the header line. Without this check two empty files would count as equal.
        ASSERT_EQ(rows.size(), 61u);
        EXPECT_EQ(rows, read_csv(traced_csv));
    }
}

// A plug-in may name any port: reading one that does not exist answers 0
// and writing one is ignored, on the direct path and through the elements
// alike.  The chain's calculations lie next to each other, so a write past
// an element's one output would land in its neighbour's record.
TEST(StepPaths, PortsThatDoNotExistReadZeroAndIgnoreWrites) {
    // The elements form a chain in which y1 feeds e2 and y2 feeds e3, so a value damaged in one
    // record would also show in the outputs behind it.
    const std::string bench = write_file("missing_ports.bench",
                                         "steps 6\n"
                                         "pattern a 1 0 3 repeat\n"
                                         "pattern b 0 1 1 0 1 0\n"
                                         "inst e1 dand a b -> y1\n"
                                         "inst e2 dand y1 b -> y2\n"
                                         "inst e3 dand y2 a -> y3\n");
    // The same values as the bench's patterns, with a written out for its second round.
    const std::vector<double> a = {1, 0, 3, 1, 0, 3}, b = {0, 1, 1, 0, 1, 0};
    std::vector<double> y1, y2, y3;
    for (std::size_t t = 0; t < a.size(); ++t) {
        // The fake dand yields its first input plus twice its second. The unequal weights make
        // swapped inputs visible: at step 2, a = 3 and b = 1 give y1 = 5, y2 = 7 and y3 = 13.
        y1.push_back(a[t] + 2 * b[t]);
        y2.push_back(y1[t] + 2 * b[t]);
        y3.push_back(y2[t] + 2 * a[t]);
    }
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "through the elements" : "direct");
        const std::string csv = scratch_directory() + "/missing_ports.csv";
        std::vector<std::string> args = {"run", bench, "--quiet", "--csv", csv, "--library", fake_library_path()};
        // Asking for a trace is what moves the run from the direct path to the one through the
        // elements; the expected values stay the same.
        if (traced) args.insert(args.end(), {"--trace", scratch_directory() + "/missing_ports.trace"});
        const result r = run(args, {"SDLM_FAKE_PORTS=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = read_csv(csv);
        EXPECT_EQ(csv_column(rows, "y1"), y1);
        EXPECT_EQ(csv_column(rows, "y2"), y2);
        EXPECT_EQ(csv_column(rows, "y3"), y3);
    }
}

TEST(Sources, StepsOptionOverridesTheBench) {
    const std::string bench = write_file("override.bench", "steps 3\nclock c period=2\n");
    const std::string csv = scratch_directory() + "/override.csv";
    const result r = run(with_library({"run", bench, "--quiet", "--steps", "11", "--csv", csv}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The header and 11 steps; the bench's own count of 3 would give 4 rows.
    EXPECT_EQ(read_csv(csv).size(), 12u);
}

TEST(Sources, UnconnectedOutputsAndDefaultProbesInDriverOrder) {
    const std::string bench = write_file("unconnected.bench",
                                         "steps 4\nclock clk period=2\nconst one 1\n"
                                         "inst ff dff one clk q_n one -> - q_n\n"
                                         "inst d tbdmux one clk -> y0 -\n");
    const std::string csv = scratch_directory() + "/unconnected.csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = read_csv(csv);
    // A dash leaves an output without a net, so it gets no column. Without an output statement the
    // columns are the driven nets in the order of their drivers: the two sources, then ff, then d.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "clk", "one", "q_n", "y0"}));
    // The clock rises at steps 1 and 3, and the flip-flop then takes the q_n of the previous step.
    // At step 1 it reads 1, so q_n becomes 0; step 2 holds; at step 3 it reads 0 and q_n returns
    // to 1.
    EXPECT_EQ(csv_column(rows, "q_n"), (std::vector<double>{1, 0, 0, 1}));
}

}  // namespace
}  // namespace sdlm::cli_testing
