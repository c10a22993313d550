// Bound structs, their text, bound pairs and range texts.
#include "parameters/bounds.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kerno::bound_base;
using kerno::bound_pair;
using kerno::lower_bound_greater_than;
using kerno::lower_bound_greater_than_equal_to;
using kerno::upper_bound_less_than;
using kerno::upper_bound_less_than_equal_to;

// Edge values shared by the tables and loops below. Infinities, NaN and the smallest subnormal are
// where strict and inclusive comparisons, and the text of a limit, differ most from the ordinary
// case. The definitions have to stay above accept_cases and text_cases, which copy them while
// being initialized: namespace-scope objects in one file are initialized in order of definition.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();
// The sign of a NaN cannot be seen by comparing it, but it shows in the text as "-nan", so the
// text rows need a NaN whose sign is set explicitly.
const double negative_nan = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);
const double smallest = 5e-324;  // the smallest positive (subnormal) double

// One tag per concrete bound type, so that a table row can name a bound as plain data. gt and ge
// are lower bounds, lt and le are upper bounds.
enum class kind { gt, ge, lt, le };

// Builds a new bound of the tagged type and hands it back as bound_base, so accepts and to_string
// are reached through the base interface. The caller owns it, and the unique_ptr deletes through
// bound_base, which therefore needs a virtual destructor.
std::unique_ptr<bound_base> make(kind bound_kind, double limit) {
    switch (bound_kind) {
        case kind::gt: return std::make_unique<lower_bound_greater_than>(limit);
        case kind::ge: return std::make_unique<lower_bound_greater_than_equal_to>(limit);
        case kind::lt: return std::make_unique<upper_bound_less_than>(limit);
        case kind::le: return std::make_unique<upper_bound_less_than_equal_to>(limit);
    }
    // Reached only for a value outside the four enumerators. The tests dereference the result
    // without a check, so a new enumerator needs its own case above.
    return nullptr;
}

// Labels a bound in failure messages. The literals have static storage, so the returned pointer
// stays valid.
const char* name_of(kind bound_kind) {
    switch (bound_kind) {
        case kind::gt: return "greater_than";
        case kind::ge: return "greater_than_equal_to";
        case kind::lt: return "less_than";
        case kind::le: return "less_than_equal_to";
    }
    return "";
}

// One row asks whether a bound with this limit accepts this value. Rows are filled by position, so
// swapping limit and value would still compile: {lt, 32.0, 31.999999999999996, true} means
// 31.999999999999996 < 32.
struct accept_case {
    kind bound;
    double limit;
    double value;
    bool accepted;
};

std::string describe(const accept_case& tested) {
    std::ostringstream out;
    // With the default six digits, 31.999999999999996 would print as 32 and the message could not
    // tell two rows apart.
    out.precision(17);
    out << name_of(tested.bound) << "(" << tested.limit << ").accepts(" << tested.value << ")";
    return out.str();
}

