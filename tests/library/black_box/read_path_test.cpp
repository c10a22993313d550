// How calculate() reads an input of each kind through the built shared
// object: the callbacks it makes, and where a quantised fixed-point input
// meets the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::lib;
using spine_host::same_double;

using call_list = std::vector<std::pair<int, int>>;

// Drives elements through the built library and checks which callbacks calculate() makes and what
// level it takes from the value it reads. Some tests turn logging on and compare (number, port)
// pairs: 18 asks the kind, 1, 0 and 2 read a real, complex or fixed-point value, and 3 writes the
// output. Two tests store their own callbacks, which append to the global seen list and reply from
// the globals answer and format_to_report, so those are set before calculate(). The others judge
// the output level alone.
call_list calls(const sdlm::element& element) {
    call_list result;
    for (const sdlm::callback_call& call : element.log()) result.emplace_back(call.number, call.port);
    return result;
}

// The list fixes the order too: input 0 is read in full before input 1, and the write comes last.
// A kind of 0 settles the matter at once, so 18 appears once per port.
TEST(ReadPath, RealInputIsKindOnceThenRealOnce) {
    sdlm::element element(lib(), "dand");
    element.set_logging(true);
    element.set_real(0, 1.0);
    element.set_real(1, 1.0);
    element.calculate();
    EXPECT_EQ(calls(element), (call_list{{18, 0}, {1, 0}, {18, 1}, {1, 1}, {3, 0}}));
    EXPECT_EQ(element.output(0), 1.0);
}

TEST(ReadPath, ComplexInputIsKindTwiceThenComplexOnce) {
    sdlm::element element(lib(), "dand");
    element.set_logging(true);
    element.set_real(0, 1.0);
    // The real part 0.75 is above the 0.5 threshold, so the gate gives 1.0 although the imaginary
    // part is negative.
    element.set_complex(1, 0.75, -4.0);
    element.calculate();
    EXPECT_EQ(calls(element), (call_list{{18, 0}, {1, 0}, {18, 1}, {18, 1}, {0, 1}, {3, 0}}));
    EXPECT_EQ(element.output(0), 1.0);
}

TEST(ReadPath, FixedPointInputIsKindTwiceThenFixedOnce) {
    // Only 0 and 1 have a path of their own; other kinds, negative and very large ones included,
    // are read as fixed-point.
    for (int kind : {2, 7, -1, 3, 1 << 30}) {
        sdlm::element element(lib(), "dand");
        element.set_logging(true);
        element.set_real(1, 1.0);
        element.set_fixed(0, 1.0, sdlm::fixed_format{8, 4, 0, 0, 0});
        // This must follow set_fixed(), which sets the kind as well; in the other order the odd
        // kind would be lost.
        element.set_kind(0, kind);
        element.calculate();
        EXPECT_EQ(calls(element), (call_list{{18, 0}, {18, 0}, {2, 0}, {18, 1}, {1, 1}, {3, 0}})) << kind;
        EXPECT_EQ(element.output(0), 1.0) << kind;
    }
}

// Custom callbacks that note what they were given.
struct seen_call {
    int port;
    int sub_index;
    // The five values as they stood on entry to the fixed-point callback. The real and complex
    // callbacks have no format and store -1, which can't be mistaken for a zeroed one.
    int format[5];
};
// The callbacks are plain function pointers with no context argument, so they share their state
// with the tests through these globals. A test clears seen before it counts entries.
std::vector<seen_call> seen;
double answer = 0.0;
int format_to_report[5] = {0, 0, 0, 0, 0};

double noting_real(const int* port, const int* sub_index) {
    seen.push_back({*port, *sub_index, {-1, -1, -1, -1, -1}});
    return answer;
}

// The imaginary part is 1000.0 whatever answer holds.
sdlm_complex noting_complex(const int* port, const int* sub_index) {
    seen.push_back({*port, *sub_index, {-1, -1, -1, -1, -1}});
    return {answer, 1000.0};
}

