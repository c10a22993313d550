// Per-type parameter tables and the protocol of set_parameter and
// parameter_range on top of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "parameters/bounds.hpp"

namespace kerno::tovar {

// Parameter name (exact, case-sensitive) to its bounds.
using parameter_map = std::map<std::string, kerno::bound_pair>;

enum parameter_status : int { accepted = 0, not_recognised = 1, out_of_range = 2 };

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

// The range text of the name's row, or "" when it has none.
std::string parameter_range_text(const parameter_map& table, const std::string& name);

// Stores value truncated into field when name is exactly key.
bool store_truncated(const std::string& name, const char* key, std::int32_t& field, double value);

// Stores value unchanged into field when name is exactly key.
bool store_value(const std::string& name, const char* key, double& field, double value);

}  // namespace kerno::tovar
