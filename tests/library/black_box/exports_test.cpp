// The eight exports of the built shared object.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "host_helpers.hpp"

namespace {

using spine_host::exports;
using spine_host::lib;

TEST(Exports, InterfaceVersion) {
    EXPECT_EQ(exports().get_version(), 0x40000);
    EXPECT_EQ(lib().version(), 0x40000);
}

TEST(Exports, BuildTypeAndCompilerNameAreTheSameStaticTexts) {
    const char* build = exports().get_build_type();
    const char* compiler = exports().get_compiler_name();
    ASSERT_NE(build, nullptr);
    ASSERT_NE(compiler, nullptr);
    EXPECT_STREQ(build, "Release");
    EXPECT_STREQ(compiler, "msvc");
    // Static texts: a later call answers the same pointer.
    EXPECT_EQ(exports().get_build_type(), build);
    EXPECT_EQ(exports().get_compiler_name(), compiler);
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

TEST(Exports, DestroyNullLeavesLiveInstancesAlone) {
    sdlm::element before(lib(), "dand");
    ASSERT_EQ(before.set_parameter("RIN1", 5.0), 0);
    exports().destroy_element(nullptr);
    exports().destroy_element(nullptr);
    sdlm::element after(lib(), "dand");
    // Under the asan preset a destroy of anything but nothing shows here.
    EXPECT_EQ(before.input_resistance(0), 5.0);
    EXPECT_EQ(after.input_resistance(0), DBL_MAX);
    for (sdlm::element* element : {&before, &after}) {
        element->set_real(0, 1.0);
        element->set_real(1, 1.0);
        ASSERT_EQ(element->calculate(), 0);
        EXPECT_EQ(element->output(0), 1.0);
    }
}

}  // namespace