double noting_fixed(const int* port, const int* sub_index, int* word_length, int* fraction_length,
                    int* overflow_mode, int* rounding_mode, int* signedness) {
    // The incoming values have to be recorded before the assignments below overwrite them through
    // the same pointers.
    seen.push_back({*port, *sub_index, {*word_length, *fraction_length, *overflow_mode, *rounding_mode, *signedness}});
    *word_length = format_to_report[0];
    *fraction_length = format_to_report[1];
    *overflow_mode = format_to_report[2];
    *rounding_mode = format_to_report[3];
    *signedness = format_to_report[4];
    return answer;
}

// The cast drops the signature, so the compiler can't catch a callback stored under the wrong
// number. The caller must pair each function with the constant whose signature it has.
template <class Callback>
sdlm_generic_function generic(Callback callback) {
    return reinterpret_cast<sdlm_generic_function>(callback);
}

// The kind callback is left in place, so the set_ calls still choose which reader runs, while the
// value read comes from answer.
TEST(ReadPath, ReadingCallbacksGetThePortAndSubIndexZero) {
    sdlm::element element(lib(), "dor");
    element.store_callback(SDLM_CALLBACK_READ_INPUT_REAL, generic(noting_real));
    element.store_callback(SDLM_CALLBACK_READ_INPUT_COMPLEX, generic(noting_complex));
    element.store_callback(SDLM_CALLBACK_READ_INPUT_FIXED, generic(noting_fixed));
    seen.clear();
    answer = 0.0;
    element.set_real(0, 0.0);
    element.set_real(1, 0.0);
    element.calculate();
    // Both kinds change on the same element, so the second calculate() has to ask for them again.
    element.set_complex(0, 0.0, 0.0);
    element.set_fixed(1, 0.0, sdlm::fixed_format{});
    element.calculate();
    // The loop below indexes expected_ports by position, so any other count must end the test
    // here.
    ASSERT_EQ(seen.size(), 4u);
    const int expected_ports[] = {0, 1, 0, 1};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].port, expected_ports[i]) << i;
        EXPECT_EQ(seen[i].sub_index, 0) << i;
    }
}

