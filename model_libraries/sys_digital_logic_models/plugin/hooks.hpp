#pragma once

#include <sys_digital_logic_models/host_interface.h>

namespace kerno::tovar {

// Address of hook 0..32, or null for any other index.
sdlm_generic_function hook_address(int index);

}  // namespace kerno::tovar
