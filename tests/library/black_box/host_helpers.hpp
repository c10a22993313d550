// Shared pieces of the black-box tests: the library under test, its type
// names in index order, and the logic level rule.
#pragma once

#include <string>
#include <vector>

#include "same_double.hpp"
#include "sdlm/catalogue.hpp"
#include "test_library.hpp"

namespace spine_host {

inline const sdlm::library& lib() { return sdlm::testing::test_library(); }
inline const sdlm::exports& exports() { return lib().exports(); }
inline const sdlm::hooks& hooks() { return lib().hooks(); }

// The type names in the library's order, from the host's catalogue.
inline const std::vector<std::string>& type_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& type : sdlm::catalogue::types()) result.emplace_back(type.name);
        return result;
    }();
    return names;
}

// High at 0.5 or more; NaN is low.
inline bool level(double value) { return value >= 0.5; }

using sdlm::testing::same_double;

}  // namespace spine_host
