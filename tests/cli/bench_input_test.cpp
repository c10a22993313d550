// The bench as the tool takes it in: --strict, standard input, files that
// would overwrite each other or the bench, terminal safety, the view.
#include <gtest/gtest.h>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// Runs the tool on small benches and compares exit status, messages, written files and the
// terminal view. Each test writes its own bench, builds the arguments with with_library and reads
// the outcome from the returned result. Where a test passes an environment, it does so because
// locale or COLUMNS changes the view. The expected statuses follow a pattern: 1 when the bench is
// at fault or an output cannot be written, 2 when the command line is refused.
TEST(Strict, TurnsEveryWarningIntoAnErrorAndRunsNothing) {
    struct case_ {
        const char* text;
        // Kept without its surroundings, because the lenient run puts "warning: " before it and
        // the strict run adds a note after it.
        std::string diagnostic;  // after "BENCH:2: "
    };
    for (const auto& c :
         {case_{"clock c period=2\ninst d divn c -> y N=2.5\n",
                "instance 'd': N=2.5 is not a whole number: divn counts modulo its integer part, 2"},
          case_{"const a 1\ninst g dand a a -> y RIN1=-1\n",
                "RIN1=-1 is outside the range [0,1.7976931348623157e+308] of dand; the run uses the value as stored"},
          case_{"const a 1\nconst b 1e-400\n",
                "const: '1e-400' is nearer to 0 than the least double, 4.9406564584124654e-324, and reads as 0"}}) {
        const std::string bench = write_file("strict.bench", c.text);
        // Shows first that the bench runs with nothing worse than this warning, so the failure
        // below is the work of --strict.
        const result lenient = run(with_library({"run", bench, "--quiet"}));
        EXPECT_EQ(lenient.status, 0);
        EXPECT_EQ(lenient.err, bench + ":2: warning: " + c.diagnostic + "\n");
        const std::string trace = scratch_directory() + "/strict.trace";
        const result strict = run(with_library({"run", bench, "--strict", "--trace", trace}));
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, bench + ":2: " + c.diagnostic + " (an error under --strict)\n");
        EXPECT_EQ(strict.out, "");
        EXPECT_EQ(read_file(trace).find("calculate"), std::string::npos);
    }
}

// sdlm run - with the text on standard input.
result run_from_standard_input(const std::string& text, const std::vector<std::string>& options) {
    const std::string input = write_file("standard_input.bench", text);
    // With sh -c, the argument after the command text becomes $0, so the tool's path needs no
    // quoting inside the command. exec replaces the shell, which makes the status the tool's own.
    std::string command = "exec \"$0\" run - --library '" + library_path() + "'";
    // Options stand in single quotes, so one that holds a single quote itself would break the
    // command.
    for (const auto& o : options) command += " '" + o + "'";
    return run({"-c", command + " < '" + input + "'", tool_path()}, {}, "/bin/sh");
}

// Standard input has no file name, so the VCD scope is called stdin and diagnostics begin with
// <stdin>. Three steps give rows 0 to 2, with y as the inverse of a.
TEST(StandardInput, DashReadsTheBenchFromStandardInput) {
    const std::string csv = scratch_directory() + "/stdin.csv";
    const std::string vcd = scratch_directory() + "/stdin.vcd";
    const result r = run_from_standard_input("steps 3\nconst a 1\ninst g inv a -> y\n", {"--csv", csv, "--vcd", vcd});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(csv), "step,a,y\n0,1,0\n1,1,0\n2,1,0\n");
    EXPECT_NE(read_file(vcd).find("$scope module stdin $end\n"), std::string::npos);
    const result bad = run_from_standard_input("const a 1\ninst g inv b -> y\n", {});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "<stdin>:2: net 'b' has no driver: no source and no instance output drives it\n");
}

