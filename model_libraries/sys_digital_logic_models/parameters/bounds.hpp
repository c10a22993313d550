// Bounds of a numeric parameter and their text in interval notation.
#pragma once

#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

namespace kerno {

struct bound_base {
    virtual ~bound_base() = default;
    virtual std::string to_string() const { return std::string(); }
    virtual bool accepts(double) const { return false; }
};

struct lower_bound_greater_than : bound_base {
    explicit lower_bound_greater_than(double limit_value) : limit(limit_value) {}
    std::string to_string() const override;
    bool accepts(double value) const override { return value > limit; }
    const double limit;
};

struct lower_bound_greater_than_equal_to : bound_base {
    explicit lower_bound_greater_than_equal_to(double limit_value) : limit(limit_value) {}
    std::string to_string() const override;
    bool accepts(double value) const override { return value >= limit; }
    const double limit;
};

struct upper_bound_less_than : bound_base {
    explicit upper_bound_less_than(double limit_value) : limit(limit_value) {}
    std::string to_string() const override;
    bool accepts(double value) const override { return value < limit; }
    const double limit;
};

struct upper_bound_less_than_equal_to : bound_base {
    explicit upper_bound_less_than_equal_to(double limit_value) : limit(limit_value) {}
    std::string to_string() const override;
    bool accepts(double value) const override { return value <= limit; }
    const double limit;
};

// first: the lower bound, second: the upper bound.
using bound_pair = std::pair<boost::shared_ptr<bound_base>, boost::shared_ptr<bound_base>>;

// '(' makes the exclusive lower bound and ')' the exclusive upper bound; any
// other character (normally '[' or ']') makes the inclusive one, so a pair
// never lacks a bound.
bound_pair make_bound_pair(char lower_bracket, double lower_value, char upper_bracket,
                           double upper_value);

// "[0,1.7976931348623157e+308]": lower text, ",", upper text.
std::string range_text(const bound_pair& pair);

// The number with 17 significant digits as the "C" locale writes it with
// "%.17g" ("0.10000000000000001", "1.7976931348623157e+308"), or "nan",
// "-nan", "inf", "-inf": the same bytes in every locale.
std::string number_text(double value);

}  // namespace kerno
