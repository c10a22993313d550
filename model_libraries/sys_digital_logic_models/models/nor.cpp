// nor: two-input NOR gate.
//
//   input 0  pin "RIN1"  A          parameters: "RIN1", "RIN2", "ROUT"
//   input 1  pin "RIN2"  B                      each [0, DBL_MAX]
//   output 0 pin "ROUT"  Y = NOT (A OR B)
//
//   A B | Y        no run state: the present inputs alone decide Y;
//   0 0 | 1        both inputs are read at every step.
//   0 1 | 0
//   1 0 | 0
//   1 1 | 0
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class nor : public model_skeleton<nor, 2, 1> {
public:
    int calculate() override {
        const bool a = input_level(0);
        const bool b = input_level(1);
        write_level(0, !(a || b));
        return 0;
    }
};

namespace {
const model_registration<nor> registration("nor");
}

}  // namespace kerno::tovar
