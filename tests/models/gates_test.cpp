// Through the built shared object: the truth tables of the
// five two-input gates and the inverter, with boundary input values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::lib;
using spine_host::same_double;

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

std::string text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

struct gate {
    const char* name;
    std::function<bool(bool, bool)> function;
};

const std::vector<gate> gates = {
    {"dand", [](bool a, bool b) { return a && b; }},
    {"nand", [](bool a, bool b) { return !(a && b); }},
    {"dor", [](bool a, bool b) { return a || b; }},
    {"nor", [](bool a, bool b) { return !(a || b); }},
    {"dxor", [](bool a, bool b) { return a != b; }},
};

TEST(Gates, TruthTablesOverBoundaryValues) {
    for (const gate& tested_gate : gates) {
        sdlm::element element(lib(), tested_gate.name);
        for (const input_case& a : inputs) {
            for (const input_case& b : inputs) {
                element.set_real(0, a.value);
                element.set_real(1, b.value);
                element.clear_writes();
                ASSERT_EQ(element.calculate(), 0);
                const double expected = tested_gate.function(a.high, b.high) ? 1.0 : 0.0;
                ASSERT_EQ(element.writes().size(), 1u) << tested_gate.name;
                EXPECT_EQ(element.writes()[0].port, 0);
                EXPECT_TRUE(same_double(element.writes()[0].value, expected))
                    << tested_gate.name << "(" << text(a.value) << ", " << text(b.value) << ") wrote "
                    << text(element.writes()[0].value) << ", expected " << expected;
            }
        }
        EXPECT_EQ(element.stray_writes(), 0) << tested_gate.name;
    }
}

TEST(Gates, TruthTableOfLevels) {
    // A B | dand nand dor nor dxor
    const int table[4][7] = {
        {0, 0, 0, 1, 0, 1, 0},
        {0, 1, 0, 1, 1, 0, 1},
        {1, 0, 0, 1, 1, 0, 1},
        {1, 1, 1, 0, 1, 0, 0},
    };
    for (std::size_t column = 0; column < gates.size(); ++column) {
        sdlm::element element(lib(), gates[column].name);
        for (const auto& row : table) {
            element.set_real(0, row[0]);
            element.set_real(1, row[1]);
            ASSERT_EQ(element.calculate(), 0);
            EXPECT_TRUE(same_double(element.output(0), row[2 + column]))
                << gates[column].name << " " << row[0] << row[1];
        }
    }
}

TEST(Gates, NaNReadsLowOnEitherInput) {
    struct expectation {
        const char* name;
        double other_low;   // output with NaN and a low other input
        double other_high;  // output with NaN and a high other input
    };
    for (const expectation& expected : {expectation{"dand", 0.0, 0.0}, expectation{"nand", 1.0, 1.0},
                                 expectation{"dor", 0.0, 1.0}, expectation{"nor", 1.0, 0.0},
                                 expectation{"dxor", 0.0, 1.0}}) {
        sdlm::element element(lib(), expected.name);
        for (int nan_port = 0; nan_port < 2; ++nan_port) {
            element.set_real(nan_port, nan_value);
            element.set_real(1 - nan_port, 0.0);
            element.calculate();
            EXPECT_TRUE(same_double(element.output(0), expected.other_low)) << expected.name << " NaN on " << nan_port;
            element.set_real(1 - nan_port, 1.0);
            element.calculate();
            EXPECT_TRUE(same_double(element.output(0), expected.other_high)) << expected.name << " NaN on " << nan_port;
        }
    }
}

TEST(Gates, OutputIsNeverAnInputValue) {
    sdlm::element and_gate(lib(), "dand");
    and_gate.set_real(0, 0.7);
    and_gate.set_real(1, 3.0);
    and_gate.calculate();
    EXPECT_TRUE(same_double(and_gate.output(0), 1.0));
    sdlm::element xor_gate(lib(), "dxor");
    xor_gate.set_real(0, 0.7);
    xor_gate.set_real(1, 3.0);
    xor_gate.calculate();
    EXPECT_TRUE(same_double(xor_gate.output(0), 0.0));
    sdlm::element or_gate(lib(), "dor");
    or_gate.set_real(0, -0.0);
    or_gate.set_real(1, -0.0);
    or_gate.calculate();
    EXPECT_TRUE(same_double(or_gate.output(0), 0.0)) << "0.0, not -0.0";
}

TEST(Gates, SameInputsGiveTheSameOutputAtEveryStep) {
    for (const gate& tested_gate : gates) {
        sdlm::element element(lib(), tested_gate.name);
        // A history of other inputs first: the gates keep no state.
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) {
                sdlm::element fresh(lib(), tested_gate.name);
                fresh.set_real(0, a);
                fresh.set_real(1, b);
                fresh.calculate();
                for (int history = 0; history < 4; ++history) {
                    element.set_real(0, history & 1);
                    element.set_real(1, history >> 1);
                    element.calculate();
                    element.set_real(0, a);
                    element.set_real(1, b);
                    element.calculate();
                    element.calculate();
                    EXPECT_TRUE(same_double(element.output(0), fresh.output(0))) << tested_gate.name << " " << a << b;
                }
            }
        }
        EXPECT_EQ(element.initialize(), 0);
        EXPECT_EQ(element.finalize(), 0);
    }
}

TEST(Gates, BothInputsAreReadOnEveryCall) {
    for (const gate& tested_gate : gates) {
        sdlm::element element(lib(), tested_gate.name);
        element.set_logging(true);
        for (double a : {0.0, 1.0}) {
            element.set_real(0, a);
            element.set_real(1, 1.0 - a);
            element.clear_log();
            element.calculate();
            std::vector<std::pair<int, int>> calls;
            for (const sdlm::callback_call& call : element.log()) calls.emplace_back(call.number, call.port);
            EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{18, 0}, {1, 0}, {18, 1}, {1, 1}, {3, 0}}))
                << tested_gate.name << " A=" << a;
        }
    }
}

TEST(Inverter, OutputIsTheInverseLevel) {
    sdlm::element element(lib(), "inv");
    for (const input_case& a : inputs) {
        element.set_real(0, a.value);
        element.clear_writes();
        ASSERT_EQ(element.calculate(), 0);
        ASSERT_EQ(element.writes().size(), 1u);
        EXPECT_EQ(element.writes()[0].port, 0);
        EXPECT_TRUE(same_double(element.writes()[0].value, a.high ? 0.0 : 1.0))
            << "inv(" << text(a.value) << ") wrote " << text(element.writes()[0].value);
    }
}

TEST(Inverter, KnownInputs) {
    sdlm::element element(lib(), "inv");
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 0.0}, {0.49999999999999994, 1.0}, {0.0, 1.0}, {5.0, 0.0}, {nan_value, 1.0}, {-inf, 1.0}, {inf, 0.0}};
    for (const auto& tested : cases) {
        element.set_real(0, tested.first);
        element.calculate();
        EXPECT_TRUE(same_double(element.output(0), tested.second)) << text(tested.first);
    }
    element.set_logging(true);
    element.calculate();
    std::vector<int> numbers;
    for (const sdlm::callback_call& call : element.log()) numbers.push_back(call.number);
    EXPECT_EQ(numbers, (std::vector<int>{18, 1, 3}));
    EXPECT_EQ(element.initialize(), 0);
    EXPECT_EQ(element.finalize(), 0);
}

}  // namespace
