// The VCD files that sdlm writes, read back by GTKWave's converters: what a
// waveform viewer makes of them must be the values that the CSV file of the
// same run holds, step by step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "cli_runner.hpp"

namespace sdlm::cli_testing {
namespace {

// What the converted file says about a run, with nets found by name rather than by the short codes
// of the VCD format.
struct waveform {
    std::string timescale;
    std::map<std::string, std::string> kinds;              // name: "wire" or "real"
    std::map<std::string, std::vector<double>> values;     // name: value per step
    // The last time stamp in the file. It closes the final step, so it equals the number of steps
    // when the file starts at 0.
    long long end = 0;
};

// The text of fst2vcd, as GTKWave writes it, turned into values per step.
waveform read_back(const std::string& text) {
    waveform result;
    std::map<std::string, std::string> names;  // code: name
    std::map<std::string, double> current;    // code: value
    std::istringstream lines(text);
    std::string line;
    // -1 means that no time stamp has been read yet; until then fill_until adds nothing.
    long long time = -1;
    // A VCD file lists changes alone, so the values in between have to be filled in. This repeats
    // the current value of each net for the steps from time up to, but not including, step:
    // between #0 and #3 it adds steps 0, 1 and 2.
    auto fill_until = [&](long long step) {
        for (; time >= 0 && time < step; ++time) {
            for (const auto& [code, name] : names) result.values[name].push_back(current[code]);
        }
    };
    bool timescale_next = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // The unit stands on the line after $timescale, so the flag carries over to the next pass
        // of the loop.
        if (timescale_next) {
            result.timescale = first;
            timescale_next = false;
        } else if (first == "$timescale") {
            timescale_next = true;
        } else if (first == "$var") {
            std::string kind, size, code, name;
            words >> kind >> size >> code >> name;
            // Value changes refer to a net by its code, so this table must be filled before the
            // first of them; the format puts the declarations ahead.
            names[code] = name;
            result.kinds[name] = kind;
        } else if (!first.empty() && first[0] == '#') {
            // The steps before a new time stamp are filled before the changes that follow it are
            // read, so they still get the old values.
            const long long next = std::stoll(first.substr(1));
            // The first stamp sets the starting point, and the fill after it then has nothing to
            // add.
            if (time < 0) time = next;
            fill_until(next);
            result.end = next;
        } else if (!first.empty() && (first[0] == '0' || first[0] == '1') && names.count(first.substr(1))) {
            // A one-bit change is the digit with the code directly behind it, such as 1! for code
            // !. The lookup in names keeps other lines that begin with 0 or 1 from being taken for
            // changes.
            current[first.substr(1)] = first[0] == '1' ? 1.0 : 0.0;
        } else if (!first.empty() && first[0] == 'r') {
            // A real change has the value joined to the r and the code as a second word, as in
            // r0.25 !, so the number is parsed from the second character on.
            std::string code;
            words >> code;
            current[code] = std::strtod(first.c_str() + 1, nullptr);
        }
    }
    return result;
}

// Both converters are needed for the way there and back, so having one of them is not enough and
// the tests are skipped.
bool have_gtkwave_tools() { return ::access("/usr/bin/vcd2fst", X_OK) == 0 && ::access("/usr/bin/fst2vcd", X_OK) == 0; }

// Runs a bench to a VCD and a CSV file, converts the VCD to FST and back
// with GTKWave's tools and compares every value with the CSV file.
void expect_viewer_sees_the_csv_values(const std::string& name, const std::string& text,
                                       const std::vector<std::string>& options, const std::string& timescale) {
    const std::string bench = write_file(name + ".bench", text);
    const std::string vcd = scratch_directory() + "/" + name + ".vcd";
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    // One run writes both files, so a difference between them can't come from two runs.
    auto args = with_library({"run", bench, "--quiet", "--vcd", vcd, "--csv", csv});
    args.insert(args.end(), options.begin(), options.end());
    const result ran = run(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string fst = scratch_directory() + "/" + name + ".fst";
    const result converted = run({vcd, fst}, {}, "/usr/bin/vcd2fst");
    ASSERT_EQ(converted.status, 0) << converted.err;
    const result back = run({fst}, {}, "/usr/bin/fst2vcd");
    ASSERT_EQ(back.status, 0) << back.err;
    const waveform seen = read_back(back.out);

    EXPECT_EQ(seen.timescale, timescale);
    const auto rows = read_csv(csv);
    ASSERT_GE(rows.size(), 2u);
    // The header is no step, so 40 steps give 41 rows and an end of 40.
    EXPECT_EQ(seen.end, static_cast<long long>(rows.size() - 1));
    for (std::size_t column = 1; column < rows[0].size(); ++column) {
        const std::string& net = rows[0][column];
        const std::vector<double> expected = csv_column(rows, net);
        // The kind expected of a net follows from its whole column: one value other than 0 or 1
        // makes it real from the start.
        bool binary = true;
        for (const double v : expected) binary = binary && (v == 0.0 || v == 1.0);
        EXPECT_EQ(seen.kinds.at(net), binary ? "wire" : "real") << net;
        // Vectors of different length are unequal, so a step lost or added in the conversion fails
        // here as well.
        EXPECT_EQ(seen.values.at(net), expected) << net;
    }
}

// Covers clock, constant, random and gate nets with the default timescale. The unconnected outputs
// have no net and so no column to compare.
TEST(VcdReadBack, AViewerSeesEveryValueOfTheRun) {
    if (!have_gtkwave_tools()) GTEST_SKIP() << "vcd2fst and fst2vcd (Debian package gtkwave) are not installed";
    expect_viewer_sees_the_csv_values("counter",
                                      "steps 40\nclock clk period=2\nconst one 1\n"
                                      "inst a jkff one one clk one one -> q0 -\n"
                                      "inst b jkff one one q0 one one -> q1 -\n"
                                      "random r seed=5 p=0.3\ninst g dxor q1 r -> y\n",
                                      {}, "1ns");
}

// level is 0 or 1 up to step 3 and turns to 0.25 at step 4, and other reaches 2.5 at step 3. A VCD
// file declares the kind of a net ahead of its values, so it must account for values that come
// later in the run.
TEST(VcdReadBack, ANetThatTurnsRealLateIsRealForTheViewerAndTheTimescaleHolds) {
    if (!have_gtkwave_tools()) GTEST_SKIP() << "vcd2fst and fst2vcd (Debian package gtkwave) are not installed";
    expect_viewer_sees_the_csv_values("late_real",
                                      "steps 12\nclock clk period=3\npattern level 0 1 1 0 0.25 1 0 repeat\n"
                                      "pattern other 1 0 1 2.5\ninst g tbmux level clk clk -> y\n",
                                      {"--timescale", "100us"}, "100us");
}

}  // namespace
}  // namespace sdlm::cli_testing
