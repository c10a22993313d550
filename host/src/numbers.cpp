/*
 * Turns text into a double, a bounded signed 64-bit integer or an unsigned 64-bit integer, and a
 * double back into text. The readers have scan() split the text into sign, form and cleaned
 * digits, then convert those digits and judge the range; short plain integers skip that step. The
 * two integer readers keep integer text exact, while text such as 1e6 goes through read_real() and
 * must prove whole. A failure is reported in the reading's error and leaves the output argument as
 * it was; a warning comes with a value that is set. No state is kept between calls.
 */
#include "sdlm/numbers.hpp"

#include "sdlm/ascii.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace sdlm::numbers {
namespace {

enum class form { invalid, integer, decimal, infinity, not_a_number };

// A number's text taken apart: its sign, its form and its digits without
// prefix and separators.
struct scanned {
    // Stays invalid until a scan succeeds, so a fresh scanned{} doubles as the failure answer.
    form kind = form::invalid;
    bool negative = false;
    int base = 10;
    std::string digits;  // integer: the digits; decimal: the text for from_chars
    int scale = 0;       // decimal: roughly the power of ten of its leading digit
    // Lets read_real() tell a written 0.0 from a number such as 1e-400 that merely came out as 0.
    bool zero = true;    // every digit is 0
};

using ascii::lower;

// Ignores case in text only: word must already be in lower case, or nothing matches.
bool same_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != word[i]) return false;
    }
    return true;
}

bool is_digit(char c, int base) {
    if (base == 2) return c == '0' || c == '1';
    if (base == 10) return c >= '0' && c <= '9';
    const char l = lower(c);
    return (c >= '0' && c <= '9') || (l >= 'a' && l <= 'f');
}

// Reads a run of digits of base from at, with single '_' between digits,
// appending the digits to out; answers false when the run is empty or a
// separator does not stand between two digits.
bool digit_run(std::string_view text, std::size_t& at, int base, std::string& out) {
    const std::size_t start = at;
    while (at < text.size()) {
        if (is_digit(text[at], base)) {
            // Separators are dropped here, so 1_000 comes out as 1000, which std::from_chars can
            // take whole.
            out += text[at++];
        } else if (text[at] == '_' && at > start && at + 1 < text.size() && is_digit(text[at + 1], base)) {
            // Steps over the separator alone; the digit after it is read on the next turn. In 1__0
            // the first '_' has no digit after it, so the run ends there and the caller rejects
            // the text because characters are left over.
            ++at;
        } else {
            break;
        }
    }
    return at > start;
}

// An empty string counts as zero too, which scan_decimal() needs for the missing half of .5 or 5.
bool all_zero(const std::string& digits) { return digits.find_first_not_of("0._") == std::string::npos; }

// Beyond this power of ten every double overflows or underflows.
constexpr long limit_of_scale = 100000;

// An exponent's value ([sign] digits), held within +-limit_of_scale.
long saturated_exponent(const std::string& exponent) {
    long value = 0;
    for (const char c : exponent) {
        // Digits are ignored once the value reaches the limit, so a very long exponent cannot
        // overflow the long. The last digit taken may carry it to 999999 at most; scan_decimal()
        // clamps the final scale.
        if (c >= '0' && c <= '9' && value < limit_of_scale) value = value * 10 + (c - '0');
    }
    return exponent[0] == '-' ? -value : value;
}

// The decimal form: mantissa digits, an optional fraction and exponent.
bool scan_decimal(std::string_view text, std::size_t at, scanned& out) {
    std::string whole, fraction;
    const bool has_whole = digit_run(text, at, 10, whole);
    bool has_point = false, has_fraction = false;
    if (at < text.size() && text[at] == '.') {
        has_point = true;
        ++at;
        has_fraction = digit_run(text, at, 10, fraction);
    }
    // Either side of the point may be empty, as in 5. or .5, but a lone point or an empty text is
    // no number.
    if (!has_whole && !has_fraction) return false;
    std::string exponent;
    bool has_exponent = false;
    if (at < text.size() && lower(text[at]) == 'e') {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent += text[at++];
        // An e must be followed by digits, so 1e and 1e+ are rejected. This also means
        // saturated_exponent() never sees an empty string.
        if (!digit_run(text, at, 10, exponent)) return false;
        has_exponent = true;
    }
    // Characters left over, such as the x in 12x, make the whole text invalid.
    if (at != text.size()) return false;
    out.zero = all_zero(whole) && all_zero(fraction);
    // Without point or exponent the digits stay an integer, so the callers can convert them
    // exactly instead of through a double.
    if (!has_point && !has_exponent) {
        out.kind = form::integer;
        out.digits = whole;
        return true;
    }
    out.kind = form::decimal;
    // Both halves are filled in, giving std::from_chars one regular shape: .5 becomes 0.5 and 5e3
    // becomes 5.0e3.
    out.digits = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
    if (has_exponent) out.digits += "e" + exponent;
    // The leading digit's power of ten, enough to tell overflow from underflow.
    const std::size_t first = whole.find_first_not_of('0');
    // Counts whole digits from the first nonzero one, or else the zeros after the point, negated:
    // 123.4 gives 3 and 0.001 gives -2. With an exponent added, 1e400 gives 401 and 1e-400 gives
    // -399, so the sign alone separates overflow from underflow.
    long scale = first != std::string::npos ? static_cast<long>(whole.size() - first)
                                             : -static_cast<long>(fraction.find_first_not_of('0'));
    if (has_exponent) scale += saturated_exponent(exponent);
    out.scale = scale > limit_of_scale ? limit_of_scale : (scale < -limit_of_scale ? -limit_of_scale : static_cast<int>(scale));
    return true;
}

