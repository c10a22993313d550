// How every model with run state stores a host's double in a state field:
// toward zero, saturating at the 32-bit limits, NaN as 0.  One table of
// values, held against each catalogued type's held output (its private name
// "M_PRIV_OUT...", written as is while nothing changes it) and clock status
// ("M_PRIV_CLK_STATUS": a rising edge only from a stored 0).
#include <cstring>

#include "model_steps.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::model_tests {
namespace {

using sdlm::catalogue::model_type;
using sdlm::catalogue::port_role;

struct stored_case {
    const char* label;
    double value;
    double stored;  // the field's value after the store, as a double
};

const std::vector<stored_case>& stored_cases() {
    static const std::vector<stored_case> cases = {
        {"NaN", nan_value, 0.0},
        {"negative NaN", -nan_value, 0.0},
        {"+inf", infinity, int32_max},
        {"-inf", -infinity, int32_min},
        {"1e300", 1e300, int32_max},
        {"-1e300", -1e300, int32_min},
        {"DBL_MAX", dbl_max, int32_max},
        {"2^31 - 0.1", 2147483647.9, int32_max},
        {"2^31", 2147483648.0, int32_max},
        {"-2^31 - 0.9", -2147483648.9, int32_min},
        {"-2^31 - 1", -2147483649.0, int32_min},
        {"3.9", 3.9, 3.0},
        {"-3.9", -3.9, -3.0},
        {"0.99", 0.99, 0.0},
        {"-0.5", -0.5, 0.0},
        {"-0", -0.0, 0.0},
        {"smallest subnormal", 5e-324, 0.0},
        {"1.7", 1.7, 1.0},
        {"7", 7.0, 7.0},
    };
    return cases;
}

// The private name that starts with prefix, or "".
std::string state_named(const model_type& type, const char* prefix) {
    for (const char* state : type.states) {
        if (std::strncmp(state, prefix, std::strlen(prefix)) == 0) return state;
    }
    return "";
}

// Input levels under which nothing but the clock can change the output:
// clear and preset released, enable, clock and data low.
std::vector<double> quiet_inputs(const model_type& type) {
    std::vector<double> levels;
    for (const auto& port : type.inputs) levels.push_back(port.active_low ? H : L);
    return levels;
}

double step_output(sdlm::element& e, const std::vector<double>& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) e.set_real(static_cast<int>(i), levels[i]);
    EXPECT_EQ(e.calculate(), 0);
    return e.output(0);
}

// The names of the types that keep run state, and of those with a clock.
std::vector<std::string> types_with_state(bool clocked) {
    std::vector<std::string> names;
    for (const model_type& type : sdlm::catalogue::types()) {
        if (type.sequential() && (!clocked || type.input_with(port_role::clock) >= 0)) names.emplace_back(type.name);
    }
    return names;
}

std::string name_of(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

class HeldOutput : public ::testing::TestWithParam<std::string> {};

TEST_P(HeldOutput, IsWrittenAsStored) {
    const model_type& type = *sdlm::catalogue::find(GetParam());
    const std::string held = state_named(type, "M_PRIV_OUT");
    ASSERT_FALSE(held.empty()) << type.name << " names no held output";
    for (const stored_case& tested : stored_cases()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        initialize(e);
        ASSERT_EQ(e.set_parameter(held, tested.value), 0) << tested.label;
        const double written = step_output(e, quiet_inputs(type));
        EXPECT_TRUE(same_double(written, tested.stored))
            << held << " = " << tested.label << " wrote " << written << ", expected " << tested.stored;
    }
}

class ClockStatus : public ::testing::TestWithParam<std::string> {};

TEST_P(ClockStatus, OnlyAStoredZeroMakesAnEdge) {
    const model_type& type = *sdlm::catalogue::find(GetParam());
    const std::string held = state_named(type, "M_PRIV_OUT");
    const double marker = 7.0;  // what the output holds without an edge
    for (const stored_case& tested : stored_cases()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        initialize(e);
        ASSERT_EQ(e.set_parameter(held, marker), 0);
        ASSERT_EQ(e.set_parameter("M_PRIV_CLK_STATUS", tested.value), 0) << tested.label;
        const std::vector<double> levels(type.inputs.size(), H);  // clock, data, clear and preset high
        const bool edge = tested.stored == 0.0;
        const double written = step_output(e, levels);
        EXPECT_EQ(written != marker, edge)
            << "M_PRIV_CLK_STATUS = " << tested.label << (edge ? ": no edge seen" : ": an edge seen") << ", wrote "
            << written;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTypeWithState, HeldOutput, ::testing::ValuesIn(types_with_state(false)), name_of);
INSTANTIATE_TEST_SUITE_P(EveryClockedType, ClockStatus, ::testing::ValuesIn(types_with_state(true)), name_of);

}  // namespace
}  // namespace sdlm::model_tests