TEST(OutputPaths, TheSameFileTwiceOrTheBenchIsRefused) {
    const std::string bench_text = "const a 1\n";
    const std::string bench = write_file("paths.bench", bench_text);
    const std::string dir = scratch_directory();
    struct case_ {
        std::vector<std::string> options;
        std::string message;
    };
    // The second case spells g as ./sub/../g: the dot falls away and sub/.. cancels out, so
    // comparing the plain texts would miss the match. The message quotes the path as the later
    // option gave it.
    for (const auto& c : {
             case_{{"--vcd", dir + "/f", "--csv", dir + "/f"},
                   "sdlm: --vcd and --csv name the same file, " + dir + "/f; give each its own\n"},
             case_{{"--csv", dir + "/g", "--wavejson", dir + "/./sub/../g"},
                   "sdlm: --csv and --wavejson name the same file, " + dir + "/./sub/../g; give each its own\n"},
             case_{{"--vcd", dir + "/h", "--trace", dir + "/h"},
                   "sdlm: --vcd and --trace name the same file, " + dir + "/h; give each its own\n"},
             case_{{"--csv", bench}, "sdlm: --csv " + bench + " would overwrite the bench\n"},
         }) {
        auto args = with_library({"run", bench});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    // Read after all four refusals, so it also covers the case where --csv named the bench.
    EXPECT_EQ(read_file(bench), bench_text);
}

// The option 10ps is split into number and unit in the VCD header. 3ns has a known unit but a
// number other than 1, 10 or 100, so the command line is refused with status 2.
TEST(Timescale, SetsTheVcdTimescaleAndRefusesOthers) {
    const std::string bench = write_file("timescale.bench", "const a 1\n");
    const std::string vcd = scratch_directory() + "/timescale.vcd";
    ASSERT_EQ(run(with_library({"run", bench, "--quiet", "--vcd", vcd, "--timescale", "10ps"})).status, 0);
    EXPECT_NE(read_file(vcd).find("\n$timescale 10 ps $end\n"), std::string::npos);
    const result bad = run(with_library({"run", bench, "--vcd", vcd, "--timescale", "3ns"}));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("sdlm: --timescale needs 1, 10 or 100 and a unit of s, ms, us, ns, ps or fs (such as "
                            "10ns), got '3ns'\n",
                            0),
              0u)
        << bad.err;
}

TEST(TerminalSafety, BytesOfTheBenchReachTheTerminalEscaped) {
    // The bytes c2 9b are the UTF-8 form of a control character that can start a terminal command,
    // as can 1b. The literal is split after \x9b because a hex escape takes in all hex digits that
    // follow, and would swallow the 31.
    const std::string bench = write_file("escape.bench", "const a 1\n\xc2\x9b" "31m a\nconst \x1b]0;title\x07 1\n");
    const result r = run(with_library({"run", bench}));
    EXPECT_EQ(r.status, 1);
    // The control byte is reported at column 7 because "const " fills the first six.
    EXPECT_EQ(r.err, bench + ":2: unknown statement '\\xc2\\x9b31m'; the statements are steps, const, clock, pattern, "
                             "bits, random, complex, fixed, inst, probe, input, output, tunable\n" +
                         bench + ":3: the control byte 0x1b at column 7 has no place in a bench\n");
    // Text from the command line is escaped as well, both in an unknown option and in the path of
    // a file that cannot be written.
    const result option = run(with_library({"run", bench, "--\x1b[2J"}));
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err.rfind("sdlm: unknown option '--\\x1b[2J'\n", 0), 0u) << option.err;
    const result file = run(with_library({"run", write_file("ok.bench", "const a 1\n"), "--csv", "/nonexistent/\x1b[2J"}));
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "sdlm: cannot write /nonexistent/\\x1b[2J: No such file or directory\n");
}