// Each kind is tried at its limit and close to it. Signed zeros compare equal, so gt(0) rejects
// -0.0 while ge(0) accepts it. 31.999999999999996 is the double just below 32, and
// 2147483647.0000002 reads as the double just above 2147483647, so a tolerance in the comparison
// would fail these rows.
const std::vector<accept_case> accept_cases = {
    {kind::gt, 0.0, 0.0, false},
    {kind::gt, 0.0, -0.0, false},
    {kind::gt, 0.0, smallest, true},
    {kind::gt, 0.0, -smallest, false},
    {kind::gt, 0.0, inf, true},
    {kind::gt, 0.0, -inf, false},
    {kind::gt, 0.0, nan_value, false},
    {kind::gt, -0.0, 0.0, false},
    {kind::gt, -inf, -inf, false},
    {kind::gt, -inf, -DBL_MAX, true},
    {kind::ge, 0.0, 0.0, true},
    {kind::ge, 0.0, -0.0, true},
    {kind::ge, -0.0, 0.0, true},
    {kind::ge, 0.0, -smallest, false},
    {kind::ge, 0.0, smallest, true},
    {kind::ge, 0.0, DBL_MAX, true},
    {kind::ge, 0.0, nan_value, false},
    {kind::ge, -inf, -inf, true},
    {kind::ge, inf, DBL_MAX, false},
    {kind::ge, inf, inf, true},
    {kind::lt, 32.0, 31.999999999999996, true},
    {kind::lt, 32.0, 32.0, false},
    {kind::lt, 32.0, -inf, true},
    {kind::lt, 32.0, nan_value, false},
    {kind::lt, inf, inf, false},
    {kind::lt, inf, DBL_MAX, true},
    {kind::lt, 0.0, -0.0, false},
    {kind::lt, 0.0, -smallest, true},
    {kind::le, DBL_MAX, DBL_MAX, true},
    {kind::le, DBL_MAX, inf, false},
    {kind::le, DBL_MAX, -inf, true},
    {kind::le, DBL_MAX, nan_value, false},
    {kind::le, 2147483647.0, 2147483647.0, true},
    {kind::le, 2147483647.0, 2147483647.0000002, false},
    {kind::le, inf, inf, true},
    {kind::le, -0.0, 0.0, true},
    {kind::le, -inf, -inf, true},
    {kind::le, -inf, -DBL_MAX, false},
};

TEST(Bounds, AcceptsTable) {
    for (const accept_case& tested : accept_cases) {
        EXPECT_EQ(make(tested.bound, tested.limit)->accepts(tested.value), tested.accepted) << describe(tested);
    }
}

// Every ordered comparison with NaN is false, so accepts must come from a comparison that holds,
// not from a negated one: !(value <= limit) would let NaN through. The first inner loop puts NaN
// in the value, the second puts it in the limit.
TEST(Bounds, NoBoundAcceptsNaNAndANaNLimitAcceptsNothing) {
    const double values[] = {0.0, -0.0, 1.0, -1.0, DBL_MAX, -DBL_MAX, inf, -inf, smallest, nan_value, negative_nan};
    for (kind bound_kind : {kind::gt, kind::ge, kind::lt, kind::le}) {
        for (double limit : {0.0, -1.0, 32.0, DBL_MAX, inf, -inf}) {
            EXPECT_FALSE(make(bound_kind, limit)->accepts(nan_value)) << name_of(bound_kind) << " " << limit;
            EXPECT_FALSE(make(bound_kind, limit)->accepts(negative_nan)) << name_of(bound_kind) << " " << limit;
        }
        for (double value : values) {
            EXPECT_FALSE(make(bound_kind, nan_value)->accepts(value)) << name_of(bound_kind) << "(nan) " << value;
            EXPECT_FALSE(make(bound_kind, negative_nan)->accepts(value)) << name_of(bound_kind) << "(-nan) " << value;
        }
    }
}

// bound_base can be created on its own, so its defaults are observable. RangeTexts depends on the
// empty text to get a lone comma.
TEST(Bounds, BoundBaseRendersEmptyAndAcceptsNothing) {
    const bound_base base;
    EXPECT_EQ(base.to_string(), "");
    for (double value : {0.0, -0.0, 1.0, -1.0, DBL_MAX, -DBL_MAX, inf, -inf, smallest, nan_value}) {
        EXPECT_FALSE(base.accepts(value)) << value;
    }
}

// Expected text of a single bound. A lower bound puts its bracket before the number, an upper
// bound after it.
struct text_case {
    kind bound;
    double limit;
    const char* text;
};

