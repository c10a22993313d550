// What runs sdlm fmu: the export itself (fmu_export.cpp, with libzip), or,
// in a tool configured without libzip, the answer that the export is not
// built in (fmu_export_missing.cpp).
#pragma once

#include "command.hpp"

namespace sdlm::cli {

int export_fmu(arguments& args);

}  // namespace sdlm::cli
