// The VCD and CSV writers, fed step by step as a run feeds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "sdlm/writers.hpp"

namespace sdlm::bench {
namespace {

// Feeds the VCD and CSV writers rows of net values and compares what they leave on disk with the
// expected text. The VCD cases share one helper that writes a scratch file, ends it with finish
// and only then reads it back. Further cases cover files that cannot be opened or filled, and the
// functions that check a timescale and derive a scope name. The scratch directory is made once per
// process, so a file replaces an earlier one of the same name.
std::string scratch_file(const std::string& name) {
    static const std::string directory = [] {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/sdlm-writers-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return directory + "/" + name;
}

// Binary mode keeps line ends as written; a file that cannot be opened gives an empty text.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using rows = std::vector<std::vector<double>>;

// Row t is written as time t, and end is the closing timestamp: four rows with end 4 close with
// #4. Each row must hold two values, for a and for b.
std::string vcd_of(const rows& steps, std::int64_t end, const std::string& timescale = "1 ns") {
    const std::string path = scratch_file("out.vcd");
    vcd_writer vcd(path, {"a", "b"}, "top", timescale);
    EXPECT_EQ(vcd.failure(), "");
    for (std::size_t t = 0; t < steps.size(); ++t) vcd.write(static_cast<std::int64_t>(t), steps[t].data());
    EXPECT_EQ(vcd.finish(end), "");
    return contents(path);
}

const std::string wires_header =
    "$version sdlm $end\n$timescale 1 ns $end\n$scope module top $end\n"
    "$var wire 1 ! a $end\n$var wire 1 \" b $end\n$upscope $end\n$enddefinitions $end\n";

TEST(VcdWriter, WritesEachChangeAtItsStepAndEndsAtTheStepsWritten) {
    // Step 1 repeats step 0, so no #1 appears; step 2 changes only a, and step 3 only b.
    EXPECT_EQ(vcd_of({{0, 1}, {0, 1}, {1, 1}, {1, 0}}, 4),
              wires_header + "#0\n$dumpvars\n0!\n1\"\n$end\n#2\n1!\n#3\n0\"\n#4\n");
}

TEST(VcdWriter, ARunEndedEarlyEndsAtItsLastCompleteStep) {
    EXPECT_EQ(vcd_of({{0, 0}, {1, 0}}, 2), wires_header + "#0\n$dumpvars\n0!\n0\"\n$end\n#1\n1!\n#2\n");
}

TEST(VcdWriter, NetSeenZeroOneFirstAndOtherLaterIsDeclaredRealThroughout) {
    // The 0.5 at step 1 makes a real in its single declaration, so even the 0 of step 0 has to
    // appear as r0.
    EXPECT_EQ(vcd_of({{0, 1}, {0.5, 0}, {1, 1}, {0, 1}}, 4),
              "$version sdlm $end\n$timescale 1 ns $end\n$scope module top $end\n"
              "$var real 64 ! a $end\n$var wire 1 \" b $end\n$upscope $end\n$enddefinitions $end\n"
              "#0\n$dumpvars\nr0 !\n1\"\n$end\n#1\nr0.5 !\n0\"\n#2\nr1 !\n1\"\n#3\nr0 !\n#4\n");
}

TEST(VcdWriter, NetNotZeroOneAtFirstIsRealFromTheStart) {
    EXPECT_EQ(vcd_of({{2.5, 0}, {1, 0}}, 2, "10 ps"),
              "$version sdlm $end\n$timescale 10 ps $end\n$scope module top $end\n"
              "$var real 64 ! a $end\n$var wire 1 \" b $end\n$upscope $end\n$enddefinitions $end\n"
              "#0\n$dumpvars\nr2.5 !\n0\"\n$end\n#1\nr1 !\n#2\n");
}

TEST(VcdWriter, NanEqualsNanAndIsWrittenOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself under ==, so a plain comparison would write it again at step 1; the
    // expected text goes from the dump straight to #2.
    const std::string text = vcd_of({{nan, 0}, {nan, 0}, {1, 0}}, 3);
    EXPECT_NE(text.find("$dumpvars\nrnan !\n0\"\n$end\n#2\nr1 !\n#3\n"), std::string::npos) << text;
}

TEST(Writers, AFullDiskIsReportedWhenTheFileEnds) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    vcd_writer vcd("/dev/full", {"a"}, "top", "1 ns");
    csv_writer csv("/dev/full", {"a"});
    const double value = 1.0;
    // The value stays the same, so the CSV gains a row each step while the VCD has no further
    // change to record; both must still give the error at finish.
    for (int t = 0; t < 100000; ++t) {
        vcd.write(t, &value);
        csv.write(t, &value);
    }
    EXPECT_EQ(vcd.finish(100000), "cannot write /dev/full: No space left on device");
    EXPECT_EQ(csv.finish(), "cannot write /dev/full: No space left on device");
}

TEST(Writers, AFileThatCannotBeOpenedSaysWhy) {
    vcd_writer vcd("/nonexistent/out.vcd", {"a"}, "top", "1 ns");
    EXPECT_EQ(vcd.failure(), "cannot write /nonexistent/out.vcd: No such file or directory");
    csv_writer csv("/nonexistent/out.csv", {"a"});
    EXPECT_EQ(csv.failure(), "cannot write /nonexistent/out.csv: No such file or directory");
}

TEST(CsvWriter, WritesAHeaderAndARowPerStepInShortestForm) {
    const std::string path = scratch_file("out.csv");
    {
        csv_writer csv(path, {"a", "b"});
        const rows steps = {{0, 0.1}, {1, -2.5e-300}, {0, std::numeric_limits<double>::infinity()}};
        for (std::size_t t = 0; t < steps.size(); ++t) csv.write(static_cast<std::int64_t>(t), steps[t].data());
        EXPECT_EQ(csv.finish(), "");
    }
    EXPECT_EQ(contents(path), "step,a,b\n0,0,0.1\n1,1,-2.5e-300\n2,0,inf\n");
}

TEST(VcdTimescale, TakesVcdsMagnitudesAndUnits) {
    struct case_ {
        const char* text;
        const char* written;
    };
    for (const auto& c : {case_{"1ns", "1 ns"}, case_{"10 ps", "10 ps"}, case_{"100us", "100 us"}, case_{"1s", "1 s"},
                          case_{"1 fs", "1 fs"}, case_{"10ms", "10 ms"}, case_{"2ns", ""}, case_{"1000ns", ""},
                          case_{"1 NS", ""}, case_{"ns", ""}, case_{"1", ""}, case_{"1 ns ", ""}, case_{"", ""}}) {
        // An empty result means refused: a magnitude other than 1, 10 or 100, a unit in capitals,
        // a missing part or a trailing space.
        EXPECT_EQ(vcd_timescale(c.text), c.written) << c.text;
    }
}

TEST(ScopeName, IsTheFileNameMadeAnIdentifier) {
    // Only the last extension is dropped; the dash and the inner dot become underscores.
    EXPECT_EQ(scope_name("dir/my-circuit.v2.bench"), "my_circuit_v2");
    EXPECT_EQ(scope_name("3stage.bench"), "_3stage");
    EXPECT_EQ(scope_name("<stdin>"), "stdin");
}

}  // namespace
}  // namespace sdlm::bench
