// The parameter protocol of every model type through the built shared
// object, as one table: for each name a type answers to (its pins, its
// parameters, its private state), and for the names next to them, the
// status of hook 28, the value the resistance queries then answer, and the
// range text of hook 30 to the byte.  The types, pins, parameters and state
// names come from the host's catalogue.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_helpers.hpp"
#include "parameter_range.hpp"
#include "sdlm/catalogue.hpp"

namespace {

using sdlm::catalogue::model_type;
using spine_host::hooks;
using spine_host::lib;
using spine_host::same_double;

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();
using sdlm::testing::pin_range;

// The kind decides what can be checked: a pin's stored value can be read back through a resistance
// query, while parameters and states are judged by status and range text alone.
enum class name_kind { input_pin, output_pin, parameter, state };

struct accepted_name {
    std::string name;
    name_kind kind;
    int port;           // the pin's port, else -1
    std::string range;  // "" for a name the library checks no range for
};

// Ports count from 0 while numbered pins count from 1, so "RIN1" carries port 0. A state has an
// empty range, which is also the text hook 30 gives for an unknown name; the range text alone
// cannot tell the two apart.
std::vector<accepted_name> accepted_names(const model_type& type) {
    std::vector<accepted_name> names;
    for (std::size_t i = 0; i < type.inputs.size(); ++i) {
        names.push_back({type.inputs[i].pin, name_kind::input_pin, static_cast<int>(i), pin_range});
    }
    for (std::size_t j = 0; j < type.outputs.size(); ++j) {
        names.push_back({type.outputs[j].pin, name_kind::output_pin, static_cast<int>(j), pin_range});
    }
    for (const auto& parameter : type.parameters) {
        names.push_back({parameter.name, name_kind::parameter, -1, parameter.range});
    }
    for (const char* state : type.states) names.push_back({state, name_kind::state, -1, ""});
    return names;
}

// The comparison is exact, letter case included, unlike the lookup of type names, which ignores
// ASCII case.
bool is_accepted(const model_type& type, const std::string& name) {
    for (const accepted_name& accepted : accepted_names(type)) {
        if (accepted.name == name) return true;
    }
    return false;
}

// The expected status is worked out from the catalogue's range text, so a wrong range in the
// library shows up as a status mismatch too.
int expected_status(const accepted_name& accepted, double value) {
    return sdlm::testing::status_in_range(accepted.range, value);
}

// Values for every name: the ends of its range and their neighbours, and
// values no range admits.
std::vector<double> probe_values(const accepted_name& accepted) {
    // The fixed values sit on both sides of common limits: the smallest denormals around zero,
    // 2147483647 and 2147483648 around the top of a 32-bit int, -2147483649 just under its bottom,
    // and 2^53 and 2^63, where doubles stop holding every integer and where a signed 64-bit
    // integer overflows.
    std::vector<double> values = {0.0,       -0.0,       1.0,          -1.0,         1000.0,        0.5,
                                  5e-324,    -5e-324,    DBL_MAX,      -DBL_MAX,     inf,           -inf,
                                  nan_value, -nan_value, 2147483647.0, 2147483648.0, -2147483649.0, 1e300,
                                  0x1p53,    0x1p63,     -0x1p63};
    if (!accepted.range.empty()) {
        const sdlm::testing::range_bounds range = sdlm::testing::parse_range(accepted.range);
        // Neighbours on both sides are needed because an end may be open or closed. For "[0,32)"
        // this adds 0 with -5e-324 and 5e-324, and 32 with the doubles just below and just above
        // it. For an upper end of DBL_MAX the neighbour above is infinity.
        for (double end : {range.lower, range.upper}) {
            values.push_back(end);
            values.push_back(std::nextafter(end, -inf));
            values.push_back(std::nextafter(end, inf));
        }
    }
    return values;
}

// Seventeen significant digits keep neighbouring doubles apart in a failure message; the stream's
// default of six would print 2147483647 and 2147483648 alike.
std::string text_of(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// Hook 30's text compared to the byte, the terminating NUL included.
::testing::AssertionResult range_is(const sdlm::element& element, const std::string& name,
                                    const std::string& expected) {
    const char* text = hooks().parameter_range(element.handle(), name.c_str());
    if (text == nullptr) return ::testing::AssertionFailure() << "hook 30 answered null for '" << name << "'";
    // The length is compared first, so memcmp reads no further than the terminator of either text.
    // The null check has to come before strlen.
    if (std::strlen(text) != expected.size() || std::memcmp(text, expected.c_str(), expected.size() + 1) != 0) {
        return ::testing::AssertionFailure() << "hook 30 for '" << name << "' answered \"" << text << "\", expected \""
                                             << expected << "\"";
    }
    return ::testing::AssertionSuccess();
}

// What a pin query answers for the port.
double resistance(const sdlm::element& element, const accepted_name& pin) {
    // Call this for pins only: any kind other than input_pin falls through to the output query,
    // and a parameter or state would pass its port of -1.
    return pin.kind == name_kind::input_pin ? element.input_resistance(pin.port) : element.output_resistance(pin.port);
}

// Every resistance the element answers for the indices -1 .. ports + 1.
std::vector<double> resistances(const sdlm::element& element) {
    // Indices outside the ports are included so that a stray store beyond the last pin is noticed
    // as well. Two inputs give five values, for -1, 0, 1, 2 and 3.
    std::vector<double> values;
    for (int index = -1; index <= element.input_count() + 1; ++index) values.push_back(element.input_resistance(index));
    for (int index = -1; index <= element.output_count() + 1; ++index) values.push_back(element.output_resistance(index));
    return values;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_double(a[i], b[i])) return false;
    }
    return true;
}

