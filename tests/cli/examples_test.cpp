// Every example bench runs, and its recorded nets hold what its comment
// promises; together the examples use every model type of the library.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cli_runner.hpp"
#include "sdlm/catalogue.hpp"
#include "expected_values.hpp"

namespace sdlm::cli_testing {
namespace {

using columns = std::map<std::string, std::vector<double>>;

// Runs an example with --csv and returns its columns by net name.
columns run_example(const std::string& name) {
    const std::string csv = scratch_directory() + "/" + name + ".csv";
    const result r = run(with_library({"run", examples_directory() + "/" + name + ".bench", "--quiet", "--csv", csv}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << name;
    const auto rows = read_csv(csv);
    columns result;
    // With no rows the map stays empty, and a test's at() then throws, which gtest reports as a
    // failure.
    if (rows.empty()) return result;
    // The first column is not kept as a net, so the loop starts at 1.
    for (std::size_t c = 1; c < rows[0].size(); ++c) result[rows[0][c]] = csv_column(rows, rows[0][c]);
    return result;
}

using sdlm::testing::bits;
using sdlm::testing::sequence;

TEST(Examples, RippleCounterCountsUpAtEveryRisingClockEdge) {
    const columns c = run_example("ripple_counter");
    // 36 steps hold 18 rising edges, so the count passes 15 once and ends at 2: t = 31 gives 32 /
    // 2 % 16 = 0, and t = 35 gives 18 % 16 = 2.
    const std::size_t steps = 36;
    // Reset at step 0, then one count per rising edge of clk (odd steps).
    auto count = [](std::size_t t) { return t == 0 ? 0u : ((t + 1) / 2) % 16; };
    EXPECT_EQ(c.at("clk"), sequence(steps, [](std::size_t t) { return t % 2; }));
    EXPECT_EQ(c.at("rst_n"), sequence(steps, [](std::size_t t) { return t > 0 ? 1 : 0; }));
    for (unsigned bit = 0; bit < 4; ++bit) {
        EXPECT_EQ(c.at("q" + std::to_string(bit)), sequence(steps, [&](std::size_t t) { return (count(t) >> bit) & 1; }))
            << "q" << bit;
    }
    // Every value 0..15 appears, in order.
    std::vector<unsigned> seen;
    for (std::size_t t = 0; t < steps; ++t) {
        const unsigned v = static_cast<unsigned>(c.at("q0")[t] + 2 * c.at("q1")[t] + 4 * c.at("q2")[t] + 8 * c.at("q3")[t]);
        // Each count is held for two steps, so a value is noted only when it differs from the one
        // before.
        if (seen.empty() || seen.back() != v) seen.push_back(v);
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2}));
}

TEST(Examples, DFlipFlopWithQBarOnDTogglesAtHalfTheClock) {
    const columns c = run_example("dff_toggle");
    // q is high at steps 1, 2, 5, 6 and so on, a period of four steps against the clock's two.
    EXPECT_EQ(c.at("q"), sequence(24, [](std::size_t t) { return ((t + 1) / 2) % 2; }));
    EXPECT_EQ(c.at("q_n"), sequence(24, [](std::size_t t) { return 1 - ((t + 1) / 2) % 2; }));
}

TEST(Examples, ShiftRegisterMovesOneStagePerRisingEdge) {
    const columns c = run_example("shift_register");
    // The clock rises at steps 2, 6, 10 and 14. The pulse enters q0 at step 6 and reaches q1 at 10
    // and q2 at 14, one edge later each time.
    EXPECT_EQ(c.at("clk"), bits("0011 0011 0011 0011"));
    EXPECT_EQ(c.at("q0"), bits("0000 0011 1100 0000"));
    EXPECT_EQ(c.at("q1"), bits("0000 0000 0011 1100"));
    EXPECT_EQ(c.at("q2"), bits("0000 0000 0000 0011"));
}

TEST(Examples, LatchFollowsWhileEnabledAndHoldsOtherwise) {
    const columns c = run_example("latch");
    EXPECT_EQ(c.at("q"), bits("0101 111111 1000 0000"));
}

TEST(Examples, DivideByThreeAndByFour) {
    const columns c = run_example("clock_divider");
    // The outputs after rising edge k (at step 2k - 1), held until the next.
    auto after_edges = [](std::size_t steps, const std::function<int(std::size_t)>& at_edge) {
        return sequence(steps, [&](std::size_t t) {
            // Step 0 comes before the first edge and reads 0; steps 1 and 2 both belong to edge 1,
            // steps 3 and 4 to edge 2.
            const std::size_t edges = (t + 1) / 2;
            return edges == 0 ? 0 : at_edge(edges);
        });
    };
    // High after edges 1, 4, 7 and so on, which is steps 1-2, 7-8 and 13-14.
    EXPECT_EQ(c.at("div3"), after_edges(30, [](std::size_t k) { return k % 3 == 1 ? 1 : 0; }));
    // After edge 1 the output is high for that edge alone, then low for edges 2-3, high for 4-5,
    // low for 6-7. Edge 1 has its own case so that the unsigned k - 2 never goes below zero.
    EXPECT_EQ(c.at("div4"), after_edges(30, [](std::size_t k) { return k == 1 ? 1 : static_cast<int>(((k - 2) / 2) % 2); }));
}

TEST(Examples, LfsrGivesTheMaximalLengthSequence) {
    const columns c = run_example("lfsr");
    // 15 = 2^4 - 1 outputs, the longest cycle four stages can give, with eight ones and seven
    // zeros. The 60 steps hold 30 edges, which is two full periods.
    const std::vector<int> period = {0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(c.at("out"), sequence(60, [&](std::size_t t) {
                  const std::size_t edges = (t + 1) / 2;
                  return edges == 0 ? 0 : period[(edges - 1) % 15];
              }));
}

TEST(Examples, GatesShowTheirTruthTables) {
    const columns c = run_example("gates");
    // Together a and b run through 00, 01, 10 and 11, so each string below is a truth table in
    // that order; xor gives 0110.
    EXPECT_EQ(c.at("a"), bits("0011"));
    EXPECT_EQ(c.at("b"), bits("0101"));
    const std::map<std::string, std::string> tables = {{"and", "0001"}, {"nand", "1110"}, {"or", "0111"},
                                                       {"nor", "1000"}, {"xor", "0110"},  {"not_a", "1100"}};
    for (const auto& [net, table] : tables) EXPECT_EQ(c.at(net), bits(table)) << net;
}

TEST(Examples, MultiplexerAndDemultiplexer) {
    const columns c = run_example("mux_demux");
    EXPECT_EQ(c.at("y"), bits("00011011"));
    // y0 is low at steps 0 and 2 and y1 at steps 1 and 3, so the two are never low together.
    EXPECT_EQ(c.at("y0"), bits("01011111"));
    EXPECT_EQ(c.at("y1"), bits("10101111"));
}

TEST(Examples, FixedPointAndComplexInputsAreJudgedAfterQuantisation) {
    const columns c = run_example("fixed_complex");
    // A 1 at an inverter's output means its input was judged low, a 0 that it was judged high.
    const std::map<std::string, double> inverted = {{"not_f_floor", 1},   {"not_f_nearest", 0}, {"not_f_wrap", 1},
                                                    {"not_f_sat", 0},     {"not_c_high", 0},    {"not_c_low", 1}};
    // The inputs do not change, so each net must hold one value for all eight steps.
    for (const auto& [net, value] : inverted) EXPECT_EQ(c.at(net), std::vector<double>(8, value)) << net;
    // The source nets record the values as the bench gives them.
    EXPECT_EQ(c.at("f_floor"), std::vector<double>(8, 0.47));
    EXPECT_EQ(c.at("c_low"), std::vector<double>(8, 0.3));
}

std::vector<std::string> example_benches() {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, which the caller's minimum count
    // turns into a failure. The order of names is whatever readdir returns.
    if (DIR* dir = ::opendir(examples_directory().c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test keeps substr in range and leaves out a file called just ".bench".
            if (name.size() > 6 && name.substr(name.size() - 6) == ".bench") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

TEST(Examples, EveryExampleRunsAndTogetherTheyUseEveryModelType) {
    std::set<std::string> types;
    const auto benches = example_benches();
    ASSERT_GE(benches.size(), 8u);
    for (const auto& name : benches) {
        const std::string path = examples_directory() + "/" + name;
        const result r = run(with_library({"run", path, "--width", "100"}));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_NE(r.out.find("\nsteps "), std::string::npos) << name;
        std::istringstream lines(read_file(path));
        EXPECT_EQ(read_file(path).rfind("# ", 0), 0u) << name << " starts with a comment saying what to look at";
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string keyword, instance, type;
            // The type is the third word, as in "inst g inv clk -> n_clk"; lines with fewer than
            // three words are passed over.
            if (words >> keyword >> instance >> type && keyword == "inst") types.insert(type);
        }
    }
    std::set<std::string> every_type;
    for (const auto& type : sdlm::catalogue::types()) every_type.insert(type.name);
    // Equality works both ways: a catalogue type that no example uses fails, and so does a type
    // word in a bench that is not spelled as the catalogue has it.
    EXPECT_EQ(types, every_type);
}

}  // namespace
}  // namespace sdlm::cli_testing
