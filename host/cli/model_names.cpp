/*
 * Finds the pin names, roles, parameters and state names of a model type in a fixed table.
 * find_model_names walks the entries of table() in order, compares each type through
 * same_without_case and answers the first match. The table is built at the first lookup and then
 * lives until the program ends, so the pointers handed out stay valid and callers must not free
 * them.
 */
#include "model_names.hpp"

#include <cctype>

namespace sdlm::cli {
namespace {

// The shared entry of the two-input gates. The type pointer is stored as it is, so it must outlive
// the table, as a string literal does.
model_names gate(const char* type) { return {type, {{"RIN1", "A"}, {"RIN2", "B"}}, {{"ROUT", "Y"}}, {}, {}}; }

const std::vector<model_names>& table() {
    static const std::vector<model_names> entries = {
        gate("dand"),
        {"dff",
         {{"RIN1", "clear (active low)"}, {"RIN2", "clock"}, {"RIN3", "D"}, {"RIN4", "preset (active low)"}},
         {{"ROUT1", "Q"}, {"ROUT2", "Q-bar"}},
         {},
         {"M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"}},
        {"divn",
         {{"RIN", "clock"}},
         {{"ROUT", "divided clock"}},
         {"N", "N0"},
         {"M_COUNTER", "M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"}},
        gate("dor"),
        gate("dxor"),
        {"inv", {{"RIN", "A"}}, {{"ROUT", "Y = not A"}}, {}, {}},
        {"jkff",
         {{"RIN1", "clear (active low)"},
          {"RIN2", "K"},
          {"RIN3", "clock"},
          {"RIN4", "J"},
          {"RIN5", "preset (active low)"}},
         {{"ROUT1", "Q"}, {"ROUT2", "Q-bar"}},
         {},
         {"M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"}},
        {"latch", {{"RIN1", "D"}, {"RIN2", "enable"}}, {{"ROUT", "Q"}}, {}, {"M_PRIV_OUT"}},
        {"lfsr",
         {{"RIN", "clock"}},
         {{"ROUT", "serial output"}},
         {"SR_LENGTH", "TAP_CONNECTIONS", "INITIAL_CONTENT"},
         {"M_NEXT_OUT_STATUS", "M_PRIV_CLK_STATUS", "M_PRIV_OUT_STATUS"}},
        gate("nand"),
        gate("nor"),
        {"tbdmux",
         {{"RIN1", "D"}, {"RIN2", "select"}},
         {{"ROUT1", "Y0 (D while select is low, else 1)"}, {"ROUT2", "Y1 (D while select is high, else 1)"}},
         {},
         {}},
        {"tbmux", {{"RIN1", "D0"}, {"RIN2", "D1"}, {"RIN3", "select"}}, {{"ROUT", "Y"}}, {}, {}},
    };
    return entries;
}

bool same_without_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // The casts matter: tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both strings must end together. "NAND" matches "nand", but "nan" runs out first and is
    // refused, so a prefix is no match.
    return i == a.size() && b[i] == '\0';
}

}  // namespace

const model_names* find_model_names(const std::string& type) {
    for (const auto& entry : table()) {
        if (same_without_case(type, entry.type)) return &entry;
    }
    return nullptr;
}

}  // namespace sdlm::cli
