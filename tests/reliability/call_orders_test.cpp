// Call orders and missing callbacks (host_interface.h, hooks 17, 19, 20 and
// 24): every order of the step hooks and every subset of stored callbacks
// has the behaviour that the header states, for all thirteen types.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "reliability_support.hpp"

namespace {

using namespace sdlm::reliability;
using sdlm::element;
using sdlm::testing::test_library;

constexpr double held = 2147483647.0;

// Sets every input for step k: the clock (or enable) toggles, the other
// inputs are high three times in four.
void set_inputs(element& e, const model_case& m, random_source& r, int k) {
    for (int i = 0; i < m.inputs; ++i) {
        const bool level = m.stateful && i == m.clock ? k % 2 == 1 : r.below(4) != 0;
        e.set_real(i, level ? 1.0 : 0.0);
    }
}

// Runs steps calculate() calls with seeded inputs; the trace holds every
// status and every output after every step.
std::vector<std::uint64_t> drive(element& e, const model_case& m, std::uint64_t seed, int steps) {
    random_source r(seed);
    std::vector<std::uint64_t> trace;
    for (int k = 0; k < steps; ++k) {
        set_inputs(e, m, r, k);
        trace.push_back(static_cast<std::uint64_t>(e.calculate()));
        for (double v : outputs_of(e)) record(trace, v);
    }
    return trace;
}

// The trace of a fresh element, callbacks stored, initialised once.
std::vector<std::uint64_t> reference_run(const model_case& m, std::uint64_t seed, int steps) {
    element e(test_library(), m.name);
    EXPECT_EQ(e.initialize(), 0);
    return drive(e, m, seed, steps);
}

void store(element& e, std::initializer_list<int> numbers) {
    for (int number : numbers) e.store_callback(number, element::host_callback(number));
}

TEST(CallOrders, CalculateBeforeInitializeRunsFromTheConstructorState) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name);
        for (int i = 0; i < m.inputs; ++i) e.set_real(i, 1.0);
        if (m.name == "latch") e.set_real(1, 0.0);  // enable low: hold
        ASSERT_EQ(e.calculate(), 0);
        if (!m.stateful) {
            for (int j = 0; j < m.outputs; ++j) EXPECT_TRUE(e.output(j) == 0.0 || e.output(j) == 1.0);
            continue;
        }
        // The first step never sees an edge: the state is written as it is.
        EXPECT_EQ(e.output(0), held);
        if (m.outputs == 2) {
            EXPECT_EQ(e.output(1), 0.0);
        }
        // A later rising edge works from that state.
        e.set_real(m.clock, 0.0);
        ASSERT_EQ(e.calculate(), 0);
        e.set_real(m.clock, 1.0);
        ASSERT_EQ(e.calculate(), 0);
        if (m.name == "dff") {
            EXPECT_EQ(e.output(0), 1.0);  // D
        } else if (m.name == "jkff") {
            EXPECT_EQ(e.output(0), 0.0);  // J = K = 1 toggles 2147483647 to 0
            EXPECT_EQ(e.output(1), 1.0);
        } else if (m.name == "latch") {
            EXPECT_EQ(e.output(0), 1.0);  // enable high passes D
        } else {
            // divn: counter 2147483647 - 1 modulo 1 = 0, not below floor(0.5);
            // lfsr: no register yet, a register of length 0 outputs 0.
            EXPECT_EQ(e.output(0), 0.0);
        }
    }
}

TEST(CallOrders, LfsrWithoutARegisterOutputsZeroAtEveryEdge) {
    element e(test_library(), "lfsr");
    ASSERT_EQ(e.set_parameter("M_PRIV_CLK_STATUS", 0.0), 0);
    for (int k = 0; k < 40; ++k) {
        e.set_real(0, k % 2 == 0 ? 1.0 : 0.0);
        ASSERT_EQ(e.calculate(), 0);
        EXPECT_EQ(e.output(0), 0.0) << "step " << k;
    }
}

TEST(CallOrders, InitializeTwiceRestartsTheRun) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        const auto expected = reference_run(m, 7, 120);
        element e(test_library(), m.name);
        ASSERT_EQ(e.initialize(), 0);
        ASSERT_EQ(e.initialize(), 0);
        EXPECT_EQ(drive(e, m, 7, 120), expected);
        ASSERT_EQ(e.initialize(), 0);
        EXPECT_EQ(drive(e, m, 7, 120), expected);
    }
}

