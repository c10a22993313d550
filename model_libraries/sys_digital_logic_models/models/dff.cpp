// dff: D flip-flop, rising-edge clocked, with asynchronous clear and preset
// (both active low).
//
//   input 0  pin "RIN1"   clear (low forces Q = 0)
//   input 1  pin "RIN2"   clock
//   input 2  pin "RIN3"   data D
//   input 3  pin "RIN4"   preset (low forces Q = 1)
//   output 0 pin "ROUT1"  Q
//   output 1 pin "ROUT2"  Q-bar
//
//   parameters            "RIN1".."RIN4", "ROUT1", "ROUT2": each [0, DBL_MAX]
//   private state         "M_PRIV_CLK_STATUS" -> clk_status,
//                         "M_PRIV_OUT_STATUS" -> out_status (no range)
//   state fields          clk_status, out_status: 2147483647 until initialize()
//
//   clear preset clock        | Q               Q-bar
//   low   high   any          | 0               1
//   high  low    any          | 1               0
//   low   low    any          | 1               1
//   high  high   rising edge  | D               NOT Q
//   high  high   no edge      | out_status      NOT Q  (held, written as is)
#include "parameters/flip_flop.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class dff : public flip_flop<dff, 4> {
public:
    int calculate() override {
        const bool clear = input_level(0);
        const bool clock = input_level(1);
        const bool data = input_level(2);
        const bool preset = input_level(3);

        const std::int32_t clocked_q = state_.rising_edge(clock) ? data : state_.out_status;
        finish_step(clear, preset, clock, clocked_q);
        return 0;
    }
};

namespace {
const model_registration<dff> registration("dff");
}

}  // namespace kerno::tovar
