// The files a run writes (VCD, CSV, WaveJSON) and what it prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// The terminal view draws "\u203e" only for a UTF-8 locale.
const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};

// A clock, a net with values other than 0 and 1, and an inverter output.
const char* const small_bench =
    "# three nets of five steps\n"
    "steps 5\n"
    "clock clk period=2\n"
    "pattern level 0.25 0.75 3\n"
    "inst n inv clk -> n_clk\n"
    "probe clk level n_clk\n";

// Google Test makes a fresh fixture for each TEST_F, so every test below gets a run of its own.
// That one run writes the three files and prints the terminal view, and each test then compares
// one of these results with its whole expected text.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        bench_ = write_file("small.bench", small_bench);
        vcd_ = scratch_directory() + "/small.vcd";
        csv_ = scratch_directory() + "/small.csv";
        wavejson_ = scratch_directory() + "/small.json";
        // Without --quiet the run also prints, so outcome_.out holds the waveform and summary that
        // two of the tests read.
        outcome_ = run(with_library({"run", bench_, "--vcd", vcd_, "--csv", csv_, "--wavejson", wavejson_}), utf8);
        // A fatal failure in SetUp skips the test body, so no test compares files of a failed run.
        ASSERT_EQ(outcome_.status, 0) << outcome_.err;
    }

    std::string bench_, vcd_, csv_, wavejson_;
    result outcome_;
};

// Identifiers follow the order of the probe statement: ! for clk, " for level, # for n_clk. After
// the dump at #0 only changes are written: level reaches 3 at step 2 and holds it, so #3 and #4
// have no r line. The closing #5 gives the last step, 4, its full length.
TEST_F(OutputFiles, VcdHasOneScopeAWirePerBinaryNetAndARealOtherwise) {
    EXPECT_EQ(read_file(vcd_),
              "$version sdlm $end\n"
              "$timescale 1 ns $end\n"
              "$scope module small $end\n"
              "$var wire 1 ! clk $end\n"
              "$var real 64 \" level $end\n"
              "$var wire 1 # n_clk $end\n"
              "$upscope $end\n"
              "$enddefinitions $end\n"
              "#0\n$dumpvars\n0!\nr0.25 \"\n1#\n$end\n"
              "#1\n1!\nr0.75 \"\n0#\n"
              "#2\n0!\nr3 \"\n1#\n"
              "#3\n1!\n0#\n"
              "#4\n0!\n1#\n"
              "#5\n");
}

// A row repeats values that did not change, unlike the VCD: the pattern has no repeat, so its last
// value, 3, fills steps 2 to 4.
TEST_F(OutputFiles, CsvHasAHeaderAndARowPerStep) {
    EXPECT_EQ(read_file(csv_),
              "step,clk,level,n_clk\n"
              "0,0,0.25,1\n"
              "1,1,0.75,0\n"
              "2,0,3,1\n"
              "3,1,3,0\n"
              "4,0,3,1\n");
}

TEST_F(OutputFiles, WaveJsonHoldsTheBinaryNets) {
    EXPECT_EQ(read_file(wavejson_),
              "{\"signal\": [\n"
              "  {\"name\": \"clk\", \"wave\": \"01010\"},\n"
              "  {\"name\": \"n_clk\", \"wave\": \"10101\"}\n"
              "], \"head\": {\"text\": \"small\"}}\n");
    // The omission is no error: the run ends with status 0 and names the net left out on standard
    // output.
    EXPECT_NE(outcome_.out.find("wavejson   " + wavejson_ + " (not 0/1, left out: level)\n"), std::string::npos)
        << outcome_.out;
}

// Searching backwards from position 0 can match only at the start of the output, so a result of 0
// means that the output begins with this text. The text stops at the wall time, whose value
// differs from run to run.
TEST_F(OutputFiles, TerminalShowsTheWaveformAndASummary) {
    const std::string& out = outcome_.out;
    EXPECT_EQ(out.rfind("step   0\n"
                        "clk    _\u203e_\u203e_\n"
                        "level  0:0.25  1:0.75  2:3\n"
                        "n_clk  \u203e_\u203e_\u203e\n"
                        "\n"
                        "steps      5\n"
                        "instances  1\n"
                        "wall time  ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("\nsteps/s    "), std::string::npos);
    EXPECT_NE(out.find("\nvcd        " + vcd_ + " (3 variables)\n"), std::string::npos);
    EXPECT_NE(out.find("\ncsv        " + csv_ + "\n"), std::string::npos);
}

// Steps 985 to 999 are the last 15. With period 4 a cycle is two low steps and two high ones, and
// 985 modulo 4 is 1, so the right part starts with the second low step: a single low mark before
// the first high pair.
TEST(TerminalView, LongRunsShowTheFirstAndLastStepsAndSaySo) {
    const std::string bench = write_file("long_view.bench", "steps 1000\nclock clk period=4\npattern n 0 1 2 3 repeat\n");
    const result r = run(with_library({"run", bench, "--width", "40"}), utf8);
    ASSERT_EQ(r.status, 0) << r.err;
    // 40 columns less the labels (6) and the gap (5): 14 first and 15 last steps.
    EXPECT_EQ(r.out.rfind("step  0         10       985  990\n"
                          "clk   __\u203e\u203e__\u203e\u203e__\u203e\u203e__ ... _\u203e\u203e__\u203e\u203e__\u203e\u203e__\u203e\u203e\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\n(1000 steps: showing steps 0 to 13 and 985 to 999 in 40 columns)\n"), std::string::npos)
        << r.out;
}

// No steps statement and no --steps are given, so the CSV has a header and 32 rows, 33 in all.
TEST(TerminalView, QuietPrintsNothing) {
    const std::string bench = write_file("quiet.bench", "const a 1\n");
    const std::string csv = scratch_directory() + "/quiet.csv";
    const result r = run(with_library({"run", bench, "--quiet", "--csv", csv}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_csv(csv).size(), 33u);  // 32 steps by default
}

// --quiet silences standard output only; the error still reaches standard error, with the system's
// reason after the path.
TEST(OutputFailures, AFileThatCannotBeWrittenIsAnError) {
    const std::string bench = write_file("unwritable.bench", "const a 1\n");
    const result r = run(with_library({"run", bench, "--quiet", "--vcd", "/nonexistent/dir/out.vcd"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sdlm: cannot write /nonexistent/dir/out.vcd: No such file or directory\n");
}

// A file that opens but cannot hold what the run writes fails the run, the
// trace as the recorded files.
TEST(OutputFailures, AFileThatFillsUpIsAnError) {
    // /dev/full opens like any file and fails each write with ENOSPC. So little text may stay in a
    // buffer until it is flushed, so an error that shows only then has to fail the run too.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string bench = write_file("fills.bench", "steps 4\nclock clk period=2\ninst g inv clk -> y\n");
    // Each option gets a run of its own, so that one file's failure cannot stand in for another's.
    for (const char* option : {"--vcd", "--csv", "--wavejson", "--trace"}) {
        const result r = run(with_library({"run", bench, "--quiet", option, "/dev/full"}));
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "sdlm: cannot write /dev/full: No space left on device\n") << option;
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
