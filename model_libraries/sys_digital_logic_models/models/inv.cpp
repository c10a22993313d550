// inv: inverter.
//
//   input 0  pin "RIN"   A          parameters: "RIN", "ROUT", each [0, DBL_MAX]
//   output 0 pin "ROUT"  Y = NOT A
//
//   A | Y          no run state.  With one port a side, the resistance
//   0 | 1          queries answer "RIN" and "ROUT" whatever the index.
//   1 | 0
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class inv : public model_skeleton<inv, 1, 1> {
public:
    int calculate() override {
        write_level(0, !input_level(0));
        return 0;
    }
};

namespace {
const model_registration<inv> registration("inv");
}

}  // namespace kerno::tovar