TEST(CallOrders, FinalizeFirstOrTwiceDoesNothingHarmful) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        const auto expected = reference_run(m, 11, 120);
        element e(test_library(), m.name);
        EXPECT_EQ(e.finalize(), 0);
        EXPECT_EQ(e.finalize(), 0);
        ASSERT_EQ(e.initialize(), 0);
        EXPECT_EQ(drive(e, m, 11, 120), expected);
        EXPECT_EQ(e.finalize(), 0);
        EXPECT_EQ(e.finalize(), 0);
        // A new run after finalize() starts afresh.
        ASSERT_EQ(e.initialize(), 0);
        EXPECT_EQ(drive(e, m, 11, 120), expected);
    }
}

TEST(CallOrders, CalculateAfterFinalize) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element with(test_library(), m.name);
        element without(test_library(), m.name);
        ASSERT_EQ(with.initialize(), 0);
        ASSERT_EQ(without.initialize(), 0);
        const auto first = drive(with, m, 3, 60);
        ASSERT_EQ(drive(without, m, 3, 60), first);
        ASSERT_EQ(with.finalize(), 0);
        const auto after = drive(with, m, 4, 60);
        if (m.name != "lfsr") {
            // finalize() is the base default: the run goes on unchanged.
            EXPECT_EQ(after, drive(without, m, 4, 60));
            continue;
        }
        // lfsr: no register after finalize(), so every rising edge outputs 0.
        // The clock is high at odd steps, so step 1 is the first edge and
        // from then on every output is 0 (the trace holds status, output).
        for (std::size_t k = 1; 2 * k + 1 < after.size(); ++k) {
            EXPECT_EQ(after[2 * k + 1], bits_of(0.0)) << "step " << k;
        }
    }
}

TEST(CallOrders, CallbacksStoredAfterInitialize) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        const auto expected = reference_run(m, 5, 100);
        element e(test_library(), m.name, false);
        ASSERT_EQ(e.initialize(), 0);
        e.store_all_callbacks();
        EXPECT_EQ(drive(e, m, 5, 100), expected);
    }
}

TEST(CallOrders, AStepWithoutTheWriteCallbackStillAdvancesTheState) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element reference(test_library(), m.name);
        element e(test_library(), m.name);
        ASSERT_EQ(reference.initialize(), 0);
        ASSERT_EQ(e.initialize(), 0);
        random_source r1(9);
        random_source r2(9);
        for (int k = 0; k < 90; ++k) {
            if (k == 30) e.store_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL, nullptr);
            if (k == 60) store(e, {SDLM_CALLBACK_WRITE_OUTPUT_REAL});
            set_inputs(reference, m, r1, k);
            set_inputs(e, m, r2, k);
            e.clear_writes();
            ASSERT_EQ(reference.calculate(), 0);
            ASSERT_EQ(e.calculate(), 0);
            if (k >= 30 && k < 60) {
                EXPECT_TRUE(e.writes().empty()) << "step " << k;
            } else {
                EXPECT_EQ(outputs_of(e), outputs_of(reference)) << "step " << k;
            }
        }
        EXPECT_EQ(e.stray_writes(), 0);
    }
}

TEST(CallOrders, NoCallbackStoredAtAll) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name, false);
        e.set_logging(true);
        for (int i = 0; i < m.inputs; ++i) e.input_details(i).attribute_a = 1.0;
        EXPECT_EQ(e.calculate(), 0);
        EXPECT_EQ(e.initialize(), 0);
        EXPECT_EQ(e.calculate(), 0);
        e.propagate_attribute_a();
        e.propagate_attribute_b();
        EXPECT_EQ(e.finalize(), 0);
        EXPECT_EQ(e.calculate(), 0);
        EXPECT_TRUE(e.log().empty());
        EXPECT_TRUE(e.writes().empty());
        EXPECT_TRUE(e.attribute_a_writes().empty());
        EXPECT_TRUE(std::isnan(e.output(0)));
    }
}