// The commonest number, plain decimal digits that cannot overflow 64 bits
// (at most 19 of them), read without taking it apart: true when text is one.
bool plain_digits(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t sum = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        sum = sum * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Written only after the last character has passed, so a caller may hand in its own output and
    // still fall back to scan() when this answers false.
    value = sum;
    return true;
}

scanned scan(std::string_view text) {
    scanned out;
    std::size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        out.negative = text[0] == '-';
        // The sign is kept apart from the digits, so they are converted as a magnitude, and
        // std::from_chars, which takes no leading plus, never meets one.
        at = 1;
    }
    const std::string_view body = text.substr(at);
    if (same_word(body, "inf") || same_word(body, "infinity")) {
        out.kind = form::infinity;
        out.zero = false;
        return out;
    }
    if (same_word(body, "nan")) {
        out.kind = form::not_a_number;
        out.zero = false;
        return out;
    }
    // The prefix is tested before the decimal form, which would stop at the x or b and reject the
    // text.
    if (body.size() >= 2 && body[0] == '0' && (lower(body[1]) == 'x' || lower(body[1]) == 'b')) {
        out.base = lower(body[1]) == 'x' ? 16 : 2;
        at += 2;
        // A prefix alone, as in 0x, or one followed by a separator, as in 0x_ff, has an empty run
        // and is invalid. A fresh scanned{} is returned so that no half-filled sign, base or
        // digits get out.
        if (!digit_run(text, at, out.base, out.digits) || at != text.size()) return scanned{};
        out.kind = form::integer;
        out.zero = all_zero(out.digits);
        return out;
    }
    if (!scan_decimal(text, at, out)) return scanned{};
    return out;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The digits' value, false when it exceeds 2^64 - 1.
bool magnitude(const scanned& number, std::uint64_t& value) {
    const char* begin = number.digits.data();
    const char* end = begin + number.digits.size();
    const auto result = std::from_chars(begin, end, value, number.base);
    return result.ec == std::errc() && result.ptr == end;
}

double integer_as_real(const scanned& number) {
    std::uint64_t exact = 0;
    // Values up to 2^64 - 1 are converted from their exact integer; longer digit strings take the
    // floating-point ways below.
    if (magnitude(number, exact)) return static_cast<double>(exact);
    double value = 0.0;
    const char* begin = number.digits.data();
    const char* end = begin + number.digits.size();
    if (number.base == 2) {
        // std::chars_format has no binary form, so the bits are accumulated by hand. A number too
        // long for a double grows to infinity by itself, which read_real() checks for.
        for (const char c : number.digits) value = value * 2.0 + (c - '0');
        return value;
    }
    const auto result = std::from_chars(begin, end, value,
                                        number.base == 16 ? std::chars_format::hex : std::chars_format::general);
    // An integer has no fraction or negative exponent, so out of range can only mean too large
    // here.
    return result.ec == std::errc() ? value : std::numeric_limits<double>::infinity();
}

std::string beyond_doubles(std::string_view text) {
    return quoted(text) + " is too large; the limit is 1.7976931348623157e+308 (write inf for infinity)";
}

}  // namespace

// Converts the magnitude and applies the sign last, so -0 gives a negative zero. Infinity and NaN
// count as successful readings; callers that cannot use them must test for them, as whole_real()
// does.
reading read_real(std::string_view text, double& value) {
    reading result;
    const scanned number = scan(text);
    const double sign = number.negative ? -1.0 : 1.0;
    switch (number.kind) {
        case form::invalid:
            result.error = quoted(text) + " is not a number";
            return result;
        case form::infinity:
            value = sign * std::numeric_limits<double>::infinity();
            return result;
        case form::not_a_number:
            value = std::numeric_limits<double>::quiet_NaN();
            return result;
        case form::integer: {
            const double magnitude_value = integer_as_real(number);
            if (std::isinf(magnitude_value)) {
                result.error = beyond_doubles(text);
            } else {
                value = sign * magnitude_value;
            }
            return result;
        }
        case form::decimal:
            break;
    }
    double magnitude_value = 0.0;
    const char* begin = number.digits.data();
    const char* end = begin + number.digits.size();
    const auto parsed = std::from_chars(begin, end, magnitude_value);
    // std::from_chars reports overflow and underflow with the same error code, so the scale
    // decides: 1e400 has 401 and is an error, 1e-400 has -399 and goes on to the warning.
    if (parsed.ec == std::errc::result_out_of_range && number.scale > 0) {
        result.error = beyond_doubles(text);
        return result;
    }
    // Catches underflow whether it is reported as out of range or as a plain 0; number.zero keeps
    // a written 0.0 from being warned about.
    if (parsed.ec == std::errc::result_out_of_range || (magnitude_value == 0.0 && !number.zero)) {
        value = sign * 0.0;
        result.warning = quoted(text) + " is nearer to 0 than the least double, 4.9406564584124654e-324, and reads as 0";
        return result;
    }
    value = sign * magnitude_value;
    return result;
}

