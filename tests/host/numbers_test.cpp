// The one number grammar: what it reads, what it refuses and why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sdlm/numbers.hpp"

namespace sdlm::numbers {
namespace {

struct real_case {
    const char* text;
    double value;
};

TEST(ReadReal, ReadsEveryFormOfTheGrammar) {
    // Some rows sit on an edge: the least and the greatest double must be read without a warning
    // or an error, and 0x10000000000000000 is 2^64, which no 64-bit integer holds. Grouping works
    // on both sides of the point: 1_0.2_5e+1 is 10.25 * 10 = 102.5.
    const real_case cases[] = {
        {"0", 0.0},         {"42", 42.0},          {"-7", -7.0},           {"+3", 3.0},
        {"1_000", 1000.0},  {"0x1F", 31.0},        {"0XfF_fF", 65535.0},   {"0b1011", 11.0},
        {"-0b1_1", -3.0},   {"2.5", 2.5},          {".5", 0.5},            {"5.", 5.0},
        {"1e3", 1000.0},    {"1E-2", 0.01},        {"1_0.2_5e+1", 102.5},  {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"0x10000000000000000", 18446744073709551616.0},
        {"inf", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        // No row expects -123, so a reader that reports success without storing a value is caught.
        double value = -123.0;
        const reading read = read_real(c.text, value);
        EXPECT_TRUE(read.ok()) << c.text << ": " << read.error;
        EXPECT_EQ(read.warning, "") << c.text;
        // Exact equality is intended: the reader must round a decimal such as 1E-2 to the same
        // double as the compiler does.
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Kept out of the table because NaN is unequal to itself and would fail the comparison there.
    double value = 0.0;
    EXPECT_TRUE(read_real("NaN", value).ok());
    EXPECT_TRUE(std::isnan(value));
}

TEST(ReadReal, RefusesWhatIsNotANumber) {
    // An underscore must stand between two digits, which rules out "_1", "1_", "1__0", "1_.5",
    // "1e_5" and "0x_1". The whole text has to match: "0b102" is not read as 0b10 with a rest.
    // Hexadecimal fractions, surrounding blanks and the full-width digit at the end are refused as
    // well.
    for (const char* text : {"", "-", "+", ".", "1x", "0b", "0b_", "0b102", "0x", "0xG", "_1", "1_", "1__0", "1_.5",
                             "1._5", "1e", "1e+", "1e_5", "e5", "0x1.8p3", "1.2.3", " 1", "1 ", "infinit", "nan1", "--1",
                             "0x_1", "１"}) {
        double value = 7.0;
        const reading read = read_real(text, value);
        EXPECT_EQ(read.error, "'" + std::string(text) + "' is not a number") << text;
        // A refused text leaves the caller's variable as it was; the tests below check the same.
        EXPECT_EQ(value, 7.0) << text;
    }
}

TEST(ReadReal, ValueBeyondTheLargestDoubleIsAnErrorNotInfinity) {
    // A 1 followed by 256 hexadecimal zeros is 16^256 = 2^1024, the first power of two above the
    // greatest double.
    const std::string beyond_in_hex = "0x1" + std::string(256, '0');  // 2^1024
    // The last two exponents are the greatest 64-bit integer and one that fits no 64-bit integer,
    // so the exponent itself must not overflow while being read.
    for (const std::string& text : {std::string("1e400"), std::string("-1.8e308"), beyond_in_hex,
                                    std::string("1e9223372036854775807"), std::string("1e99999999999999999999999")}) {
        double value = 7.0;
        const reading read = read_real(text, value);
        // A negative value such as -1.8e308 is also called too large: the limit is on the
        // magnitude.
        EXPECT_EQ(read.error, "'" + std::string(text) +
                                  "' is too large; the limit is 1.7976931348623157e+308 (write inf for infinity)");
        EXPECT_EQ(value, 7.0);
    }
}

TEST(ReadReal, ValueTooSmallForADoubleReadsAsZeroWithAWarning) {
    // 2e-324 is less than half the least double and so rounds to 0. In the row with the long run
    // of zeros the exponent -300 alone would be in range; digits and exponent must be judged
    // together.
    for (const char* text : {"-1e-999", "2e-324", "0.0000000000000000000000000000000000000000000000001e-300",
                             "1e-9223372036854775808", "1e-99999999999999999999999"}) {
        double value = 7.0;
        const reading read = read_real(text, value);
        EXPECT_TRUE(read.ok()) << text;
        // Since -0.0 equals 0.0, this does not settle the sign of the result for "-1e-999".
        EXPECT_EQ(value, 0.0) << text;
        EXPECT_EQ(read.warning, "'" + std::string(text) +
                                    "' is nearer to 0 than the least double, 4.9406564584124654e-324, and reads as 0");
    }
    double zero = 7.0;
    EXPECT_EQ(read_real("0e-999", zero).warning, "");  // zero written as zero
    EXPECT_EQ(zero, 0.0);
}

TEST(ReadWhole, ReadsIntegersAndWholeDecimalsWithinBounds) {
    struct whole_case {
        const char* text;
        std::int64_t value;
    };
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // The magnitude of the least value is 2^63, one more than the greatest positive one, so the
    // sign has to be taken into account before the range is checked. Decimals count when their
    // value is whole: 1e6 and 2.0.
    const whole_case cases[] = {{"1_0", 10},
                                {"0b101", 5},
                                {"0x7fffffffffffffff", most},
                                {"-9223372036854775808", least},
                                {"-0x8000000000000000", least},
                                {"1e6", 1000000},
                                {"2.0", 2},
                                {"-0", 0}};
    for (const auto& c : cases) {
        std::int64_t value = 99;
        const reading read = read_whole(c.text, least, most, value);
        EXPECT_TRUE(read.ok()) << c.text << ": " << read.error;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ReadWhole, NamesTheLimitOfAValueOutOfBounds) {
    struct refused {
        const char* text;
        std::int64_t least, most;
        // The part of the message after the quoted text.
        std::string error;
    };
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // Being whole is judged before the bounds: 1e400 is whole and gets the integer limit, not the
    // one for doubles, while 1e-999 is not rounded to 0 and is refused as a fraction.
    // 9223372036854775808 exceeds the limit by one, a difference lost if the value went through a
    // double.
    const refused cases[] = {
        {"99999999999999999999999", least, most, "is too large; the limit is 9223372036854775807"},
        {"9223372036854775808", least, most, "is too large; the limit is 9223372036854775807"},
        {"-9223372036854775809", least, most, "is too small; the least allowed is -9223372036854775808"},
        {"1e19", least, most, "is too large; the limit is 9223372036854775807"},
        {"1e400", least, most, "is too large; the limit is 9223372036854775807"},
        {"0x7fffffffffffffff", 1, 1000000000000, "is too large; the limit is 1000000000000"},
        {"0", 1, 10, "is too small; the least allowed is 1"},
        {"-1e3", 0, 10, "is too small; the least allowed is 0"},
        {"1.5", least, most, "is not a whole number"},
        {"1e-999", least, most, "is not a whole number"},
        {"inf", least, most, "is not a whole number"},
        {"nan", least, most, "is not a whole number"},
        {"0b_", least, most, "is not a number"},
        {"ten", least, most, "is not a number"},
    };
    for (const auto& c : cases) {
        std::int64_t value = 99;
        const reading read = read_whole(c.text, c.least, c.most, value);
        EXPECT_EQ(read.error, "'" + std::string(c.text) + "' " + c.error) << c.text;
        EXPECT_EQ(value, 99) << c.text;
    }
}

TEST(ReadUnsigned, CoversTheWholeSixtyFourBitRange) {
    std::uint64_t value = 0;
    ASSERT_TRUE(read_unsigned("18446744073709551615", value).ok());
    EXPECT_EQ(value, 18446744073709551615ull);
    ASSERT_TRUE(read_unsigned("0b101", value).ok());
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(read_unsigned("0xDEAD_BEEF", value).ok());
    EXPECT_EQ(value, 0xDEADBEEFu);
    // This is 2^64, one past the greatest value. Too large and negative share one message that
    // names both ends of the range.
    EXPECT_EQ(read_unsigned("18446744073709551616", value).error,
              "'18446744073709551616' is outside 0 to 18446744073709551615");
    EXPECT_EQ(read_unsigned("-1", value).error, "'-1' is outside 0 to 18446744073709551615");
    EXPECT_EQ(read_unsigned("0.5", value).error, "'0.5' is not a whole number");
}

TEST(Format, ReadsBackAsTheSameDouble) {
    // The values include both extremes of the positive doubles, 0.1, which has no exact binary
    // form, and 123456789.125, which needs twelve digits and would be spoiled by the six that
    // streams print by default.
    for (const double v : {0.0, 1.0, 0.1, -2.5e-300, 1.7976931348623157e308, 4.9406564584124654e-324, 123456789.125}) {
        double back = 0.0;
        // What format writes must itself belong to the grammar that read_real accepts, exponents
        // included.
        ASSERT_TRUE(read_real(format(v), back).ok()) << format(v);
        EXPECT_EQ(back, v);
    }
}

}  // namespace
}  // namespace sdlm::numbers
