// Letters, digits, white space and letter case of plain ASCII.  The
// <cctype> functions follow the process's locale, which a program that loads
// this code may set: in a Latin-1 locale isalpha(0xC4) is true, and in a
// Turkish one tolower('I') is not 'i'.  Names and numbers in benches and
// archives mean the same whatever the locale, so they are read with these.
#pragma once

#include <cstddef>
#include <string_view>

namespace sdlm::ascii {

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter_or_digit(char c) { return is_letter(c) || is_digit(c); }
// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace sdlm::ascii
