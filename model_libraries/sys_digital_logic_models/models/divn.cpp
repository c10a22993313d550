// divn: divide-by-N counter.  A down-counter wraps modulo N at each rising
// clock edge; the output is high while the counter is below floor(N / 2).
//
//   input 0  pin "RIN"   clock
//   output 0 pin "ROUT"  divided clock
//
//   parameters     "N"    (0, 2147483647]   division ratio (default 1)
//                  "RIN", "ROUT"            each [0, DBL_MAX]
//   no range       "N0"                     counter loaded by initialize() (default 1)
//   private state  "M_COUNTER" -> counter, "M_PRIV_CLK_STATUS" -> clk_status,
//                  "M_PRIV_OUT_STATUS" -> out_status
//   state fields   all 2147483647 until initialize()
//
//   at a rising edge, with n the integer part of N (1 when below 1):
//     c = counter - 1;  if c <= 0: c += n;  counter = c rem n (sign of c)
//     output = counter < floor(N * 0.5)
//   without an edge the output holds out_status.
#include <algorithm>
#include <cmath>

#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {

class divn : public model_skeleton<divn, 1, 1> {
public:
    static const parameter_map& parameter_table() {
        static const parameter_map table = table_with_pins({{"N", '(', 0.0, ']', 2147483647.0}});
        return table;
    }

    int initialize() override {
        state_.reset();
        counter_ = saturating_int32(N0_);
        return 0;
    }

    int calculate() override {
        clocked_step(state_, [this] { return count_down(); });
        return 0;
    }

    bool store_own_parameter(const std::string& name, double value) {
        if (store_value(name, "N", N_, value)) {
            ratio_ = std::max<std::int64_t>(saturating_int32(N_), 1);
            high_below_ = std::floor(N_ * 0.5);
            return true;
        }
        return store_value(name, "N0", N0_, value) || store_truncated(name, "M_COUNTER", counter_, value) ||
               state_.store(name, value);
    }

private:
    // One rising edge: the counter steps down modulo n; answers the output.
    std::int32_t count_down() {
        std::int64_t c = static_cast<std::int64_t>(counter_) - 1;
        if (c <= 0) c += ratio_;
        counter_ = static_cast<std::int32_t>(c >= 0 && c < ratio_ ? c : c % ratio_);
        return static_cast<double>(counter_) < high_below_ ? 1 : 0;
    }

    // n and floor(N / 2), kept with N so that an edge neither converts nor rounds.
    std::int64_t ratio_ = 1;
    double high_below_ = 0.0;
    double N_ = 1.0;
    double N0_ = 1.0;
    clock_state state_;
    std::int32_t counter_ = unset_state;
};

namespace {
const model_registration<divn> registration("divn");
}

}  // namespace kerno::tovar
