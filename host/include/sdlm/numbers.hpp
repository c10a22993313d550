// The one way sdlm reads a number, in a bench and on its command line.
//
//   number   = [sign] (integer | decimal | "inf" | "infinity" | "nan")
//   integer  = digits | "0x" hex-digits | "0b" binary-digits
//   decimal  = digits "." [digits] [exponent] | "." digits [exponent]
//            | digits exponent
//   exponent = ("e" | "E") [sign] digits
//
// A single '_' may stand between two digits of a run (1_000, 0b1010_0101,
// 0xFF_FF), nowhere else.  Letters in prefixes, exponents, hex digits and
// the words inf and nan are read regardless of case.  The text is read the
// same way whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sdlm::numbers {

// What reading a number found; an empty error means the value was read.
struct reading {
    std::string error;    // why the text is refused, e.g. "'1x' is not a number"
    std::string warning;  // a value read, but not as written: "'1e-999' ... reads as 0"

    bool ok() const { return error.empty(); }
};

// A real number.  A value beyond the largest finite double is an error
// (write inf for infinity); one too small for a double reads as 0 with a
// warning.
reading read_real(std::string_view text, double& value);

// A whole number from least to most: an integer, or a decimal whose value
// is whole (1e6).  A value outside the bounds is an error that names them.
reading read_whole(std::string_view text, std::int64_t least, std::int64_t most, std::int64_t& value);

// A whole number from 0 to 2^64 - 1 (a seed).
reading read_unsigned(std::string_view text, std::uint64_t& value);

// Shortest text that reads back as the same double ("1", "0.47", "nan").
std::string format(double value);

}  // namespace sdlm::numbers
