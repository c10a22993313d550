// sdlm fmu in a tool configured without libzip: the command is there, and
// says what the build lacked.
#include <cstdio>

#include "fmu_export.hpp"

namespace sdlm::cli {

int export_fmu(arguments&) {
    std::fputs("sdlm: this sdlm was built without FMU export: install libzip-dev and pkg-config, "
               "then configure and build again\n",
               stderr);
    return exit_failure;
}

}  // namespace sdlm::cli
