#include "parameters/parameter_table.hpp"

#include <cfloat>

#include "framework/numeric.hpp"

namespace kerno::tovar {

parameter_map make_parameter_table(std::initializer_list<parameter_row> rows) {
    parameter_map table;
    for (const parameter_row& row : rows) {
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
    const int provisional = recognised ? accepted : not_recognised;
    const auto row = table.find(name);
    if (row == table.end()) return provisional;
    if (!row->second.first->accepts(value)) return out_of_range;
    if (!row->second.second->accepts(value)) return out_of_range;
    return provisional;
}

std::string parameter_range_text(const parameter_map& table, const std::string& name) {
    const auto row = table.find(name);
    return row == table.end() ? std::string() : kerno::range_text(row->second);
}

bool store_truncated(const std::string& name, const char* key, std::int32_t& field, double value) {
    if (name != key) return false;
    field = saturating_int32(value);
    return true;
}

bool store_value(const std::string& name, const char* key, double& field, double value) {
    if (name != key) return false;
    field = value;
    return true;
}

}  // namespace kerno::tovar
