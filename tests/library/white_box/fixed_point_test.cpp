// Fixed-point conversion of host values.
#include "framework/fixed_point.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.hpp"

namespace {

using kerno::tovar::apply_overflow;
using kerno::tovar::fixed_point_value;
using kerno::tovar::to_fixed_point;
using spine_test::same_double;

// Defined above conversion_cases because its NaN rows copy nan_value during initialization.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Names for the integer codes the conversion takes. Unscoped enums with an int base convert to the
// int fields without a cast, and rows can still use bare codes such as 9 or -1 that have no name.
enum overflow : int { wrap = 0, saturate = 1, zero = 2 };
enum rounding : int { floor_mode = 0, nearest = 1, toward_zero = 2 };
enum signedness : int { is_signed = 0, is_unsigned = 1 };

// Inputs in the argument order of to_fixed_point, followed by the expected result. stored is the
// scaled number, not the real one: 1.03 with fraction length 4 is 1.03 * 16 = 16.48, stored as 16.
struct conversion_case {
    int word_length;
    int fraction_length;
    double value;
    int overflow_mode;
    int rounding_mode;
    int signedness;
    double stored;
};

std::string describe(const conversion_case& tested) {
    std::ostringstream out;
    // Unrounded results such as 127.6 - 256.0 need all 17 digits to be told apart in a message.
    out.precision(17);
    out << "to_fixed_point(wl " << tested.word_length << ", fl " << tested.fraction_length << ", value " << tested.value
        << ", overflow " << tested.overflow_mode << ", rounding " << tested.rounding_mode << ", signedness "
        << tested.signedness << ") expected " << tested.stored;
    return out.str();
}

// Conversions whose stored value is known exactly.
const std::vector<conversion_case> conversion_cases = {
    // wl 8, fl 4, signed: range [-8, 7.9375].
    {8, 4, -1.03, wrap, floor_mode, is_signed, -17},
    {8, 4, -1.03, wrap, nearest, is_signed, -16},
    {8, 4, -1.03, wrap, toward_zero, is_signed, -16},
    {8, 4, 1.03, wrap, floor_mode, is_signed, 16},
    {8, 4, 1.03, wrap, nearest, is_signed, 16},
    {8, 4, 1.03, wrap, toward_zero, is_signed, 16},
    {8, 4, 1.03, saturate, toward_zero, is_signed, 16},
    // Ties go toward plus infinity.
    {8, 0, 2.5, wrap, nearest, is_signed, 3},
    {8, 0, -2.5, wrap, nearest, is_signed, -2},
    {8, 1, 1.25, wrap, nearest, is_signed, 3},
    {8, 1, -1.25, wrap, nearest, is_signed, -2},
    {8, 0, -2.5, wrap, toward_zero, is_signed, -2},
    {8, 0, -2.5, wrap, floor_mode, is_signed, -3},
    // The range ends are in range; beyond them the overflow mode decides.
    {8, 4, 7.9375, wrap, floor_mode, is_signed, 127},
    {8, 4, -8, wrap, floor_mode, is_signed, -128},
    {8, 4, 7.95, saturate, floor_mode, is_signed, 127},
    {8, 4, -8.01, saturate, floor_mode, is_signed, -128},
    // wl 8, fl 0, signed.
    {8, 0, 130, wrap, floor_mode, is_signed, -126},
    {8, 0, 130, saturate, floor_mode, is_signed, 127},
    {8, 0, 130, zero, floor_mode, is_signed, 0},
    {8, 0, 130, 9, floor_mode, is_signed, 0},
    {8, 0, 130, -1, floor_mode, is_signed, 0},
    {8, 0, 130, INT_MIN, floor_mode, is_signed, 0},
    {8, 0, -130, wrap, floor_mode, is_signed, 126},
    {8, 0, -130, saturate, floor_mode, is_signed, -128},
    {8, 0, -130, zero, floor_mode, is_signed, 0},
    {8, 0, -130, 9, floor_mode, is_signed, 0},
    {8, 0, 600, wrap, floor_mode, is_signed, 88},
    {8, 0, -600, wrap, floor_mode, is_signed, -88},
    {8, 0, 128, wrap, floor_mode, is_signed, -128},
    {8, 0, -129, wrap, floor_mode, is_signed, 127},
    // wl 8, fl 0, unsigned.
    {8, 0, 300, wrap, floor_mode, is_unsigned, 44},
    {8, 0, 300, saturate, floor_mode, is_unsigned, 255},
    {8, 0, -5, wrap, floor_mode, is_unsigned, 251},
    {8, 0, -5, saturate, floor_mode, is_unsigned, 0},
    {8, 0, 255, wrap, floor_mode, is_unsigned, 255},
    {8, 0, 256, wrap, floor_mode, is_unsigned, 0},
    {8, 0, -256, wrap, floor_mode, is_unsigned, 0},
    {8, 0, 300, zero, floor_mode, is_unsigned, 0},
    // Out of range values are not rounded.
    {8, 0, 127.6, wrap, floor_mode, is_signed, 127.6 - 256.0},
    {8, 0, 127.6, saturate, floor_mode, is_signed, 127},
    {8, 0, 127.6, saturate, nearest, is_signed, 127},
    {8, 0, 127.6, saturate, toward_zero, is_signed, 127},
    {8, 0, -128.4, wrap, nearest, is_signed, -128.4 + 256.0},
    // wl 16, fl 8, signed.
    {16, 8, 200, wrap, floor_mode, is_signed, -14336},
    // Odd signedness: both ranges [0, 0], step 1.
    {8, 0, 0, wrap, floor_mode, 5, 0},
    {8, 0, 0.3, saturate, floor_mode, 5, 0},
    {8, 0, 0.3, wrap, floor_mode, 5, 0.3 - 1.0},
    {8, 0, -0.3, wrap, floor_mode, 5, -0.3 + 1.0},
    {8, 0, 3, wrap, floor_mode, 5, 0},
    {8, 0, -3, saturate, floor_mode, -1, 0},
    // Rounding mode 2 on 0 stores -0.0; other modes +0.0.
    {8, 4, 0, wrap, toward_zero, is_signed, -0.0},
    {8, 4, -0.0, wrap, toward_zero, is_signed, -0.0},
    {8, 4, 0, wrap, floor_mode, is_signed, 0.0},
    {8, 4, 0, wrap, nearest, is_signed, 0.0},
    {8, 4, 0.01, wrap, toward_zero, is_signed, 0.0},
    {8, 4, -0.01, wrap, toward_zero, is_signed, -0.0},
    // A rounding mode without a rule rounds as floor.
    {8, 4, -1.03, wrap, 7, is_signed, -17},
    {8, 4, 1.03, wrap, 7, is_signed, 16},
    {8, 0, 2.5, wrap, 7, is_signed, 2},
    {8, 0, -2.5, wrap, -1, is_signed, -3},
    {8, 0, -2.5, wrap, INT_MAX, is_signed, -3},
    // NaN is in range by the comparisons and stays NaN.
    {8, 4, nan_value, wrap, floor_mode, is_signed, nan_value},
    {8, 4, nan_value, saturate, nearest, is_signed, nan_value},
    {8, 4, nan_value, zero, toward_zero, is_unsigned, nan_value},
    // 0.49 with fraction length 1.
    {8, 1, 0.49, wrap, floor_mode, is_signed, 0},
    {8, 1, 0.49, wrap, nearest, is_signed, 1},
};

// The first rows show the order of steps: -1.03 * 16 = -16.48 lies inside [-128, 127], so it is
// rounded, to -17 by floor and to -16 by nearest or toward zero. A scaled value outside the range
// goes to the overflow rule instead.
TEST(FixedPoint, ConversionTable) {
    for (const conversion_case& tested : conversion_cases) {
        const fixed_point_value result = to_fixed_point(tested.word_length, tested.fraction_length, tested.value,
                                                        tested.overflow_mode, tested.rounding_mode, tested.signedness);
        // Plain equality would never pass a NaN row and would treat -0.0 and 0.0 as the same,
        // although the table lists them as different results.
        EXPECT_TRUE(same_double(result.value, tested.stored)) << describe(tested) << ", got " << result.value
                                                         << (std::signbit(result.value) ? " (sign set)" : "");
        // The format is carried through unchanged, even codes that have no rule, such as overflow
        // mode 9.
        EXPECT_EQ(result.word_length, tested.word_length) << describe(tested);
        EXPECT_EQ(result.fraction_length, tested.fraction_length) << describe(tested);
        EXPECT_EQ(result.overflow_mode, tested.overflow_mode) << describe(tested);
        EXPECT_EQ(result.rounding_mode, tested.rounding_mode) << describe(tested);
        EXPECT_EQ(result.signedness, tested.signedness) << describe(tested);
    }
}

// 127.6 is above the maximum 127, so it wraps before any rounding: 127.6 - 256 = -128.4, which is
// below the minimum -128. Code that uses a wrapped value must not assume it is an integer or
// within the integer range.
TEST(FixedPoint, WrappedOutOfRangeValueMayEndJustOutsideTheIntegerRange) {
    const fixed_point_value result = to_fixed_point(8, 0, 127.6, wrap, floor_mode, is_signed);
    // The subtraction leaves binary rounding error, so the result need not equal the literal
    // -128.4 exactly.
    EXPECT_NEAR(result.value, -128.4, 1e-12);
    EXPECT_LT(result.value, -128.0);
}

// Takes a value that is already scaled, so there is no fraction length argument. 130 wraps to 130
// - 256 = -126.
TEST(FixedPoint, ApplyOverflowDirectly) {
    EXPECT_EQ(apply_overflow(8, 130, wrap, is_signed), -126);
    EXPECT_EQ(apply_overflow(8, 130, saturate, is_signed), 127);
    EXPECT_EQ(apply_overflow(8, -130, saturate, is_signed), -128);
    EXPECT_EQ(apply_overflow(8, 130, zero, is_signed), 0);
    EXPECT_EQ(apply_overflow(8, 130, 9, is_signed), 0);
    EXPECT_EQ(apply_overflow(8, 300, saturate, is_unsigned), 255);
    EXPECT_EQ(apply_overflow(8, -1, saturate, is_unsigned), 0);
    // Signedness 5 has no rule, so both limits are 0 and saturating 7 gives 0.
    EXPECT_EQ(apply_overflow(8, 7, saturate, 5), 0);
    // 51200 is 200 * 256, the scaled value of the 16-bit row in the table; 51200 - 65536 = -14336.
    EXPECT_EQ(apply_overflow(16, 51200, wrap, is_signed), -14336);
}

// The repeated form of wrap: the reference for finite cases.
double naive_wrap(int word_length, double s, int signedness_code) {
    // These starting values are also the final limits for a signedness other than 0 or 1: the
    // range [0, 0], where the last branch gives step 1 again.
    double ilo = 0.0;
    double ihi = 0.0;
    double step = 1.0;
    if (signedness_code == 0) {
        ihi = std::pow(2.0, word_length - 1) - 1;
        ilo = -std::pow(2.0, word_length - 1);
        // The step is the number of representable integers, 2^word_length: for 8 bits ilo is -128
        // and the step 256.
        step = -2 * ilo;
    } else if (signedness_code == 1) {
        ihi = std::pow(2.0, word_length) - 1;
        ilo = 0;
        step = ihi + 1;
    } else {
        step = ihi + 1;
    }
    // The direction is chosen once and never reversed, so a fractional value can pass the far
    // limit and stay there, as 127.6 does. NaN fails both comparisons and is returned as is.
    // Callers must keep s finite and moderate: infinity minus the step is still infinity, so the
    // loop would not end.
    if (s > ihi) {
        s -= step;
        while (s > ihi) s -= step;
    } else if (s < ilo) {
        s += step;
        while (s < ilo) s += step;
    }
    return s;
}

// The two parts of a format that wrapping depends on.
struct sweep_format {
    int word_length;
    int signedness;
};

std::vector<sweep_format> sweep_formats() {
    std::vector<sweep_format> formats;
    // Small word lengths have short steps, so a sweep crosses every wrap boundary cheaply. Length
    // 0 is included for its unusual signed range, which is the single point -0.5 with step 1.
    for (int word_length = 0; word_length <= 11; ++word_length) {
        formats.push_back({word_length, is_signed});
        formats.push_back({word_length, is_unsigned});
    }
    formats.push_back({16, is_signed});
    formats.push_back({16, is_unsigned});
    // For these signedness codes the word length has no influence on the range or the step.
    for (int odd : {2, 5, -1}) formats.push_back({8, odd});
    return formats;
}

// Must agree with the step inside naive_wrap, since it decides how many wraps a sweep covers: 256
// for 8 bits, 1 for a signedness without a rule.
double step_of(const sweep_format& format) {
    return format.signedness == 0 || format.signedness == 1 ? std::pow(2.0, format.word_length) : 1.0;
}

// A sweep of scaled values s from -reach to reach by increment, where reach
// is steps_out wrap steps and a little more.  Integers and quarters are exact
// in binary, so the repeated form is exact too.
struct wrap_sweep {
    // Becomes the last part of the test name, so it must be unique and made of characters that are
    // valid there.
    const char* name;
    double increment;
    int steps_out;
    // Extra distance past the last full step, so the sweep also runs beyond that boundary.
    double margin;
};

class WrapSweep : public ::testing::TestWithParam<wrap_sweep> {};

// Compares apply_overflow with naive_wrap over one sweep for each format. Values inside the range
// are included and have to come back unchanged.
TEST_P(WrapSweep, EqualsRepeatedSubtraction) {
    const wrap_sweep& sweep = GetParam();
    for (const sweep_format& format : sweep_formats()) {
        // For 8 bits the integer sweep reaches 5 * 256 + 7 = 1287 and the quarter sweep 3 * 256 +
        // 3 = 771, on both sides of zero.
        const double reach = sweep.steps_out * step_of(format) + sweep.margin;
        // Adding 1 or 0.25 at this size is exact, so the double counter does not drift.
        for (double s = -reach; s <= reach; s += sweep.increment) {
            const double expected = naive_wrap(format.word_length, s, format.signedness);
            const double got = apply_overflow(format.word_length, s, wrap, format.signedness);
            // ASSERT ends the sweep at the first mismatch; otherwise one error could print many
            // thousands of messages.
            ASSERT_TRUE(same_double(got, expected))
                << "wl " << format.word_length << " signedness " << format.signedness << " s " << s << ": got " << got
                << (std::signbit(got) ? " (sign set)" : "") << ", repeated form " << expected;
            // Through to_fixed_point with fraction length 0 the range is the
            // integer range, and an in-range integer stores itself.
            if (s != std::floor(s)) continue;
            // Only whole numbers get this far. 1.25 in range would be floored to 1 by the
            // conversion, while naive_wrap leaves it at 1.25.
            const double converted = to_fixed_point(format.word_length, 0, s, wrap, floor_mode, format.signedness).value;
            ASSERT_TRUE(same_double(converted, expected))
                << "to_fixed_point wl " << format.word_length << " signedness " << format.signedness << " value " << s
                << ": got " << converted << ", repeated form " << expected;
        }
    }
}

// Quarters take four times as many points per step as integers, so that sweep covers fewer steps.
// The lambda names the two instances after their sweep instead of by index.
INSTANTIATE_TEST_SUITE_P(FixedPoint, WrapSweep,
                         ::testing::Values(wrap_sweep{"Integers", 1.0, 5, 7.0}, wrap_sweep{"Quarters", 0.25, 3, 3.0}),
                         [](const ::testing::TestParamInfo<wrap_sweep>& info) { return std::string(info.param.name); });

TEST(FixedPoint, WrapOfValuesManyStepsAway) {
    // Far enough for many repetitions, near enough for them to be exact.
    for (const sweep_format& format : {sweep_format{8, is_signed}, sweep_format{8, is_unsigned},
                                  sweep_format{3, is_signed}, sweep_format{8, 5}}) {
        // With step 256, 1e6 + 3 needs 3906 subtractions to reach 67 in the signed 8-bit format.
        // With signedness 5 the step is 1, so the repetition runs millions of times. The halves
        // and quarters are still exact at this size.
        for (double s : {1e6 + 3, -1e6 - 3, 2345678.0, -3456789.0, 1e6 + 0.5, -1e6 - 0.75}) {
            EXPECT_TRUE(same_double(apply_overflow(format.word_length, s, wrap, format.signedness),
                                    naive_wrap(format.word_length, s, format.signedness)))
                << "wl " << format.word_length << " signedness " << format.signedness << " s " << s;
        }
    }
}

TEST(FixedPoint, WrapOfAHugeFiniteValueEndsInTheWrapInterval) {
    // So far out that subtracting the step no longer changes the value: the
    // repetition would never end, the direct computation does.
    for (double s : {1e300, -1e300, DBL_MAX, -DBL_MAX, 0x1p60, -0x1p60}) {
        const double signed_result = apply_overflow(8, s, wrap, is_signed);
        EXPECT_TRUE(std::isfinite(signed_result)) << s;
        // The interval depends on the side the value comes from. Subtracting stops at the first
        // value not above 127, somewhere in (-129, 127]; adding stops at the first value not below
        // -128, somewhere in [-128, 128).
        if (s > 0) {
            EXPECT_GT(signed_result, 127.0 - 256.0) << s;
            EXPECT_LE(signed_result, 127.0) << s;
        } else {
            EXPECT_GE(signed_result, -128.0) << s;
            EXPECT_LT(signed_result, -128.0 + 256.0) << s;
        }
        // Multiples of 256 wrap to 0 (every double this large is one).
        EXPECT_TRUE(same_double(signed_result, 0.0)) << s << " gave " << signed_result;
        EXPECT_TRUE(same_double(apply_overflow(8, s, wrap, is_unsigned), 0.0)) << s;
    }
}

// Infinity has no remainder by a finite step, so wrapping answers NaN instead of looping. The
// result is the same for both named signedness codes and for one without a rule, and also when the
// infinity passes through to_fixed_point.
TEST(FixedPoint, InfiniteScaledValueUnderWrapGivesNaN) {
    for (int sign : {0, 1, 5}) {
        EXPECT_TRUE(std::isnan(apply_overflow(8, inf, wrap, sign))) << sign;
        EXPECT_TRUE(std::isnan(apply_overflow(8, -inf, wrap, sign))) << sign;
        EXPECT_TRUE(std::isnan(to_fixed_point(8, 0, inf, wrap, floor_mode, sign).value)) << sign;
        EXPECT_TRUE(std::isnan(to_fixed_point(8, 4, -inf, wrap, nearest, sign).value)) << sign;
    }
    // A finite value whose scaled value overflows to infinity.
    EXPECT_TRUE(std::isnan(to_fixed_point(8, 2000, 1e300, wrap, floor_mode, is_signed).value));
    // Saturate and zero still answer their limits.
    EXPECT_EQ(apply_overflow(8, inf, saturate, is_signed), 127);
    // Saturating only compares with the limits, so an infinite value is no special case.
    EXPECT_EQ(apply_overflow(8, -inf, saturate, is_signed), -128);
    EXPECT_EQ(apply_overflow(8, inf, zero, is_signed), 0);
}

// as_real undoes the scaling. 0.49 * 2 = 0.98 becomes 0 by floor and 1 by nearest, so the real
// values are 0.0 and 0.5: the rounding mode alone decides whether a test against 0.5 passes.
TEST(FixedPoint, AsRealIsValueTimesTwoToMinusFractionLength) {
    const fixed_point_value low = to_fixed_point(8, 1, 0.49, wrap, floor_mode, is_signed);
    EXPECT_EQ(low.value, 0.0);
    EXPECT_EQ(low.as_real(), 0.0);
    EXPECT_FALSE(low.as_real() >= 0.5);
    const fixed_point_value high = to_fixed_point(8, 1, 0.49, wrap, nearest, is_signed);
    EXPECT_EQ(high.value, 1.0);
    EXPECT_EQ(high.as_real(), 0.5);
    EXPECT_TRUE(high.as_real() >= 0.5);

    // -17 / 16 = -1.0625. The outer parentheses keep the commas inside the braces from being read
    // as macro arguments.
    EXPECT_EQ((fixed_point_value{8, 4, -17, 0, 0, 0}.as_real()), -1.0625);
    EXPECT_EQ((fixed_point_value{8, 0, -128.4, 0, 0, 0}.as_real()), -128.4);
    // A negative fraction length scales up: 5 * 2^3 = 40.
    EXPECT_EQ((fixed_point_value{8, -3, 5, 0, 0, 0}.as_real()), 40.0);
    // 2^-1074 is the smallest positive double. A fraction length of 2000 underflows to 0 and -2000
    // overflows to infinity.
    EXPECT_EQ((fixed_point_value{8, 1074, 1, 0, 0, 0}.as_real()), 5e-324);
    EXPECT_EQ((fixed_point_value{8, 2000, 1, 0, 0, 0}.as_real()), 0.0);
    EXPECT_EQ((fixed_point_value{8, -2000, 1, 0, 0, 0}.as_real()), inf);
    // INT_MIN has no positive counterpart in int, so the exponent cannot be obtained by plainly
    // negating the fraction length.
    EXPECT_EQ((fixed_point_value{8, INT_MIN, 1, 0, 0, 0}.as_real()), inf);
    EXPECT_EQ((fixed_point_value{8, INT_MAX, 1, 0, 0, 0}.as_real()), 0.0);
    EXPECT_TRUE(std::isnan(fixed_point_value{8, 0, nan_value, 0, 0, 0}.as_real()));
}

// Combines 20 word lengths, 12 fraction lengths, 17 values and 150 mode combinations, 612,000
// conversions in all. The expected numbers are not checked; the test wants each call to finish,
// echo its format and keep NaN.
TEST(FixedPoint, HostileFormatsGiveAResult) {
    // Run under UBSan in the asan build: any undefined arithmetic aborts.
    const int word_lengths[] = {0, -1, -5, -30, 1, 31, 32, 53, 63, 64, 65, 1023, 1024, 1025, 2000, -2000,
                                INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};
    // The list has INT_MIN and its neighbour because only the first overflows when negated, and
    // 1074 because 2^-1074 is the last power of two before underflow to zero.
    const int fraction_lengths[] = {0, 1, -1, -5, 30, 64, 1074, 2000, -2000, INT_MIN, INT_MIN + 1, INT_MAX};
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.49, 0.5, 3.75, 1e300, -1e300, inf, -inf, nan_value,
                             DBL_MAX, -DBL_MAX, 5e-324, -5e-324, 130.0};
    const int overflow_modes[] = {0, 1, 2, 9, -1, INT_MIN};
    const int rounding_modes[] = {0, 1, 2, 7, -1};
    const int signednesses[] = {0, 1, 5, -1, INT_MAX};
    for (int word_length : word_lengths) {
        for (int fraction_length : fraction_lengths) {
            for (double value : values) {
                for (int overflow_mode : overflow_modes) {
                    for (int rounding_mode : rounding_modes) {
                        for (int signedness_code : signednesses) {
                            const fixed_point_value result = to_fixed_point(word_length, fraction_length, value, overflow_mode, rounding_mode, signedness_code);
                            ASSERT_EQ(result.word_length, word_length);
                            ASSERT_EQ(result.fraction_length, fraction_length);
                            ASSERT_EQ(result.overflow_mode, overflow_mode);
                            ASSERT_EQ(result.rounding_mode, rounding_mode);
                            ASSERT_EQ(result.signedness, signedness_code);
                            // Checked through as_real, so NaN has to survive both the conversion
                            // and the scaling back, whatever the format.
                            if (std::isnan(value)) {
                                ASSERT_TRUE(std::isnan(result.as_real()));
                            }
                        }
                    }
                }
                // The overflow function alone, with the scaled value as is
                // (its callers pass only values outside the range).
                for (int overflow_mode : overflow_modes) {
                    for (int signedness_code : signednesses) {
                        // The cast marks the result as dropped on purpose: with arbitrary ranges
                        // only completing the call matters. Rounding mode is not varied because
                        // apply_overflow does not take one.
                        static_cast<void>(apply_overflow(word_length, value, overflow_mode, signedness_code));
                    }
                }
            }
        }
    }
}

