// What `sdlm fmu` writes, read as an importer reads it: the description's
// variables, experiment and capabilities, the GUID, the bench's errors, the
// values before the first step, and several instances in one process.
#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "fmu_support.hpp"

namespace sdlm::fmu_testing {
namespace {

namespace cli = sdlm::cli_testing;

// Both input types, a const net, a tunable parameter given in the bench (N=3) and one left at its
// default (N0) appear here, so the description has to cover each of these origins.
const char* const mixed_bench = R"(
steps 10
clock clk period=2
const one 1
input d boolean
input level
inst by3 divn clk -> div3 N=3
inst l   latch d level -> q
tunable by3.N by3.N0
output one q div3
)";

// The stop time follows from the bench and the option together: 10 steps of 0.25 seconds make 2.5.
// Both numbers are exact in binary, so they can be compared with ==.
TEST(FmuDescription, VariablesExperimentAndCapabilitiesComeFromTheBench) {
    fmu unit(export_bench("mixed", mixed_bench, "0.25"), cli::scratch_directory());
    const model_description& d = unit.description();
    EXPECT_EQ(d.model_identifier, "mixed");
    EXPECT_EQ(d.step_size, 0.25);
    EXPECT_EQ(d.stop_time, 2.5);
    struct expected_variable {
        const char* name;
        const char* causality;
        const char* variability;
        const char* type;
        const char* start;  // "" for none
    };
    // The order is checked as well: inputs first, then the outputs as the output line lists them,
    // then the tunables. Outputs have no start value, and by3.N0 must show the default 1 that the
    // bench text does not mention.
    const expected_variable expected[] = {
        {"d", "input", "discrete", "Boolean", "false"},   {"level", "input", "discrete", "Real", "0"},
        {"one", "output", "discrete", "Real", ""},        {"q", "output", "discrete", "Real", ""},
        {"div3", "output", "discrete", "Real", ""},       {"by3.N", "parameter", "tunable", "Real", "3"},
        {"by3.N0", "parameter", "tunable", "Real", "1"},
    };
    // An assertion, because the loop indexes expected by the position in variables and would run
    // past its end if there were more of them.
    ASSERT_EQ(d.variables.size(), std::size(expected));
    for (std::size_t i = 0; i < d.variables.size(); ++i) {
        const scalar_variable& v = d.variables[i];
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.name, expected[i].name);
        EXPECT_EQ(v.causality, expected[i].causality);
        EXPECT_EQ(v.variability, expected[i].variability);
        EXPECT_EQ(v.type, expected[i].type);
        EXPECT_EQ(v.start.value_or(""), expected[i].start);
    }
    // divn's N lies in (0, 2147483647]: the open end becomes the least double above 0.
    const scalar_variable& n = d.variable("by3.N");
    // The bound is about 4.9e-324, so the text in the XML needs enough digits to read back as
    // exactly this double; a shortened form could become 0, which N does not take.
    EXPECT_EQ(std::strtod(n.min.value().c_str(), nullptr), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(std::strtod(n.max.value().c_str(), nullptr), 2147483647.0);
    EXPECT_EQ(d.capabilities.at("canGetAndSetFMUstate"), "false");
    EXPECT_EQ(d.capabilities.at("canSerializeFMUstate"), "false");
    EXPECT_EQ(d.capabilities.at("providesDirectionalDerivative"), "false");
    // This one is a promise to the importer, and InstancesOfOneFmuAndOfTwoFmusLiveSideBySide puts
    // it to use.
    EXPECT_EQ(d.capabilities.at("canBeInstantiatedOnlyOncePerProcess"), "false");
}

// Without an output line the probes are the outputs, and without probes all nets are; inputs are
// left out in both cases. "probe a a2" gives a2 alone, and the nets a, c and na of the second
// bench give c and na.
TEST(FmuDescription, DefaultOutputsAreTheProbesWithoutTheInputs) {
    struct outputs_case {
        const char* name;
        const char* bench;
        std::vector<std::string> outputs;
    };
    const outputs_case cases[] = {
        {"probed", "input a\ninst i inv a -> na\ninst j inv na -> a2\nprobe a a2\n", {"a2"}},
        {"every_net", "input a\nconst c 1\ninst i inv a -> na\n", {"c", "na"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fmu unit(export_bench(c.name, c.bench), cli::scratch_directory());
        EXPECT_EQ(names_of(unit.description(), "output"), c.outputs);
    }
}

TEST(FmuDescription, TheGuidFollowsTheBenchTextAndTheStep) {
    // The FMU is a temporary that is unloaded at the end of the statement; the GUID is returned by
    // value, so it survives.
    const auto guid = [](const std::string& name, const std::string& text, const std::string& step) {
        return fmu(export_bench(name, text, step), cli::scratch_directory()).description().guid;
    };
    const std::string text = "input a\ninst i inv a -> na\n";
    const std::string first = guid("guid_a", text, "0.001");
    // A GUID is 32 hexadecimal digits and 4 hyphens, 36 characters, and the two braces make 38.
    EXPECT_EQ(first.size(), 38u);
    // Only the name of the export differs, so the name must not enter the GUID.
    EXPECT_EQ(guid("guid_b", text, "0.001"), first);
    // A comment line leaves the circuit as it was but still changes the GUID: it is taken from the
    // text, not from the parsed bench.
    EXPECT_NE(guid("guid_c", text + "# another line\n", "0.001"), first);
    EXPECT_NE(guid("guid_d", text, "0.002"), first);
}

// Location and callbacks are the right ones, so the GUID is the only cause of the refusal. The
// message has to quote the GUID that was passed, which lets a user compare it with the
// description.
TEST(FmuDescription, AnInstanceOfAnotherExportsGuidIsRefusedWithAMessage) {
    fmu unit(export_bench("guid_check", "input a\ninst i inv a -> na\n"), cli::scratch_directory());
    const std::string wrong = "{00000000-0000-0000-0000-000000000000}";
    fmi2Component c = unit.call().fmi2Instantiate("x", fmi2CoSimulation, wrong.c_str(),
                                                  unit.resource_location().c_str(), unit.callbacks(), 0, 0);
    EXPECT_EQ(c, nullptr);
    ASSERT_FALSE(unit.log().empty());
    EXPECT_NE(unit.log().back().message.find(wrong), std::string::npos) << unit.log().back().message;
    EXPECT_EQ(unit.log().back().status, fmi2Error);
}

TEST(FmuDescription, BenchAndOptionErrorsNameTheirCause) {
    struct error_case {
        const char* bench;
        std::vector<std::string> options;
        const char* message;
    };
    // Each bench or option list has a single mistake. In the last row the file name is at fault:
    // it supplies the model identifier, and "1st-try" starts with a digit and holds a hyphen.
    const error_case cases[] = {
        {"input a\ninst i inv a -> na\noutput nb\n", {}, "output: no net 'nb'"},
        {"input a\ninst i inv a -> na\noutput a\n", {}, "'a' is an input of the FMU"},
        {"input a\ninst i inv a -> na\ntunable j.N\n", {}, "no instance 'j'"},
        {"input a\ninst i inv a -> na\ntunable i.N\n", {}, "inv has no parameter 'N'"},
        {"input a integer\n", {}, "input: the type is real or boolean, got 'integer'"},
        {"input a\ninst i inv a -> na\ntunable iN\n", {}, "'iN' is not INSTANCE.PARAMETER"},
        {"const a 1\ninput a\ninst i inv a -> na\n", {}, "net 'a' has two drivers"},
        {"input a\ninst i inv a -> na\n", {"--step", "0"}, "--step needs a number of seconds above 0"},
        {"input a\ninst i inv a -> na\n", {"-o", "x.zip"}, "-o needs a file name ending in .fmu"},
        {"input a\ninst i inv a -> na\n", {"-o", "1st-try.fmu"}, "must be a C identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string bench = cli::write_file("bad.bench", c.bench);
        std::vector<std::string> args = {"fmu", bench};
        // A case that tests -o brings its own file name as its first option. The others get a
        // valid one in the scratch directory, so that the output name cannot be what the command
        // complains about.
        if (c.options.empty() || c.options[0] != "-o") {
            args.insert(args.end(), {"-o", cli::scratch_directory() + "/bad.fmu"});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = cli::run(cli::with_library(args));
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// The instance stays in initialization mode and never steps, so the values read are those the
// circuit was built with, except for the input set just before.
TEST(FmuDescription, BeforeTheFirstStepOutputsHoldTheNetsAsBuiltAndInputsWhatWasSet) {
    fmu unit(export_bench("before", mixed_bench), cli::scratch_directory());
    const auto& f = unit.call();
    fmi2Component c = unit.instantiate("before");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(f.fmi2EnterInitializationMode(c), fmi2OK);
    const fmi2ValueReference level = unit.description().variable("level").reference;
    const double half = 0.5;
    ASSERT_EQ(f.fmi2SetReal(c, &level, 1, &half), fmi2OK);
    // One call reads three variables, and the values come back in the order of the references, not
    // in that of the description.
    const fmi2ValueReference refs[] = {unit.description().variable("one").reference,
                                       unit.description().variable("q").reference, level};
    double values[3] = {-1, -1, -1};
    ASSERT_EQ(f.fmi2GetReal(c, refs, 3, values), fmi2OK);
    EXPECT_EQ(values[0], 1.0);  // a const net holds its value
    EXPECT_EQ(values[1], 0.0);  // every other net 0
    EXPECT_EQ(values[2], 0.5);
    f.fmi2FreeInstance(c);
}

// Two instances of one FMU and one of another, stepped in turns, each with
// its own inputs: each must match its own run.
TEST(FmuDescription, InstancesOfOneFmuAndOfTwoFmusLiveSideBySide) {
    // The first FMU has a Boolean input and the second a Real one, so the loop below goes through
    // both setters.
    const std::string first_text = "steps 30\nclock clk period=2\ninput d boolean\nconst one 1\n"
                                   "inst ff dff one clk d one -> q q_n\noutput q\n";
    const std::string second_text = "clock clk period=2\ninput a\ninst x dxor a clk -> y\n"
                                    "inst by divn clk -> slow N=3\noutput y slow\n";
    fmu first(export_bench("side_first", first_text), cli::scratch_directory());
    fmu second(export_bench("side_second", second_text), cli::scratch_directory());
    // What one instance needs for its turns, and what it has answered so far. The outputs are kept
    // as one series for each name so that they can be compared directly with the result of
    // run_bench.
    struct running {
        fmu* unit;
        fmi2Component instance;
        input_schedule inputs;
        std::string text;
        std::map<std::string, std::vector<double>> outputs;
    };
    const std::size_t calls = 30;
    // The first two instances share one loaded binary, so state kept in its globals instead of in
    // the instance would mix their results. The third checks the same between two binaries.
    std::vector<running> all = {
        {&first, first.instantiate("one"), {{"d", {}}}, first_text, {}},
        {&first, first.instantiate("two"), {{"d", {}}}, first_text, {}},
        {&second, second.instantiate("three"), {{"a", {}}}, second_text, {}},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t call = 0; call < calls; ++call) {
            // Integer arithmetic gives each instance its own pattern: the first gets 0 0 1 0 0 1,
            // the second 0 1 0 1 0 1 and the third 0 1 0 0 1 0. With equal inputs a mix-up between
            // the instances could go unnoticed.
            all[i].inputs.begin()->second.push_back(static_cast<double>((call * (i + 2) / 3) % 2));
        }
    }
    for (auto& r : all) {
        ASSERT_NE(r.instance, nullptr);
        ASSERT_EQ(r.unit->call().fmi2EnterInitializationMode(r.instance), fmi2OK);
        ASSERT_EQ(r.unit->call().fmi2ExitInitializationMode(r.instance), fmi2OK);
    }
    // The inner loop takes the instances in turn, so each step of one lies between steps of the
    // others. Within a turn the order is input, step, outputs: the input must be set before the
    // step that uses it.
    for (std::size_t call = 0; call < calls; ++call) {
        for (auto& r : all) {
            const auto& f = r.unit->call();
            const auto& [name, values] = *r.inputs.begin();
            const fmi2ValueReference in = r.unit->description().variable(name).reference;
            const scalar_variable& input = r.unit->description().variable(name);
            if (input.type == "Boolean") {
                const fmi2Boolean flag = values[call] != 0.0;
                ASSERT_EQ(f.fmi2SetBoolean(r.instance, &in, 1, &flag), fmi2OK);
            } else {
                ASSERT_EQ(f.fmi2SetReal(r.instance, &in, 1, &values[call]), fmi2OK);
            }
            // The time is multiplied out anew for each call instead of summed up, so rounding
            // errors do not pile up over the 30 calls. The FMU must accept it as the time it has
            // reached.
            ASSERT_EQ(f.fmi2DoStep(r.instance, 0.001 * static_cast<double>(call), 0.001, fmi2True), fmi2OK);
            for (const auto& out : names_of(r.unit->description(), "output")) {
                const fmi2ValueReference ref = r.unit->description().variable(out).reference;
                double value = 0.0;
                ASSERT_EQ(f.fmi2GetReal(r.instance, &ref, 1, &value), fmi2OK);
                r.outputs[out].push_back(value);
            }
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto& r = all[i];
        r.unit->call().fmi2FreeInstance(r.instance);
        // The reference run gets the same text, the same inputs and the same number of calls, but
        // no neighbours.
        const auto run = run_bench("side" + std::to_string(i), bench_with_patterns(r.text, r.inputs, 1), calls,
                                   names_of(r.unit->description(), "output"));
        // The series are compared exactly, with no tolerance: sharing the process must not change
        // even the last bit.
        EXPECT_EQ(r.outputs, run) << "instance " << i;
    }
}

}  // namespace
}  // namespace sdlm::fmu_testing
