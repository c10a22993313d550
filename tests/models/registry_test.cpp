// The complete registry and the skeleton values of every
// model type through the built library.
#include <cctype>
#include <map>

#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

// Holds the built library to a hand-written table with one row per model type. Most tests walk
// that table, create an element by each name and compare its counts, pins, resistances and range
// texts with the row; name lookup and handle lifetime are also tried through the raw exports. The
// tests share only the library and the constant table. Each test makes its own elements, so a
// value set in one test does not reach another.
struct model_type {
    std::string name;
    int inputs;
    int outputs;
    // Entry i names the pin of port i. The pin test indexes this list by port number, so it needs
    // exactly as many entries as there are inputs.
    std::vector<std::string> input_pins;
    std::vector<std::string> output_pins;
    std::map<std::string, std::string> further_rows;  // parameter rows beyond the pins
};

// The rows stand in the registry's key order, because the first test compares them with the
// library's names index by index. A type with one pin on a side uses the bare name ("RIN"); with
// several pins they are numbered from 1.
const std::vector<model_type>& model_types() {
    static const std::vector<model_type> types = {
        {"dand", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"dff", 4, 2, {"RIN1", "RIN2", "RIN3", "RIN4"}, {"ROUT1", "ROUT2"}, {}},
        {"divn", 1, 1, {"RIN"}, {"ROUT"}, {{"N", "(0,2147483647]"}}},
        {"dor", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"dxor", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"inv", 1, 1, {"RIN"}, {"ROUT"}, {}},
        {"jkff", 5, 2, {"RIN1", "RIN2", "RIN3", "RIN4", "RIN5"}, {"ROUT1", "ROUT2"}, {}},
        {"latch", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"lfsr", 1, 1, {"RIN"}, {"ROUT"},
         {{"SR_LENGTH", "[0,32)"}, {"TAP_CONNECTIONS", full_range}, {"INITIAL_CONTENT", full_range}}},
        {"nand", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"nor", 2, 1, {"RIN1", "RIN2"}, {"ROUT"}, {}},
        {"tbdmux", 2, 2, {"RIN1", "RIN2"}, {"ROUT1", "ROUT2"}, {}},
        {"tbmux", 3, 1, {"RIN1", "RIN2", "RIN3"}, {"ROUT"}, {}},
    };
    return types;
}

