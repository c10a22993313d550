// Conversions shared by every model: logic levels from port values and
// saturating conversions of host-supplied doubles to integer fields.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kerno::tovar {

// A port value is high at 0.5 or more; everything else, NaN included, is low.
inline bool to_level(double value) { return value >= 0.5; }

// Truncates toward zero; NaN gives 0 and values beyond the range give the
// nearest limit, so no double a host can pass makes the conversion undefined.
inline std::int32_t saturating_int32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// As saturating_int32 for 64 bits; 2^63 or more saturates to the maximum.
inline std::int64_t saturating_int64(double value) {
    if (!(value == value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// 2 to the power n for any integer n; overflows to inf and underflows to 0.
inline double power_of_two(std::int64_t n) { return std::pow(2.0, static_cast<double>(n)); }

}  // namespace kerno::tovar