// The cast to unsigned char is required because the character functions are undefined for negative
// values other than EOF. A name without letters comes back unchanged and is filtered out by
// unknown_names.
std::string with_case_flipped(std::string name) {
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return name;
}

// Names a type must not answer to: each accepted name altered slightly,
// pin numbers beyond, zero or with a leading zero, the other side's
// numbering, and the names of the other types.
std::vector<std::string> unknown_names(const model_type& type) {
    // Forms such as "RIN01", "RIN-1" and "RIN+1" would pass a lenient number parser, yet none of
    // them is a pin name.
    std::vector<std::string> names = {"", " ", "R", "RIN0", "ROUT0", "RIN01", "ROUT01", "RIN-1", "RIN+1"};
    for (const accepted_name& accepted : accepted_names(type)) {
        names.push_back(with_case_flipped(accepted.name));
        names.push_back(accepted.name + " ");
        names.push_back(" " + accepted.name);
        names.push_back(accepted.name + "\n");
        names.push_back(accepted.name.substr(0, accepted.name.size() - 1));
        // An alteration can land on a real name: "RIN1" becomes "RIN10", which a type with ten
        // inputs would accept. That is why the list is filtered at the end instead of being
        // trusted as built.
        names.push_back(accepted.name + "0");
    }
    const int inputs = static_cast<int>(type.inputs.size());
    const int outputs = static_cast<int>(type.outputs.size());
    names.push_back("RIN" + std::to_string(inputs + 1));
    names.push_back("ROUT" + std::to_string(outputs + 1));
    // A lone pin has no number and several pins are numbered from 1, so each side gets the form
    // that belongs to the other case.
    names.push_back(inputs == 1 ? "RIN1" : "RIN");
    names.push_back(outputs == 1 ? "ROUT1" : "ROUT");
    names.push_back("RIN0" + std::to_string(inputs));
    names.push_back("RIN4294967297");  // 2^32 + 1: no wrap to "RIN1"
    // This loop visits the type itself too, and types share pin names; the filter below drops
    // whatever this type accepts.
    for (const model_type& other : sdlm::catalogue::types()) {
        for (const accepted_name& accepted : accepted_names(other)) names.push_back(accepted.name);
    }
    std::vector<std::string> unknown;
    for (const std::string& name : names) {
        if (!is_accepted(type, name)) unknown.push_back(name);
    }
    return unknown;
}

