// The model registry, seen from inside the library.
//
// The registry is global in this binary.  Every test that adds an entry
// removes it again (registry_guard), so the thirteen types are all that other
// tests of this binary see.
#include "plugin/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "fake_host.hpp"
#include "framework/system_model_base.hpp"
#include "sdlm/catalogue.hpp"

// The exports, defined in the library's objects linked into this test.
extern "C" {
// Two global maps from name to factory, one for plain factories and one for factories taking two
// ints, are checked through the C++ functions and the C exports that count, list and create from
// them. Creation lowers the name, tries the plain map and turns to the argument map only when
// use_args is set. Tests that add entries declare a guard first, and those that check calls reset
// the shared counters first. Objects from the export go back through destroy_element, while those
// from create_model are held in a unique_ptr.
int num_models_supported(void);
const char* model_name(int index);
void* get_element_handle(const char* name, bool use_args, int first_value, int second_value);
void destroy_element(void* element);
}

namespace {

using kerno::tovar::model_factories;
using kerno::tovar::model_factories_with_args;
using kerno::tovar::system_model_base;

// The registered types, from the host's catalogue (which the black-box
// registry test holds to the literal names).
const std::vector<std::string> registered_names = [] {
    std::vector<std::string> names;
    for (const auto& type : sdlm::catalogue::types()) names.emplace_back(type.name);
    return names;
}();
// Initialised after registered_names because it stands below it in the same file; moving it above
// would read an unbuilt vector.
const int type_count = static_cast<int>(registered_names.size());

// Removes the named entries from both maps when the test ends.
struct registry_guard {
    // These must be the lowered keys as stored, since erase compares exactly; a name with capitals
    // would leave its entry behind for later tests.
    std::vector<std::string> names;
    // Being a destructor, this also runs when an ASSERT leaves the test early. Erasing a key that
    // one of the maps lacks does nothing, so a test need not say which map it used.
    ~registry_guard() {
        for (const std::string& name : names) {
            model_factories().erase(name);
            model_factories_with_args().erase(name);
        }
    }
};

// Test factories that note which of them ran and with what.
int factory_a_calls = 0;
int factory_b_calls = 0;
int args_factory_calls = 0;
int args_first = 0;
int args_second = 0;

// The tag tells which factory built the object: 1 for factory_a, 2 for factory_b, 3 for
// args_factory.
class probe_model : public system_model_base {
public:
    explicit probe_model(int tag) : tag(tag) {}
    int tag;
};

// The caller owns the returned object, as with the other two factories.
system_model_base* factory_a() {
    ++factory_a_calls;
    return new probe_model(1);
}
system_model_base* factory_b() {
    ++factory_b_calls;
    return new probe_model(2);
}
system_model_base* args_factory(int first, int second) {
    ++args_factory_calls;
    args_first = first;
    args_second = second;
    return new probe_model(3);
}

// The counters outlive a test, so a test that checks exact counts calls this before creating
// anything.
void reset_factory_counts() {
    factory_a_calls = factory_b_calls = args_factory_calls = 0;
    args_first = args_second = 0;
}

// Returns 0 both for null, which dynamic_cast passes through, and for a model that is not a probe.
// No factory here uses tag 0, so the result is unambiguous.
int tag_of(system_model_base* model) {
    auto* probe = dynamic_cast<probe_model*>(model);
    return probe ? probe->tag : 0;
}

TEST(Registry, FactoryMapHoldsTheThirteenTypesInKeyOrder) {
    std::vector<std::string> keys;
    for (const auto& entry : model_factories()) {
        keys.push_back(entry.first);
        EXPECT_NE(entry.second, nullptr) << entry.first;
    }
    // Comparing whole vectors checks content and order together, so the catalogue has to list its
    // types in key order too.
    EXPECT_EQ(keys, registered_names);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Holds only while each test that fills the argument map cleans up after itself.
    EXPECT_TRUE(model_factories_with_args().empty());
}

TEST(Registry, EveryFactoryCreatesAnInstanceOfItsType) {
    for (const std::string& name : registered_names) {
        std::unique_ptr<system_model_base> model(model_factories().at(name)());
        ASSERT_NE(model, nullptr) << name;
        // The class is kerno::tovar::<type name> (Itanium ABI mangling): the
        // class names are part of the library's contract, so a rename must
        // show here.
        const std::string mangled = "N5kerno5tovar" + std::to_string(name.size()) + name + "E";
        // typeid reports the dynamic type only for an expression of polymorphic class type, hence
        // the reference and not the pointer. For a type called dand the expected text is
        // N5kerno5tovar4dandE.
        const system_model_base& object = *model;
        EXPECT_EQ(std::string(typeid(object).name()), mangled);
    }
}

TEST(Registry, CountAndNamesWalkTheFactoryMap) {
    EXPECT_EQ(kerno::tovar::registered_model_count(), type_count);
    EXPECT_EQ(num_models_supported(), type_count);
    for (int i = 0; i < type_count; ++i) {
        const char* name = kerno::tovar::registered_model_name(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), registered_names[static_cast<std::size_t>(i)]) << i;
        // The text belongs to the registry: the same pointer every time.
        EXPECT_EQ(model_name(i), name) << i;
        EXPECT_EQ(kerno::tovar::registered_model_name(i), name) << i;
    }
}