// The numbers carry up to 17 significant digits without trailing zeros. Exponent form starts where
// 17 digits no longer suffice or the exponent drops below -4: 1e16 is written out in full, 1e17
// becomes 1e+17, 0.0001 stays plain and 1e-05 does not. The signs of zero and NaN are kept.
const std::vector<text_case> text_cases = {
    {kind::ge, 0.0, "[0"},
    {kind::gt, 0.0, "(0"},
    {kind::lt, 32.0, "32)"},
    {kind::le, DBL_MAX, "1.7976931348623157e+308]"},
    {kind::le, 2147483647.0, "2147483647]"},
    {kind::ge, -0.0, "[-0"},
    {kind::gt, -0.0, "(-0"},
    {kind::le, -0.0, "-0]"},
    {kind::le, inf, "inf]"},
    {kind::lt, inf, "inf)"},
    {kind::ge, -inf, "[-inf"},
    {kind::gt, -inf, "(-inf"},
    {kind::lt, nan_value, "nan)"},
    {kind::ge, nan_value, "[nan"},
    {kind::le, negative_nan, "-nan]"},
    {kind::gt, negative_nan, "(-nan"},
    {kind::gt, smallest, "(4.9406564584124654e-324"},
    {kind::ge, -smallest, "[-4.9406564584124654e-324"},
    {kind::ge, -DBL_MAX, "[-1.7976931348623157e+308"},
    {kind::le, DBL_MIN, "2.2250738585072014e-308]"},
    {kind::le, 0.1, "0.10000000000000001]"},
    {kind::gt, 1e-05, "(1.0000000000000001e-05"},
    {kind::ge, 0.0001, "[0.0001"},
    {kind::lt, 1e16, "10000000000000000)"},
    {kind::lt, 1e17, "1e+17)"},
    {kind::lt, 123456.5, "123456.5)"},
    {kind::ge, -2.5, "[-2.5"},
    {kind::le, 1.0, "1]"},
};

TEST(Bounds, TextTable) {
    for (const text_case& tested : text_cases) {
        EXPECT_EQ(make(tested.bound, tested.limit)->to_string(), tested.text) << name_of(tested.bound) << " " << tested.limit;
    }
}

// Checks the number without its bracket, so a failure here separates number formatting from
// bracket placement.
TEST(Bounds, NumberTextExamples) {
    EXPECT_EQ(kerno::number_text(0.0), "0");
    EXPECT_EQ(kerno::number_text(-0.0), "-0");
    EXPECT_EQ(kerno::number_text(32.0), "32");
    EXPECT_EQ(kerno::number_text(2147483647.0), "2147483647");
    EXPECT_EQ(kerno::number_text(0.1), "0.10000000000000001");
    EXPECT_EQ(kerno::number_text(1e-05), "1.0000000000000001e-05");
    EXPECT_EQ(kerno::number_text(DBL_MAX), "1.7976931348623157e+308");
    EXPECT_EQ(kerno::number_text(inf), "inf");
    EXPECT_EQ(kerno::number_text(-inf), "-inf");
    EXPECT_EQ(kerno::number_text(nan_value), "nan");
    EXPECT_EQ(kerno::number_text(negative_nan), "-nan");
    // Seventeen digits convert back to the same double.
    for (double value : {0.1, 1.0 / 3.0, DBL_MAX, smallest, DBL_MIN, -2.718281828459045, 1e16 + 2}) {
        // The comparison is exact, which is why the list holds no NaN. Doubles near 1e16 are 2
        // apart, so losing the last digit of 1e16 + 2 would give back its neighbour 1e16.
        EXPECT_EQ(std::strtod(kerno::number_text(value).c_str(), nullptr), value) << kerno::number_text(value);
    }
}

// The same ranges are built twice, first from explicit bound objects and then through
// make_bound_pair, and must give the same text: lower bound, comma, upper bound, with no spaces.
TEST(Bounds, RangeTexts) {
    EXPECT_EQ(kerno::range_text(bound_pair(boost::shared_ptr<bound_base>(new lower_bound_greater_than_equal_to(0)),
                                           boost::shared_ptr<bound_base>(new upper_bound_less_than_equal_to(DBL_MAX)))),
              "[0,1.7976931348623157e+308]");
    EXPECT_EQ(kerno::range_text(bound_pair(boost::shared_ptr<bound_base>(new lower_bound_greater_than(0)),
                                           boost::shared_ptr<bound_base>(new upper_bound_less_than_equal_to(2147483647.0)))),
              "(0,2147483647]");
    EXPECT_EQ(kerno::range_text(bound_pair(boost::shared_ptr<bound_base>(new lower_bound_greater_than_equal_to(0)),
                                           boost::shared_ptr<bound_base>(new upper_bound_less_than(32)))),
              "[0,32)");
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('(', 1, ')', 2)), "(1,2)");
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('[', 0, ']', DBL_MAX)), "[0,1.7976931348623157e+308]");
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('(', 0, ']', 2147483647.0)), "(0,2147483647]");
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('[', 0, ')', 32)), "[0,32)");
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('[', -inf, ']', inf)), "[-inf,inf]");
    // A NaN limit is neither rejected nor replaced: the pair is still built and its text shows the
    // NaN.
    EXPECT_EQ(kerno::range_text(kerno::make_bound_pair('(', -0.0, ')', nan_value)), "(-0,nan)");
    // Base bounds render nothing, the comma stays.
    EXPECT_EQ(kerno::range_text(bound_pair(boost::shared_ptr<bound_base>(new bound_base),
                                           boost::shared_ptr<bound_base>(new bound_base))),
              ",");
}

