// Through the built shared object: resistance
// queries, parameter statuses (hook 28) and range texts (hook 30, byte for
// byte) of the gates and the inverter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::hooks;
using spine_host::lib;

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const char resistance_range[] = "[0,1.7976931348623157e+308]";
const std::vector<std::string> two_input_gates = {"dand", "nand", "dor", "nor", "dxor"};

// Hook 30's text compared to the byte, the terminating NUL included.
::testing::AssertionResult range_is(const sdlm::element& element, const char* name, const char* expected) {
    const char* text = hooks().parameter_range(element.handle(), name);
    if (text == nullptr) return ::testing::AssertionFailure() << "hook 30 answered null for '" << name << "'";
    const std::size_t length = std::strlen(expected);
    if (std::strlen(text) != length || std::memcmp(text, expected, length + 1) != 0) {
        return ::testing::AssertionFailure() << "hook 30 for '" << name << "' answered \"" << text << "\", expected \""
                                             << expected << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(Resistances, NewDandAnswersItsPinDefaults) {
    sdlm::element element(lib(), "dand");
    EXPECT_EQ(element.num_inputs(), 2);
    EXPECT_EQ(element.num_outputs(), 1);
    EXPECT_EQ(element.input_resistance(0), DBL_MAX);
    EXPECT_EQ(element.input_resistance(1), DBL_MAX);
    EXPECT_EQ(element.output_resistance(0), 0.0);
    EXPECT_EQ(element.input_resistance(2), 0.0);
    EXPECT_EQ(element.input_resistance(-1), 0.0);
    EXPECT_EQ(element.input_resistance(1000), 0.0);
    EXPECT_EQ(element.output_resistance(5), 0.0);
    for (int index : {0, 1}) {
        EXPECT_EQ(element.input_port_type(index), 0);
        EXPECT_FALSE(element.input_port_is_complex(index));
    }
    EXPECT_EQ(element.output_port_type(0), 0);
    EXPECT_FALSE(element.output_port_is_complex(0));
}

TEST(Resistances, SetPinsAreAnsweredByTheQueries) {
    for (const std::string& name : two_input_gates) {
        sdlm::element element(lib(), name);
        EXPECT_EQ(element.set_parameter("RIN2", 50), 0) << name;
        EXPECT_EQ(element.input_resistance(1), 50) << name;
        EXPECT_EQ(element.input_resistance(0), DBL_MAX) << name;
        EXPECT_EQ(element.set_parameter("ROUT", 10), 0) << name;
        EXPECT_EQ(element.output_resistance(0), 10) << name;
        EXPECT_EQ(element.output_resistance(5), 10) << name << ": one output pin answers every index";
        EXPECT_EQ(element.set_parameter("RIN1", -1), 2) << name;
        EXPECT_EQ(element.input_resistance(0), -1) << name << ": stored all the same";
        EXPECT_EQ(element.input_resistance(2), 0.0) << name;
    }
}

TEST(Resistances, InstancesKeepTheirOwnPins) {
    sdlm::element first(lib(), "dand");
    sdlm::element second(lib(), "dand");
    EXPECT_EQ(first.set_parameter("RIN1", 1), 0);
    EXPECT_EQ(second.input_resistance(0), DBL_MAX);
    EXPECT_EQ(first.input_resistance(0), 1);
}

TEST(Statuses, GatesThroughHook28) {
    for (const std::string& name : two_input_gates) {
        sdlm::element element(lib(), name);
        void* handle = element.handle();
        EXPECT_EQ(hooks().set_parameter(handle, "RIN1", 1000), 0) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "ROUT", 0), 0) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "RIN2", DBL_MAX), 0) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "RIN1", -0.0), 0) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "RIN1", -1), 2) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "RIN1", nan_value), 2) << name;
        EXPECT_TRUE(std::isnan(element.input_resistance(0))) << name;
        EXPECT_EQ(hooks().set_parameter(handle, "ROUT", inf), 2) << name;
        EXPECT_EQ(element.output_resistance(0), inf) << name;
        ASSERT_EQ(hooks().set_parameter(handle, "RIN1", 4), 0);
        for (const char* unknown : {"rin1", "RIN1 ", "RIN", "RIN3", "", "ROUT1", "N"}) {
            EXPECT_EQ(hooks().set_parameter(handle, unknown, 5), 1) << name << " '" << unknown << "'";
        }
        EXPECT_EQ(element.input_resistance(0), 4) << name;
        EXPECT_EQ(element.input_resistance(1), DBL_MAX) << name;
        EXPECT_EQ(element.output_resistance(0), inf) << name;
    }
}