TEST(Registry, NameOutsideTheRangeIsNull) {
    // type_count is the first index past the end. The extreme ints catch index arithmetic that
    // would wrap or overflow before the range check.
    for (int index : {-1, type_count, type_count + 1, 100, INT_MIN, INT_MIN + 1, INT_MAX}) {
        EXPECT_EQ(kerno::tovar::registered_model_name(index), nullptr) << index;
        EXPECT_EQ(model_name(index), nullptr) << index;
    }
}

TEST(Registry, LowerCaseFoldsAsciiCapitalsOnly) {
    EXPECT_EQ(kerno::tovar::lower_case("DAND"), "dand");
    EXPECT_EQ(kerno::tovar::lower_case("dAnD"), "dand");
    // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, so a range check
    // that is off by one shows here.
    EXPECT_EQ(kerno::tovar::lower_case("AZaz09_-@[`{ "), "azaz09_-@[`{ ");
    // Bytes outside ASCII stay as they are, in every locale.
    EXPECT_EQ(kerno::tovar::lower_case("\xC4\xD6\xDC\xFF\x80Q"), "\xC4\xD6\xDC\xFF\x80q");
    // The explicit length keeps the embedded zero byte; built from the bare literal, the string
    // would end after the A.
    EXPECT_EQ(kerno::tovar::lower_case(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(kerno::tovar::lower_case(""), "");
}

TEST(Registry, RegisterModelFoldsTheNameAndReplacesASameNamedFactory) {
    registry_guard guard{{"zz_test_model"}};
    reset_factory_counts();

    kerno::tovar::register_model("ZZ_Test_Model", factory_a);
    EXPECT_EQ(model_factories().size(), registered_names.size() + 1);
    ASSERT_EQ(model_factories().count("zz_test_model"), 1u);
    EXPECT_EQ(model_factories().count("ZZ_Test_Model"), 0u);
    // Comparing function pointers shows which factory is stored without running it.
    EXPECT_EQ(model_factories().at("zz_test_model"), &factory_a);

    // The same lowered name: the entry is replaced, not added.
    kerno::tovar::register_model("zz_TEST_model", factory_b);
    EXPECT_EQ(model_factories().size(), registered_names.size() + 1);
    EXPECT_EQ(model_factories().at("zz_test_model"), &factory_b);

    std::unique_ptr<system_model_base> model(kerno::tovar::create_model("ZZ_TEST_MODEL", false, 0, 0));
    EXPECT_EQ(tag_of(model.get()), 2);
    // The replaced factory must not run at all, so its count stays 0 while factory_b is called
    // once.
    EXPECT_EQ(factory_a_calls, 0);
    EXPECT_EQ(factory_b_calls, 1);

    // The new key sorts after every type name: the walk and the count see it last.
    EXPECT_EQ(kerno::tovar::registered_model_count(), type_count + 1);
    ASSERT_NE(model_name(type_count), nullptr);
    EXPECT_STREQ(model_name(type_count), "zz_test_model");
    EXPECT_EQ(model_name(type_count + 1), nullptr);
    EXPECT_STREQ(model_name(type_count - 1), registered_names.back().c_str());
}

TEST(Registry, RegisterModelKeepsNonAsciiBytes) {
    const std::string lowered = "zz_\xC4_model";
    registry_guard guard{{lowered}};
    kerno::tovar::register_model("ZZ_\xC4_MODEL", factory_a);
    EXPECT_EQ(model_factories().count(lowered), 1u);
    // 0xE4 is the lower-case partner of 0xC4 in Latin-1, the key a locale-aware conversion could
    // have produced.
    EXPECT_EQ(model_factories().count("zz_\xE4_model"), 0u);
}

TEST(Registry, ModelNameWalksTheFactoryMapThenTheArgumentMap) {
    registry_guard guard{{"zz_test_model", "aaa_args_model", "zzz_args_model"}};
    kerno::tovar::register_model("zz_test_model", factory_a);
    // "aaa_args_model" sorts before every factory map key, but the walk
    // takes the whole factory map first.
    model_factories_with_args()["aaa_args_model"] = args_factory;
    model_factories_with_args()["zzz_args_model"] = args_factory;

    // The count adds both maps: one extra plain entry and two with arguments make three.
    EXPECT_EQ(kerno::tovar::registered_model_count(), type_count + 3);
    EXPECT_EQ(num_models_supported(), type_count + 3);
    EXPECT_STREQ(model_name(0), registered_names.front().c_str());
    EXPECT_STREQ(model_name(type_count - 1), registered_names.back().c_str());
    EXPECT_STREQ(model_name(type_count), "zz_test_model");
    EXPECT_STREQ(model_name(type_count + 1), "aaa_args_model");
    EXPECT_STREQ(model_name(type_count + 2), "zzz_args_model");
    EXPECT_EQ(model_name(type_count + 3), nullptr);
    EXPECT_EQ(model_name(-1), nullptr);
    EXPECT_EQ(model_name(INT_MAX), nullptr);
}

TEST(Registry, ArgumentMapIsConsultedOnlyWithUseArgs) {
    registry_guard guard{{"zz_args_model"}};
    reset_factory_counts();
    // Written straight into the map, past the folding that register_model does, so the key has to
    // be in lower case already or no lookup would find it.
    model_factories_with_args()["zz_args_model"] = args_factory;

    // The name exists, but without use_args the argument map is not searched and the result is
    // null.
    EXPECT_EQ(kerno::tovar::create_model("ZZ_ARGS_MODEL", false, 7, 9), nullptr);
    EXPECT_EQ(get_element_handle("zz_args_model", false, 7, 9), nullptr);
    EXPECT_EQ(args_factory_calls, 0);

    std::unique_ptr<system_model_base> model(kerno::tovar::create_model("Zz_Args_Model", true, 7, 9));
    EXPECT_EQ(tag_of(model.get()), 3);
    EXPECT_EQ(args_factory_calls, 1);
    EXPECT_EQ(args_first, 7);
    EXPECT_EQ(args_second, 9);

    void* handle = get_element_handle("ZZ_ARGS_MODEL", true, -4, INT_MIN);
    // A void pointer may only be cast back to the pointer type it came from, so this relies on the
    // export handing out a system_model_base pointer.
    EXPECT_EQ(tag_of(static_cast<system_model_base*>(handle)), 3);
    EXPECT_EQ(args_factory_calls, 2);
    EXPECT_EQ(args_first, -4);
    EXPECT_EQ(args_second, INT_MIN);
    destroy_element(handle);

    // Exact apart from case in the argument map too.
    EXPECT_EQ(kerno::tovar::create_model("zz_args_model ", true, 1, 2), nullptr);
    EXPECT_EQ(kerno::tovar::create_model("zz_args", true, 1, 2), nullptr);
    // Still 2: the two failed lookups ran no factory.
    EXPECT_EQ(args_factory_calls, 2);
}

TEST(Registry, FactoryMapWinsOverTheArgumentMap) {
    registry_guard guard{{"zz_both_model"}};
    reset_factory_counts();
    kerno::tovar::register_model("zz_both_model", factory_a);
    model_factories_with_args()["zz_both_model"] = args_factory;

    // use_args is true and both maps hold the name, yet the plain factory runs and the values 7
    // and 9 go unused.
    std::unique_ptr<system_model_base> plain(kerno::tovar::create_model("ZZ_BOTH_MODEL", true, 7, 9));
    EXPECT_EQ(tag_of(plain.get()), 1);
    EXPECT_EQ(factory_a_calls, 1);
    EXPECT_EQ(args_factory_calls, 0);
}

TEST(Registry, UnknownNamesGiveNull) {
    // Near misses with added blanks, missing letters or extra letters: the lookup neither trims
    // nor matches prefixes.
    for (const char* name : {"and", "dand ", " dand", "dand\t", "", "d", "dandd", "unknown", "tbmu",
                             "tbmuxx", "inv\n"}) {
        EXPECT_EQ(kerno::tovar::create_model(name, false, 0, 0), nullptr) << "'" << name << "'";
        EXPECT_EQ(kerno::tovar::create_model(name, true, 7, 9), nullptr) << "'" << name << "'";
        EXPECT_EQ(get_element_handle(name, true, 7, 9), nullptr) << "'" << name << "'";
    }
}

TEST(Registry, CreationIgnoresCaseAndMakesDistinctInstances) {
    for (const std::string& name : registered_names) {
        std::string upper = name;
        // Shifts every character by the distance between the cases, so d (100) becomes D (68).
        // This is right only for names made of the letters a to z; a digit or underscore would
        // turn into another character.
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        void* first = get_element_handle(upper.c_str(), false, 0, 0);
        void* second = get_element_handle(name.c_str(), true, 7, 9);
        ASSERT_NE(first, nullptr) << upper;
        ASSERT_NE(second, nullptr) << name;
        // Both objects are alive here, so different addresses mean separate instances; freeing the
        // first one earlier could let its address be reused.
        EXPECT_NE(first, second);
        EXPECT_EQ(typeid(*static_cast<system_model_base*>(first)),
                  typeid(*static_cast<system_model_base*>(second)));
        destroy_element(first);
        destroy_element(second);
    }
    // Null must be accepted, as a caller may pass on the result of a failed creation.
    destroy_element(nullptr);
}

}  // namespace
