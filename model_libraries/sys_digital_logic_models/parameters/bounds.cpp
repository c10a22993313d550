#include "parameters/bounds.hpp"

#include <charconv>
#include <system_error>

namespace kerno {

// std::to_chars writes what printf("%.17g") writes in the "C" locale,
// whatever locale the host has set (C or C++, global or per thread).  Its
// NaN carries the sign bit as "-nan", and its infinities read "inf".
std::string number_text(double value) {
    char text[32];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    if (result.ec != std::errc()) return std::string();
    return std::string(text, result.ptr);
}

std::string lower_bound_greater_than::to_string() const { return "(" + number_text(limit); }
std::string lower_bound_greater_than_equal_to::to_string() const { return "[" + number_text(limit); }
std::string upper_bound_less_than::to_string() const { return number_text(limit) + ")"; }
std::string upper_bound_less_than_equal_to::to_string() const { return number_text(limit) + "]"; }

bound_pair make_bound_pair(char lower_bracket, double lower_value, char upper_bracket,
                           double upper_value) {
    boost::shared_ptr<bound_base> lower;
    if (lower_bracket == '(') {
        lower.reset(new lower_bound_greater_than(lower_value));
    } else {
        lower.reset(new lower_bound_greater_than_equal_to(lower_value));
    }
    boost::shared_ptr<bound_base> upper;
    if (upper_bracket == ')') {
        upper.reset(new upper_bound_less_than(upper_value));
    } else {
        upper.reset(new upper_bound_less_than_equal_to(upper_value));
    }
    return bound_pair(lower, upper);
}

std::string range_text(const bound_pair& pair) {
    return pair.first->to_string() + "," + pair.second->to_string();
}

}  // namespace kerno
