/*
 * Builds pin names, widening the index before adding 1 so that INT_MAX cannot overflow.
 */
#include "parameters/pins.hpp"

namespace kerno::tovar {

std::string pin_name(pin_side side, int port_count, int index) {
    std::string name = side == pin_side::input ? "RIN" : "ROUT";
    if (port_count > 1) name += std::to_string(static_cast<long long>(index) + 1);
    return name;
}

}  // namespace kerno::tovar
