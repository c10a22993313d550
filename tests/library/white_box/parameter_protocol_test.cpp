// The set_parameter / parameter_range protocol on the
// gates and the inverter, reached through system_model_base* from the
// registry's factories, and the table helpers it is built on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/system_model_base.hpp"
#include "parameters/bounds.hpp"
#include "parameters/parameter_table.hpp"
#include "plugin/registry.hpp"

namespace {

using kerno::tovar::system_model_base;

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const std::string resistance_range = "[0,1.7976931348623157e+308]";
const std::vector<std::string> two_input_gates = {"dand", "nand", "dor", "nor", "dxor"};

std::unique_ptr<system_model_base> create(const std::string& name) {
    return std::unique_ptr<system_model_base>(kerno::tovar::model_factories().at(name)());
}

// Every resistance a gate answers for the indices -1..3.
std::vector<double> resistances(system_model_base& model) {
    std::vector<double> result;
    for (int index = -1; index <= 3; ++index) {
        result.push_back(model.input_resistance(index));
        result.push_back(model.output_resistance(index));
    }
    return result;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    }
    return true;
}

TEST(ParameterProtocol, GateStatusZeroForInRangeValues) {
    for (const std::string& name : two_input_gates) {
        auto gate = create(name);
        EXPECT_EQ(gate->set_parameter("RIN1", 1000), 0) << name;
        EXPECT_EQ(gate->input_resistance(0), 1000) << name;
        EXPECT_EQ(gate->set_parameter("ROUT", 0), 0) << name;
        EXPECT_EQ(gate->output_resistance(0), 0) << name;
        EXPECT_EQ(gate->set_parameter("RIN2", DBL_MAX), 0) << name;
        EXPECT_EQ(gate->input_resistance(1), DBL_MAX) << name;
        EXPECT_EQ(gate->set_parameter("RIN1", -0.0), 0) << name;
        EXPECT_EQ(gate->input_resistance(0), 0.0) << name;
        EXPECT_TRUE(std::signbit(gate->input_resistance(0))) << name << ": the value as given is stored";
        EXPECT_EQ(gate->set_parameter("RIN2", 5e-324), 0) << name;
    }
}

TEST(ParameterProtocol, GateStatusTwoStoresTheValueBeforeTheBoundTest) {
    for (const std::string& name : two_input_gates) {
        auto gate = create(name);
        EXPECT_EQ(gate->set_parameter("RIN1", -1), 2) << name;
        EXPECT_EQ(gate->input_resistance(0), -1) << name;
        EXPECT_EQ(gate->set_parameter("RIN2", nan_value), 2) << name;
        EXPECT_TRUE(std::isnan(gate->input_resistance(1))) << name;
        EXPECT_EQ(gate->set_parameter("ROUT", inf), 2) << name;
        EXPECT_EQ(gate->output_resistance(0), inf) << name;
        EXPECT_EQ(gate->set_parameter("ROUT", -inf), 2) << name;
        EXPECT_EQ(gate->output_resistance(0), -inf) << name;
        EXPECT_EQ(gate->set_parameter("RIN1", -5e-324), 2) << name;
        EXPECT_EQ(gate->input_resistance(0), -5e-324) << name;
        // And back in range.
        EXPECT_EQ(gate->set_parameter("RIN1", 7), 0) << name;
        EXPECT_EQ(gate->input_resistance(0), 7) << name;
    }
}

TEST(ParameterProtocol, GateStatusOneForEveryOtherNameAndNothingChanges) {
    const std::vector<std::string> unknown = {
        "rin1", "RIN1 ", " RIN1", "RIN", "RIN3", "RIN0", "ROUT1", "rout", "", "N",
        "M_PRIV_CLK_STATUS", std::string("RIN1\0", 5), std::string("\0RIN1", 5), "Rin1", "RIN1\n"};
    for (const std::string& name : two_input_gates) {
        auto gate = create(name);
        ASSERT_EQ(gate->set_parameter("RIN1", 11), 0);
        ASSERT_EQ(gate->set_parameter("RIN2", 22), 0);
        ASSERT_EQ(gate->set_parameter("ROUT", 33), 0);
        const std::vector<double> before = resistances(*gate);
        for (const std::string& parameter : unknown) {
            for (double value : {5.0, 0.0, -1.0, nan_value}) {
                EXPECT_EQ(gate->set_parameter(parameter, value), 1) << name << " '" << parameter << "'";
            }
        }
        EXPECT_TRUE(same_values(resistances(*gate), before)) << name;
    }
}

