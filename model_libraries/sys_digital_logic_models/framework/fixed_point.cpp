#include "framework/fixed_point.hpp"

#include <cmath>
#include <cstdint>

#include "framework/numeric.hpp"

namespace kerno::tovar {
namespace {

// Exponents are differences of host ints; 64 bits keep them exact.
std::int64_t difference(std::int64_t a, std::int64_t b) { return a - b; }

double round_scaled(double s, int rounding_mode) {
    switch (rounding_mode) {
        case 1:
            return std::floor(s + 0.5);
        case 2:
            return std::floor(std::fabs(s)) * (s > 0 ? 1.0 : -1.0);
        default:  // 0, and modes without a rule of their own
            return std::floor(s);
    }
}

// Wrapping subtracts the step from s until it is no longer above ihi, or
// adds it until it is no longer below ilo.  One step at a time that never
// ends for an s so far out that the step no longer changes it, so the result
// is computed directly: fmod gives the residue of s exactly, the count of steps
// that brings it into the end interval ((ihi - step, ihi] from above,
// [ilo, ilo + step) from below) is computed, and a bounded number of single
// steps corrects that count where it rounded.  Wherever the repeated form is
// exact this gives its result; a zero result is +0.0, as the last addition
// or subtraction of the repeated form gives.  An infinite s has no residue
// and gives NaN.
double wrap_from_above(double s, double ihi, double step) {
    // A step of 2^1024 or more is infinite: one subtraction ends the repetition.
    if (std::isinf(step)) return s - step;
    double t = std::fmod(s, step);
    if (t > ihi) t -= std::ceil((t - ihi) / step) * step;
    for (int i = 0; i < 2 && t > ihi; ++i) t -= step;
    for (int i = 0; i < 2 && t + step <= ihi; ++i) t += step;
    return t == 0.0 ? 0.0 : t;
}

double wrap_from_below(double s, double ilo, double step) {
    if (std::isinf(step)) return s + step;
    double t = std::fmod(s, step);
    if (t < ilo) t += std::ceil((ilo - t) / step) * step;
    for (int i = 0; i < 2 && t < ilo; ++i) t += step;
    for (int i = 0; i < 2 && t - step >= ilo; ++i) t -= step;
    return t == 0.0 ? 0.0 : t;
}

}  // namespace

double fixed_point_value::as_real() const {
    return value * power_of_two(-static_cast<std::int64_t>(fraction_length));
}

fixed_point_value to_fixed_point(int word_length, int fraction_length, double value,
                                 int overflow_mode, int rounding_mode, int signedness) {
    fixed_point_value result{word_length, fraction_length, 0.0,
                             overflow_mode, rounding_mode, signedness};
    double lo = 0.0;
    double hi = 0.0;
    const double resolution = power_of_two(-static_cast<std::int64_t>(fraction_length));
    if (signedness == 0) {
        const double half_range = power_of_two(difference(word_length, fraction_length) - 1);
        hi = half_range - resolution;
        lo = -half_range;
    } else if (signedness == 1) {
        hi = power_of_two(difference(word_length, fraction_length)) - resolution;
    }
    const double s = value * power_of_two(fraction_length);
    if (lo > value || value > hi) {
        result.value = apply_overflow(word_length, s, overflow_mode, signedness);
    } else {
        result.value = round_scaled(s, rounding_mode);
    }
    return result;
}

double apply_overflow(int word_length, double s, int overflow_mode, int signedness) {
    double ilo = 0.0;
    double ihi = 0.0;
    double step = 1.0;
    if (signedness == 0) {
        ilo = -power_of_two(static_cast<std::int64_t>(word_length) - 1);
        ihi = -ilo - 1.0;
        step = -2.0 * ilo;
    } else if (signedness == 1) {
        ihi = power_of_two(word_length) - 1.0;
        step = ihi + 1.0;
    }
    switch (overflow_mode) {
        case 1:
            return s > ihi ? ihi : ilo;
        case 0:
            if (s > ihi) return wrap_from_above(s, ihi, step);
            if (s < ilo) return wrap_from_below(s, ilo, step);
            return s;
        default:
            return 0.0;
    }
}

}  // namespace kerno::tovar
