// Each FMU, driven by the master, against `sdlm run` of the same bench: every
// output at every communication point must be the value the run recorded.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "fmu_support.hpp"

namespace sdlm::fmu_testing {
namespace {

namespace cli = sdlm::cli_testing;

// The run's value at the last step of each call.
void expect_same(const std::map<std::string, std::vector<double>>& from_fmu,
                 const std::map<std::string, std::vector<double>>& from_run, std::size_t steps_per_call,
                 const std::string& what) {
    // With no outputs the loop below would compare nothing and the test would pass, so an empty
    // map is a failure.
    ASSERT_FALSE(from_fmu.empty()) << what << ": the FMU has no outputs";
    for (const auto& [name, values] : from_fmu) {
        const std::vector<double>& run = from_run.at(name);
        for (std::size_t call = 0; call < values.size(); ++call) {
            // A call covers several steps and the FMU shows the state after the last of them. With
            // 3 steps per call, call 0 is compared with step 2 and call 1 with step 5.
            const double expected = run.at((call + 1) * steps_per_call - 1);
            // NaN is unequal to itself, so two NaNs are accepted explicitly; other values must
            // match exactly, without a tolerance.
            const bool same = values[call] == expected || (std::isnan(values[call]) && std::isnan(expected));
            ASSERT_TRUE(same) << what << ": output " << name << " after call " << call << " is " << values[call]
                              << ", sdlm run has " << expected;
        }
    }
}

// Drives the exported FMU and runs sdlm over the same calls * steps_per_call steps, then compares
// the outputs that the model description names. run_text replaces the bench on the side of the
// run, for cases where the FMU gets by parameter what the run must have in its text.
void compare(const std::string& name, const std::string& bench_text, const input_schedule& inputs,
             std::size_t calls, std::size_t steps_per_call, const std::map<std::string, double>& parameters = {},
             const std::string& run_text = "") {
    fmu unit(export_bench(name, bench_text), cli::scratch_directory());
    fmi2Component instance = unit.instantiate("compared");
    ASSERT_NE(instance, nullptr) << (unit.log().empty() ? "" : unit.log().back().message);
    const auto from_fmu = drive(unit, instance, inputs, calls, steps_per_call, parameters);
    unit.call().fmi2FreeInstance(instance);
    const std::string text = bench_with_patterns(run_text.empty() ? bench_text : run_text, inputs, steps_per_call);
    const auto from_run = run_bench(name, text, calls * steps_per_call, names_of(unit.description(), "output"));
    expect_same(from_fmu, from_run, steps_per_call, name);
}

// Lists the example benches by file name. A directory that can't be opened gives an empty list,
// which the caller catches by its minimum count.
std::vector<std::string> example_benches() {
    std::vector<std::string> names;
    DIR* directory = opendir(cli::examples_directory().c_str());
    while (dirent* entry = directory ? readdir(directory) : nullptr) {
        const std::string file = entry->d_name;
        // The name must be longer than the suffix, so a file called just .bench is left out.
        if (file.size() > 6 && file.compare(file.size() - 6, 6, ".bench") == 0) names.push_back(file);
    }
    if (directory) closedir(directory);
    // readdir promises no order; sorting makes the tests go through the examples in the same order
    // on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FmuAgainstRun, EveryExampleStepByStepOverItsDefaultExperiment) {
    const auto examples = example_benches();
    ASSERT_GE(examples.size(), 5u);
    for (const auto& file : examples) {
        SCOPED_TRACE(file);
        const std::string text = cli::read_file(cli::examples_directory() + "/" + file);
        const std::string name = "example_" + file.substr(0, file.size() - 6);
        fmu unit(export_bench(name, text), cli::scratch_directory());
        const auto& experiment = unit.description();
        // The quotient is rounded because it may fall just short of a whole number: 0.3 / 0.1 is
        // slightly less than 3 in doubles, and cutting it off would lose a step. Stop time and
        // step size are read without a check, so the description has to give both.
        const auto steps = static_cast<std::size_t>(std::lround(*experiment.stop_time / *experiment.step_size));
        fmi2Component instance = unit.instantiate("example");
        ASSERT_NE(instance, nullptr);
        const auto from_fmu = drive(unit, instance, {}, steps, 1);
        unit.call().fmi2FreeInstance(instance);
        expect_same(from_fmu, run_bench(name, text, steps, names_of(experiment, "output")), 1, file);
    }
}

// Flip-flops, a latch, gates and a multiplexer on boolean and real inputs
// that the master sets, with a feedback loop through the JK flip-flop.
const char* const driven_bench = R"(
steps 40
clock clk period=2
const one 1
input d boolean
input j boolean
input k boolean
input level real
input select boolean
inst ff  dff   one clk d one     -> q q_n
inst jk  jkff  one k clk j one   -> jq jq_n
inst l   latch d level           -> lq
inst x   dxor  q jq              -> xq
inst m   tbmux level xq select   -> mq
inst n   nand  lq mq             -> nq
output q q_n jq lq xq mq nq
)";

// One value per input and call. The standard fixes the output of mt19937 for a given seed, and
// taking remainders instead of library distributions keeps the schedule the same with any standard
// library.
input_schedule random_inputs(std::size_t calls, unsigned seed) {
    std::mt19937 random(seed);
    input_schedule inputs;
    for (const char* name : {"d", "j", "k", "select"}) {
        for (std::size_t c = 0; c < calls; ++c) inputs[name].push_back(static_cast<double>(random() % 2));
    }
    // Values on and around the middle: 0.49999999999999994 is the largest double below 0.5, and
    // -3.0 lies outside 0 to 1. The 7 in the next line is the length of this array, so the two
    // must change together.
    const double levels[] = {0.0, 0.25, 0.5, 0.49999999999999994, 0.75, 1.0, -3.0};
    for (std::size_t c = 0; c < calls; ++c) inputs["level"].push_back(levels[random() % 7]);
    return inputs;
}

TEST(FmuAgainstRun, InputsSetByTheMasterActAsPatternsOfTheSameValues) {
    struct driven_case {
        const char* name;
        std::size_t calls;
        std::size_t steps_per_call;
        unsigned seed;
    };
    // The cases cover 64, 72 and 80 steps. With 3 or 5 steps per call and a clock of period 2,
    // successive calls begin at different halves of the clock, so new inputs arrive in both.
    const driven_case cases[] = {
        {"driven_one_step", 64, 1, 1},
        {"driven_three_steps", 24, 3, 2},
        {"driven_odd_calls", 16, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        compare(c.name, driven_bench, random_inputs(c.calls, c.seed), c.calls, c.steps_per_call);
    }
}

TEST(FmuAgainstRun, CallsOfDifferentStepSizesRunTheirWholeMultiples) {
    // The bench is exported with a step size of 0.5, the factor by which the times and step
    // lengths below are multiplied.
    const std::string text = cli::read_file(cli::examples_directory() + "/lfsr.bench");
    fmu unit(export_bench("varying", text, "0.5"), cli::scratch_directory());
    const auto& f = unit.call();
    fmi2Component c = unit.instantiate("varying");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(f.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(f.fmi2ExitInitializationMode(c), fmi2OK);
    const auto outputs = names_of(unit.description(), "output");
    const auto run = run_bench("varying", text, 60, outputs);
    std::size_t done = 0;
    // The calls add up to 30 steps, within the 60 that were recorded. done counts the steps
    // finished so far.
    for (const std::size_t steps : {1, 3, 2, 7, 1, 12, 4}) {
        // The start of a call is derived from the step count, so it meets the end of the previous
        // call exactly: after calls of 1 and 3 steps the next begins at 2.0.
        const double time = 0.5 * static_cast<double>(done);
        ASSERT_EQ(f.fmi2DoStep(c, time, 0.5 * static_cast<double>(steps), fmi2True), fmi2OK);
        done += steps;
        for (const auto& name : outputs) {
            const fmi2ValueReference r = unit.description().variable(name).reference;
            double value = -1;
            ASSERT_EQ(f.fmi2GetReal(c, &r, 1, &value), fmi2OK);
            // The value after done steps is the run's entry done - 1, since the run counts from 0.
            EXPECT_EQ(value, run.at(name).at(done - 1)) << name << " after " << done << " steps";
        }
    }
    f.fmi2FreeInstance(c);
}

// No master sets the inputs in a plain run, so a and b stay 0 and the nor gate gives 1 throughout.
TEST(FmuAgainstRun, SdlmRunHoldsAnInputAtZero) {
    const auto run = run_bench("held", "input a\ninput b boolean\ninst i nor a b -> y\n", 5, {"a", "b", "y"});
    EXPECT_EQ(run.at("a"), std::vector<double>(5, 0.0));
    EXPECT_EQ(run.at("b"), std::vector<double>(5, 0.0));
    EXPECT_EQ(run.at("y"), std::vector<double>(5, 1.0));
}

// The FMU is exported with the original values and gets the new ones during initialization; the
// run gets them in its bench text. Equal outputs over 48 steps show that both ways lead to the
// same model.
TEST(FmuAgainstRun, TunableParametersSetInInitializationActAsTheBenchValues) {
    const std::string bench = R"(
clock clk period=2
inst by  divn clk -> slow N=3
inst sr  lfsr clk -> bits SR_LENGTH=4 TAP_CONNECTIONS=0b1001 INITIAL_CONTENT=1
tunable by.N by.N0 sr.INITIAL_CONTENT
)";
    std::string with_values = bench;
    // by.N0 is tunable although the bench gives it no value, so the text for the run has to add it
    // next to N.
    with_values.replace(with_values.find("N=3"), 3, "N=5 N0=4");
    // 17 is the length of the text replaced. The search stops at the inst line, as the tunable
    // line names the parameter without a value.
    with_values.replace(with_values.find("INITIAL_CONTENT=1"), 17, "INITIAL_CONTENT=9");
    compare("tuned", bench, {}, 48, 1, {{"by.N", 5.0}, {"by.N0", 4.0}, {"sr.INITIAL_CONTENT", 9.0}}, with_values);
}

}  // namespace
}  // namespace sdlm::fmu_testing