// A missing read callback reads 0.0, and a missing kind callback reads as
// kind 0: compared with a full host whose inputs are all 0.0 (or real).
TEST(CallOrders, MissingReadCallbacksReadZeroOfKindZero) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element zero(test_library(), m.name);
        element only_write(test_library(), m.name, false);
        store(only_write, {SDLM_CALLBACK_WRITE_OUTPUT_REAL});
        element complex_missing(test_library(), m.name, false);
        store(complex_missing, {SDLM_CALLBACK_WRITE_OUTPUT_REAL, SDLM_CALLBACK_INPUT_KIND,
                                SDLM_CALLBACK_READ_INPUT_REAL, SDLM_CALLBACK_READ_INPUT_FIXED});
        element fixed_missing(test_library(), m.name, false);
        store(fixed_missing, {SDLM_CALLBACK_WRITE_OUTPUT_REAL, SDLM_CALLBACK_INPUT_KIND,
                              SDLM_CALLBACK_READ_INPUT_REAL, SDLM_CALLBACK_READ_INPUT_COMPLEX});
        element forgotten(test_library(), m.name);
        forgotten.store_callback(SDLM_CALLBACK_READ_INPUT_REAL, nullptr);
        for (int i = 0; i < m.inputs; ++i) {
            zero.set_real(i, 0.0);
            only_write.set_real(i, 1.0);
            complex_missing.set_complex(i, 1.0, 1.0);
            fixed_missing.set_fixed(i, 1.0, sdlm::fixed_format{16, 0, 0, 0, 0});
            forgotten.set_real(i, 1.0);
        }
        for (element* e : {&zero, &only_write, &complex_missing, &fixed_missing, &forgotten}) {
            ASSERT_EQ(e->initialize(), 0);
        }
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(zero.calculate(), 0);
            const auto expected = outputs_of(zero);
            for (element* e : {&only_write, &complex_missing, &fixed_missing, &forgotten}) {
                ASSERT_EQ(e->calculate(), 0);
                EXPECT_EQ(outputs_of(*e), expected) << "step " << k;
            }
        }
    }
}

TEST(CallOrders, MissingKindCallbackReadsEveryInputAsReal) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element real(test_library(), m.name);
        element no_kind(test_library(), m.name);
        no_kind.store_callback(SDLM_CALLBACK_INPUT_KIND, nullptr);
        no_kind.set_logging(true);
        random_source r(21);
        for (int k = 0; k < 20; ++k) {
            for (int i = 0; i < m.inputs; ++i) {
                const double v = r.chance(2) ? 1.0 : 0.0;
                real.set_real(i, v);
                // Reported as fixed-point with a format that would make
                // every value 0, but read as real without callback 18.
                no_kind.set_fixed(i, v, sdlm::fixed_format{8, 0, 2, 0, 5});
            }
            no_kind.clear_log();
            ASSERT_EQ(real.calculate(), 0);
            ASSERT_EQ(no_kind.calculate(), 0);
            EXPECT_EQ(outputs_of(no_kind), outputs_of(real)) << "step " << k;
            int real_reads = 0;
            for (const auto& call : no_kind.log()) {
                EXPECT_NE(call.number, SDLM_CALLBACK_INPUT_KIND);
                EXPECT_NE(call.number, SDLM_CALLBACK_READ_INPUT_FIXED);
                if (call.number == SDLM_CALLBACK_READ_INPUT_REAL) ++real_reads;
            }
            EXPECT_EQ(real_reads, m.inputs);
        }
    }
}

TEST(CallOrders, CallbackNumbersOutside0To28AreIgnored) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name, false);
        store(e, {SDLM_CALLBACK_INPUT_KIND, SDLM_CALLBACK_READ_INPUT_REAL});
        for (int number : {-1, 29, 30, INT_MIN, INT_MAX}) {
            e.store_callback(number, element::host_callback(SDLM_CALLBACK_WRITE_OUTPUT_REAL));
        }
        EXPECT_EQ(e.calculate(), 0);
        EXPECT_TRUE(e.writes().empty());
    }
}

TEST(CallOrders, PropagationWithMissingCallbacks) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        // Callback 6 missing: every attribute reads 0.0, so 0.0 is written.
        element no_read(test_library(), m.name);
        no_read.store_callback(SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A, nullptr);
        // Callback 19 missing: no input qualifies, so 0.0 is written.
        element no_qualifies(test_library(), m.name);
        no_qualifies.store_callback(SDLM_CALLBACK_INPUT_QUALIFIES, nullptr);
        // Callback 11 missing: nothing is written.
        element no_write(test_library(), m.name);
        no_write.store_callback(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B, nullptr);
        for (element* e : {&no_read, &no_qualifies, &no_write}) {
            for (int i = 0; i < m.inputs; ++i) {
                e->input_details(i).attribute_a = 2.5;
                e->input_details(i).attribute_b = 3.5;
                e->input_details(i).qualifies = true;
            }
            e->propagate_attribute_a();
            e->propagate_attribute_b();
        }
        for (element* e : {&no_read, &no_qualifies}) {
            ASSERT_EQ(e->attribute_a_writes().size(), static_cast<std::size_t>(m.outputs));
            for (const auto& w : e->attribute_a_writes()) EXPECT_EQ(w.value, 0.0);
        }
        for (const auto& w : no_read.attribute_b_writes()) EXPECT_EQ(w.value, 3.5);
        EXPECT_TRUE(no_write.attribute_b_writes().empty());
        ASSERT_EQ(no_write.attribute_a_writes().size(), static_cast<std::size_t>(m.outputs));
        for (const auto& w : no_write.attribute_a_writes()) EXPECT_EQ(w.value, 2.5);
    }
}

}  // namespace