TEST(ParameterProtocol, GateRangeTexts) {
    for (const std::string& name : two_input_gates) {
        auto gate = create(name);
        for (const char* pin : {"RIN1", "RIN2", "ROUT"}) EXPECT_EQ(gate->parameter_range(pin), resistance_range) << name;
        for (const std::string& other : {std::string("RIN3"), std::string("N"), std::string(""),
                                         std::string("rin1"), std::string("RIN1 "), std::string("RIN")}) {
            EXPECT_EQ(gate->parameter_range(other), "") << name << " '" << other << "'";
        }
    }
}

TEST(ParameterProtocol, GateSkeletonAnswers) {
    for (const std::string& name : two_input_gates) {
        auto gate = create(name);
        EXPECT_EQ(gate->num_inputs(), 2) << name;
        EXPECT_EQ(gate->num_outputs(), 1) << name;
        EXPECT_EQ(gate->input_resistance(0), DBL_MAX) << name;
        EXPECT_EQ(gate->input_resistance(1), DBL_MAX) << name;
        EXPECT_EQ(gate->input_resistance(2), 0.0) << name;
        EXPECT_EQ(gate->input_resistance(-1), 0.0) << name;
        EXPECT_EQ(gate->output_resistance(0), 0.0) << name;
        for (int index : {0, 1, 0, 1}) {
            EXPECT_EQ(gate->input_port_type(index), 0) << name;
            EXPECT_FALSE(gate->input_port_is_complex(index)) << name;
        }
        EXPECT_EQ(gate->output_port_type(0), 0) << name;
        EXPECT_FALSE(gate->output_port_is_complex(0)) << name;
        EXPECT_FALSE(gate->set_string_parameter("RIN1", "5")) << name;
        EXPECT_EQ(gate->input_resistance(0), DBL_MAX) << name;
        EXPECT_EQ(gate->get_string_parameter("RIN1"), "") << name;
        EXPECT_EQ(gate->parameter_code("RIN1"), 16) << name;

        ASSERT_EQ(gate->set_parameter("ROUT", 10), 0);
        EXPECT_EQ(gate->output_resistance(0), 10) << name;
        EXPECT_EQ(gate->output_resistance(5), 10) << name;
        EXPECT_EQ(gate->output_resistance(-3), 10) << name;
        ASSERT_EQ(gate->set_parameter("RIN2", 50), 0);
        EXPECT_EQ(gate->input_resistance(1), 50) << name;
        EXPECT_EQ(gate->input_resistance(0), DBL_MAX) << name;
    }
}

TEST(ParameterProtocol, InstancesKeepSeparatePinValues) {
    for (const std::string& name : two_input_gates) {
        auto first = create(name);
        auto second = create(name);
        ASSERT_EQ(first->set_parameter("RIN1", 3), 0);
        EXPECT_EQ(first->input_resistance(0), 3) << name;
        EXPECT_EQ(second->input_resistance(0), DBL_MAX) << name;
    }
}

TEST(ParameterProtocol, TableOutlivesEveryInstance) {
    for (const std::string& name : two_input_gates) {
        {
            auto first = create(name);
            EXPECT_EQ(first->parameter_range("RIN1"), resistance_range);
        }
        auto later = create(name);
        EXPECT_EQ(later->parameter_range("RIN2"), resistance_range) << name;
        EXPECT_EQ(later->set_parameter("RIN2", -2), 2) << name;
    }
}

TEST(ParameterProtocol, InverterNamesItsPinsWithoutNumbers) {
    auto inverter = create("inv");
    EXPECT_EQ(inverter->num_inputs(), 1);
    EXPECT_EQ(inverter->num_outputs(), 1);
    EXPECT_EQ(inverter->input_resistance(0), DBL_MAX);
    EXPECT_EQ(inverter->input_resistance(3), DBL_MAX);
    EXPECT_EQ(inverter->output_resistance(0), 0.0);
    EXPECT_EQ(inverter->set_parameter("RIN", 100), 0);
    EXPECT_EQ(inverter->input_resistance(0), 100);
    EXPECT_EQ(inverter->input_resistance(3), 100);
    EXPECT_EQ(inverter->input_resistance(-1), 100);
    EXPECT_EQ(inverter->set_parameter("RIN1", 100), 1);
    EXPECT_EQ(inverter->set_parameter("RIN2", 100), 1);
    EXPECT_EQ(inverter->set_parameter("ROUT1", 100), 1);
    EXPECT_EQ(inverter->set_parameter("rin", 100), 1);
    EXPECT_EQ(inverter->set_parameter("ROUT", -1), 2);
    EXPECT_EQ(inverter->output_resistance(0), -1);
    EXPECT_EQ(inverter->output_resistance(2), -1);
    EXPECT_EQ(inverter->set_parameter("ROUT", 12), 0);
    EXPECT_EQ(inverter->output_resistance(2), 12);
    EXPECT_EQ(inverter->parameter_range("RIN"), resistance_range);
    EXPECT_EQ(inverter->parameter_range("ROUT"), resistance_range);
    EXPECT_EQ(inverter->parameter_range("RIN1"), "");
    EXPECT_EQ(inverter->parameter_range("ROUT1"), "");
    EXPECT_EQ(inverter->input_port_type(0), 0);
    EXPECT_EQ(inverter->output_port_type(0), 0);
    EXPECT_FALSE(inverter->input_port_is_complex(0));
    EXPECT_FALSE(inverter->output_port_is_complex(0));
    EXPECT_FALSE(inverter->set_string_parameter("RIN", "1"));
}