std::string upper(std::string name) {
    // The detour through unsigned char is needed because std::toupper is undefined for negative
    // values other than EOF, and plain char may be signed.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Alternating case from the given start: "DaNd" or "dAnD".
std::string mixed(std::string name, bool upper_first) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Comparing the two flags flips the pattern: with upper_first false, index 0 gives true ==
        // false, so lower case, and index 1 gives false == false, so upper case.
        const bool up = (i % 2 == 0) == upper_first;
        const unsigned char c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

TEST(registry_test, ThirteenTypesInKeyOrder) {
    const sdlm::library& library = sdlm::testing::test_library();
    // Fatal on a mismatch, since the loop below asks for indices 0 to 12.
    ASSERT_EQ(library.model_count(), 13);
    ASSERT_EQ(library.exports().num_models_supported(), 13);
    const std::vector<std::string> expected = {"dand", "dff",  "divn", "dor",  "dxor",   "inv",  "jkff",
                                               "latch", "lfsr", "nand", "nor", "tbdmux", "tbmux"};
    for (int i = 0; i < 13; ++i) {
        const char* name = library.exports().model_name(i);
        // Must stop here on null, because building a std::string from a null pointer is undefined.
        ASSERT_NE(name, nullptr) << i;
        // This compares the text; the second call below compares the pointers themselves.
        EXPECT_EQ(std::string(name), expected[static_cast<std::size_t>(i)]) << i;
        // The text belongs to the registry and stays the same.
        EXPECT_EQ(library.exports().model_name(i), name) << i;
    }
    EXPECT_EQ(library.model_names(), expected);
    // Ties the local table to the same order, so a row put in the wrong place fails here.
    for (std::size_t i = 0; i < model_types().size(); ++i) {
        EXPECT_EQ(model_types()[i].name, expected[i]);
    }
}

TEST(registry_test, EveryNameCreatesItsTypeInAnyLetterCase) {
    const sdlm::library& library = sdlm::testing::test_library();
    for (const model_type& type : model_types()) {
        // For "dff" the spellings are "dff", "DFF", "DfF" and "dFf".
        for (const std::string& spelling :
             {type.name, upper(type.name), mixed(type.name, true), mixed(type.name, false)}) {
            sdlm::element e(library, spelling);
            EXPECT_EQ(e.num_inputs(), type.inputs) << spelling;
            EXPECT_EQ(e.num_outputs(), type.outputs) << spelling;
            // A type-specific answer: the range text of a parameter row.
            for (const auto& row : type.further_rows) {
                EXPECT_EQ(e.parameter_range(row.first), row.second) << spelling;
            }
        }
        // Through the export itself, with use_args set: the factory map wins.
        const auto& exports = library.exports();
        const std::string name = upper(type.name);
        // No type has 7 inputs or 9 outputs, so the count check below shows that these arguments
        // were not used.
        sdlm_element_handle first = exports.get_element_handle(name.c_str(), true, 7, 9);
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid during the call.
        sdlm_element_handle second = exports.get_element_handle(mixed(type.name, false).c_str(), false, 0, 0);
        EXPECT_NE(first, nullptr) << name;
        EXPECT_NE(second, nullptr) << name;
        // Two requests for one type must give two separate instances.
        EXPECT_NE(first, second) << name;
        // EXPECT_NE does not end the test, so the hook needs its own guard against a null handle.
        if (first != nullptr) {
            EXPECT_EQ(library.hooks().num_inputs(first), type.inputs) << name;
        }
        // Raw handles have no sdlm::element to release them, so the test destroys both itself.
        exports.destroy_element(first);
        exports.destroy_element(second);
    }
}

TEST(registry_test, NamesMatchExactlyApartFromLetterCase) {
    const auto& exports = sdlm::testing::test_library().exports();
    // Near misses: a missing first or last letter, an extra letter, blanks or a tab at either end,
    // and the empty string. "TBMUX2" shows that folding the case does not excuse a suffix.
    for (const char* name : {"and", "dand ", " dand", "dan", "dandd", "", "d-ff", "lfsr\t", "TBMUX2"}) {
        EXPECT_EQ(exports.get_element_handle(name, false, 0, 0), nullptr) << '"' << name << '"';
        // An unknown name gives null even when port counts are supplied.
        EXPECT_EQ(exports.get_element_handle(name, true, 7, 9), nullptr) << '"' << name << '"';
    }
    // Destroying a null handle must simply return.
    exports.destroy_element(nullptr);
}

TEST(registry_test, PortCountsAndPortTypes) {
    for (const model_type& type : model_types()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        EXPECT_EQ(e.num_inputs(), type.inputs) << type.name;
        EXPECT_EQ(e.num_outputs(), type.outputs) << type.name;
        // The second pair of count queries must agree with the first.
        EXPECT_EQ(e.input_count(), type.inputs) << type.name;
        EXPECT_EQ(e.output_count(), type.outputs) << type.name;
        for (int i = 0; i < type.inputs; ++i) {
            EXPECT_EQ(e.input_port_type(i), 0) << type.name << " input " << i;
            EXPECT_FALSE(e.input_port_is_complex(i)) << type.name << " input " << i;
        }
        for (int j = 0; j < type.outputs; ++j) {
            EXPECT_EQ(e.output_port_type(j), 0) << type.name << " output " << j;
            EXPECT_FALSE(e.output_port_is_complex(j)) << type.name << " output " << j;
        }
    }
}

TEST(registry_test, ResistanceDefaults) {
    for (const model_type& type : model_types()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        for (int i = 0; i < type.inputs; ++i) {
            EXPECT_EQ(e.input_resistance(i), dbl_max) << type.name << " input " << i;
        }
        for (int j = 0; j < type.outputs; ++j) {
            EXPECT_EQ(e.output_resistance(j), 0.0) << type.name << " output " << j;
        }
        // Beyond the ports: a single pin answers for every index, numbered
        // pins have no entry (0).
        EXPECT_EQ(e.input_resistance(type.inputs), type.inputs == 1 ? dbl_max : 0.0) << type.name;
        // For outputs a default and a missing entry look the same, since both read as 0.0.
        EXPECT_EQ(e.output_resistance(type.outputs), 0.0) << type.name;
        // Far indices: no arithmetic overflow in the pin name ("RIN0",
        // "RIN2147483648", ...), and no entry unless the pin is unnumbered.
        for (int index : {-1, -2147483647 - 1, 2147483647}) {
            // The pin number is the index plus one, so -1 leads to 0. The lowest int is written as
            // a subtraction because 2147483648 does not fit in an int.
            EXPECT_EQ(e.input_resistance(index), type.inputs == 1 ? dbl_max : 0.0)
                << type.name << " input " << index;
            EXPECT_EQ(e.output_resistance(index), 0.0) << type.name << " output " << index;
        }
    }
}

TEST(registry_test, EveryPinHasTheFullRangeAndSetsItsResistance) {
    for (const model_type& type : model_types()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        for (int i = 0; i < type.inputs; ++i) {
            const std::string& pin = type.input_pins[static_cast<std::size_t>(i)];
            EXPECT_EQ(e.parameter_range(pin), full_range) << type.name << " " << pin;
            // Each pin gets its own value, RIN1 100 and RIN2 101, so a mix-up between pins would
            // show. Status 0 means accepted.
            EXPECT_EQ(e.set_parameter(pin, 100.0 + i), 0) << type.name << " " << pin;
            EXPECT_EQ(e.input_resistance(i), 100.0 + i) << type.name << " " << pin;
            EXPECT_EQ(e.set_parameter(pin, -1.0), 2) << type.name << " " << pin;
            // Status 2 reports a value outside the range, yet the value is stored all the same.
            EXPECT_EQ(e.input_resistance(i), -1.0) << type.name << " " << pin;
            // The largest finite double is still inside the range, while infinity is outside it.
            EXPECT_EQ(e.set_parameter(pin, dbl_max), 0) << type.name << " " << pin;
            EXPECT_EQ(e.set_parameter(pin, infinity), 2) << type.name << " " << pin;
            EXPECT_EQ(e.set_parameter(pin, 0.0), 0) << type.name << " " << pin;
        }
        for (int j = 0; j < type.outputs; ++j) {
            const std::string& pin = type.output_pins[static_cast<std::size_t>(j)];
            EXPECT_EQ(e.parameter_range(pin), full_range) << type.name << " " << pin;
            // Outputs count from 200, apart from the values given to the inputs.
            EXPECT_EQ(e.set_parameter(pin, 200.0 + j), 0) << type.name << " " << pin;
            EXPECT_EQ(e.output_resistance(j), 200.0 + j) << type.name << " " << pin;
            EXPECT_EQ(e.set_parameter(pin, nan_value), 2) << type.name << " " << pin;
        }
        // The other side's pins and the pin just beyond are not this type's.
        const std::string beyond_input = "RIN" + std::to_string(type.inputs + 1);
        // A dff is asked for "RIN5" and "ROUT3", an inv for "RIN2" and "ROUT2". Status 1 means
        // that the type has no such parameter.
        const std::string beyond_output = "ROUT" + std::to_string(type.outputs + 1);
        EXPECT_EQ(e.set_parameter(beyond_input, 1.0), 1) << type.name;
        EXPECT_EQ(e.set_parameter(beyond_output, 1.0), 1) << type.name;
        EXPECT_EQ(e.parameter_range(beyond_input), "") << type.name;
        EXPECT_EQ(e.parameter_range(beyond_output), "") << type.name;
        // The two naming styles exclude each other: an inv refuses "RIN1" and a dand refuses
        // "RIN".
        EXPECT_EQ(e.set_parameter(type.inputs == 1 ? "RIN1" : "RIN", 1.0), 1) << type.name;
        EXPECT_EQ(e.set_parameter(type.outputs == 1 ? "ROUT1" : "ROUT", 1.0), 1) << type.name;
        // Unlike type names, pin names depend on letter case.
        EXPECT_EQ(e.set_parameter("rin1", 1.0), 1) << type.name;
    }
}

// A pin number has no leading zero: "RIN01" is not "RIN1", and "ROUT0" is
// not the slot before "ROUT1" (on a dff, that would be "RIN4").
TEST(registry_test, PinNamesWithLeadingZerosAreNoPins) {
    const char* const not_pins[] = {"RIN0", "RIN00", "RIN01", "RIN001", "RIN02", "ROUT0", "ROUT00", "ROUT01", "ROUT02"};
    for (const model_type& type : model_types()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        // Reads every input and then every output, so one comparison covers all pins of the
        // element.
        const auto resistances = [&] {
            std::vector<double> values;
            for (int i = 0; i < type.inputs; ++i) values.push_back(e.input_resistance(i));
            for (int j = 0; j < type.outputs; ++j) values.push_back(e.output_resistance(j));
            return values;
        };
        const std::vector<double> before = resistances();
        for (const char* name : not_pins) {
            // No pin defaults to 7.0, so a value that landed in any slot would change the
            // snapshot.
            EXPECT_EQ(e.set_parameter(name, 7.0), 1) << type.name << " " << name;
            EXPECT_EQ(e.parameter_range(name), "") << type.name << " " << name;
        }
        // Comparing all pins also catches a write that reached a different pin from the one named.
        EXPECT_EQ(resistances(), before) << type.name;
    }
}

TEST(registry_test, FurtherParameterRows) {
    for (const model_type& type : model_types()) {
        sdlm::element e(sdlm::testing::test_library(), type.name);
        for (const auto& row : type.further_rows) {
            EXPECT_EQ(e.parameter_range(row.first), row.second) << type.name << " " << row.first;
        }
        // Types without the row must answer with an empty range, so one type's parameters do not
        // show up on another.
        if (type.further_rows.count("N") == 0) {
            EXPECT_EQ(e.parameter_range("N"), "") << type.name;
        }
        if (type.further_rows.count("SR_LENGTH") == 0) {
            EXPECT_EQ(e.parameter_range("SR_LENGTH"), "") << type.name;
        }
        // The private clock status has no range text, even on clocked types, where set_parameter
        // accepts the name.
        EXPECT_EQ(e.parameter_range("M_PRIV_CLK_STATUS"), "") << type.name;
        // "RIN" is a real pin on single-input types, but it still cannot be set as a string.
        EXPECT_FALSE(e.set_string_parameter("RIN", "1")) << type.name;
    }
}

TEST(registry_test, InstancesOfEveryTypeKeepSeparatePins) {
    for (const model_type& type : model_types()) {
        sdlm::element a(sdlm::testing::test_library(), type.name);
        sdlm::element b(sdlm::testing::test_library(), type.name);
        EXPECT_EQ(a.set_parameter(type.input_pins.front(), 5.0), 0);
        EXPECT_EQ(a.input_resistance(0), 5.0) << type.name;
        // The second instance must keep its default; it would read 5.0 if pins were stored once
        // per type.
        EXPECT_EQ(b.input_resistance(0), dbl_max) << type.name;
    }
}

}  // namespace
}  // namespace sdlm::model_tests
