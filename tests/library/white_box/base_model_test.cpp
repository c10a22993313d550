// system_model_base: its defaults, the two propagate operations, read_input,
// write_output, port_value) on a test model derived from system_model_base.
#include "framework/system_model_base.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "framework/port_value.hpp"

namespace {

using spine_test::fake_host;
using spine_test::recorded_call;
using spine_test::same_double;
using spine_test::test_model;

// Runs the base class operations in process against a fake host and checks results and callback
// order. A test fills in the shared host's attributes, kinds and values, stores the fake callbacks
// in a test_model, runs one operation and compares the log. In propagation, 6 and 9 read an
// attribute, 19 asks whether the input qualifies, and 8 and 11 write the result for a and b.
// Reading and writing values use 18, 0 to 2, and 3. Because the host outlives a test, it is
// cleared before each one, and again inside tests that build several models.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class BaseModel : public ::testing::Test {
protected:
    void SetUp() override { host().clear(); }
    static fake_host& host() { return fake_host::get(); }

    // The calls in the log as (number, port) pairs, and the written values.
    static std::vector<std::pair<int, int>> calls() {
        std::vector<std::pair<int, int>> result;
        for (const recorded_call& call : host().log) result.emplace_back(call.number, call.port);
        return result;
    }
    // Returns copies in call order, so the result stays valid after the log is cleared.
    static std::vector<recorded_call> calls_of(int number) {
        std::vector<recorded_call> result;
        for (const recorded_call& call : host().log) {
            if (call.number == number) result.push_back(call);
        }
        return result;
    }
};

using call_list = std::vector<std::pair<int, int>>;

TEST_F(BaseModel, DefaultsOfTheVirtualOperations) {
    test_model model(2, 1);
    // Port 5 lies outside the model's two inputs and one output, so these defaults must not depend
    // on the port existing.
    const int index = 5;
    EXPECT_EQ(model.input_port_type(index), 0);
    EXPECT_EQ(model.output_port_type(index), 0);
    EXPECT_EQ(model.input_resistance(index), DBL_MAX);
    EXPECT_EQ(model.output_resistance(index), 0.0);
    EXPECT_FALSE(model.input_port_is_complex(index));
    EXPECT_FALSE(model.output_port_is_complex(index));
    model.host_notify();
    EXPECT_EQ(model.query_int_a(), 0);
    EXPECT_EQ(model.query_int_b(), 0);
    EXPECT_EQ(model.query_int_c(), 0);
    EXPECT_EQ(model.query_real(), 0.0);
    EXPECT_FALSE(model.query_flag_a());
    EXPECT_FALSE(model.query_flag_b());
    EXPECT_EQ(model.calculate(), 0);
    EXPECT_EQ(model.initialize(), 0);
    EXPECT_EQ(model.finalize(), 0);
    EXPECT_EQ(model.query_int_d(), 1);
    EXPECT_EQ(model.query_int_e(), 1);
    EXPECT_EQ(model.query_int_g(), 0);
    // The base must accept null for all of these arguments, so it can't dereference any of them.
    model.named_operation("x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    // The NaN shows that the vector is left alone even where a value doesn't compare equal to
    // itself, hence isnan() below.
    std::vector<double> values = {1.0, -2.0, nan_value};
    EXPECT_TRUE(model.vector_operation(values, 3.0));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], -2.0);
    EXPECT_TRUE(std::isnan(values[2]));
    EXPECT_EQ(model.double_vector_parameter("RIN1"), nullptr);
    EXPECT_EQ(model.string_vector_parameter("RIN1"), nullptr);
    // Setting an unknown parameter reports no failure, and nothing is kept: the getter that
    // follows still returns an empty string.
    EXPECT_TRUE(model.set_string_parameter("RIN1", "x"));
    EXPECT_EQ(model.set_parameter("anything", 1.0), 0);
    EXPECT_EQ(model.get_string_parameter("RIN1"), "");
    EXPECT_EQ(model.parameter_range("RIN1"), "");
    for (const char* name : {"", "RIN1", "N", "zzz"}) EXPECT_EQ(model.parameter_code(name), 16) << name;
    // A base that calls no callback for any of these.
    EXPECT_TRUE(host().log.empty());
}

