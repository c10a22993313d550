// Bad benches: every error names the file and the line and says what is
// wrong, the tool exits 1 and nothing runs.
#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::cli_testing {
namespace {

// One faulty bench and the single error it must give. BenchErrors writes text to a scratch file,
// runs the tool on it and compares the whole error output. The later tests cover what one row
// cannot hold: several errors in one bench, input that cannot be read, warnings that let the run
// go on, and the limit on recorded values.
struct bad_bench {
    // Serves as file stem and as test name suffix, so it must be unique among the rows and hold
    // just letters, digits and underscores, as gtest requires of parameter names.
    const char* what;
    std::string text;
    int line;
    std::string message;  // after "FILE:LINE: "
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of bad_bench.
// Without it gtest would print a failing row as raw bytes.
void PrintTo(const bad_bench& c, std::ostream* out) { *out << c.what; }

class BenchErrors : public ::testing::TestWithParam<bad_bench> {};

TEST_P(BenchErrors, NamesFileLineAndProblemAndRunsNothing) {
    const bad_bench& c = GetParam();
    const std::string bench = write_file(std::string(c.what) + ".bench", c.text);
    const std::string trace = scratch_directory() + "/" + c.what + ".trace";
    const result r = run(with_library({"run", bench, "--trace", trace}));
    EXPECT_EQ(r.status, 1);
    // Compared whole, not searched: a second error or a stray warning after the expected line
    // fails the case too.
    EXPECT_EQ(r.err, bench + ":" + std::to_string(c.line) + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    // No instance was initialised or calculated.
    const std::string calls = read_file(trace);
    EXPECT_EQ(calls.find("initialize"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("calculate"), std::string::npos) << calls;
}

// The unknown_type message ends with the full list of types. Taking that list from the catalogue
// keeps the expected text in step when a type is added.
const std::string known_types = sdlm::catalogue::type_list();

INSTANTIATE_TEST_SUITE_P(
    Cases, BenchErrors,
    ::testing::Values(
        bad_bench{"unknown_statement", "const a 1\nwire b a\n", 2,
                  "unknown statement 'wire'; the statements are steps, const, clock, pattern, bits, random, complex, "
                  "fixed, inst, probe, input, output, tunable"},
        bad_bench{"unknown_type", "const a 1\ninst g dandy a a -> y\n", 2,
                  "unknown model type 'dandy'; the library's types are " + known_types},
        bad_bench{"too_many_inputs", "const a 1\ninst g dand a a a -> y\n", 2,
                  "dand has 2 inputs and 1 output: it needs 2 input nets before '->' and 1 output net after it, got 3 "
                  "and 1"},
        bad_bench{"too_few_outputs", "const a 1\n\n# flip-flop\ninst ff dff a a a a -> q\n", 4,
                  "dff has 4 inputs and 2 outputs: it needs 4 input nets before '->' and 2 output nets after it, got "
                  "4 and 1"},
        bad_bench{"no_driver", "const a 1\ninst g dand a b -> y\n", 2,
                  "net 'b' has no driver: no source and no instance output drives it"},
        bad_bench{"two_drivers", "const a 1\ninst g inv a -> y\ninst h inv a -> y\n", 3,
                  "net 'y' has two drivers: it is already driven at line 2"},
        bad_bench{"source_and_output", "const a 1\ninst g inv a -> a\n", 2,
                  "net 'a' has two drivers: it is already driven at line 1"},
        bad_bench{"unknown_parameter", "const a 1\ninst g dand a a -> y N=3\n", 2,
                  "dand has no parameter 'N'; it takes only its port resistances RIN1, RIN2, ROUT"},
        bad_bench{"parameter_case", "const a 1\ninst g dand a a -> y rin1=3\n", 2,
                  "dand has no parameter 'rin1' (names are case-sensitive: did you mean 'RIN1'?); it takes only its port resistances RIN1, RIN2, ROUT"},
        bad_bench{"bad_number", "const a 1x\n", 1, "const: '1x' is not a number"},
        bad_bench{"bad_parameter_number", "const a 1\ninst g dand a a -> y RIN1=abc\n", 2,
                  "parameter RIN1: 'abc' is not a number"},
        bad_bench{"bad_period", "clock c period=two\n", 1, "clock period: 'two' is not a number"},
        bad_bench{"bad_steps", "steps 1.5\n", 1, "steps: '1.5' is not a whole number"},
        bad_bench{"missing_arrow", "const a 1\ninst g dand a a y\n", 2,
                  "expected '->' between the input and the output nets; the form is 'inst NAME TYPE IN0 IN1 ... -> "
                  "OUT0 OUT1 ... [PARAM=VALUE ...]'"},
        bad_bench{"duplicate_instance", "const a 1\ninst g inv a -> y\ninst g inv a -> z\n", 3,
                  "instance 'g' is already defined at line 2"},
        bad_bench{"unknown_probe", "const a 1\nprobe a zz\n", 2,
                  "probe: no net 'zz' in the bench (no source or instance output drives it)"},
        bad_bench{"clock_option", "clock c period=2 hi=1\n", 1,
                  "clock: unknown option 'hi'; the options are period, high, phase"},
        bad_bench{"random_seed", "random r p=0.5\n", 1, "random: option seed= is missing"},
        bad_bench{"fixed_format", "fixed f 0.5 word=8 frac=4 overflow=wrap rounding=floor\n", 1,
                  "fixed: option signed= is missing"},
        bad_bench{"bits", "bits b 01x\n", 1, "bits: '01x' holds characters other than 0, 1 and _"},
        bad_bench{"bad_net_name", "const 9a 1\n", 1,
                  "'9a' is not a valid net name (letters, digits, '_', '.', '[' and ']', not starting with a digit)"},
        bad_bench{"two_steps", "steps 5\nsteps 6\n", 2, "steps given twice (first at line 1)"}),
    [](const ::testing::TestParamInfo<bad_bench>& info) { return std::string(info.param.what); });

TEST(BenchErrorsTogether, EveryErrorOfABenchIsReported) {
    const std::string bench =
        write_file("several.bench", "const a 1\ninst g dand a b -> y\ninst h inv a -> y\ninst k nand a a -> z N=1\n");
    const result r = run(with_library({"run", bench}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bench + ":3: net 'y' has two drivers: it is already driven at line 2\n" + bench +
                         ":2: net 'b' has no driver: no source and no instance output drives it\n" + bench +
                         ":4: nand has no parameter 'N'; it takes only its port resistances RIN1, RIN2, ROUT\n");
}

TEST(BenchErrorsTogether, UnreadableBenchIsAnError) {
    const result r = run(with_library({"run", "/nonexistent/circuit.bench"}));
    EXPECT_EQ(r.status, 1);
    // No line number follows the path, since the failure concerns the file as a whole. The ending
    // is the system's own text for the error, here the Linux wording.
    EXPECT_EQ(r.err, "/nonexistent/circuit.bench: cannot read the bench: No such file or directory\n");
    // On Linux a directory can be opened for reading and fails only when read, so this differs
    // from the missing file above, which fails at the open.
    const result directory = run(with_library({"run", scratch_directory()}));
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, scratch_directory() + ": cannot read the bench: Is a directory\n");
    // Standard input that cannot be read is an error of its own, not an
    // empty bench.
    const std::string command = "exec \"$0\" run - --library '" + library_path() + "' < '" + scratch_directory() + "'";
    // With sh -c, the first argument after the command becomes $0, so "$0" in the command is the
    // tool. The shell is needed for the redirection, which makes a directory the tool's standard
    // input.
    const result input = run({"-c", command, tool_path()}, {}, "/bin/sh");
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, "<stdin>: cannot read the bench: Is a directory\n");
}

// An out-of-range value is a warning and not an error because set_parameter stores a pin value
// before it checks the row; the model then runs with it and the exit status stays 0.
TEST(ParameterWarnings, OutOfRangeValueRunsAsStoredWithItsRange) {
    struct case_ {
        std::string text;
        // Starts at the colon after the file name, since the bench path is known only once the
        // file is written.
        std::string warning;
    };
    const std::string csv = scratch_directory() + "/warning.csv";
    // The cases break different bounds: -1 lies below the inclusive 0, inf lies above the largest
    // finite double, and 32 fails [0,32) because the upper bound is exclusive, so 32 < 32 is
    // false.
    for (const auto& c : {case_{"steps 4\npattern a 0 1\ninst g dand a a -> y RIN1=-1\n",
                                ":3: warning: RIN1=-1 is outside the range [0,1.7976931348623157e+308] of dand; the run "
                                "uses the value as stored\n"},
                          case_{"steps 4\nclock c period=2\ninst d divn c -> y N=4 ROUT=inf\n",
                                ":3: warning: ROUT=inf is outside the range [0,1.7976931348623157e+308] of divn; the run "
                                "uses the value as stored\n"},
                          case_{"steps 4\nclock c period=2\ninst d lfsr c -> y SR_LENGTH=32\n",
                                ":3: warning: SR_LENGTH=32 is outside the range [0,32) of lfsr; the run uses the value "
                                "as stored\n"}}) {
        const std::string bench = write_file("warning.bench", c.text);
        const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, bench + c.warning);
        EXPECT_EQ(read_csv(csv).size(), 5u);  // it ran
    }
}

TEST(RecordingLimit, RefusedWhenRecordingWouldExceedTheLimit) {
    const std::string bench = write_file("long.bench", "steps 60000000\nconst a 1\nconst b 0\n");
    const result r = run(with_library({"run", bench, "--wavejson", scratch_directory() + "/long.json"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(bench + ":1: 60000000 steps of 2 probed nets would record 1.2e+08 values for --wavejson, "
                                  "more than the 100000000 that a run records",
                          0),
              0u)
        << r.err;
    // Here the step count comes from the option and the bench has no steps statement, so the
    // message blames --steps instead of a bench line.
    const result option = run(with_library({"run", write_file("short.bench", "const a 1\nconst b 0\n"), "--steps",
                                            "60000000", "--wavejson", scratch_directory() + "/long.json"}));
    EXPECT_EQ(option.status, 1);
    EXPECT_EQ(option.err.rfind("sdlm: --steps 60000000: 60000000 steps of 2 probed nets", 0), 0u) << option.err;
}

TEST(RecordingLimit, AllowedWhenNothingIsRecorded) {
    // 20000 nets for 5001 steps: just above what a recording may hold.
    std::string text = "steps 5001\n";
    // No probe statement is written, yet the message expected below counts 20000 probed nets:
    // without one, all nets are probed.
    for (int i = 0; i < 20000; ++i) text += "const n" + std::to_string(i) + " " + std::to_string(i % 2) + "\n";
    const std::string bench = write_file("wide_quiet.bench", text);
    // Shows first that this bench really exceeds the limit, and that --quiet does not lift it
    // while --wavejson asks for a recording. 20000 nets times 5001 steps is 100020000 values; 5000
    // steps would be exactly 100000000.
    const result refused =
        run(with_library({"run", bench, "--quiet", "--wavejson", scratch_directory() + "/wide.json"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("5001 steps of 20000 probed nets would record 1.0002e+08 values"), std::string::npos)
        << refused.err;
    // The first element spells out its type so that the list's element type can be deduced; the
    // bare braces after it convert to that type. None of these modes asks for --wavejson, so the
    // same bench must now run.
    for (const auto& mode : {std::vector<std::string>{"--quiet"}, {"--benchmark"}, {"--width", "80"}}) {
        auto args = with_library({"run", bench});
        args.insert(args.end(), mode.begin(), mode.end());
        const result r = run(args);
        EXPECT_EQ(r.status, 0) << mode[0] << ": " << r.err;
        EXPECT_EQ(r.err, "");
        if (mode[0] == "--width") {
            // The terminal view keeps only the steps it shows.
            EXPECT_NE(r.out.find("(5001 steps: showing steps 0 to "), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
