// Through the built shared object: the five two-input gates and the
// inverter, as one truth table held over boundary input values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::lib;
using spine_host::same_double;

// Holds six logic gates to one truth table, first over boundary input values and then over
// sequences of calls. A table row fixes a gate's number of inputs and its output for each
// combination of levels; expected_output looks the answer up, and input_combinations supplies the
// values to feed in. The three tests cover the written value, independence from earlier calls, and
// the order in which calculate reads its inputs. None of them calls initialize before calculate,
// so the gates are expected to work without it.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

struct input_case {
    double value;
    bool high;
};

// Boundary values and the level each must read as.
const std::vector<input_case> inputs = {
    {0.5, true},
    {0.49999999999999994, false},  // the largest double below 0.5
    {0.5000000000000001, true},
    {nan_value, false},
    {-nan_value, false},
    {inf, true},
    {-inf, false},
    {-0.0, false},
    {0.0, false},
    {DBL_MAX, true},
    {-DBL_MAX, false},
    {0.7, true},
    {3.0, true},
    {1.0, true},
    {-1.0, false},
    {5e-324, false},
    {0.25, false},
};

// 17 significant digits are enough to identify a double, so a failure message shows
// 0.49999999999999994 apart from 0.5.
std::string text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// Each gate's output for the input levels in binary order: A B = 00, 01,
// 10, 11 (the inverter: A = 0, 1).
struct truth_row {
    const char* name;
    std::vector<int> outputs;
};

const std::vector<truth_row> truth_table = {
    {"dand", {0, 0, 0, 1}}, {"nand", {1, 1, 1, 0}}, {"dor", {0, 1, 1, 1}},
    {"nor", {1, 0, 0, 0}},  {"dxor", {0, 1, 1, 0}}, {"inv", {1, 0}},
};

// The size of the row gives the input count: four outputs mean two inputs, otherwise one. A gate
// with three inputs would need a change here.
int input_count(const truth_row& row) { return row.outputs.size() == 4 ? 2 : 1; }

double expected_output(const truth_row& row, const std::vector<bool>& levels) {
    std::size_t index = 0;
    // The first input is the most significant bit: levels 1, 0 give index 0 * 2 + 1 = 1, then 1 *
    // 2 + 0 = 2, the entry for A B = 10.
    for (bool level : levels) index = index * 2 + (level ? 1 : 0);
    return row.outputs[index];
}

// Every combination of the boundary values over the inputs.
std::vector<std::vector<input_case>> input_combinations(int count) {
    // Starts from one empty combination so that the first port has a prefix to extend; an empty
    // list would stay empty. Two ports give 17 * 17 = 289 combinations.
    std::vector<std::vector<input_case>> combinations = {{}};
    for (int port = 0; port < count; ++port) {
        std::vector<std::vector<input_case>> longer;
        for (const auto& prefix : combinations) {
            for (const input_case& value : inputs) {
                longer.push_back(prefix);
                longer.back().push_back(value);
            }
        }
        combinations = longer;
    }
    return combinations;
}

// The output is exactly 0.0 or 1.0 (never an input value, never -0.0),
// written once to port 0, NaN reading low on either input.
TEST(Gates, TruthTableOverBoundaryValues) {
    for (const truth_row& row : truth_table) {
        sdlm::element element(lib(), row.name);
        ASSERT_EQ(element.input_count(), input_count(row)) << row.name;
        for (const auto& combination : input_combinations(input_count(row))) {
            std::vector<bool> levels;
            std::string call = std::string(row.name) + "(";
            for (std::size_t port = 0; port < combination.size(); ++port) {
                element.set_real(static_cast<int>(port), combination[port].value);
                levels.push_back(combination[port].high);
                call += (port ? ", " : "") + text(combination[port].value);
            }
            // Drops earlier writes so that the size check counts those of one calculate call.
            element.clear_writes();
            ASSERT_EQ(element.calculate(), 0);
            // Must stop the test on failure, because the next lines index writes()[0].
            ASSERT_EQ(element.writes().size(), 1u) << call << ")";
            EXPECT_EQ(element.writes()[0].port, 0);
            const double expected = expected_output(row, levels);
            EXPECT_TRUE(same_double(element.writes()[0].value, expected))
                << call << ") wrote " << text(element.writes()[0].value) << ", expected " << expected;
        }
        EXPECT_EQ(element.stray_writes(), 0) << row.name;
    }
}

TEST(Gates, KeepNoStateFromStepToStep) {
    for (const truth_row& row : truth_table) {
        sdlm::element element(lib(), row.name);
        const int count = input_count(row);
        const int combinations = 1 << count;
        for (int wanted = 0; wanted < combinations; ++wanted) {
            // Each other combination first, then the wanted one, twice.
            for (int history = 0; history < combinations; ++history) {
                std::vector<bool> levels;
                for (int port = 0; port < count; ++port) {
                    // Port 0 takes the highest bit, matching the order of the truth table: history
                    // 2 with two inputs sets A = 1, B = 0.
                    element.set_real(port, (history >> (count - 1 - port)) & 1);
                }
                ASSERT_EQ(element.calculate(), 0);
                for (int port = 0; port < count; ++port) {
                    const bool high = (wanted >> (count - 1 - port)) & 1;
                    element.set_real(port, high ? 1.0 : 0.0);
                    levels.push_back(high);
                }
                ASSERT_EQ(element.calculate(), 0);
                ASSERT_EQ(element.calculate(), 0);
                EXPECT_TRUE(same_double(element.output(0), expected_output(row, levels)))
                    << row.name << " inputs " << wanted << " after " << history;
            }
        }
        EXPECT_EQ(element.initialize(), 0);
        EXPECT_EQ(element.finalize(), 0);
    }
}

// Both inputs must be read even when the first already decides the result, as a low A does for
// dand; a short-circuit evaluation would skip reads and fail here.
TEST(Gates, EveryInputIsReadOnEveryCallInPortOrder) {
    for (const truth_row& row : truth_table) {
        sdlm::element element(lib(), row.name);
        element.set_logging(true);
        std::vector<std::pair<int, int>> expected;
        for (int port = 0; port < input_count(row); ++port) {
            expected.emplace_back(18, port);  // the kind, then the real value
            expected.emplace_back(1, port);
        }
        expected.emplace_back(3, 0);  // the one write
        for (double a : {0.0, 1.0}) {
            // A two-input gate gets opposite levels, A = a and B = 1 - a, so the two passes try
            // both a low and a high first input.
            for (int port = 0; port < input_count(row); ++port) element.set_real(port, port % 2 ? 1.0 - a : a);
            element.clear_log();
            ASSERT_EQ(element.calculate(), 0);
            std::vector<std::pair<int, int>> calls;
            for (const sdlm::callback_call& call : element.log()) calls.emplace_back(call.number, call.port);
            EXPECT_EQ(calls, expected) << row.name << " A=" << a;
        }
    }
}

}  // namespace