TEST(ReadPath, TheFiveFormatIntsAreZeroWhenTheFixedCallbackIsEntered) {
    sdlm::element element(lib(), "inv");
    element.store_callback(SDLM_CALLBACK_READ_INPUT_FIXED, generic(noting_fixed));
    element.set_kind(0, SDLM_INPUT_FIXED_POINT);
    seen.clear();
    answer = 0.75;
    // The first two rows leave non-zero values behind, which would show up on the next entry if
    // the ints were not zeroed before each call.
    const int formats[][5] = {{8, 4, 1, 2, 1}, {-1, -1, -1, -1, -1}, {16, 8, 0, 1, 0}};
    for (const auto& format : formats) {
        std::copy(format, format + 5, format_to_report);
        element.calculate();
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const seen_call& call : seen) {
        EXPECT_EQ(call.port, 0);
        EXPECT_EQ(call.sub_index, 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(call.format[i], 0) << i;
    }
}

// The inverter turns a low input into 1.0 and a high one into 0.0, so its output tells on which
// side of 0.5 the quantised value fell.
TEST(ReadPath, AFixedPointInputIsQuantisedBeforeTheThreshold) {
    sdlm::element element(lib(), "inv");
    struct fixed_case {
        double value;
        sdlm::fixed_format format;
        double inverted;  // the inverter's output
    };
    const std::vector<fixed_case> cases = {
        // 0.49 with fraction length 1: floor stores 0 (low), nearest 1 = 0.5 (high).
        {0.49, {8, 1, 0, 0, 0}, 1.0},
        {0.49, {8, 1, 0, 1, 0}, 0.0},
        // 0.5 itself is high as a real, but floor with fraction length 0 stores 0.
        {0.5, {8, 0, 0, 0, 0}, 1.0},
        {0.5, {8, 1, 0, 0, 0}, 0.0},
        // 0.74 with fraction length 1: 1.48 floors to 1, which reads 0.5.
        {0.74, {8, 1, 0, 0, 0}, 0.0},
        // Toward zero on a negative value stays low.
        {-0.6, {8, 0, 0, 2, 0}, 1.0},
        // Out of range: 130 wraps to -126 (low), saturates to 127 (high).
        {130.0, {8, 0, 0, 0, 0}, 1.0},
        {130.0, {8, 0, 1, 0, 0}, 0.0},
        {130.0, {8, 0, 2, 0, 0}, 1.0},
        // Unsigned: -5 wraps to 251 (high), saturates to 0 (low).
        {-5.0, {8, 0, 0, 0, 1}, 0.0},
        {-5.0, {8, 0, 1, 0, 1}, 1.0},
        // Odd signedness: only 0 is in range.
        {0.3, {8, 0, 0, 0, 5}, 1.0},
        // The zero format of a callback that fills nothing.
        {0.9, {0, 0, 0, 0, 0}, 1.0},
    };
    for (const fixed_case& tested : cases) {
        // One element serves all rows, so a result must not depend on the row before it.
        element.set_fixed(0, tested.value, tested.format);
        element.calculate();
        EXPECT_TRUE(same_double(element.output(0), tested.inverted))
            << tested.value << " wl " << tested.format.word_length << " fl " << tested.format.fraction_length << " overflow "
            << tested.format.overflow_mode << " rounding " << tested.format.rounding_mode << " signedness "
            << tested.format.signedness;
    }
}

// Input 0 stays high throughout, so the output follows input 1: 0.49 is stored as 0 under floor
// and as 1, read as 0.5, under nearest.
TEST(ReadPath, AFixedPointInputOnAGate) {
    sdlm::element element(lib(), "dand");
    element.set_real(0, 1.0);
    element.set_fixed(1, 0.49, sdlm::fixed_format{8, 1, 0, 0, 0});
    element.calculate();
    EXPECT_EQ(element.output(0), 0.0);
    element.set_fixed(1, 0.49, sdlm::fixed_format{8, 1, 0, 1, 0});
    element.calculate();
    EXPECT_EQ(element.output(0), 1.0);
}

TEST(ReadPath, AComplexInputUsesItsRealPart) {
    sdlm::element element(lib(), "inv");
    const std::vector<std::pair<std::pair<double, double>, double>> cases = {
        {{0.6, -5.0}, 0.0},
        {{0.4, 100.0}, 1.0},
        {{0.5, 0.0}, 0.0},
        {{0.49999999999999994, 1.0}, 1.0},
        {{std::numeric_limits<double>::quiet_NaN(), 1.0}, 1.0},
        {{-1.0, 0.9}, 1.0},
    };
    for (const auto& tested : cases) {
        element.set_complex(0, tested.first.first, tested.first.second);
        element.calculate();
        EXPECT_TRUE(same_double(element.output(0), tested.second)) << tested.first.first << " + " << tested.first.second << "i";
    }
}

TEST(ReadPath, WriteIsOneCallWithPortAndValue) {
    sdlm::element element(lib(), "nor");
    element.set_logging(true);
    element.set_real(0, 0.0);
    element.set_real(1, 0.0);
    element.calculate();
    ASSERT_EQ(element.writes().size(), 1u);
    EXPECT_EQ(element.writes()[0].port, 0);
    EXPECT_TRUE(same_double(element.writes()[0].value, 1.0));
    int write_calls = 0;
    // The comparison adds 1 for a write and 0 for other calls, which checks the log against the
    // separate list of writes.
    for (const sdlm::callback_call& call : element.log()) write_calls += call.number == 3;
    EXPECT_EQ(write_calls, 1);
}

}  // namespace