// If a lone carriage return did not end a line, the whole text would be a single statement; two
// instances and two steps show that it was split.
TEST(LineEnds, ABenchWithCarriageReturnsOnlyRunsAllItsStatements) {
    const std::string bench = write_file("cr.bench", "steps 2\rconst a 1\rinst g inv a -> y\rinst h inv y -> z\r");
    const result r = run(with_library({"run", bench}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ninstances  2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsteps      2\n"), std::string::npos) << r.out;
}

// The row of net name in a terminal view.
std::string row_of(const std::string& view, const std::string& name) {
    // The line break before and the space after pin the whole name at the start of a row, so n20
    // does not match the row of n200.
    const std::size_t at = view.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    // Starts past the line break and stops before the next one. On a last row without a line break
    // the length becomes very large, and substr cuts it at the end of the text.
    return view.substr(at + 1, view.find('\n', at + 1) - at - 1);
}

TEST(TerminalView, ANetIsJudgedZeroOneOverEveryStepWithOrWithoutFiles) {
    // level takes 0.5 once, at step 16, between the steps that 40 columns show.
    const std::string bench = write_file(
        "hidden.bench", "steps 1000\npattern level 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0.5 0\nclock clk period=2\n");
    // The UTF-8 locale is set so that the view may draw with characters beyond ASCII.
    const result bare = run(with_library({"run", bench, "--width", "40"}), {"LC_ALL=C.UTF-8"});
    const result with_file =
        run(with_library({"run", bench, "--width", "40", "--csv", scratch_directory() + "/hidden.csv"}),
            {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    ASSERT_EQ(with_file.status, 0) << with_file.err;
    EXPECT_EQ(row_of(bare.out, "level"), row_of(with_file.out, "level"));
    // The single 0.5 means level is not a pure 0/1 net, so its row lists step:value pairs even
    // though the columns shown hold just zeros and ones.
    EXPECT_EQ(row_of(bare.out, "level").rfind("level  0:0  1:1  2:0  3:1", 0), 0u) << bare.out;
    // clk stays a 0/1 net and is drawn as a line: an underscore for low and an overline for high,
    // changing at each step with period 2.
    EXPECT_NE(row_of(bare.out, "clk").find("_\u203e_\u203e"), std::string::npos) << bare.out;
}

TEST(TerminalView, AsciiWithoutAUtf8LocaleOrWithTheOption) {
    const std::string bench = write_file("ascii.bench", "steps 4\nclock clk period=2\n");
    // The first pair relies on the locale alone, the second on --ascii overriding a UTF-8 locale.
    for (const auto& [options, environment] :
         {std::pair{std::vector<std::string>{}, std::vector<std::string>{"LC_ALL=C", "LANG="}},
          std::pair{std::vector<std::string>{"--ascii"}, std::vector<std::string>{"LC_ALL=C.UTF-8"}}}) {
        auto args = with_library({"run", bench});
        args.insert(args.end(), options.begin(), options.end());
        const result r = run(args, environment);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(row_of(r.out, "clk"), "clk   _-_-");
        // The cast matters where char is signed: there a byte such as 0xe2 would be negative and
        // pass the comparison.
        for (const char c : r.out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << r.out;
    }
}

// The nets are n0 to n249, so n199 is the last one shown and n200 the first left out.
TEST(TerminalView, ShowsTheFirstTwoHundredNetsAndSaysSo) {
    std::string text = "steps 3\n";
    for (int i = 0; i < 250; ++i) text += "const n" + std::to_string(i) + " 1\n";
    const result r = run(with_library({"run", write_file("many.bench", text)}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(row_of(r.out, "n199"), "");
    EXPECT_EQ(row_of(r.out, "n200"), "");
    EXPECT_NE(r.out.find("\n(showing the first 200 of 250 probed nets; 'probe NET ...' chooses them)\n"),
              std::string::npos)
        << r.out;
}

// A width of 2000000000 is not taken up; the view falls back to 80 columns, even with a million
// steps that could fill far more.
TEST(TerminalView, StaysWithinBoundsWhateverColumnsSays) {
    const std::string bench = write_file("columns.bench", "steps 1000000\nclock clk period=2\n");
    const result r = run(with_library({"run", bench}), {"COLUMNS=2000000000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" in 80 columns)\n"), std::string::npos) << r.out.substr(0, 300);
}

}  // namespace
}  // namespace sdlm::cli_testing
