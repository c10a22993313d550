// Equality of doubles as the tests compare results: bit for bit, so that
// -0.0 differs from 0.0, except that any NaN equals any NaN (the library
// promises a NaN, not a payload).
#pragma once

#include <cmath>
#include <cstring>

namespace sdlm::testing {

inline bool same_double(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace sdlm::testing