TEST(RangeTexts, GatesToTheByte) {
    for (const std::string& name : two_input_gates) {
        sdlm::element element(lib(), name);
        EXPECT_TRUE(range_is(element, "RIN1", resistance_range)) << name;
        EXPECT_TRUE(range_is(element, "RIN2", resistance_range)) << name;
        EXPECT_TRUE(range_is(element, "ROUT", resistance_range)) << name;
        for (const char* other : {"RIN3", "N", "", "rin1", "RIN", "ROUT1"}) EXPECT_TRUE(range_is(element, other, "")) << name;
        // The range does not follow the stored value.
        element.set_parameter("RIN1", -7);
        EXPECT_TRUE(range_is(element, "RIN1", resistance_range)) << name;
    }
}

TEST(RangeTexts, OtherTablesToTheByte) {
    // Range texts with open and half-open ends, as the tables show them.
    sdlm::element divider(lib(), "divn");
    EXPECT_TRUE(range_is(divider, "N", "(0,2147483647]"));
    EXPECT_TRUE(range_is(divider, "RIN", resistance_range));
    sdlm::element shift_register(lib(), "lfsr");
    EXPECT_TRUE(range_is(shift_register, "SR_LENGTH", "[0,32)"));
    EXPECT_TRUE(range_is(shift_register, "M_PRIV_CLK_STATUS", ""));
}

TEST(Inverter, ResistancesIgnoreTheIndex) {
    sdlm::element element(lib(), "inv");
    EXPECT_EQ(element.num_inputs(), 1);
    EXPECT_EQ(element.num_outputs(), 1);
    EXPECT_EQ(element.input_resistance(0), DBL_MAX);
    EXPECT_EQ(element.input_resistance(3), DBL_MAX);
    EXPECT_EQ(element.input_resistance(-1), DBL_MAX);
    EXPECT_EQ(element.output_resistance(0), 0.0);
    EXPECT_EQ(element.output_resistance(2), 0.0);
    EXPECT_EQ(element.input_port_type(0), 0);
    EXPECT_EQ(element.output_port_type(0), 0);
    EXPECT_FALSE(element.input_port_is_complex(0));
    EXPECT_FALSE(element.output_port_is_complex(0));
}

TEST(Inverter, StatusesAndRanges) {
    sdlm::element element(lib(), "inv");
    void* handle = element.handle();
    EXPECT_EQ(hooks().set_parameter(handle, "RIN", 100), 0);
    EXPECT_EQ(element.input_resistance(0), 100);
    EXPECT_EQ(element.input_resistance(3), 100);
    EXPECT_EQ(hooks().set_parameter(handle, "RIN1", 100), 1);
    EXPECT_EQ(hooks().set_parameter(handle, "ROUT1", 100), 1);
    EXPECT_EQ(hooks().set_parameter(handle, "rin", 100), 1);
    EXPECT_EQ(element.input_resistance(0), 100);
    EXPECT_EQ(hooks().set_parameter(handle, "ROUT", -1), 2);
    EXPECT_EQ(element.output_resistance(2), -1);
    EXPECT_EQ(hooks().set_parameter(handle, "ROUT", DBL_MAX), 0);
    EXPECT_EQ(hooks().set_parameter(handle, "RIN", inf), 2);
    EXPECT_TRUE(range_is(element, "RIN", resistance_range));
    EXPECT_TRUE(range_is(element, "ROUT", resistance_range));
    EXPECT_TRUE(range_is(element, "RIN1", ""));
    EXPECT_TRUE(range_is(element, "ROUT1", ""));
    EXPECT_TRUE(range_is(element, "", ""));
}

}  // namespace
