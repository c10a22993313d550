// latch: level-sensitive D latch with active-high enable.
//
//   input 0  pin "RIN1"  data D         parameters: "RIN1", "RIN2", "ROUT"
//   input 1  pin "RIN2"  enable                     each [0, DBL_MAX]
//   output 0 pin "ROUT"  Q
//
//   private state        "M_PRIV_OUT" -> out_status (no range)
//   state field          out_status: 2147483647 until initialize()
//
//   enable data | Q
//   high   low  | 0
//   high   high | 1
//   low    any  | out_status (hold, written as is)
#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class latch : public model_skeleton<latch, 2, 1> {
public:
    int initialize() override {
        out_status_ = 0;
        return 0;
    }

    int calculate() override {
        const bool data = input_level(0);
        const bool enable = input_level(1);
        const std::int32_t q = enable ? data : out_status_;
        out_status_ = q;
        write_state(0, q);
        return 0;
    }

    bool store_own_parameter(const std::string& name, double value) {
        return store_truncated(name, "M_PRIV_OUT", out_status_, value);
    }

private:
    std::int32_t out_status_ = unset_state;
};

namespace {
const model_registration<latch> registration("latch");
}

}  // namespace kerno::tovar
