// The ripple counter of the installed examples (four jkff modules, each
// clocked by the Q-bar of the one before) against sdlm run of it.
#include "bench_comparison.hpp"
#include "sdlm_systemc/model.hpp"

int sc_main(int argc, char** argv) {
    using sdlm::systemc::model;
    auto run = testbench::run_sdlm(argc, argv);
    sc_core::sc_clock clk("clk", sc_core::sc_time(2, sc_core::SC_NS), 0.5, sc_core::sc_time(1, sc_core::SC_NS), true);
    sc_core::sc_signal<bool> one("one", true), rst_n("rst_n");
    sc_core::sc_signal<bool> q[4], q_n[4];

    model ff0("ff0", "jkff"), ff1("ff1", "jkff"), ff2("ff2", "jkff"), ff3("ff3", "jkff");
    model* stages[] = {&ff0, &ff1, &ff2, &ff3};
    for (int i = 0; i < 4; ++i) {
        stages[i]->input("CLR_N")(rst_n);
        stages[i]->input("K")(one);
        stages[i]->input("CLK")(i == 0 ? static_cast<sc_core::sc_signal_in_if<bool>&>(clk) : q_n[i - 1]);
        stages[i]->input("J")(one);
        stages[i]->input("PRE_N")(one);
        stages[i]->output("Q")(q[i]);
        stages[i]->output("Q_N")(q_n[i]);
    }

    testbench::bench_comparison bench("bench", run);
    bench.drive("rst_n", rst_n);
    bench.watch("clk", clk);
    const char* names[] = {"q0", "q1", "q2", "q3"};
    for (int i = 0; i < 4; ++i) bench.watch(names[i], q[i]);
    sc_core::sc_start(bench.duration());
    return bench.finish();
}
