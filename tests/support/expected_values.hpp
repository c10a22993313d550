// Expected waveforms written the short way: a value per step from a
// function of the step, or a 0/1 string ("0110", other characters such as
// '_' or ' ' ignored).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sdlm::testing {

inline std::vector<double> sequence(std::size_t steps, const std::function<double(std::size_t)>& f) {
    std::vector<double> values;
    for (std::size_t t = 0; t < steps; ++t) values.push_back(f(t));
    return values;
}

inline std::vector<double> bits(const std::string& text) {
    std::vector<double> values;
    for (const char c : text) {
        if (c == '0' || c == '1') values.push_back(c - '0');
    }
    return values;
}

}  // namespace sdlm::testing
