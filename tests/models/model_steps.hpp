// Step tables for black-box tests of the models through the built shared
// object and the reference host: each step gives the input values per port
// and the output values expected after that step's calculate().
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "same_double.hpp"
#include "test_library.hpp"

namespace sdlm::model_tests {

inline const double nan_value = std::numeric_limits<double>::quiet_NaN();
inline const double infinity = std::numeric_limits<double>::infinity();
constexpr double dbl_max = DBL_MAX;
constexpr double H = 1.0;  // a high input
constexpr double L = 0.0;  // a low input
constexpr double int32_max = 2147483647.0;
constexpr double int32_min = -2147483648.0;

struct step {
    std::vector<double> inputs;   // one value per input port
    std::vector<double> outputs;  // one expected value per output port
};

inline std::string text_of(const std::vector<double>& values) {
    std::ostringstream text;
    text.precision(17);
    text << '{';
    for (std::size_t i = 0; i < values.size(); ++i) text << (i ? ", " : "") << values[i];
    text << '}';
    return text.str();
}

using sdlm::testing::same_double;

// Sets every input as a real value and runs calculate(); checks its answer
// 0, that each input was read once in ascending port order, and that each
// output was written exactly once, in port order, with the expected value.
inline ::testing::AssertionResult run_step(sdlm::element& e, const step& s) {
    if (static_cast<int>(s.inputs.size()) != e.input_count() ||
        static_cast<int>(s.outputs.size()) != e.output_count()) {
        return ::testing::AssertionFailure() << "malformed step for " << e.input_count()
                                             << " inputs and " << e.output_count() << " outputs";
    }
    for (std::size_t i = 0; i < s.inputs.size(); ++i) e.set_real(static_cast<int>(i), s.inputs[i]);
    e.clear_writes();
    e.clear_log();
    e.set_logging(true);
    const int answer = e.calculate();
    e.set_logging(false);
    if (answer != 0) return ::testing::AssertionFailure() << "calculate() answered " << answer;

    std::vector<int> read_ports;
    for (const sdlm::callback_call& call : e.log()) {
        if (call.number == SDLM_CALLBACK_READ_INPUT_REAL) read_ports.push_back(call.port);
    }
    std::vector<int> expected_ports;
    for (int i = 0; i < e.input_count(); ++i) expected_ports.push_back(i);
    if (read_ports != expected_ports) {
        return ::testing::AssertionFailure() << "inputs " << text_of(s.inputs)
                                             << ": the inputs were not each read once in port order";
    }

    std::vector<double> written;
    bool in_order = e.writes().size() == s.outputs.size();
    for (std::size_t j = 0; j < e.writes().size(); ++j) {
        if (e.writes()[j].port != static_cast<int>(j)) in_order = false;
        written.push_back(e.writes()[j].value);
    }
    if (!in_order) {
        return ::testing::AssertionFailure() << "inputs " << text_of(s.inputs) << ": writes "
                                             << text_of(written)
                                             << " are not one per output in port order";
    }
    for (std::size_t j = 0; j < s.outputs.size(); ++j) {
        if (!same_double(written[j], s.outputs[j])) {
            return ::testing::AssertionFailure() << "inputs " << text_of(s.inputs) << ": outputs "
                                                 << text_of(written) << ", expected "
                                                 << text_of(s.outputs);
        }
    }
    if (e.stray_writes() != 0 || e.unexpected_callbacks() != 0) {
        return ::testing::AssertionFailure() << "stray writes or unexpected callbacks";
    }
    return ::testing::AssertionSuccess();
}

inline void run_steps(sdlm::element& e, const std::vector<step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(run_step(e, steps[i])) << "at step " << i;
    }
}

// initialize() answers 0 and writes no output.
inline void initialize(sdlm::element& e) {
    e.clear_writes();
    EXPECT_EQ(e.initialize(), 0);
    EXPECT_TRUE(e.writes().empty()) << "initialize() wrote an output";
}

// For the one-input clocked models: drives `edges` rising edges (a high step
// followed by a low step each) and answers the output after each high step;
// checks that the low step holds it.
inline std::vector<double> edge_outputs(sdlm::element& e, int edges, double high = 1.0,
                                        double low = 0.0) {
    std::vector<double> outputs;
    outputs.reserve(static_cast<std::size_t>(edges));
    e.set_capture_writes(false);
    for (int k = 0; k < edges; ++k) {
        e.set_real(0, high);
        const int high_answer = e.calculate();
        const double value = e.output(0);
        e.set_real(0, low);
        const int low_answer = e.calculate();
        if (high_answer != 0 || low_answer != 0) {
            ADD_FAILURE() << "calculate() failed at edge " << k;
            break;
        }
        if (!same_double(e.output(0), value)) {
            ADD_FAILURE() << "the low step after edge " << k << " wrote " << e.output(0)
                          << " instead of holding " << value;
            break;
        }
        outputs.push_back(value);
    }
    e.set_capture_writes(true);
    return outputs;
}

}  // namespace sdlm::model_tests