namespace {

// A number that is no integer literal, read as a real that must be whole
// (1e6): answers whether it is one, else sets result.error, to beyond() for
// a decimal too large even for a double.
template <class Beyond>
bool whole_real(std::string_view text, const scanned& number, Beyond beyond, double& real, reading& result) {
    if (number.kind == form::invalid) {
        result.error = quoted(text) + " is not a number";
        return false;
    }
    const reading as_real = read_real(text, real);
    // For a decimal, an error from read_real() means overflow, so the caller's range message fits
    // better than saying it is not whole.
    if (!as_real.ok() && number.kind == form::decimal) {
        result.error = beyond();
        return false;
    }
    // The warning has to be tested as well: 1e-400 reads as 0, which is finite and equal to its
    // floor, yet the written number is not whole. Infinity and NaN are turned away by isfinite().
    if (!as_real.ok() || !std::isfinite(real) || std::floor(real) != real || !as_real.warning.empty()) {
        result.error = quoted(text) + " is not a whole number";
        return false;
    }
    return true;
}

}  // namespace

reading read_whole(std::string_view text, std::int64_t least, std::int64_t most, std::int64_t& value) {
    reading result;
    std::uint64_t plain = 0;  // below 10^19, so within int64 when at most its largest
    // The comparison with the largest int64 comes before the casts, since 19 digits can reach
    // 9999999999999999999. Plain digits outside the bounds are not reported here but fall through
    // to scan(), which leads to the proper message.
    if (plain_digits(text, plain) && plain <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
        static_cast<std::int64_t>(plain) >= least && static_cast<std::int64_t>(plain) <= most) {
        value = static_cast<std::int64_t>(plain);
        return result;
    }
    const scanned number = scan(text);
    const auto too_large = [&] { return quoted(text) + " is too large; the limit is " + std::to_string(most); };
    const auto too_small = [&] { return quoted(text) + " is too small; the least allowed is " + std::to_string(least); };
    if (number.kind == form::integer) {
        std::uint64_t size = 0;
        // More than 64 bits is outside int64 whatever the bounds are, so the sign alone picks the
        // message.
        if (!magnitude(number, size)) {
            result.error = number.negative ? too_small() : too_large();
            return result;
        }
        constexpr std::uint64_t most_positive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign
        // and refused without it.
        if (size > most_positive + (number.negative ? 1 : 0)) {
            result.error = number.negative ? too_small() : too_large();
            return result;
        }
        const std::int64_t signed_value =
            number.negative ? static_cast<std::int64_t>(0 - size) : static_cast<std::int64_t>(size);
        if (signed_value < least) {
            result.error = too_small();
        } else if (signed_value > most) {
            result.error = too_large();
        } else {
            value = signed_value;
        }
        return result;
    }
    double real = 0.0;
    if (!whole_real(text, number, [&] { return number.negative ? too_small() : too_large(); }, real, result)) {
        return result;
    }
    // The constant is 2^63 as a double, the first value past int64. It is tested with >= so that
    // the cast below stays within range, even when most is the largest int64 and itself rounds up
    // to 2^63.
    if (real >= 9.2233720368547758e18 || real > static_cast<double>(most)) {
        result.error = too_large();
    } else if (real < -9.2233720368547758e18 || real < static_cast<double>(least)) {
        result.error = too_small();
    } else {
        value = static_cast<std::int64_t>(real);
    }
    return result;
}

reading read_unsigned(std::string_view text, std::uint64_t& value) {
    reading result;
    if (plain_digits(text, value)) return result;
    const scanned number = scan(text);
    const auto out_of_range = [&] { return quoted(text) + " is outside 0 to 18446744073709551615"; };
    if (number.kind == form::integer) {
        std::uint64_t size = 0;
        // A minus sign is allowed on zero alone: -0 reads as 0, while -1 is out of range.
        if (!magnitude(number, size) || (number.negative && size != 0)) {
            result.error = out_of_range();
        } else {
            value = size;
        }
        return result;
    }
    double real = 0.0;
    if (!whole_real(text, number, out_of_range, real, result)) return result;
    // The constant is 2^64 as a double, so the cast below sees only values that fit. A negative
    // zero from -0.0 is not below 0.0 and reads as 0.
    if (real < 0.0 || real >= 1.8446744073709552e19) {
        result.error = out_of_range();
    } else {
        value = static_cast<std::uint64_t>(real);
    }
    return result;
}

std::string format(double value) {
    char buffer[64];
    // Without a format or precision, std::to_chars writes the shortest text that reads back as the
    // same double, so 0.1 stays 0.1. That is far shorter than the buffer. No terminating null is
    // written, hence the length is taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace sdlm::numbers
