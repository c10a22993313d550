// Per-type parameter tables and the protocol of set_parameter and
// parameter_range on top of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include <sys_digital_logic_models/host_interface.h>

#include "framework/numeric.hpp"
#include "parameters/bounds.hpp"

namespace kerno::tovar {

// Parameter name (exact, case-sensitive) to its bounds.
using parameter_map = std::map<std::string, kerno::bound_pair>;

// What every integer state field holds from construction until initialize().
constexpr std::int32_t unset_state = 2147483647;

// The statuses of set_parameter, as the host header names them.
enum parameter_status : int {
    accepted = SDLM_STATUS_ACCEPTED,
    not_recognised = SDLM_STATUS_UNKNOWN,
    out_of_range = SDLM_STATUS_OUT_OF_RANGE
};

// One row as it reads in interval notation, e.g. {"N", '(', 0, ']', 2147483647}.
struct parameter_row {
    const char* name;
    char lower_bracket;
    double lower;
    char upper_bracket;
    double upper;
};

parameter_map make_parameter_table(std::initializer_list<parameter_row> rows);

// Adds a [0, DBL_MAX] row for a pin name.
void add_resistance_row(parameter_map& table, const std::string& pin_name);

// The status once the name has been matched (and its value stored) or not:
// 1 when unrecognised, 2 when its row rejects the value, else 0.
int parameter_status(const parameter_map& table, const std::string& name, double value,
                     bool recognised);

// The same with the name's row already found (null: no row).
int row_status(const kerno::bound_pair* row, double value, bool recognised);

// The range text of the name's row, or "" when it has none.
std::string parameter_range_text(const parameter_map& table, const std::string& name);

// Whether name is exactly key, a string literal: lengths first, so most
// names that differ are told apart without reading a character.
template <std::size_t N>
bool is_key(const std::string& name, const char (&key)[N]) {
    return name.size() == N - 1 && std::char_traits<char>::compare(name.data(), key, N - 1) == 0;
}

// Stores value truncated into field when name is exactly key.
template <std::size_t N>
bool store_truncated(const std::string& name, const char (&key)[N], std::int32_t& field, double value) {
    if (!is_key(name, key)) return false;
    field = saturating_int32(value);
    return true;
}

// Stores value unchanged into field when name is exactly key.
template <std::size_t N>
bool store_value(const std::string& name, const char (&key)[N], double& field, double value) {
    if (!is_key(name, key)) return false;
    field = value;
    return true;
}

}  // namespace kerno::tovar
