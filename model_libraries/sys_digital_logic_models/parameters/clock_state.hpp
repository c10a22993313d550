// Run state of the clocked models: the clock level of the previous step and
// the output held between edges, both settable by their private names.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/parameter_table.hpp"

namespace kerno::tovar {

struct clock_state {
    std::int32_t clk_status = unset_state;
    std::int32_t out_status = unset_state;

    // A rising edge: the stored level is exactly 0 and the clock is high.
    // (Both sides are cheap: evaluated without a branch.)
    bool rising_edge(bool clock) const { return (clk_status == 0) & clock; }

    void reset() {
        clk_status = 0;
        out_status = 0;
    }

    // Every step stores the present clock level and output, so an edge seen
    // while clear or preset decides the output is consumed all the same.
    void end_step(bool clock, std::int32_t out) {
        clk_status = clock ? 1 : 0;
        out_status = out;
    }

    // One step of a model with one clock: at a rising edge the output is what
    // on_edge() answers, without one it holds; the step ends as end_step
    // says.  Answers the output.
    template <class Edge>
    std::int32_t step(bool clock, Edge on_edge) {
        if (rising_edge(clock)) out_status = on_edge();
        end_step(clock, out_status);
        return out_status;
    }

    // "M_PRIV_CLK_STATUS" and "M_PRIV_OUT_STATUS".
    bool store(const std::string& name, double value) {
        return store_truncated(name, "M_PRIV_CLK_STATUS", clk_status, value) ||
               store_truncated(name, "M_PRIV_OUT_STATUS", out_status, value);
    }
};

}  // namespace kerno::tovar