TEST(FixedPoint, WordLengthSixtyFourAndBeyond) {
    // 2^63 - 1 is not a double: the integer maximum is 2^63 as a double.
    EXPECT_EQ(apply_overflow(64, 1e30, saturate, is_signed), 0x1p63);
    // The minimum -2^63 is a power of two and therefore exact, unlike the maximum. The unsigned
    // maximum 2^64 - 1 rounds to 2^64 in the same way.
    EXPECT_EQ(apply_overflow(64, -1e30, saturate, is_signed), -0x1p63);
    EXPECT_EQ(apply_overflow(64, 1e30, saturate, is_unsigned), 0x1p64);
    EXPECT_EQ(to_fixed_point(64, 0, 12345.75, wrap, floor_mode, is_signed).value, 12345.0);
    // Word length 2000: every finite value is in range.
    EXPECT_EQ(to_fixed_point(2000, 0, 1e300, wrap, floor_mode, is_signed).value, 1e300);
    // The unsigned range starts at 0 for every word length, so -7.5 is out of range however long
    // the word is, and it saturates to 0.
    EXPECT_EQ(to_fixed_point(2000, 0, -7.5, saturate, nearest, is_unsigned).value, 0.0);
    // Word length 1024, signed: the step is infinite; the repeated form
    // subtracts it once and ends at minus infinity.
    EXPECT_EQ(apply_overflow(1024, 0x1.8p1023, wrap, is_signed), -inf);
    // The mirror case: adding the infinite step to a value below the minimum gives plus infinity.
    EXPECT_EQ(apply_overflow(1024, -0x1.8p1023, wrap, is_signed), inf);
    // Word length 0, signed: range [-0.5, -0.5], step 1.
    EXPECT_EQ(apply_overflow(0, 0.75, wrap, is_signed), naive_wrap(0, 0.75, is_signed));
    // 0.75 - 1 = -0.25 is still above -0.5, so a second step follows and gives -1.25. The literal
    // pins the answer independently of naive_wrap.
    EXPECT_EQ(apply_overflow(0, 0.75, wrap, is_signed), -1.25);
}

}  // namespace
