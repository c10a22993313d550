/*
 * Builds name-to-bounds maps and answers status and range queries from them. Own rows go in first
 * and pin rows after; later lookups use find, so asking about an unknown name adds no row.
 */
#include "parameters/parameter_table.hpp"

#include <cfloat>

#include "framework/numeric.hpp"

namespace kerno::tovar {

parameter_map make_parameter_table(std::initializer_list<parameter_row> rows) {
    parameter_map table;
    for (const parameter_row& row : rows) {
        // emplace keeps the first row for a repeated name and drops later bounds.
        table.emplace(row.name, kerno::make_bound_pair(row.lower_bracket, row.lower,
                                                       row.upper_bracket, row.upper));
    }
    return table;
}

void add_resistance_row(parameter_map& table, const std::string& pin_name) {
    table.emplace(pin_name, kerno::make_bound_pair('[', 0.0, ']', DBL_MAX));
}

int parameter_status(const parameter_map& table, const std::string& name, double value,
                     bool recognised) {
    const auto row = table.find(name);
    return row_status(row == table.end() ? nullptr : &row->second, value, recognised);
}

int row_status(const kerno::bound_pair* row, double value, bool recognised) {
    const int provisional = recognised ? accepted : not_recognised;
    if (row == nullptr) return provisional;
    // A failed bound outranks the recognised flag. NaN fails the lower comparison and so is out of
    // range; 32 against [0,32) passes here and fails the upper one.
    if (!row->first->accepts(value)) return out_of_range;
    if (!row->second->accepts(value)) return out_of_range;
    return provisional;
}

std::string parameter_range_text(const parameter_map& table, const std::string& name) {
    const auto row = table.find(name);
    return row == table.end() ? std::string() : kerno::range_text(row->second);
}

}  // namespace kerno::tovar
