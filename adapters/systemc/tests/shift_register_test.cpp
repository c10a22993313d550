// A shift register of dff modules on an sc_clock, against sdlm run of
// shift_register.bench.
#include "bench_comparison.hpp"
#include "sdlm_systemc/model.hpp"

// Chains four dff modules on one clock, each taking its D from the Q before it, with din feeding
// the first. The bench drives rst and din and watches the clock, the derived reset and the stage
// outputs. All ports are bound before sc_start, and finish() supplies the exit code.
int sc_main(int argc, char** argv) {
    using sdlm::systemc::model;
    auto run = testbench::run_sdlm(argc, argv);
    // Low at step 0, rising at the odd steps, as `clock clk period=2`.
    sc_core::sc_clock clk("clk", sc_core::sc_time(2, sc_core::SC_NS), 0.5, sc_core::sc_time(1, sc_core::SC_NS), true);
    sc_core::sc_signal<bool> one("one", true), rst("rst"), rst_a("rst_a"), rst_n("rst_n"), din("din");
    sc_core::sc_signal<bool> q[4], q_n[4];

    model r0("r0", "inv"), r1("r1", "inv");
    r0.input("A")(rst);
    r0.output("Y")(rst_a);
    r1.input("A")(rst_a);
    r1.output("Y")(rst_n);
    model ff0("ff0", "dff"), ff1("ff1", "dff"), ff2("ff2", "dff"), ff3("ff3", "dff");
    model* stages[] = {&ff0, &ff1, &ff2, &ff3};
    for (int i = 0; i < 4; ++i) {
        // Only the first stage gets the reset net; the others have CLR_N tied to one, so a cleared
        // value reaches them as data, one stage per clock.
        stages[i]->input("CLR_N")(i == 0 ? rst_n : one);
        stages[i]->input("CLK")(clk);
        stages[i]->input("D")(i == 0 ? din : q[i - 1]);
        stages[i]->input("PRE_N")(one);
        stages[i]->output("Q")(q[i]);
        stages[i]->output("Q_N")(q_n[i]);
    }

    testbench::bench_comparison bench("bench", run);
    bench.drive("rst", rst);
    bench.drive("din", din);
    bench.watch("clk", clk);
    bench.watch("rst_n", rst_n);
    bench.watch("q0", q[0]);
    bench.watch("q0_n", q_n[0]);
    bench.watch("q1", q[1]);
    bench.watch("q2", q[2]);
    bench.watch("q3", q[3]);
    bench.watch("q3_n", q_n[3]);
    sc_core::sc_start(bench.duration());
    return bench.finish();
}
