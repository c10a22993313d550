// The first line where two long texts differ, for tests that compare
// megabytes of output: a failed comparison of the whole texts would have
// the test framework work out their differences line by line, which at
// that size takes more time and memory than the machine has.
#pragma once

#include <algorithm>
#include <string>

namespace sdlm::testing {

// "" when the texts are the same, else "line N: 'A' against 'B'", each
// line cut short at shown characters.
inline std::string first_difference(const std::string& a, const std::string& b, std::size_t shown = 160) {
    if (a == b) return "";
    const auto apart = std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin());
    const auto at = static_cast<std::size_t>(apart.first - a.begin());
    const std::size_t line_start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t begin = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    auto line_of = [begin, shown](const std::string& text) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::size_t length = end - std::min(begin, end);
        return text.substr(std::min(begin, end), std::min(length, shown)) + (length > shown ? "..." : "");
    };
    const auto number = std::count(a.begin(), a.begin() + static_cast<long>(begin), '\n') + 1;
    return "line " + std::to_string(number) + ": '" + line_of(a) + "' against '" + line_of(b) + "'";
}

}  // namespace sdlm::testing