// test_model is given its counts by the constructor, so a class with no overrides is needed to see
// the base's own.
TEST_F(BaseModel, BaseCountsAreOneInputAndOneOutput) {
    class plain : public kerno::tovar::system_model_base {};
    plain model;
    EXPECT_EQ(model.num_inputs(), 1);
    EXPECT_EQ(model.num_outputs(), 1);
}

// --- propagate_attribute_a / _b ---

TEST_F(BaseModel, PropagateACallsQualifiesOnlyForANonZeroAttribute) {
    // Input 0 has attribute 0.0 and is passed over without a 19 call. Input 1 has 3.5 and
    // qualifies, so 3.5 goes to the output.
    test_model model(2, 1);
    spine_test::store_fake_callbacks(model);
    host().attribute_a[0] = 0.0;
    host().attribute_a[1] = 3.5;
    host().qualifies[1] = true;
    model.propagate_attribute_a();
    EXPECT_EQ(calls(), (call_list{{6, 0}, {6, 1}, {19, 1}, {8, 0}}));
    const auto writes = calls_of(8);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 3.5);
}

TEST_F(BaseModel, PropagateAPassesTheFirstQualifyingInputToEveryOutput) {
    for (int outputs : {1, 2, 3}) {
        // The log grows across calls, so without this the second round would also see the calls of
        // the first.
        host().clear();
        test_model model(2, outputs);
        spine_test::store_fake_callbacks(model);
        host().attribute_a[0] = 2.0;
        host().qualifies[0] = false;
        host().attribute_a[1] = 4.0;
        host().qualifies[1] = true;
        model.propagate_attribute_a();
        call_list expected = {{6, 0}, {19, 0}, {6, 1}, {19, 1}};
        for (int j = 0; j < outputs; ++j) expected.emplace_back(8, j);
        EXPECT_EQ(calls(), expected) << outputs;
        for (const recorded_call& write : calls_of(8)) EXPECT_EQ(write.value, 4.0);
        // Operation a must leave b's write callback alone.
        EXPECT_TRUE(calls_of(11).empty());
    }
}

// Input 1 would qualify too, with 9.0, but the search ends at input 0 and port 1 is not even read.
TEST_F(BaseModel, PropagateStopsAtTheFirstQualifyingInput) {
    test_model model(3, 1);
    spine_test::store_fake_callbacks(model);
    host().attribute_a[0] = 1.5;
    host().qualifies[0] = true;
    host().attribute_a[1] = 9.0;
    host().qualifies[1] = true;
    model.propagate_attribute_a();
    EXPECT_EQ(calls(), (call_list{{6, 0}, {19, 0}, {8, 0}}));
    EXPECT_EQ(calls_of(8)[0].value, 1.5);
}

// Both inputs would qualify, yet a zero attribute ends the matter before 19 is asked. The outputs
// are still written, with 0.0.
TEST_F(BaseModel, PropagateBWithZeroAttributesNeverAsksQualifies) {
    test_model model(2, 2);
    spine_test::store_fake_callbacks(model);
    host().qualifies[0] = host().qualifies[1] = true;
    model.propagate_attribute_b();
    EXPECT_EQ(calls(), (call_list{{9, 0}, {9, 1}, {11, 0}, {11, 1}}));
    for (const recorded_call& write : calls_of(11)) EXPECT_TRUE(same_double(write.value, 0.0));
}