// Looks at the concrete type behind a bound; the result is null when the type does not match. The
// pointer is borrowed, so it is valid only while the shared_ptr keeps the bound alive.
template <class Expected>
const Expected* as(const boost::shared_ptr<bound_base>& bound) {
    return dynamic_cast<const Expected*>(bound.get());
}

TEST(Bounds, MakeBoundPairSelectsByBracket) {
    const bound_pair open = kerno::make_bound_pair('(', 1, ')', 2);
    // ASSERT stops the test here, because the limit checks below dereference the same casts.
    ASSERT_NE(as<lower_bound_greater_than>(open.first), nullptr);
    ASSERT_NE(as<upper_bound_less_than>(open.second), nullptr);
    EXPECT_EQ(as<lower_bound_greater_than>(open.first)->limit, 1.0);
    EXPECT_EQ(as<upper_bound_less_than>(open.second)->limit, 2.0);
    EXPECT_TRUE(open.first->accepts(1.5));
    EXPECT_TRUE(open.second->accepts(1.5));
    EXPECT_FALSE(open.first->accepts(1.0));
    // Each bound judges only its own side: 1.0 fails the lower bound (1 but passes the upper bound
    // 2). A value is in the range only when both accept it.
    EXPECT_TRUE(open.second->accepts(1.0));
    EXPECT_TRUE(open.first->accepts(2.0));
    EXPECT_FALSE(open.second->accepts(2.0));

    const bound_pair closed = kerno::make_bound_pair('[', -3, ']', 4);
    ASSERT_NE(as<lower_bound_greater_than_equal_to>(closed.first), nullptr);
    ASSERT_NE(as<upper_bound_less_than_equal_to>(closed.second), nullptr);
    EXPECT_EQ(as<lower_bound_greater_than_equal_to>(closed.first)->limit, -3.0);
    EXPECT_EQ(as<upper_bound_less_than_equal_to>(closed.second)->limit, 4.0);
}

// Only '(' gives an exclusive lower bound and only ')' an exclusive upper one; any other character
// tried here falls back to inclusive. A bracket on the wrong side counts as other, so ')' as lower
// and '(' as upper are kept. Ten characters remain on each side, which makes 100 pairs.
TEST(Bounds, MakeBoundPairWithOddBracketsBuildsInclusiveBounds) {
    const char odd[] = {'x', '?', ' ', '\0', '{', '<', ')', ']', '(', '[', '\xff'};
    for (char lower : odd) {
        if (lower == '(') continue;
        for (char upper : odd) {
            if (upper == ')') continue;
            const bound_pair pair = kerno::make_bound_pair(lower, 0, upper, 5);
            ASSERT_NE(pair.first, nullptr);
            ASSERT_NE(pair.second, nullptr);
            // Printed as int because '\0' and '\xff' have no readable character form.
            EXPECT_NE(as<lower_bound_greater_than_equal_to>(pair.first), nullptr) << int(lower);
            EXPECT_NE(as<upper_bound_less_than_equal_to>(pair.second), nullptr) << int(upper);
            EXPECT_EQ(kerno::range_text(pair), "[0,5]") << int(lower) << " " << int(upper);
        }
    }
}

}  // namespace
