// sdlm run --threads: levels shared among threads record exactly the values
// of a one-thread run, and benches that cannot be split run on one thread.
// These run under ThreadSanitizer too (label "threads").
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// Three levels of `width` instances each: dand, then inv and dxor readers.
std::string layered_bench(int width, bool with_feedback) {
    std::string text = "steps 40\nclock clk period=3 high=1\n";
    for (int i = 0; i < width; ++i) {
        const std::string n = std::to_string(i);
        text += "random a" + n + " seed=" + std::to_string(2 * i + 1) + "\n";
        text += "inst g" + n + " dand a" + n + " clk -> x" + n + "\n";
        text += "inst i" + n + " inv x" + n + " -> y" + n + "\n";
        text += "inst e" + n + " dxor y" + n + " a" + n + " -> z" + n + "\n";
    }
    // A latch whose enable is its own output: a feedback loop.
    if (with_feedback) text += "inst loop latch z0 q -> q\n";
    return text;
}

std::string csv_of(const std::string& bench, const std::string& name, const std::string& threads) {
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv, "--threads", threads}));
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(csv);
}

TEST(ParallelRun, SplitLevelsRecordTheValuesOfOneThread) {
    // 1100 instances a level: split on 2 threads (512 each at least), not on 4.
    const std::string bench = write_file("layered.bench", layered_bench(1100, false));
    const std::string one = csv_of(bench, "one", "1");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(csv_of(bench, "two", "2"), one);
    EXPECT_EQ(csv_of(bench, "four", "4"), one);
}

TEST(ParallelRun, BenchmarkChecksumIsTheSameOnEveryThreadCount) {
    const std::string bench = write_file("layered_sum.bench", layered_bench(2100, false));
    std::string first;
    for (const char* threads : {"1", "2", "4"}) {
        SCOPED_TRACE(threads);
        const result r = run(with_library({"run", bench, "--benchmark", "--threads", threads}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t from = r.out.find("ones "), to = r.out.find("threads ");
        ASSERT_NE(to, std::string::npos) << r.out;
        const std::string sum = r.out.substr(from, to - from);
        if (first.empty()) first = sum;
        EXPECT_EQ(sum, first);
    }
}

TEST(ParallelRun, CutFeedbackLoopSplitsLikeAnyOtherBench) {
    // The loop's cut input reads the previous step's value, which no thread
    // writes during a step, so the levels still split.
    const std::string bench = write_file("feedback.bench", layered_bench(1100, true));
    const std::string one = csv_of(bench, "feedback_one", "1");
    ASSERT_FALSE(one.empty());
    const std::string csv = scratch_directory() + "/feedback_two.csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv, "--threads", "2"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("runs on one thread"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("feedback loop through loop (nets q)"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(csv), one);
}

TEST(ParallelRun, BadThreadCountsAndTraceAreRefused) {
    const std::string bench = write_file("small.bench", "clock clk period=2\n");
    for (const char* threads : {"0", "-1", "1025", "two", "1.5", ""}) {
        SCOPED_TRACE(threads);
        const result r = run(with_library({"run", bench, "--quiet", "--threads", threads}));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    }
    const result traced = run(with_library(
        {"run", bench, "--quiet", "--threads", "2", "--trace", scratch_directory() + "/t.trace"}));
    EXPECT_EQ(traced.status, 2);
    EXPECT_NE(traced.err.find("--trace"), std::string::npos) << traced.err;
}

}  // namespace
}  // namespace sdlm::cli_testing
