// A circuit built and torn down on several threads is the one built on one:
// the same diagnostics in the same order, the same nets and net numbers, the
// same calculation order, the same values at every step, the same trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/parallel.hpp"
#include "sdlm/run.hpp"
#include "first_difference.hpp"
#include "test_library.hpp"

namespace sdlm::bench {
namespace {

// Enough instances that every thread count below gets several chunks, with
// loops, flip-flops, dividers, out-of-range parameters and unconnected
// outputs spread over all of them; with faults, also an error every few
// hundred instances, of each kind the element phases report.
std::string mixed_bench(std::size_t groups, bool faults) {
    std::ostringstream text;
    text << "steps 16\nclock clk period=2\nrandom r0 seed=3\nrandom r1 seed=4 p=0.25\n";
    for (std::size_t g = 0; g < groups; ++g) {
        const std::string n = std::to_string(g);
        const std::string before = g == 0 ? "r1" : "q" + std::to_string(g - 1);
        text << "inst and" << n << " dand r0 " << before << " -> a" << n << (g % 50 == 0 ? " RIN1=-1" : "") << "\n";
        text << "inst ff" << n << " dff r1 clk a" << n << " r0 -> q" << n << (g % 3 == 0 ? " -" : " qn" + n) << "\n";
        text << "inst not" << n << " inv q" << n << " -> i" << n << "\n";
        if (g % 9 == 0) text << "inst div" << n << " divn clk -> d" << n << " N=" << (2 + g % 5) << "\n";
        if (g % 7 == 0) text << "random s" << n << " seed=" << g << "\n";  // sources among the instances
        if (g % 40 == 0) {  // a loop: each reads the other
            text << "inst loopx" << n << " dand r0 ly" << n << " -> lx" << n << "\n";
            text << "inst loopy" << n << " dor lx" << n << " r1 -> ly" << n << "\n";
        }
        if (!faults) continue;
        if (g % 301 == 7) text << "inst bad" << n << " nosuchgate r0 -> b" << n << "\n";
        if (g % 353 == 11) text << "inst few" << n << " dand r0 -> f" << n << "\n";
        if (g % 401 == 13) text << "inst par" << n << " inv r0 -> p" << n << " rin=1\n";
        if (g % 457 == 17) text << "inst und" << n << " inv nowhere" << n << " -> u" << n << "\n";
        if (g % 503 == 19) text << "inst dup" << n << " inv r0 -> i" << g / 2 << "\n";  // a net driven twice
        if (g % 607 == 23) text << "const a" << g - 5 << " 1\n";
    }
    return text.str();
}

// Everything a build and a run make, written out for comparison.
struct outcome {
    std::string diagnostics;
    std::string circuit;  // nets, probes, nodes and order; empty without a circuit
    std::string values;   // every probe at every step
    std::string trace;
};

std::string trace_text(std::FILE* trace) {
    std::string text;
    std::rewind(trace);
    for (int c; (c = std::fgetc(trace)) != EOF;) text += static_cast<char>(c);
    return text;
}

std::string describe(const circuit& built) {
    std::ostringstream text;
    for (std::size_t net = 0; net < built.net_names().size(); ++net) text << "net " << built.net_names()[net] << "\n";
    for (const std::size_t p : built.probes()) text << "probe " << p << "\n";
    for (const auto& node : built.nodes()) text << "node " << node.name << " " << *node.type << " " << node.line << "\n";
    for (const std::size_t i : built.calculation_order()) text << "order " << i << "\n";
    for (const std::size_t i : built.calculation_nodes()) text << "calculation " << i << "\n";
    for (const std::uint32_t level : built.step_levels()) text << "level " << level << "\n";
    text << "direct " << built.all_direct() << "\n";
    return text.str();
}

void run_recording(circuit& built, std::int64_t steps, recorder& recording) {
    EXPECT_TRUE(built.initialize());
    EXPECT_TRUE(run_steps(in_order(built), steps, recording).statuses_ok);
    EXPECT_TRUE(built.finalize());
}

std::string recorded_text(const recorder& recording, std::int64_t steps) {
    std::ostringstream text;
    text.precision(17);
    for (std::int64_t t = 0; t < steps; ++t) {
        for (std::size_t p = 0; p < recording.width(); ++p) text << recording.at(t, p) << " ";
        text << "\n";
    }
    return text.str();
}

std::string run_values(circuit& built, std::int64_t steps) {
    recorder recording(built, steps, steps, 0);
    run_recording(built, steps, recording);
    return recorded_text(recording, steps);
}

outcome build_and_run(const std::string& text, unsigned threads, bool traced) {
    diagnostics found;
    const bench parsed = parse(text, "mixed.bench", found);
    std::FILE* trace = traced ? std::tmpfile() : nullptr;
    outcome result;
    {
        auto built = circuit::build(sdlm::testing::test_library(), parsed, found, trace, threads);
        if (built) {
            result.circuit = describe(*built);
            result.values = run_values(*built, 16);
        }
    }  // destroyed here, on the build's threads when untraced
    for (const auto& d : found) result.diagnostics += d.text() + "\n";
    if (trace) {
        result.trace = trace_text(trace);
        std::fclose(trace);
    }
    return result;
}

void expect_same(const outcome& one, const outcome& many, unsigned threads) {
    using sdlm::testing::first_difference;
    EXPECT_EQ(first_difference(one.diagnostics, many.diagnostics), "") << "diagnostics, " << threads << " threads";
    EXPECT_EQ(first_difference(one.circuit, many.circuit), "") << "circuit, " << threads << " threads";
    EXPECT_EQ(first_difference(one.values, many.values), "") << "values, " << threads << " threads";
    EXPECT_EQ(first_difference(one.trace, many.trace), "") << "trace, " << threads << " threads";
}

TEST(ThreadedBuild, ErrorsInManyInstancesComeInBenchOrderOnAnyThreadCount) {
    const std::string text = mixed_bench(30000, true);
    const outcome one = build_and_run(text, 1, false);
    ASSERT_TRUE(one.circuit.empty()) << "the faults must fail the build";
    for (const char* kind : {"unknown model type 'nosuchgate'", "dand has 2 inputs", "inv has no parameter 'rin'",
                             "net 'nowhere", "outside the range", "has two drivers"}) {
        EXPECT_NE(one.diagnostics.find(kind), std::string::npos) << kind;
    }
    for (const unsigned threads : {2u, 3u, 8u}) expect_same(one, build_and_run(text, threads, false), threads);
}

TEST(ThreadedBuild, CircuitAndEveryStepAreTheSameOnAnyThreadCount) {
    const std::string text = mixed_bench(30000, false);
    const outcome one = build_and_run(text, 1, false);
    ASSERT_FALSE(one.circuit.empty()) << one.diagnostics;
    EXPECT_NE(one.diagnostics.find("feedback loop"), std::string::npos);
    for (const unsigned threads : {2u, 5u, 8u}) expect_same(one, build_and_run(text, threads, false), threads);
}

TEST(ThreadedBuild, TracedBuildWritesTheSameTraceWhateverTheThreadCount) {
    const std::string text = mixed_bench(6000, false);
    const outcome one = build_and_run(text, 1, true);
    ASSERT_NE(one.trace.find("destroy and5999"), std::string::npos);
    expect_same(one, build_and_run(text, 8, true), 8);
}

TEST(ThreadedBuild, OutputsOutOfLineOrderAtAChunksStartAreNumberedAsOnOneThread) {
    // 40000 instances, counted in two chunks of 20000: the lines rise within
    // each chunk but fall where the second starts, so the nets are numbered
    // in order of line, not of the list, on any thread count.
    std::string text = "random r seed=1\n";
    for (int i = 0; i < 40000; ++i) text += "inst n" + std::to_string(i) + " inv r -> y" + std::to_string(i) + "\n";
    diagnostics found;
    bench parsed = parse(text, "reordered.bench", found);
    ASSERT_EQ(parsed.instances.size(), 40000u);
    for (std::size_t i = 0; i < parsed.instances.size(); ++i) {
        parsed.instances[i].line = static_cast<int>(i < 20000 ? 100000 + i : 2 + i);
    }
    auto described_on = [&](unsigned threads) {
        diagnostics built_found;
        auto built = circuit::build(sdlm::testing::test_library(), parsed, built_found, nullptr, threads);
        return built ? describe(*built) : std::string("no circuit");
    };
    const std::string one = described_on(1);
    ASSERT_EQ(one.rfind("net r\nnet y20000\n", 0), 0u) << one.substr(0, 40);
    for (const unsigned threads : {2u, 3u}) {
        EXPECT_EQ(sdlm::testing::first_difference(one, described_on(threads)), "") << threads << " threads";
    }
}

TEST(ThreadedBuild, SmallBenchOnManyThreadsIsUnchanged) {
    const std::string text = mixed_bench(3, true);
    expect_same(build_and_run(text, 1, false), build_and_run(text, 64, false), 64);
}

TEST(ThreadedBuild, StatementsFreedBesideThePoolLeaveTheRunAndTheRestOfTheBench) {
    // Enough statements that the lists are freed on a thread beside the
    // pool and their pages handed back on the pool's threads.
    std::string text = "steps 6\n";
    for (int g = 0; g < 20000; ++g) {
        const std::string n = std::to_string(g);
        text += "random a" + n + " seed=" + std::to_string(g + 1) + "\ninst g" + n + " inv a" + n + " -> y" + n + "\n";
    }
    diagnostics found;
    bench freed = parse(text, "freed.bench", found);
    const bench kept = freed;
    auto pooled = circuit::build(sdlm::testing::test_library(), freed, found, nullptr, 4);
    auto alone = circuit::build(sdlm::testing::test_library(), kept, found, nullptr, 1);
    ASSERT_TRUE(pooled && alone) << (found.empty() ? "" : found.front().text());
    ASSERT_TRUE(pooled->initialize() && alone->initialize());
    checksum pooled_sum(*pooled), alone_sum(*alone);
    {
        const std::unique_ptr<parallel_steps> pool = pool_freeing_lists(*pooled, 4, freed);
        ASSERT_TRUE(pool->usable());
        EXPECT_GT(pool->threads(), 1u);
        for (std::int64_t t = 0; t < kept.steps; ++t) {
            ASSERT_TRUE(pool->step());
            pooled_sum(t);
        }
    }
    EXPECT_TRUE(run_steps_in_order(*alone, kept.steps, alone_sum).statuses_ok);
    EXPECT_EQ(pooled_sum.hash(), alone_sum.hash());
    EXPECT_EQ(pooled_sum.ones(), alone_sum.ones());
    EXPECT_TRUE(freed.sources.empty() && freed.instances.empty() && freed.probes.empty());
    EXPECT_EQ(freed.sources.capacity() + freed.instances.capacity() + freed.probes.capacity(), 0u);
    EXPECT_EQ(freed.file, "freed.bench");
    EXPECT_EQ(freed.steps, 6);
    EXPECT_TRUE(pooled->finalize() && alone->finalize());
}

TEST(ThreadedBuild, TeardownHandingBackMemoryDestroysTheCircuitAndLeavesTheRestInPlace) {
    // Torn down on threads, with the heaps' free memory handed back beside
    // it: what the recorder holds outside the circuit keeps its values, the
    // heap still serves, and every element is gone (asan's leak check finds
    // any left).
    const std::string text = mixed_bench(12000, false);
    diagnostics found;
    const bench parsed = parse(text, "mixed.bench", found);
    const std::string expected = build_and_run(text, 1, false).values;
    for (const unsigned threads : {1u, 4u}) {
        auto built = circuit::build(sdlm::testing::test_library(), parsed, found, nullptr, threads);
        ASSERT_TRUE(built);
        recorder recording(*built, 16, 16, 0);
        run_recording(*built, 16, recording);
        circuit::tear_down_handing_back_memory(built);
        EXPECT_EQ(built, nullptr) << threads << " threads";
        EXPECT_EQ(sdlm::testing::first_difference(expected, recorded_text(recording, 16)), "")
            << threads << " threads";
        std::vector<std::string> after(10000, std::string(100, 'x'));
        EXPECT_EQ(after.back().back(), 'x');
    }
    std::unique_ptr<circuit> none;
    circuit::tear_down_handing_back_memory(none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace sdlm::bench
