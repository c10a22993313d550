// The maximal-length LFSR of the installed examples against sdlm run of it.
#include "bench_comparison.hpp"
#include "sdlm_systemc/model.hpp"

// Clocks one lfsr model for the bench's duration and has clk and out watched; the bench drives
// nothing, so the clock and the three parameters alone decide the sequence, and finish() gives the
// exit code.
int sc_main(int argc, char** argv) {
    auto run = testbench::run_sdlm(argc, argv);
    sc_core::sc_clock clk("clk", sc_core::sc_time(2, sc_core::SC_NS), 0.5, sc_core::sc_time(1, sc_core::SC_NS), true);
    sc_core::sc_signal<bool> out("out");
    sdlm::systemc::model sr("sr", "lfsr", {{"SR_LENGTH", 4}, {"TAP_CONNECTIONS", 0b1001}, {"INITIAL_CONTENT", 1}});
    sr.input("CLK")(clk);
    sr.output("Y")(out);

    testbench::bench_comparison bench("bench", run);
    bench.watch("clk", clk);
    bench.watch("out", out);
    sc_core::sc_start(bench.duration());
    return bench.finish();
}
