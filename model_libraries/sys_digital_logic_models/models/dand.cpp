// dand: two-input AND gate.
//
//   input 0  pin "RIN1"  A          parameters: "RIN1", "RIN2", "ROUT"
//   input 1  pin "RIN2"  B                      each [0, DBL_MAX]
//   output 0 pin "ROUT"  Y = A AND B
//
//   A B | Y        no run state: the present inputs alone decide Y;
//   0 0 | 0        both inputs are read at every step.
//   0 1 | 0
//   1 0 | 0
//   1 1 | 1
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class dand : public model_skeleton<dand, 2, 1> {
public:
    int calculate() override {
        const bool a = input_level(0);
        const bool b = input_level(1);
        write_level(0, a && b);
        return 0;
    }
};

namespace {
const model_registration<dand> registration("dand");
}

}  // namespace kerno::tovar