// Each test runs once per type name with a newly built element, so values stored by one test
// cannot reach another. The result of find is dereferenced unchecked, which holds because the
// names come from the same catalogue.
class ParameterProtocol : public ::testing::TestWithParam<std::string> {
protected:
    const model_type& type() const { return *sdlm::catalogue::find(GetParam()); }
    sdlm::element element{lib(), GetParam()};
};

TEST_P(ParameterProtocol, PortsAreRealAndOneInputPinPerPort) {
    ASSERT_EQ(element.num_inputs(), static_cast<int>(type().inputs.size()));
    ASSERT_EQ(element.num_outputs(), static_cast<int>(type().outputs.size()));
    for (int i = 0; i < element.num_inputs(); ++i) {
        EXPECT_EQ(element.input_port_type(i), 0) << "input " << i;
        EXPECT_FALSE(element.input_port_is_complex(i)) << "input " << i;
    }
    for (int j = 0; j < element.num_outputs(); ++j) {
        EXPECT_EQ(element.output_port_type(j), 0) << "output " << j;
        EXPECT_FALSE(element.output_port_is_complex(j)) << "output " << j;
    }
}

TEST_P(ParameterProtocol, RangeTextsToTheByte) {
    for (const accepted_name& accepted : accepted_names(type())) {
        EXPECT_TRUE(range_is(element, accepted.name, accepted.range));
        // The range does not follow the stored value.
        element.set_parameter(accepted.name, -7.0);
        EXPECT_TRUE(range_is(element, accepted.name, accepted.range)) << "after storing -7";
    }
    // Unknown names must answer an empty text, not null: range_is treats null as a failure.
    for (const std::string& unknown : unknown_names(type())) EXPECT_TRUE(range_is(element, unknown, ""));
}

TEST_P(ParameterProtocol, StatusFollowsTheRangeAndPinsStoreTheValueAsGiven) {
    for (const accepted_name& accepted : accepted_names(type())) {
        // The same element takes all the values in turn, rejected ones included, so the status
        // must depend on the value given and not on what was stored before.
        for (double value : probe_values(accepted)) {
            const int status = hooks().set_parameter(element.handle(), accepted.name.c_str(), value);
            EXPECT_EQ(status, expected_status(accepted, value)) << accepted.name << " = " << text_of(value);
            if (accepted.kind == name_kind::input_pin || accepted.kind == name_kind::output_pin) {
                // Stored before the bound test, so out of range values too.
                EXPECT_TRUE(same_double(resistance(element, accepted), value))
                    << accepted.name << " = " << text_of(value) << " answers " << text_of(resistance(element, accepted));
            }
        }
    }
}

TEST_P(ParameterProtocol, UnknownNamesAnswerOneAndChangeNothing) {
    // Every pin gets its own value, 11, 22, 33 and so on, so an unknown name that overwrites or
    // swaps an entry changes the snapshot. Equal values could hide a swap.
    double value = 11.0;
    for (const accepted_name& accepted : accepted_names(type())) {
        if (accepted.kind == name_kind::input_pin || accepted.kind == name_kind::output_pin) {
            ASSERT_EQ(element.set_parameter(accepted.name, value), 0) << accepted.name;
            value += 11.0;
        }
    }
    const std::vector<double> before = resistances(element);
    for (const std::string& unknown : unknown_names(type())) {
        // The probes mix values that pins accept with ones they refuse. An unknown name answers 1
        // for both, so its status comes from the name and not from a range test.
        for (double probe : {5.0, 0.0, -1.0, nan_value}) {
            EXPECT_EQ(hooks().set_parameter(element.handle(), unknown.c_str(), probe), 1)
                << "'" << unknown << "' = " << probe;
        }
    }
    EXPECT_TRUE(same_values(resistances(element), before));
}

