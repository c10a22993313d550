// The eight exports of the built shared object.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "host_helpers.hpp"

namespace {

using spine_host::exports;
using spine_host::lib;
using spine_host::type_names;

TEST(Exports, VersionOnEveryCall) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(exports().get_version(), 262144);
    EXPECT_EQ(lib().version(), 0x40000);
}

TEST(Exports, BuildTypeAndCompilerNameAreTheSameStaticTexts) {
    const char* build = exports().get_build_type();
    const char* compiler = exports().get_compiler_name();
    ASSERT_NE(build, nullptr);
    ASSERT_NE(compiler, nullptr);
    EXPECT_STREQ(build, "Release");
    EXPECT_STREQ(compiler, "msvc");
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(exports().get_build_type(), build);
        EXPECT_EQ(exports().get_compiler_name(), compiler);
    }
}

TEST(Exports, ThirteenModelsNamedInKeyOrder) {
    EXPECT_EQ(exports().num_models_supported(), 13);
    for (int i = 0; i < 13; ++i) {
        const char* name = exports().model_name(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), type_names()[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(exports().model_name(i), name) << "the registry's text, the same pointer";
    }
    EXPECT_STREQ(exports().model_name(0), "dand");
    EXPECT_STREQ(exports().model_name(3), "dor");
    EXPECT_STREQ(exports().model_name(11), "tbdmux");
    EXPECT_STREQ(exports().model_name(12), "tbmux");
    EXPECT_EQ(lib().model_names(), type_names());
}

TEST(Exports, ModelNameOutsideTheRangeIsNull) {
    for (int index : {-1, 13, 14, INT_MIN, INT_MAX, -13, 1000}) {
        EXPECT_EQ(exports().model_name(index), nullptr) << index;
    }
}

TEST(Exports, CreationIgnoresLetterCase) {
    void* upper = exports().get_element_handle("DAND", false, 0, 0);
    void* mixed = exports().get_element_handle("dAnD", true, 7, 9);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(mixed, nullptr);
    EXPECT_NE(upper, mixed);
    // Both are dand instances: two inputs, one output, the AND of the inputs.
    for (void* handle : {upper, mixed}) {
        EXPECT_EQ(spine_host::hooks().num_inputs(handle), 2);
        EXPECT_EQ(spine_host::hooks().num_outputs(handle), 1);
    }
    exports().destroy_element(upper);
    exports().destroy_element(mixed);

    // The reference host passes the name as given.
    sdlm::element upper_element(lib(), "DAND");
    sdlm::element mixed_element(lib(), "dAnD", true, true, 7, 9);
    for (sdlm::element* element : {&upper_element, &mixed_element}) {
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) {
                element->set_real(0, a);
                element->set_real(1, b);
                ASSERT_EQ(element->calculate(), 0);
                EXPECT_EQ(element->output(0), (a && b) ? 1.0 : 0.0) << a << b;
            }
        }
    }
}

TEST(Exports, EveryTypeInAnyCaseMakesDistinctInstances) {
    std::set<void*> handles;
    for (const std::string& name : type_names()) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& variant : {name, upper}) {
            for (bool use_args : {false, true}) {
                void* handle = exports().get_element_handle(variant.c_str(), use_args, 7, 9);
                ASSERT_NE(handle, nullptr) << variant;
                EXPECT_TRUE(handles.insert(handle).second) << variant;
            }
        }
    }
    for (void* handle : handles) exports().destroy_element(handle);
}

TEST(Exports, NamesThatMatchNoTypeGiveNull) {
    for (const char* name : {"and", "dand ", " dand", "dan", "dandd", "", "DAND\t", "d and", "unknown",
                             "no_such_model", "INVERTER", "tbmu", "lfsr\n"}) {
        EXPECT_EQ(exports().get_element_handle(name, false, 0, 0), nullptr) << "'" << name << "'";
        EXPECT_EQ(exports().get_element_handle(name, true, 7, 9), nullptr) << "'" << name << "'";
    }
}

TEST(Exports, DestroyNullDoesNothing) {
    exports().destroy_element(nullptr);
    exports().destroy_element(nullptr);
    EXPECT_EQ(exports().num_models_supported(), 13);
}

}  // namespace