// NaN differs from 0.0, so it counts as non-zero, is asked about and is passed on. A check such as
// greater than zero would drop it and let 7.0 from input 1 through.
TEST_F(BaseModel, PropagateBPassesANaNAttribute) {
    test_model model(2, 2);
    spine_test::store_fake_callbacks(model);
    host().attribute_b[0] = nan_value;
    host().qualifies[0] = true;
    host().attribute_b[1] = 7.0;
    host().qualifies[1] = true;
    model.propagate_attribute_b();
    EXPECT_EQ(calls(), (call_list{{9, 0}, {19, 0}, {11, 0}, {11, 1}}));
    for (const recorded_call& write : calls_of(11)) EXPECT_TRUE(std::isnan(write.value));
}

// Negative and infinite attributes are asked about like other non-zero ones. When both are
// refused, the result falls back to 0.0, not to the last attribute read.
TEST_F(BaseModel, PropagateWithoutAQualifyingInputWritesZero) {
    test_model model(2, 1);
    spine_test::store_fake_callbacks(model);
    host().attribute_b[0] = -2.0;
    host().attribute_b[1] = std::numeric_limits<double>::infinity();
    model.propagate_attribute_b();
    EXPECT_EQ(calls(), (call_list{{9, 0}, {19, 0}, {9, 1}, {19, 1}, {11, 0}}));
    EXPECT_TRUE(same_double(calls_of(11)[0].value, 0.0));
}

TEST_F(BaseModel, PropagateAsksQualifiesWithTheAddressOfTheSameInt) {
    test_model model(2, 1);
    spine_test::store_fake_callbacks(model);
    host().attribute_a[0] = 1.0;
    host().attribute_a[1] = 1.0;
    model.propagate_attribute_a();
    const auto& log = host().log;
    // Two calls for each of two inputs plus one write. The size is asserted first because the
    // lines below index the log.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].port_address, log[1].port_address);  // 6 and 19 for input 0
    EXPECT_EQ(log[2].port_address, log[3].port_address);  // 6 and 19 for input 1
}

TEST_F(BaseModel, PropagateUsesTheModelsOwnPortCounts) {
    test_model none(0, 0);
    spine_test::store_fake_callbacks(none);
    none.propagate_attribute_a();
    none.propagate_attribute_b();
    EXPECT_TRUE(host().log.empty());

    // With no input to search, the outputs are still written, one call per port.
    test_model no_inputs(0, 2);
    spine_test::store_fake_callbacks(no_inputs);
    no_inputs.propagate_attribute_a();
    EXPECT_EQ(calls(), (call_list{{8, 0}, {8, 1}}));
}

TEST_F(BaseModel, PropagateWithMissingCallbacks) {
    using spine_test::fake_callback;
    // Nothing stored: no call, no crash.
    {
        test_model model(2, 2);
        model.propagate_attribute_a();
        model.propagate_attribute_b();
        EXPECT_TRUE(host().log.empty());
    }
    // Only the write stored: a missing read counts 0.0.
    {
        host().clear();
        test_model model(2, 1);
        model.callbacks().store(8, fake_callback(8));
        model.callbacks().store(19, fake_callback(19));
        // Both inputs are set to qualify, so the missing 19 calls show that an absent attribute
        // read is treated as zero and skipped before the question.
        host().qualifies[0] = host().qualifies[1] = true;
        model.propagate_attribute_a();
        EXPECT_EQ(calls(), (call_list{{8, 0}}));
        EXPECT_TRUE(same_double(calls_of(8)[0].value, 0.0));
    }
    // Qualifies missing: counts false, so the attribute never passes.
    {
        host().clear();
        test_model model(2, 1);
        model.callbacks().store(9, fake_callback(9));
        model.callbacks().store(11, fake_callback(11));
        host().attribute_b[0] = 3.5;
        host().attribute_b[1] = 4.5;
        model.propagate_attribute_b();
        EXPECT_EQ(calls(), (call_list{{9, 0}, {9, 1}, {11, 0}}));
        EXPECT_TRUE(same_double(calls_of(11)[0].value, 0.0));
    }
    // Write missing: skipped; the reads still happen.
    {
        host().clear();
        test_model model(2, 1);
        model.callbacks().store(6, fake_callback(6));
        model.callbacks().store(19, fake_callback(19));
        // Input 0 keeps attribute zero, so 19 is asked for input 1 alone, exactly as when the
        // write callback is present.
        host().attribute_a[1] = 3.5;
        host().qualifies[1] = true;
        model.propagate_attribute_a();
        EXPECT_EQ(calls(), (call_list{{6, 0}, {6, 1}, {19, 1}}));
    }
}

