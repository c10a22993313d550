// A range text as the library answers it ("[0,32)", "(0,2147483647]"; ""
// for a name it checks no range for) and the status that setting a value
// against it must give.
#pragma once

#include <cstdlib>
#include <string>

namespace sdlm::testing {

// Every pin's resistance range.
inline const std::string pin_range = "[0,1.7976931348623157e+308]";

struct range_bounds {
    bool lower_open;
    double lower;
    bool upper_open;
    double upper;
};

// The bounds of a non-empty range text.
inline range_bounds parse_range(const std::string& text) {
    const std::size_t comma = text.find(',');
    range_bounds parsed{text.front() == '(', 0.0, text.back() == ')', 0.0};
    parsed.lower = std::strtod(text.substr(1, comma - 1).c_str(), nullptr);
    parsed.upper = std::strtod(text.substr(comma + 1, text.size() - comma - 2).c_str(), nullptr);
    return parsed;
}

// 0 when the value lies in the range (or there is none), else 2; NaN lies
// in no range.
inline int status_in_range(const std::string& range_text, double value) {
    if (range_text.empty()) return 0;
    const range_bounds range = parse_range(range_text);
    const bool above_lower = range.lower_open ? value > range.lower : value >= range.lower;
    const bool below_upper = range.upper_open ? value < range.upper : value <= range.upper;
    return above_lower && below_upper ? 0 : 2;
}

}  // namespace sdlm::testing
