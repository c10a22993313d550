// tbmux: two-to-one multiplexer.
//
//   input 0  pin "RIN1"  D0, passed while S is low   parameters: "RIN1", "RIN2",
//   input 1  pin "RIN2"  D1, passed while S is high              "RIN3", "ROUT"
//   input 2  pin "RIN3"  select S                                each [0, DBL_MAX]
//   output 0 pin "ROUT"  Y
//
//   S | Y          no run state; all three inputs are read at every step.
//   0 | D0
//   1 | D1
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class tbmux : public model_skeleton<tbmux, 3, 1> {
public:
    int calculate() override {
        const bool d0 = input_level(0);
        const bool d1 = input_level(1);
        const bool select = input_level(2);
        // Selected without a branch: the select input may change at any step.
        write_level(0, (select & d1) | (!select & d0));
        return 0;
    }
};

namespace {
const model_registration<tbmux> registration("tbmux");
}

}  // namespace kerno::tovar
