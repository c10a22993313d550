#include "plugin/registry.hpp"

#include <algorithm>
#include <cstring>

#include "framework/system_model_base.hpp"

namespace kerno::tovar {

std::map<std::string, model_factory>& model_factories() {
    static std::map<std::string, model_factory> factories;
    return factories;
}

std::map<std::string, model_factory_with_args>& model_factories_with_args() {
    static std::map<std::string, model_factory_with_args> factories;
    return factories;
}

// Not std::tolower: it follows the host's locale, where the capital I need
// not become i (Turkish locales make it a dotless i, or leave it).
std::string lower_case(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

namespace {

// The length of the longest name in the factory map, kept as names register.
std::size_t longest_factory_name = 0;

// The length of the longest registered name: a longer name matches none, so
// it is turned down without being copied (a host may pass any length).
std::size_t longest_name() {
    std::size_t longest = longest_factory_name;
    for (const auto& entry : model_factories_with_args()) longest = std::max(longest, entry.first.size());
    return longest;
}

}  // namespace

void register_model(const std::string& name, model_factory factory) {
    model_factories()[lower_case(name)] = factory;
    longest_factory_name = std::max(longest_factory_name, name.size());
}

system_model_base* create_model(const char* name, bool use_args, int first_value, int second_value) {
    const std::size_t longest = longest_name();
    const std::size_t length = ::strnlen(name, longest + 1);
    if (length > longest) return nullptr;
    const std::string key = lower_case(std::string(name, length));
    const auto& factories = model_factories();
    const auto found = factories.find(key);
    if (found != factories.end()) return found->second();
    if (!use_args) return nullptr;
    const auto& with_args = model_factories_with_args();
    const auto found_with_args = with_args.find(key);
    if (found_with_args == with_args.end()) return nullptr;
    return found_with_args->second(first_value, second_value);
}

int registered_model_count() {
    return static_cast<int>(model_factories().size() + model_factories_with_args().size());
}

const char* registered_model_name(int index) {
    if (index < 0) return nullptr;
    std::size_t steps = static_cast<std::size_t>(index);
    for (const auto& entry : model_factories()) {
        if (steps == 0) return entry.first.c_str();
        --steps;
    }
    for (const auto& entry : model_factories_with_args()) {
        if (steps == 0) return entry.first.c_str();
        --steps;
    }
    return nullptr;
}

}  // namespace kerno::tovar
