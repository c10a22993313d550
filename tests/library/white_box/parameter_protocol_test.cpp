// The helpers that every model's parameter table is built on: the status
// of a name and value, the order in which bounds are asked, the range texts
// and the saturating stores.  The protocol itself, over every type and name,
// is tested through the built library (black_box/parameters_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "parameters/bounds.hpp"
#include "parameters/parameter_table.hpp"

namespace {

// Small tables built in each test are queried for a status code and a printed interval, and the
// two store helpers are then driven on local variables. The codes seen here are 0 for an accepted
// value, 1 for a name passed as not recognised and 2 for a value outside its bounds. One test
// replaces the numeric bounds with ones that log each call in a shared vector, so that vector has
// to be cleared before every query whose order is checked.
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const std::string resistance_range = "[0,1.7976931348623157e+308]";

using kerno::tovar::parameter_map;

TEST(ParameterTable, StatusFollowsNameMatchThenLowerThenUpperBound) {
    // A round bracket excludes its limit and a square one includes it, so N takes 2147483647 but
    // not 0, and L takes 0 but not 32.
    const parameter_map table = kerno::tovar::make_parameter_table({{"N", '(', 0.0, ']', 2147483647.0},
                                                                    {"L", '[', 0.0, ')', 32.0}});
    using kerno::tovar::parameter_status;
    EXPECT_EQ(parameter_status(table, "N", 5, true), 0);
    EXPECT_EQ(parameter_status(table, "N", 0, true), 2);
    EXPECT_EQ(parameter_status(table, "N", 2147483647.0, true), 0);
    EXPECT_EQ(parameter_status(table, "N", 2147483648.0, true), 2);
    // NaN compares false with everything, so a bound has to accept on a true comparison; one that
    // rejected on a true comparison would let NaN through.
    EXPECT_EQ(parameter_status(table, "N", nan_value, true), 2);
    // This is the largest double below 32, so it passes the open upper limit by a single step.
    EXPECT_EQ(parameter_status(table, "L", 31.999999999999996, true), 0);
    EXPECT_EQ(parameter_status(table, "L", 32, true), 2);
    // A recognised name without a row is never bound-tested.
    EXPECT_EQ(parameter_status(table, "M_PRIV_OUT_STATUS", nan_value, true), 0);
    EXPECT_EQ(parameter_status(table, "X", 5, false), 1);
    EXPECT_EQ(parameter_status(table, "n", 5, false), 1);
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "N"), "(0,2147483647]");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "L"), "[0,32)");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "n"), "");
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, ""), "");
}

// Bounds that note the order in which they are asked.
std::vector<std::string> asked;
struct noting_bound : kerno::bound_base {
    noting_bound(std::string name, bool answer) : name(std::move(name)), answer(answer) {}
    std::string to_string() const override { return name; }
    bool accepts(double) const override {
        // The log sits outside the object because accepts is const and both bounds of a pair must
        // write to one sequence.
        asked.push_back(name);
        return answer;
    }
    std::string name;
    bool answer;
};

TEST(ParameterTable, LowerBoundIsAskedFirstAndUpperOnlyWhenItPasses) {
    using kerno::tovar::parameter_status;
    parameter_map table;
    table["pass"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", true)),
                                      boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", true)));
    table["low"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", false)),
                                     boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", true)));
    table["high"] = kerno::bound_pair(boost::shared_ptr<kerno::bound_base>(new noting_bound("lower", true)),
                                      boost::shared_ptr<kerno::bound_base>(new noting_bound("upper", false)));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "pass", 1, true), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"lower", "upper"}));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "low", 1, true), 2);
    // A missing "upper" proves the short cut; status 2 alone would look the same if both bounds
    // had been asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"lower"}));
    asked.clear();
    EXPECT_EQ(parameter_status(table, "high", 1, true), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"lower", "upper"}));
    // The noting bounds print bare names, so the comma comes from the joining code, while brackets
    // belong to each bound's own text.
    EXPECT_EQ(kerno::tovar::parameter_range_text(table, "pass"), "lower,upper");
}

TEST(ParameterTable, ResistanceRowAndStoreHelpers) {
    parameter_map table;
    kerno::tovar::add_resistance_row(table, "RIN7");
    ASSERT_EQ(table.count("RIN7"), 1u);
    EXPECT_EQ(kerno::range_text(table.at("RIN7")), resistance_range);

    std::int32_t field = 0;
    // The trailing space makes the names differ, so the helper returns false and leaves the field
    // alone.
    EXPECT_FALSE(kerno::tovar::store_truncated("M_X ", "M_X", field, 3.0));
    EXPECT_EQ(field, 0);
    // Truncation goes toward zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, -2.7));
    EXPECT_EQ(field, -2);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, 2.9));
    EXPECT_EQ(field, 2);
    // Beyond the int range or NaN: no undefined conversion.
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, 1e300));
    EXPECT_EQ(field, 2147483647);
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, -1e300));
    EXPECT_EQ(field, -2147483647 - 1);
    // Only the name match is checked for NaN; the number left in the field is not pinned.
    EXPECT_TRUE(kerno::tovar::store_truncated("M_X", "M_X", field, nan_value));

    double value = 0;
    EXPECT_TRUE(kerno::tovar::store_value("N", "N", value, -4.5));
    EXPECT_EQ(value, -4.5);
    EXPECT_FALSE(kerno::tovar::store_value("n", "N", value, 1));
    EXPECT_EQ(value, -4.5);
}

}  // namespace
