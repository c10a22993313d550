// Pin names: one pin per port; a side with one port names it "RIN" or
// "ROUT", a side with several numbers them from 1 by port index.
#pragma once

#include <string>

namespace kerno::tovar {

enum class pin_side { input, output };

// The pin name that a resistance query for this port index looks up; an
// index beyond the ports gives a name that no pin has (e.g. "RIN3" on a
// two-input model), never undefined arithmetic.
std::string pin_name(pin_side side, int port_count, int index);

}  // namespace kerno::tovar
