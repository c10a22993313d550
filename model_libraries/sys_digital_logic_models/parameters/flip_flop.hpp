// What the two edge-clocked flip-flops share: asynchronous clear and preset
// (both active low) over the output the clock decides, the run state kept
// between steps, and the Q / Q-bar outputs.
//
//   clear preset | Q           Q-bar
//   low   high   | 0           1
//   high  low    | 1           0
//   low   low    | 1           1
//   high  high   | clocked Q   NOT Q
#pragma once

#include <cstdint>
#include <string>

#include "parameters/clock_state.hpp"
#include "parameters/model_skeleton.hpp"

namespace kerno::tovar {

template <class Model, int Inputs>
class flip_flop : public model_skeleton<Model, Inputs, 2> {
public:
    int initialize() override {
        state_.reset();
        return 0;
    }

    bool store_own_parameter(const std::string& name, double value) { return state_.store(name, value); }

protected:
    // Applies clear and preset to clocked_q (what the clock made of Q this
    // step), ends the step and writes Q to output 0 and Q-bar to output 1.
    void finish_step(bool clear, bool preset, bool clock, std::int32_t clocked_q) {
        std::int32_t q = 1;
        if (!clear && preset) {
            q = 0;
        } else if (clear && preset) {
            q = clocked_q;
        }
        const bool q_bar = q == 0 || (!clear && !preset);

        state_.end_step(clock, q);
        this->write_state(0, q);
        this->write_level(1, q_bar);
    }

    clock_state state_;
};

}  // namespace kerno::tovar
