// sdlm run --threads: levels shared among threads record exactly the values
// of a one-thread run, and benches that cannot be split run on one thread.
// These run under ThreadSanitizer too (label "threads").
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// Three levels of `width` instances each: dand, then inv and dxor readers;
// and a flip-flop on each dxor, whose D reads the value from before the
// edge: the flip-flops share the first level, and the delays that keep
// their D nets make a fourth.
std::string layered_bench(int width, bool with_feedback) {
    std::string text = "steps 40\nclock clk period=3 high=1\nconst one 1\n";
    for (int i = 0; i < width; ++i) {
        const std::string n = std::to_string(i);
        text += "random a" + n + " seed=" + std::to_string(2 * i + 1) + "\n";
        text += "inst g" + n + " dand a" + n + " clk -> x" + n + "\n";
        text += "inst i" + n + " inv x" + n + " -> y" + n + "\n";
        text += "inst e" + n + " dxor y" + n + " a" + n + " -> z" + n + "\n";
        text += "inst f" + n + " dff one clk z" + n + " one -> q" + n + " qn" + n + "\n";
    }
    // A latch whose enable is its own output: a feedback loop.
    if (with_feedback) text += "inst loop latch z0 lq -> lq\n";
    return text;
}

std::string csv_of(const std::string& bench, const std::string& name, const std::string& threads) {
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv, "--threads", threads}));
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(csv);
}

// The value of a "NAME VALUE" line of --benchmark's output, or "".
std::string benchmark_line(const std::string& out, const std::string& name) {
    const std::size_t at = out.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return out.substr(from, out.find('\n', from) - from);
}

// The environment of a run in which the system starts at most allowed
// threads and then fails to start more.
std::vector<std::string> threads_allowed(const std::string& allowed) {
    return {"LD_PRELOAD=" SDLM_THREAD_LIMIT_PATH, "SDLM_TEST_THREADS_ALLOWED=" + allowed,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// The recorded values of a run asked for 4 threads, the system allowing
// allowed.
std::string csv_on_four_threads(const std::string& bench, const std::string& name, const std::string& allowed) {
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv, "--threads", "4"}), threads_allowed(allowed));
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(csv);
}

TEST(ParallelRun, SplitLevelsRecordTheValuesOfOneThread) {
    // 1100 calculations a level, 2200 on the first: the three levels of
    // elements split on 2 threads (512 each at least), only the first on 4.
    // The 1100 delays of the fourth are copied 64 to a calculation, too few
    // calculations to share out.
    const std::string bench = write_file("layered.bench", layered_bench(1100, false));
    const std::string one = csv_of(bench, "one", "1");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(csv_of(bench, "two", "2"), one);
    EXPECT_EQ(csv_of(bench, "four", "4"), one);
    struct expected {
        const char* threads_asked;
        const char* threads_used;
        const char* levels_split;
    };
    for (const expected& e : {expected{"2", "2", "3"}, expected{"4", "4", "1"}}) {
        const result r = run(with_library({"run", bench, "--benchmark", "--threads", e.threads_asked}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(benchmark_line(r.out, "threads"), e.threads_used) << r.out;
        EXPECT_EQ(benchmark_line(r.out, "levels_split"), e.levels_split) << r.out;
    }
}

TEST(ParallelRun, AWorkerThatCannotStartLeavesTheRunOnTheThreadsStarted) {
    // 2100 a level: shared among 4 threads, but the system starts only one
    // worker, or none.
    const std::string bench = write_file("starved.bench", layered_bench(2100, false));
    const std::string one = csv_of(bench, "starved_one", "1");
    for (const auto& [allowed, used] : {std::pair{"1", "2"}, std::pair{"0", "1"}}) {
        SCOPED_TRACE(allowed);
        EXPECT_EQ(csv_on_four_threads(bench, "starved", allowed), one);
        const result timed = run(with_library({"run", bench, "--benchmark", "--threads", "4"}), threads_allowed(allowed));
        ASSERT_EQ(timed.status, 0) << timed.err;
        EXPECT_EQ(benchmark_line(timed.out, "threads"), used) << timed.out;
    }
}

TEST(ParallelRun, ALargeBuildWhoseThreadsCannotStartGivesTheValuesOfOneThread) {
    // 36000 instances: built in chunks, with the order and then the sources
    // worked out on a thread beside them.  The system starts no thread, one
    // (taken by the first that asks) or two.
    const std::string bench = write_file("large_starved.bench", layered_bench(9000, false));
    const std::string one = csv_of(bench, "large_starved_one", "1");
    ASSERT_FALSE(one.empty());
    for (const char* allowed : {"0", "1", "2"}) {
        SCOPED_TRACE(allowed);
        EXPECT_EQ(csv_on_four_threads(bench, "large_starved", allowed), one);
    }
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
    EXPECT_NE(r.err.find("feedback loop through loop (nets lq)"), std::string::npos) << r.err;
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
