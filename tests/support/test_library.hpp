// The built shared object, loaded once per test binary.
#pragma once

#include "sdlm/element.hpp"
#include "sdlm/library.hpp"

namespace sdlm::testing {

inline const sdlm::library& test_library() {
    static const sdlm::library library(SDLM_TEST_LIBRARY_PATH);
    return library;
}

}  // namespace sdlm::testing
