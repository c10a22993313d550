// tbdmux: one-to-two demultiplexer; the unselected output rests high.
//
//   input 0  pin "RIN1"   data D                parameters: "RIN1", "RIN2",
//   input 1  pin "RIN2"   select S                          "ROUT1", "ROUT2"
//   output 0 pin "ROUT1"  Y0 = D OR S                       each [0, DBL_MAX]
//   output 1 pin "ROUT2"  Y1 = D OR NOT S
//
//   D S | Y0 Y1    no run state; both inputs are read at every step.
//   0 0 |  0  1
//   0 1 |  1  0
//   1 0 |  1  1
//   1 1 |  1  1
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class tbdmux : public model_skeleton<tbdmux, 2, 2> {
public:
    int calculate() override {
        const bool data = input_level(0);
        const bool select = input_level(1);
        write_level(0, data || select);
        write_level(1, data || !select);
        return 0;
    }
};

namespace {
const model_registration<tbdmux> registration("tbdmux");
}

}  // namespace kerno::tovar