TEST(ParameterProtocol, PrivateStateNamesAreAcceptedWithoutBoundTest) {
    auto flip_flop = create("dff");
    for (double value : {0.0, -5.0, nan_value, inf, -inf, 1e300}) {
        EXPECT_EQ(flip_flop->set_parameter("M_PRIV_CLK_STATUS", value), 0) << value;
        EXPECT_EQ(flip_flop->set_parameter("M_PRIV_OUT_STATUS", value), 0) << value;
    }
    EXPECT_EQ(flip_flop->parameter_range("M_PRIV_CLK_STATUS"), "");
    EXPECT_EQ(flip_flop->set_parameter("m_priv_clk_status", 0), 1);
}

// --- The table helpers (parameters/parameter_table.hpp) ---

using kerno::tovar::parameter_map;

TEST(ParameterTable, StatusFollowsNameMatchThenLowerThenUpperBound) {
    const parameter_map table = kerno::tovar::make_parameter_table({{"N", '(', 0.0, ']', 2147483647.0},
                                                                    {"L", '[', 0.0, ')', 32.0}});
    using kerno::tovar::parameter_status;
    EXPECT_EQ(parameter_status(table, "N", 5, true), 0);
    EXPECT_EQ(parameter_status(table, "N", 0, true), 2);
    EXPECT_EQ(parameter_status(table, "N", 2147483647.0, true), 0);
    EXPECT_EQ(parameter_status(table, "N", 2147483648.0, true), 2);
    EXPECT_EQ(parameter_status(table, "N", nan_value, true), 2);
    EXPECT_EQ(parameter_status(table, "L", 31.999999999999996, true), 0);
    EXPECT_EQ(parameter_status(table, "L", 32, true), 2);
    // A recognised name without a row is never bound-tested.
    EXPECT_EQ(parameter_status(table, "M_PRIV_OUT_STATUS", nan_value, true), 0);
    EXPECT_EQ(parameter_status(table, "X", 5, false), 1);
    EXPECT_EQ(parameter_status(table, "n", 5, false), 1);
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "N"), "(0,2147483647]");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "L"), "[0,32)");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "n"), "");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, ""), "");
}

// Bounds that note the order in which they are asked.
std::vector<std::string> asked;
struct noting_bound : kerno::bound_base {
    noting_bound(std::string name, bool answer) : name(std::move(name)), answer(answer) {}
    std::string to_string() const override { return name; }
    bool accepts(double) const override {
        asked.push_back(name);
        return answer;
    }
    std::string name;
    bool answer;
};

TEST(ParameterTable, LowerBoundIsAskedFirstAndUpperOnlyWhenItPasses) {
    using kerno::tovar::parameter_status;
    parameter_map table;
    table["pass"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", true)),
                                      boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", true)));
    table["low"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", false)),
                                     boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", true)));
    table["high"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", true)),
                                      boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", false)));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "pass", 1, true), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"lower", "upper"}));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "low", 1, true), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"lower"}));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "high", 1, true), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"lower", "upper"}));
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "pass"), "lower,upper");
}

TEST(ParameterTable, ResistanceRowAndStoreHelpers) {
    parameter_map table;
    kerno::tovar::add_resistance_row(table, "RIN7");
    ASSERT_EQ(table.count("RIN7"), 1u);
    EXPECT_EQ(kerno::range_text(table.at("RIN7")), resistance_range);

    std::int32_t field = 0;
    EXPECT_FALSE(kerno::tovar::store_truncated("M_X ", "M_X", field, 3.0));
    EXPECT_EQ(field, 0);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, -2.7));
    EXPECT_EQ(field, -2);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, 2.9));
    EXPECT_EQ(field, 2);
    // Beyond the int range or NaN: no undefined conversion.
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, 1e300));
    EXPECT_EQ(field, 2147483647);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, -1e300));
    EXPECT_EQ(field, -2147483647 - 1);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, nan_value));

    double value = 0;
    EXPECT_TRUE(kerno::tovar::store_value("N", "N", value, -4.5));
    EXPECT_EQ(value, -4.5);
    EXPECT_FALSE(kerno::tovar::store_value("n", "N", value, 1));
    EXPECT_EQ(value, -4.5);
}

}  // namespace