TEST_P(ParameterProtocol, ResistanceDefaultsAndIndicesWithoutAPin) {
    const int inputs = element.num_inputs();
    const int outputs = element.num_outputs();
    for (int i = 0; i < inputs; ++i) EXPECT_EQ(element.input_resistance(i), DBL_MAX) << "input " << i;
    for (int j = 0; j < outputs; ++j) EXPECT_EQ(element.output_resistance(j), 0.0) << "output " << j;
    // A single pin on a side answers for every index; numbered pins have
    // no entry (0) beyond their ports, far indices included.
    ASSERT_EQ(element.set_parameter(type().outputs.front().pin, 40.0), 0);
    // With one input, all five indices answer DBL_MAX; with two, the indices -1, 2, 3 and both
    // extremes answer 0. The extremes would expose index arithmetic that wraps.
    for (int index : {-1, inputs, inputs + 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(element.input_resistance(index), inputs == 1 ? DBL_MAX : 0.0) << "input " << index;
    }
    // The 40.0 stored above is what separates the two cases here: the default output resistance is
    // 0.0, the same as the answer for an index without an entry.
    for (int index : {-1, outputs, outputs + 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(element.output_resistance(index), outputs == 1 ? 40.0 : 0.0) << "output " << index;
    }
}

TEST_P(ParameterProtocol, EachPinSetsOnlyItsOwnPort) {
    for (const accepted_name& pin : accepted_names(type())) {
        if (pin.kind != name_kind::input_pin && pin.kind != name_kind::output_pin) continue;
        // A new element for each pin keeps the other pins at their defaults. Reusing one would
        // leave earlier pins at 75 and break the expectation below.
        sdlm::element fresh(lib(), type().name);
        ASSERT_EQ(fresh.set_parameter(pin.name, 75.0), 0) << pin.name;
        for (const accepted_name& other : accepted_names(type())) {
            if (other.kind != name_kind::input_pin && other.kind != name_kind::output_pin) continue;
            const double expected = other.name == pin.name ? 75.0 : other.kind == name_kind::input_pin ? DBL_MAX : 0.0;
            EXPECT_EQ(resistance(fresh, other), expected) << "after setting " << pin.name << ", " << other.name;
        }
    }
}

TEST_P(ParameterProtocol, InstancesKeepTheirOwnValues) {
    // Both elements are of the same type and alive together, so storage shared between instances
    // would show the 3.0 in the second one.
    sdlm::element other(lib(), type().name);
    for (const accepted_name& pin : accepted_names(type())) {
        if (pin.kind != name_kind::input_pin) continue;
        ASSERT_EQ(element.set_parameter(pin.name, 3.0), 0);
    }
    for (int i = 0; i < other.num_inputs(); ++i) EXPECT_EQ(other.input_resistance(i), DBL_MAX) << "input " << i;
    for (int i = 0; i < element.num_inputs(); ++i) EXPECT_EQ(element.input_resistance(i), 3.0) << "input " << i;
}

TEST_P(ParameterProtocol, TextParametersAreNotSupported) {
    for (const accepted_name& accepted : accepted_names(type())) {
        // The text "5" is a number that a pin would accept, so the refusal is of text as such and
        // not of its content.
        EXPECT_FALSE(element.set_string_parameter(accepted.name, "5")) << accepted.name;
        EXPECT_EQ(element.get_string_parameter(accepted.name), "") << accepted.name;
        EXPECT_EQ(element.parameter_code(accepted.name), 16) << accepted.name;
    }
    // The refused texts must not have been stored as numbers either, so the inputs still answer
    // their default.
    for (int i = 0; i < element.num_inputs(); ++i) EXPECT_EQ(element.input_resistance(i), DBL_MAX) << "input " << i;
}

// The type name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. type_names() builds its list on first use, which makes it usable here whatever
// the order of static initialization.
INSTANTIATE_TEST_SUITE_P(EveryType, ParameterProtocol, ::testing::ValuesIn(spine_host::type_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
