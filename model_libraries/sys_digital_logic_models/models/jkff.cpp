// jkff: JK flip-flop, rising-edge clocked, with asynchronous clear and
// preset (both active low).
//
//   input 0  pin "RIN1"   clear (low forces Q = 0)
//   input 1  pin "RIN2"   K
//   input 2  pin "RIN3"   clock
//   input 3  pin "RIN4"   J
//   input 4  pin "RIN5"   preset (low forces Q = 1)
//   output 0 pin "ROUT1"  Q
//   output 1 pin "ROUT2"  Q-bar
//
//   parameters            "RIN1".."RIN5", "ROUT1", "ROUT2": each [0, DBL_MAX]
//   private state         "M_PRIV_CLK_STATUS" -> clk_status,
//                         "M_PRIV_OUT_STATUS" -> out_status (no range)
//   state fields          clk_status, out_status: 2147483647 until initialize()
//
//   clear preset clock  J K   | Q
//   low   high   any    - -   | 0
//   high  low    any    - -   | 1
//   low   low    any    - -   | 1  (and Q-bar 1)
//   high  high   edge   0 0   | out_status (hold)
//   high  high   edge   1 0   | 1
//   high  high   edge   0 1   | 0
//   high  high   edge   1 1   | 1 if out_status is 0, else 0 (toggle)
//   high  high   no edge      | out_status (hold, written as is)
//   Q-bar is NOT Q, except with clear and preset both low.
#include "parameters/flip_flop.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class jkff : public flip_flop<jkff, 5> {
public:
    int calculate() override {
        const bool clear = input_level(0);
        const bool k = input_level(1);
        const bool clock = input_level(2);
        const bool j = input_level(3);
        const bool preset = input_level(4);

        std::int32_t clocked_q = state_.out_status;
        if (state_.rising_edge(clock)) {
            if (j && k) {
                clocked_q = clocked_q == 0 ? 1 : 0;
            } else if (j || k) {
                clocked_q = j ? 1 : 0;
            }
        }
        finish_step(clear, preset, clock, clocked_q);
        return 0;
    }
};

namespace {
const model_registration<jkff> registration("jkff");
}

}  // namespace kerno::tovar