// --- read_input, write_output, port_value ---

TEST_F(BaseModel, ReadRealInputAsksKindOnceAndRealOnce) {
    // The second argument of read_input() reaches the host as the sub-index, checked on the last
    // line.
    test_model model(2, 1);
    spine_test::store_fake_callbacks(model);
    host().kind[1] = 0;
    host().real[1] = 0.625;
    const kerno::tovar::port_value value = model.read_input(1, 0);
    EXPECT_EQ(value.kind(), 0);
    EXPECT_EQ(value.as_real(), 0.625);
    EXPECT_EQ(calls(), (call_list{{18, 1}, {1, 1}}));
    EXPECT_EQ(host().log[1].sub_index, 0);
}

// A first answer other than 0 rules out real, and a second query then chooses between complex and
// fixed-point. Hence the two 18 entries before the read.
TEST_F(BaseModel, ReadComplexInputAsksKindTwiceAndComplexOnce) {
    test_model model(2, 1);
    spine_test::store_fake_callbacks(model);
    host().kind[0] = 1;
    host().real[0] = 0.25;
    host().imag[0] = 9.0;
    const kerno::tovar::port_value value = model.read_input(0, 0);
    EXPECT_EQ(value.kind(), 1);
    EXPECT_EQ(value.as_real(), 0.25);
    // The imaginary part is kept in the value, though as_real() ignores it.
    EXPECT_EQ(value.as_complex().imag, 9.0);
    EXPECT_EQ(calls(), (call_list{{18, 0}, {18, 0}, {0, 0}}));
    EXPECT_EQ(host().log[2].sub_index, 0);
}

TEST_F(BaseModel, ReadFixedPointInputAsksKindTwiceAndFixedOnceWithZeroedFormat) {
    // Whatever number the host reports here, the resulting value has kind 2.
    for (int kind : {2, 7, -1, 3, 1000}) {
        host().clear();
        test_model model(2, 1);
        spine_test::store_fake_callbacks(model);
        host().kind[1] = kind;
        host().real[1] = 1.03;
        const int format[5] = {8, 4, 0, 1, 0};
        std::copy(format, format + 5, host().format[1]);
        // The first read makes the host fill in the format. The second shows that the five ints
        // start from zero again and that nothing is carried over.
        for (int repeat = 0; repeat < 2; ++repeat) {
            host().log.clear();
            const kerno::tovar::port_value value = model.read_input(1, 0);
            EXPECT_EQ(value.kind(), 2) << kind;
            EXPECT_EQ(calls(), (call_list{{18, 1}, {18, 1}, {2, 1}})) << kind;
            ASSERT_EQ(host().log.size(), 3u);
            EXPECT_EQ(host().log[2].sub_index, 0);
            for (int i = 0; i < 5; ++i) EXPECT_EQ(host().log[2].format_on_entry[i], 0) << kind << " " << i;
            // Ends the test before the pointer is dereferenced below.
            ASSERT_NE(value.as_fixed_point(), nullptr);
            EXPECT_EQ(value.as_fixed_point()->word_length, 8);
            EXPECT_EQ(value.as_fixed_point()->fraction_length, 4);
            EXPECT_EQ(value.as_fixed_point()->rounding_mode, 1);
            EXPECT_EQ(value.as_fixed_point()->value, 16.0);  // 1.03 * 16 = 16.48, nearest 16
            EXPECT_EQ(value.as_real(), 1.0);
        }
    }
}

