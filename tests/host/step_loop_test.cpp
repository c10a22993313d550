// The step loop itself: every step made once and observed once, in order,
// for odd and even step counts (the loop makes two steps a turn); a failed
// status at any step reported; and the circuit's own stepper and checksum
// agreeing with a plain loop of circuit::step() over the same bench.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "test_library.hpp"

namespace sdlm::bench {
namespace {

// What a step loop did, in the order it did it: ("step", t) and ("observe", t).
using events = std::vector<std::pair<std::string, std::int64_t>>;

// A stepper that logs each step and fails (status 4) at one step.
class logging_stepper {
public:
    logging_stepper(events& log, std::int64_t failing_step) : log_(&log), failing_step_(failing_step) {}
    void operator()(std::int64_t t, int& status) const {
        log_->push_back({"step", t});
        if (t == failing_step_) status |= 4;
    }

private:
    events* log_;
    std::int64_t failing_step_;
};

struct logging_observer {
    events* log;
    void operator()(std::int64_t t) { log->push_back({"observe", t}); }
};

TEST(StepLoop, MakesAndObservesEveryStepOnceInOrderAndReportsAFailureAtAnyStep) {
    struct loop_case {
        std::int64_t steps;
        std::int64_t failing_step;  // -1: none
    };
    const loop_case cases[] = {{0, -1}, {-3, -1}, {1, -1}, {1, 0},  {2, -1}, {2, 0},  {2, 1},
                               {3, -1}, {3, 0},   {3, 1},  {3, 2},  {8, 7},  {9, 8},  {9, 4}};
    for (const loop_case& c : cases) {
        events log;
        logging_observer observer{&log};
        const run_result result = run_steps(logging_stepper(log, c.failing_step), c.steps, observer);
        events expected;
        for (std::int64_t t = 0; t < c.steps; ++t) {
            expected.push_back({"step", t});
            expected.push_back({"observe", t});
        }
        EXPECT_EQ(log, expected) << c.steps << " steps";
        EXPECT_EQ(result.steps, c.steps);
        EXPECT_EQ(result.statuses_ok, c.failing_step < 0) << c.steps << " steps, failing at " << c.failing_step;
    }
}

// FNV-1a 64 over one byte per value (1 for 0.5 or more), and the 1 bytes.
std::pair<std::uint64_t, std::uint64_t> fnv_of(const std::vector<double>& values) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    std::uint64_t ones = 0;
    for (const double v : values) {
        const unsigned char byte = v >= 0.5 ? 1 : 0;
        hash = (hash ^ byte) * 0x100000001B3ull;
        ones += byte;
    }
    return {hash, ones};
}

std::unique_ptr<circuit> build(const std::string& text) {
    diagnostics found;
    const bench parsed = parse(text, "loop.bench", found);
    auto built = circuit::build(sdlm::testing::test_library(), parsed, found);
    if (!built) ADD_FAILURE() << (found.empty() ? std::string("no circuit") : found[0].text());
    return built;
}

// Clocks, a pattern, a random source and elements, with several probes
// (among them a source's net and a net that holds neither 0 nor 1) and
// with none: the stepper and the checksum that sdlm run uses against
// circuit::step() and the probed values read after each step.
TEST(StepLoop, InOrderStepsAndChecksumAgreeWithPlainSteps) {
    const std::string with_probes =
        "clock clk period=3 high=1 phase=2\n"
        "clock slow period=5 high=3\n"
        "pattern p 0 1 1 0 1 repeat\n"
        "random r seed=7 p=0.5\n"
        "const one 1\n"
        "const level 0.7\n"
        "inst g1 dand p r -> a\n"
        "inst f1 dff one clk a one -> q qn\n"
        "inst d1 divn slow -> count N=3\n"
        "probe q\nprobe a\nprobe count\nprobe clk\nprobe level\nprobe qn\n";
    const std::string without_probes = "clock clk period=2\ninst n1 inv clk -> y\n";
    for (const std::string& text : {with_probes, without_probes}) {
        for (const std::int64_t steps : {1, 2, 7, 12}) {
            auto looped = build(text);
            auto plain = build(text);
            ASSERT_TRUE(looped && plain);
            ASSERT_TRUE(looped->initialize() && plain->initialize());
            checksum sum(*looped);
            const run_result result = run_steps_in_order(*looped, steps, sum);
            EXPECT_TRUE(result.statuses_ok);

            std::vector<double> values;  // step by step, in probe order
            for (std::int64_t t = 0; t < steps; ++t) {
                EXPECT_EQ(plain->step(), 0);
                for (const std::size_t net : plain->probes()) values.push_back(plain->net_values()[net]);
            }
            const auto expected = fnv_of(values);
            EXPECT_EQ(sum.hash(), expected.first) << steps << " steps of\n" << text;
            EXPECT_EQ(sum.ones(), expected.second) << steps << " steps of\n" << text;
            for (std::size_t slot = 0; slot < looped->slot_count(); ++slot) {
                EXPECT_EQ(looped->net_values()[slot], plain->net_values()[slot]) << "slot " << slot;
            }
        }
    }
}

}  // namespace
}  // namespace sdlm::bench
