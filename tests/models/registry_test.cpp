// The complete registry through the built library: the type names and
// their order, creation in any letter case, and the host's catalogue held
// to what the library registers.
#include <cctype>
#include <climits>
#include <set>

#include "model_steps.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::model_tests {
namespace {

using sdlm::catalogue::model_type;

const std::vector<model_type>& model_types() { return sdlm::catalogue::types(); }

std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Alternating case from the given start: "DaNd" or "dAnD".
std::string mixed(std::string name, bool upper_first) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool up = (i % 2 == 0) == upper_first;
        const unsigned char c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

// The one place that spells the names out: everything else takes them from
// the catalogue, which this holds to the library.
TEST(Registry, TypeNamesInKeyOrder) {
    const sdlm::library& library = sdlm::testing::test_library();
    const std::vector<std::string> expected = {"dand", "dff",  "divn", "dor",  "dxor",   "inv",  "jkff",
                                               "latch", "lfsr", "nand", "nor", "tbdmux", "tbmux"};
    const int count = static_cast<int>(expected.size());
    ASSERT_EQ(library.model_count(), count);
    ASSERT_EQ(library.exports().num_models_supported(), count);
    for (int i = 0; i < count; ++i) {
        const char* name = library.exports().model_name(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), expected[static_cast<std::size_t>(i)]) << i;
        // The text belongs to the registry and stays the same.
        EXPECT_EQ(library.exports().model_name(i), name) << i;
    }
    EXPECT_EQ(library.model_names(), expected);
    std::vector<std::string> catalogued;
    for (const model_type& type : model_types()) catalogued.push_back(type.name);
    EXPECT_EQ(catalogued, expected);
}

TEST(Registry, ModelNameOutsideTheRangeIsNull) {
    const auto& exports = sdlm::testing::test_library().exports();
    const int count = static_cast<int>(model_types().size());
    for (int index : {-1, count, count + 1, INT_MIN, INT_MAX, -count, 1000}) {
        EXPECT_EQ(exports.model_name(index), nullptr) << index;
    }
}

TEST(Registry, EveryNameCreatesItsTypeInAnyLetterCase) {
    const sdlm::library& library = sdlm::testing::test_library();
    for (const model_type& type : model_types()) {
        for (const std::string& spelling :
             {std::string(type.name), upper(type.name), mixed(type.name, true), mixed(type.name, false)}) {
            sdlm::element e(library, spelling);
            EXPECT_EQ(e.num_inputs(), static_cast<int>(type.inputs.size())) << spelling;
            EXPECT_EQ(e.num_outputs(), static_cast<int>(type.outputs.size())) << spelling;
            // A type-specific answer: the range text of each parameter.
            for (const auto& parameter : type.parameters) {
                EXPECT_EQ(e.parameter_range(parameter.name), parameter.range) << spelling;
            }
        }
    }
}

TEST(Registry, EveryCreationThroughTheExportIsADistinctInstance) {
    const auto& exports = sdlm::testing::test_library().exports();
    std::set<sdlm_element_handle> handles;
    for (const model_type& type : model_types()) {
        for (const std::string& spelling : {std::string(type.name), upper(type.name), mixed(type.name, false)}) {
            // With use_args set or not: the factory map wins.
            for (bool use_args : {false, true}) {
                sdlm_element_handle handle = exports.get_element_handle(spelling.c_str(), use_args, 7, 9);
                ASSERT_NE(handle, nullptr) << spelling;
                EXPECT_TRUE(handles.insert(handle).second) << spelling << ": a handle given twice";
                EXPECT_EQ(sdlm::testing::test_library().hooks().num_inputs(handle),
                          static_cast<int>(type.inputs.size()))
                    << spelling;
            }
        }
    }
    for (sdlm_element_handle handle : handles) exports.destroy_element(handle);
}

TEST(Registry, NamesMatchExactlyApartFromLetterCase) {
    const auto& exports = sdlm::testing::test_library().exports();
    for (const char* name : {"and", "dand ", " dand", "dan", "dandd", "", "d-ff", "lfsr\t", "TBMUX2", "DAND\t",
                             "d and", "unknown", "no_such_model", "INVERTER", "tbmu", "lfsr\n"}) {
        EXPECT_EQ(exports.get_element_handle(name, false, 0, 0), nullptr) << '"' << name << '"';
        EXPECT_EQ(exports.get_element_handle(name, true, 7, 9), nullptr) << '"' << name << '"';
    }
}

}  // namespace
}  // namespace sdlm::model_tests