TEST_F(BaseModel, SecondKindAnswerAloneDecidesBetweenComplexAndFixedPoint) {
    // Kind answers 5 then 1: complex.  Then 1 then 0: fixed-point.
    static int answers[2];
    // These are static because a member function of a local class can't use the automatic
    // variables around it.
    static int next;
    struct scripted {
        // This callback doesn't write to the log, which is why the expected lists below hold the
        // read alone.
        static int kind(const int*) { return answers[next++ % 2]; }
    };
    test_model model(1, 1);
    spine_test::store_fake_callbacks(model);
    // It replaces the kind callback stored just above, so it must come second.
    model.callbacks().store(18, spine_test::as_generic(&scripted::kind));
    host().real[0] = 0.75;
    answers[0] = 5;
    answers[1] = 1;
    next = 0;
    EXPECT_EQ(model.read_input(0, 0).kind(), 1);
    EXPECT_EQ(calls(), (call_list{{0, 0}}));
    host().log.clear();
    // The first answer of 1 sends the read past the real path. The second answer of 0 is then not
    // taken as real: anything but 1 at this point means fixed-point.
    answers[0] = 1;
    answers[1] = 0;
    next = 0;
    EXPECT_EQ(model.read_input(0, 0).kind(), 2);
    EXPECT_EQ(calls(), (call_list{{2, 0}}));
}

TEST_F(BaseModel, WriteOutputMakesOneCallWithPortAndValue) {
    test_model model(1, 2);
    spine_test::store_fake_callbacks(model);
    model.write_output(0, 1.0);
    // Negative zero equals 0.0 under ==, so the checks use same_double() to see that the value
    // arrives unchanged.
    model.write_output(1, -0.0);
    ASSERT_EQ(calls(), (call_list{{3, 0}, {3, 1}}));
    EXPECT_TRUE(same_double(host().log[0].value, 1.0));
    EXPECT_TRUE(same_double(host().log[1].value, -0.0));
}

// The arguments of to_fixed_point() are word length, fraction length, value, overflow, rounding
// and signedness. The stored value is a whole number of steps, and as_real() scales it back.
TEST_F(BaseModel, FixedPointPortValueReadsAsValueTimesTwoToMinusFractionLength) {
    using kerno::tovar::port_value;
    using kerno::tovar::to_fixed_point;
    // 0.49 with fraction length 1: floor stores 0 (low), nearest stores 1 (0.5, high).
    const port_value floor_value(to_fixed_point(8, 1, 0.49, 0, 0, 0));
    EXPECT_EQ(floor_value.as_fixed_point()->value, 0.0);
    EXPECT_EQ(floor_value.as_real(), 0.0);
    EXPECT_FALSE(floor_value.as_real() >= 0.5);
    const port_value nearest_value(to_fixed_point(8, 1, 0.49, 0, 1, 0));
    EXPECT_EQ(nearest_value.as_fixed_point()->value, 1.0);
    EXPECT_EQ(nearest_value.as_real(), 0.5);
    EXPECT_TRUE(nearest_value.as_real() >= 0.5);
    // -1.03 with fraction length 4, floor: -17 / 16.
    EXPECT_EQ(port_value(to_fixed_point(8, 4, -1.03, 0, 0, 0)).as_real(), -1.0625);
    // A negative fraction length scales up.
    EXPECT_EQ(port_value(to_fixed_point(8, -2, 9.0, 1, 0, 0)).as_fixed_point()->value, 2.0);
    // With fraction length -2 a step is 4: 9.0 / 4 = 2.25, floored to 2, which reads back as 8.0.
    EXPECT_EQ(port_value(to_fixed_point(8, -2, 9.0, 1, 0, 0)).as_real(), 8.0);
    // Real and complex kinds.
    EXPECT_EQ(port_value(0.3).as_real(), 0.3);
    EXPECT_EQ(port_value(kerno::tovar::complex_pair{0.6, -1.0}).as_real(), 0.6);
}

}  // namespace
