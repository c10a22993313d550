// Calls that the library makes before the host has stored callbacks: a
// missing read callback reads 0.0 of kind 0, a missing write is skipped
// (host header, hooks 13, 14 and 17).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::lib;
using spine_host::same_double;
using spine_host::type_names;

// Passing false as the third constructor argument leaves the element without host callbacks; the
// tests below then store one at a time, so whatever is not stored explicitly is missing.
TEST(MissingCallbacks, CalculateWithoutAnyCallbackDoesNotCrash) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name, false);
        element.set_logging(true);
        // The inputs are set on the host's side only. With no read callback stored, the library
        // has no way to fetch these 1.0 values.
        for (int i = 0; i < element.input_count(); ++i) element.set_real(i, 1.0);
        EXPECT_EQ(element.initialize(), 0) << name;
        for (int step = 0; step < 4; ++step) EXPECT_EQ(element.calculate(), 0) << name;
        EXPECT_EQ(element.finalize(), 0) << name;
        // A calculate after finalize must answer 0 as well, so the loop covers the whole life of
        // an element and one call beyond it.
        EXPECT_EQ(element.calculate(), 0) << name;
        element.propagate_attribute_a();
        element.propagate_attribute_b();
        // Nothing reached the host: the outputs were never written.
        EXPECT_TRUE(element.log().empty()) << name;
        EXPECT_TRUE(element.writes().empty()) << name;
        // NaN marks a port that has received no write. A check against 0.0 could not tell silence
        // from a low output.
        for (int j = 0; j < element.output_count(); ++j) EXPECT_TRUE(std::isnan(element.output(j))) << name << " output " << j;
    }
}

// With only the write callback stored, every read is 0.0: the outputs are
// those of an element whose inputs are all 0.0.
TEST(MissingCallbacks, OnlyTheWriteCallbackStoredReadsZero) {
    // The two elements run in lockstep: the reference has its callbacks and reads real zeros, the
    // lonely one can only write. Equal writes at every step show that a missing reader and a
    // stored 0.0 are the same to each type, including types that keep state between steps.
    for (const std::string& name : type_names()) {
        sdlm::element lonely(lib(), name, false);
        lonely.store_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL, sdlm::element::host_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL));
        sdlm::element reference(lib(), name);
        for (int i = 0; i < reference.input_count(); ++i) reference.set_real(i, 0.0);
        // The host's inputs of the lonely element are high: never read.
        for (int i = 0; i < lonely.input_count(); ++i) lonely.set_real(i, 1.0);

        // Phase 0 calculates before any initialize and phase 1 after it. Both elements need the
        // same calls in the same order, because state left by one step can change the next.
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 1) {
                ASSERT_EQ(lonely.initialize(), 0);
                ASSERT_EQ(reference.initialize(), 0);
            }
            for (int step = 0; step < 3; ++step) {
                // Emptying both logs makes index k refer to this step's writes alone. The size
                // assertion below must hold before the loop, which indexes both logs by the
                // reference's length.
                lonely.clear_writes();
                reference.clear_writes();
                ASSERT_EQ(lonely.calculate(), 0) << name;
                ASSERT_EQ(reference.calculate(), 0) << name;
                ASSERT_EQ(lonely.writes().size(), reference.writes().size()) << name;
                for (std::size_t k = 0; k < reference.writes().size(); ++k) {
                    EXPECT_EQ(lonely.writes()[k].port, reference.writes()[k].port) << name;
                    EXPECT_TRUE(same_double(lonely.writes()[k].value, reference.writes()[k].value))
                        << name << " phase " << phase << " step " << step << " write " << k << ": "
                        << lonely.writes()[k].value << " vs " << reference.writes()[k].value;
                }
            }
        }
    }
}

TEST(MissingCallbacks, GatesWithOnlyTheWriteCallback) {
    struct expectation {
        const char* name;
        double output;  // for inputs of 0.0
    };
    // The inverting gates matter most here: low inputs give them 1.0, a value that a zeroed or
    // skipped result could not imitate.
    for (const expectation& expected : {expectation{"dand", 0.0}, expectation{"nand", 1.0}, expectation{"dor", 0.0},
                                 expectation{"nor", 1.0}, expectation{"dxor", 0.0}, expectation{"inv", 1.0}}) {
        sdlm::element element(lib(), expected.name, false);
        element.store_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL, sdlm::element::host_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL));
        element.calculate();
        ASSERT_EQ(element.writes().size(), 1u) << expected.name;
        EXPECT_TRUE(same_double(element.output(0), expected.output)) << expected.name;
    }
}

TEST(MissingCallbacks, KindStoredButNoReadCallback) {
    // The host answers "complex" or "fixed-point" but stored no reader:
    // the missing reader still reads 0.0.
    for (int kind : {1, 2}) {
        // An inverter shows which value was used: a read of 0.0 gives 1.0, while the host's 1.0,
        // if it got through, would give 0.0. Kind 1 leads to the complex reader and kind 2 to the
        // fixed-point one, and neither is stored.
        sdlm::element element(lib(), "inv", false);
        element.store_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL, sdlm::element::host_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL));
        element.store_callback(SDLM_CALLBACK_INPUT_KIND, sdlm::element::host_callback(SDLM_CALLBACK_INPUT_KIND));
        element.set_real(0, 1.0);
        element.set_kind(0, kind);
        element.calculate();
        EXPECT_TRUE(same_double(element.output(0), 1.0)) << kind;
    }
}

TEST(MissingCallbacks, PropagateWithOnlyTheAttributeWrites) {
    sdlm::element element(lib(), "dand", false);
    element.store_callback(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A, sdlm::element::host_callback(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A));
    element.store_callback(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B, sdlm::element::host_callback(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B));
    // These details stay with the host, since no callback that could hand them over is stored.
    // They differ from zero so that the 0.0 expected in both writes cannot come from them.
    element.input_details(0).attribute_a = 2.0;
    element.input_details(0).qualifies = true;
    element.propagate_attribute_a();
    element.propagate_attribute_b();
    ASSERT_EQ(element.attribute_a_writes().size(), 1u);
    ASSERT_EQ(element.attribute_b_writes().size(), 1u);
    EXPECT_TRUE(same_double(element.attribute_a_writes()[0].value, 0.0));
    EXPECT_TRUE(same_double(element.attribute_b_writes()[0].value, 0.0));
}

}  // namespace
