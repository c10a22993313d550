// sdlm list, sdlm describe, finding the library, help and usage errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::cli_testing {
namespace {

// The expected rows come from the catalogue linked into this test, so a type added there must also
// appear in the tool's table, at the same index and with the same port counts.
TEST(ListCommand, ShowsTheLibraryAndEveryTypeWithItsPortCounts) {
    const result r = run(with_library({"list"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("library   " + library_path() + "\n"), std::string::npos) << r.out;
    // The decimal form of 0x40000, which the Version test below expects in hexadecimal.
    EXPECT_NE(r.out.find("version   262144"), std::string::npos);
    EXPECT_NE(r.out.find("build     Release\n"), std::string::npos);
    EXPECT_NE(r.out.find("compiler  msvc\n"), std::string::npos);
    // Index order, with the counts of hooks 0 and 1.
    std::vector<std::string> expected;
    for (const auto& type : sdlm::catalogue::types()) {
        // The index is the number of rows collected so far, read before the push: the first type
        // gets 0. A first type with two inputs and one output would give "0 NAME 2 1".
        expected.push_back(std::to_string(expected.size()) + " " + type.name + " " + std::to_string(type.inputs.size()) +
                           " " + std::to_string(type.outputs.size()));
    }
    // Cutting at the header keeps the summary lines out of the search. If the header is missing,
    // substr throws std::out_of_range, which GoogleTest reports as a failure.
    const std::string table = r.out.substr(r.out.find("index"));
    // Column padding depends on the widths, so runs of spaces shrink to one; an indented row then
    // starts with exactly "\n ".
    std::string squeezed = std::regex_replace(table, std::regex(" +"), " ");
    std::size_t at = 0;
    for (const std::string& row : expected) {
        const auto found = squeezed.find(std::string("\n ") + row + "\n", at);
        ASSERT_NE(found, std::string::npos) << row << " in\n" << squeezed;
        // Steps over the row's leading newline only. Its trailing newline may also be the leading
        // one of the next row, so skipping the whole match would miss an adjacent row. Since the
        // search never goes back, the rows must come in index order.
        at = found + 1;
    }
}

// The type is asked for as "DFF" and shown as "dff", so the lookup must ignore case.
TEST(DescribeCommand, ShowsPinsNamesRolesResistancesRangesAndState) {
    const result r = run(with_library({"describe", "DFF"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = std::regex_replace(r.out, std::regex(" +"), " ");
    for (const char* line : {"dff: 4 inputs, 2 outputs\n",
                             " 0 RIN1 CLR_N clear (active low) 0 1.7976931348623157e+308 clear: Q = 0, Q-bar = 1 while low\n",
                             " 1 RIN2 CLK clock 0 1.7976931348623157e+308 clock\n",
                             " 2 RIN3 D data before edge 0 1.7976931348623157e+308 data, sampled at the rising edge\n",
                             " 3 RIN4 PRE_N preset (active low) 0 1.7976931348623157e+308",
                             " 0 ROUT1 Q output 0 0 state\n", " 1 ROUT2 Q_N inverted output 0 0 inverted state\n",
                             " RIN4 [0,1.7976931348623157e+308] the port's resistance\n",
                             "private state (no range)\n M_PRIV_CLK_STATUS\n M_PRIV_OUT_STATUS\n",
                             "the value before the edge"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << r.out;
    }
    // Inconsistencies between the table and the library go to standard error, as the "dand" test
    // below shows, so silence here means that the library accepted the names.
    EXPECT_EQ(r.err, "");
}

TEST(DescribeCommand, ShowsModelParametersWithRangeDefaultAndMeaning) {
    struct case_ {
        const char* type;
        const char* row;  // spaces squeezed
    };
    // The brackets are interval ends: (0,2147483647] leaves out 0 and [0,32) allows at most 31. A
    // leading "\n " ties a row to the start of its line, and a row without a final newline leaves
    // the rest of the line open. The last case also fixes the order of the private state.
    const case_ cases[] = {
        {"divn", "\n N (0,2147483647] 1 division ratio;"},
        {"divn", "\n N0 (no range) 1 counter value loaded by initialize()\n"},
        {"lfsr", "\n SR_LENGTH [0,32) 5 register length n (stages)\n"},
        {"lfsr", "\n TAP_CONNECTIONS [0,1.7976931348623157e+308] 1 tap mask"},
        {"lfsr", "\nprivate state (no range)\n M_NEXT_OUT_STATUS\n"},
        {"lfsr", "x^5 + x^3 + 1"},
        {"latch", "\n M_PRIV_OUT\n"},
        {"divn", "M_COUNTER\n M_PRIV_CLK_STATUS\n M_PRIV_OUT_STATUS\n"},
    };
    for (const auto& c : cases) {
        const result r = run(with_library({"describe", c.type}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = std::regex_replace(r.out, std::regex(" +"), " ");
        EXPECT_NE(out.find(c.row), std::string::npos) << c.row << " in\n" << r.out;
    }
}

TEST(DescribeCommand, UnknownTypeListsTheKnownOnes) {
    const result r = run(with_library({"describe", "flipflop"}));
    EXPECT_EQ(r.status, 1);
    // Compared whole, so nothing else may reach standard error. The status is 1, not the 2 of a
    // usage error, because the command line itself is well formed.
    EXPECT_EQ(r.err,
              "sdlm: unknown model type 'flipflop'; the library's types are " + sdlm::catalogue::type_list() + "\n");
}

// The fake library's set_parameter answers 0 only for names starting with 'P', so these three get
// status 1. It reports two inputs and one output, so the row for port 1 below can only be the
// second input: '?' for the name, then type 0 and resistance 5.
TEST(DescribeCommand, NamesTheLibraryRejectsAreInconsistenciesNotShown) {
    const result r = run({"describe", "dand", "--library", fake_library_path()});
    EXPECT_EQ(r.status, 1);
    for (const char* name : {"RIN1", "RIN2", "ROUT"}) {
        EXPECT_NE(r.err.find(std::string("inconsistency: the library does not accept the name '") + name +
                             "' (hook 28 answered status 1)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find(name), std::string::npos) << r.out;
    }
    // The ports are still shown, from the library's own answers.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +1 +\\? +0 +5\n"))) << r.out;
}

TEST(LibraryChoice, MissingOrUnloadableLibraryIsOneLineNamingPathAndReason) {
    struct case_ {
        std::string path;
        std::string reason;
    };
    // Longer than an ELF header, so the loader gets as far as checking the contents; a very short
    // file would be refused as too short, with another message.
    const std::string not_elf = write_file("not-a-library.so", std::string(1024, '#') + "\n");
    for (const auto& c : {case_{"/nonexistent/libmodels.so", "No such file or directory"},
                          case_{not_elf, "invalid ELF header"}}) {
        // This test never writes x.bench: run must complain about the library before it complains
        // about the bench.
        for (const auto& command : {std::vector<std::string>{"list"}, {"describe", "dand"}, {"run", "x.bench"}}) {
            auto args = command;
            args.insert(args.end(), {"--library", c.path});
            const result r = run(args);
            EXPECT_EQ(r.status, 1) << c.path;
            // The path must start at offset 6, directly after "sdlm: ".
            EXPECT_EQ(r.err.find(c.path), std::string("sdlm: ").size()) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            // The first newline is also the last character, so the message is one line. Empty text
            // would pass too, with npos on both sides, but the path check above rules that out.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }
}

TEST(LibraryChoice, DefaultIsTheLibraryBesideTheToolThenSdlmLibrary) {
    // The empty value removes the variable, so a setting in the developer's own environment cannot
    // decide the result.
    const result beside = run({"list"}, {"SDLM_LIBRARY="});
    ASSERT_EQ(beside.status, 0) << beside.err;
    const std::string tool_directory = tool_path().substr(0, tool_path().find_last_of('/') + 1);
    EXPECT_NE(beside.out.find("library   " + tool_directory + "libsys_digital_logic_models.so\n"), std::string::npos)
        << beside.out;

    // A copy of the tool with no library beside it.
    const std::string lonely = scratch_directory() + "/lonely-sdlm";
    {
        // The inner scope closes the copy before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ifstream in(tool_path(), std::ios::binary);
        std::ofstream out(lonely, std::ios::binary);
        out << in.rdbuf();
    }
    // A file made by ofstream has no execute permission.
    ASSERT_EQ(::chmod(lonely.c_str(), 0755), 0);
    const result from_environment = run({"list"}, {"SDLM_LIBRARY=" + library_path()}, lonely);
    ASSERT_EQ(from_environment.status, 0) << from_environment.err;
    EXPECT_NE(from_environment.out.find("library   " + library_path() + "\n"), std::string::npos);

    const result none = run({"list"}, {"SDLM_LIBRARY="}, lonely);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("libsys_digital_logic_models.so: cannot load library"), std::string::npos) << none.err;
}

TEST(Help, EveryCommandHasHelpAndExitsZero) {
    struct case_ {
        std::vector<std::string> args;
        std::string starts;
    };
    // No case passes --library, so help must not depend on finding one.
    for (const auto& c : {case_{{"--help"}, "usage: sdlm COMMAND"}, case_{{"help"}, "usage: sdlm COMMAND"},
                          case_{{"list", "--help"}, "usage: sdlm list"},
                          case_{{"describe", "--help"}, "usage: sdlm describe TYPE"},
                          case_{{"run", "--help"}, "usage: sdlm run BENCH"}, case_{{"help", "run"}, "usage: sdlm run"}}) {
        const result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    }
    // The run help documents the random source's generator.
    const result r = run({"run", "--help"});
    EXPECT_NE(r.out.find("0x9E3779B97F4A7C15"), std::string::npos);
    EXPECT_NE(r.out.find("x ^= x << 13, x ^= x >> 7"), std::string::npos);
}

TEST(UsageErrors, ExitTwoWithAMessage) {
    struct case_ {
        std::vector<std::string> args;
        std::string message;
    };
    // A real bench file, so that the complaint can only be about the option after it.
    const std::string bench = write_file("usage.bench", "const a 1\n");
    for (const auto& c : {
             // '1_0' is read as 10, which is below 20, so underscores may separate digits; '0b_'
             // has a prefix and a separator but no digit. The largest signed 64-bit value must
             // reach the limit check instead of failing as unreadable.
             case_{{}, "sdlm: no command given\n"},
             case_{{"frobnicate"}, "sdlm: unknown command 'frobnicate'\n"},
             case_{{"list", "extra"}, "sdlm: unexpected argument 'extra'\n"},
             case_{{"describe"}, "sdlm: missing TYPE\n"},
             case_{{"run"}, "sdlm: missing BENCH\n"},
             case_{{"run", bench, "--colour"}, "sdlm: unknown option '--colour'\n"},
             case_{{"run", bench, "--steps", "ten"}, "sdlm: --steps: 'ten' is not a number\n"},
             case_{{"run", bench, "--steps", "0"}, "sdlm: --steps: '0' is too small; the least allowed is 1\n"},
             case_{{"run", bench, "--steps", "0x7fffffffffffffff"},
                   "sdlm: --steps: '0x7fffffffffffffff' is too large; the limit is 1000000000000\n"},
             case_{{"run", bench, "--width", "1_0"}, "sdlm: --width: '1_0' is too small; the least allowed is 20\n"},
             case_{{"run", bench, "--threads", "0b_"}, "sdlm: --threads: '0b_' is not a number\n"},
             case_{{"run", bench, "--vcd"}, "sdlm: --vcd needs a value\n"},
             case_{{"run", bench, "--benchmark", "--csv", "x.csv"},
                   "sdlm: --benchmark records nothing, so it cannot be combined with --csv\n"},
             case_{{"list", "--library"}, "sdlm: --library needs a value\n"},
         }) {
        const result r = run(c.args);
        // Failures are labelled by message because the first case has no arguments, so args[0]
        // does not exist.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace sdlm::cli_testing

namespace sdlm::cli_testing {
namespace {

TEST(Version, NamesTheToolsVersionAndTheLibrarysInterface) {
    const result r = run(with_library({"--version"}));
    EXPECT_EQ(r.status, 0);
    // The version macro must expand to a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(r.out, "sdlm " SDLM_TEST_PROJECT_VERSION "\nlibrary " + library_path() + ": interface version 0x40000\n");
    // Unlike list, --version still succeeds without a library and puts the reason on standard
    // output.
    const result missing = run({"--version", "--library", "/nonexistent/lib.so"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out.rfind("sdlm " SDLM_TEST_PROJECT_VERSION "\nlibrary not loaded: /nonexistent/lib.so: ", 0), 0u)
        << missing.out;
}

// Output that cannot reach standard output is a failure of the command
// that made it, named, whatever the command itself answered.
TEST(StandardOutput, AWriteThatFailsIsAFailure) {
    // Linux's /dev/full fails each write with "no space left", which stands in for a full disk.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string bench = examples_directory() + "/ripple_counter.bench";
    for (const std::string& command : {std::string("list"), std::string("describe dff"), "run '" + bench + "'",
                                       std::string("--help")}) {
        // The shell sends standard output to /dev/full, while standard error still reaches the
        // runner. "$0" is the tool's path, passed after the line below, and exec replaces the
        // shell, so the status is the tool's own.
        const std::string line = "exec \"$0\" " + command + " --library '" + library_path() + "' > /dev/full";
        const result r = run({"-c", line, tool_path()}, {}, "/bin/sh");
        // Even --help, which otherwise exits 0, must report the lost output.
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "sdlm: cannot write to standard output: No space left on device\n") << command;
    }
}

}  // namespace
}  // namespace sdlm::cli_testing
