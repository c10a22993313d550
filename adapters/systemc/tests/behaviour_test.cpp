// What a module does besides matching sdlm run: its errors, combinational
// loops, and SystemC's initialisation.  Each case is a process of its own
// (SystemC elaborates once per process): behaviour_test CASE.
#include "sdlm_systemc/model.hpp"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using sdlm::systemc::model;
using sc_core::sc_signal;
using sc_core::sc_time;
using sc_core::SC_NS;

bool check(bool condition, const std::string& what) {
    if (!condition) std::printf("FAILED: %s\n", what.c_str());
    return condition;
}

// Runs build (which should report an error) and checks the report's text
// for each of the expected parts.
bool reports_error(const std::function<void()>& build, std::initializer_list<const char*> expected) {
    try {
        build();
    } catch (const sc_core::sc_report& report) {
        bool all = true;
        for (const char* part : expected) {
            all = check(std::strstr(report.what(), part) != nullptr,
                        std::string("'") + part + "' in the report: " + report.what()) && all;
        }
        return all;
    }
    return check(false, "an error was reported");
}

bool unknown_type() {
    return reports_error([] { model m("m", "dnand"); }, {"m: no model type 'dnand'", "dand, dff, divn"});
}

bool unknown_parameter() {
    return reports_error([] { model m("counter", "divn", {{"N", 3}, {"n", 3}}); },
                         {"counter: divn has no parameter 'n'"});
}

bool parameter_out_of_range() {
    return reports_error([] { model m("gate", "dand", {{"RIN1", -1}}); },
                         {"gate: parameter RIN1 = -1 is outside its range [0,"});
}

bool unknown_port() {
    return reports_error([] {
        model m("ff", "dff");
        m.input("DATA");
    }, {"ff: dff has no input named 'DATA' (it has CLR_N, CLK, D, PRE_N)"});
}

bool ports_follow_the_catalogue() {
    model m("ff", "jkff");
    const auto& type = m.type();
    bool all = check(m.inputs.size() == type.inputs.size() && m.outputs.size() == type.outputs.size(), "port counts");
    for (std::size_t i = 0; i < m.inputs.size(); ++i) {
        all = check(std::string(m.inputs[i].basename()) == type.inputs[i].name,
                    std::string("input ") + std::to_string(i) + " is " + m.inputs[i].basename()) && all;
    }
    return check(std::string(m.outputs[1].name()) == "ff.Q_N", std::string("output 1 is ") + m.outputs[1].name()) &&
           all;
}

// A ring of three inverters never settles: the run stops with an error
// naming a member of the ring instead of spinning at time 0.
bool oscillating_loop() {
    sc_signal<bool> a("a"), b("b"), c("c");
    model i0("i0", "inv"), i1("i1", "inv"), i2("i2", "inv");
    i0.input("A")(a);
    i0.output("Y")(b);
    i1.input("A")(b);
    i1.output("Y")(c);
    i2.input("A")(c);
    i2.output("Y")(a);
    return reports_error([] { sc_core::sc_start(sc_time(10, SC_NS)); },
                         {"without its inputs settling: a combinational loop", "at 0 s"});
}

// Two cross-coupled NANDs (a set-reset latch) are a loop that settles: no
// error, and the latch holds what set and reset last said.  It starts set
// (with both inputs high from the start it would oscillate, as the real
// latch may).
bool settling_loop() {
    sc_signal<bool> set_n("set_n", false), reset_n("reset_n", true), q("q"), q_n("q_n");
    model upper("upper", "nand"), lower("lower", "nand");
    upper.input("A")(set_n);
    upper.input("B")(q_n);
    upper.output("Y")(q);
    lower.input("A")(reset_n);
    lower.input("B")(q);
    lower.output("Y")(q_n);
    sc_core::sc_start(sc_time(1, SC_NS));
    set_n.write(true);
    sc_core::sc_start(sc_time(1, SC_NS));
    bool all = check(q.read() && !q_n.read(), "set: q high, q_n low");
    reset_n.write(false);
    sc_core::sc_start(sc_time(1, SC_NS));
    reset_n.write(true);
    sc_core::sc_start(sc_time(1, SC_NS));
    return check(!q.read() && q_n.read(), "reset: q low, q_n high") && all;
}

// Signals start false and an sc_clock may start high.  The testbench drives
// clear high at time 0 and preset settles high a delta cycle later (through
// an inverter): the flip-flop must not keep what clear or preset low did in
// the first delta cycles (Q = 1), nor take D at time 0 from a clock that
// rises at the start; the first rising edge is the one at 2 ns.
bool initialisation() {
    sc_core::sc_clock clk("clk", sc_time(2, SC_NS), 0.5, sc_core::SC_ZERO_TIME, true);
    sc_signal<bool> clear_n("clear_n"), preset("preset"), preset_n("preset_n"), d("d", true), q("q"), q_n("q_n");
    sc_signal<bool> divided("divided");
    model preset_inverter("preset_inverter", "inv");
    preset_inverter.input("A")(preset);
    preset_inverter.output("Y")(preset_n);
    model ff("ff", "dff");
    ff.input("CLR_N")(clear_n);
    ff.input("CLK")(clk);
    ff.input("D")(d);
    ff.input("PRE_N")(preset_n);
    ff.output("Q")(q);
    ff.output("Q_N")(q_n);
    model counter("counter", "divn", {{"N", 2}});
    counter.input("CLK")(clk);
    counter.output("Y")(divided);
    struct driver : sc_core::sc_module {
        sc_signal<bool>& clear_n;
        SC_HAS_PROCESS(driver);
        driver(sc_core::sc_module_name name, sc_signal<bool>& c) : sc_core::sc_module(name), clear_n(c) {
            SC_METHOD(drive);
        }
        void drive() { clear_n.write(true); }
    } tb("tb", clear_n);

    sc_core::sc_start(sc_time(1, SC_NS));
    bool all = check(!q.read() && q_n.read(), "after time 0: Q low, Q-bar high (no preset kept, no edge), not " +
                                                  std::to_string(q.read()) + std::to_string(q_n.read()));
    const bool divided_at_start = divided.read();
    sc_core::sc_start(sc_time(2, SC_NS));
    all = check(q.read() && !q_n.read(), "after the edge at 2 ns: Q high") && all;
    return check(divided.read() != divided_at_start, "the counter's output changes at the edge at 2 ns, not before") &&
           all;
}

// A clock made by logic that glitches (clk xor a delayed copy of itself is
// high for two delta cycles at every change of clk): a counter cannot be
// set back, so it warns that its clock changed twice in one time step.
bool clock_glitch_warns() {
    sc_core::sc_clock clk("clk", sc_time(2, SC_NS), 0.5, sc_time(1, SC_NS), true);
    sc_signal<bool> delayed_n("delayed_n"), delayed("delayed"), glitch("glitch"), divided("divided");
    model i0("i0", "inv"), i1("i1", "inv"), x("x", "dxor");
    i0.input("A")(clk);
    i0.output("Y")(delayed_n);
    i1.input("A")(delayed_n);
    i1.output("Y")(delayed);
    x.input("A")(clk);
    x.input("B")(delayed);
    x.output("Y")(glitch);
    model counter("counter", "divn", {{"N", 2}});
    counter.input("CLK")(glitch);
    counter.output("Y")(divided);
    sc_core::sc_report_handler::set_actions("sdlm/systemc", sc_core::SC_WARNING, sc_core::SC_DO_NOTHING);
    sc_core::sc_start(sc_time(4, SC_NS));
    return check(sc_core::sc_report_handler::get_count("sdlm/systemc") == 1,
                 "one warning, not " + std::to_string(sc_core::sc_report_handler::get_count("sdlm/systemc")));
}

// A data input that changes at the same instant as the clock edge, written
// by the testbench in the same delta cycle: the flip-flop takes the value
// from before the edge.
bool data_at_the_edge() {
    sc_core::sc_clock clk("clk", sc_time(2, SC_NS), 0.5, sc_time(1, SC_NS), true);
    sc_signal<bool> one("one", true), d("d"), q("q"), q_n("q_n");
    model ff("ff", "dff");
    ff.input("CLR_N")(one);
    ff.input("CLK")(clk);
    ff.input("D")(d);
    ff.input("PRE_N")(one);
    ff.output("Q")(q);
    ff.output("Q_N")(q_n);
    sc_core::sc_start(sc_time(1, SC_NS));  // to the edge at 1 ns, not past it
    d.write(true);                          // arrives with the edge
    sc_core::sc_start(sc_time(0.5, SC_NS));
    bool all = check(!q.read(), "the edge at 1 ns took D from before it (low)");
    sc_core::sc_start(sc_time(2, SC_NS));
    return check(q.read(), "the edge at 3 ns took D high") && all;
}

}  // namespace

int sc_main(int argc, char** argv) {
    const std::map<std::string, std::function<bool()>> cases = {
        {"unknown_type", unknown_type},
        {"unknown_parameter", unknown_parameter},
        {"parameter_out_of_range", parameter_out_of_range},
        {"unknown_port", unknown_port},
        {"ports_follow_the_catalogue", ports_follow_the_catalogue},
        {"oscillating_loop", oscillating_loop},
        {"settling_loop", settling_loop},
        {"initialisation", initialisation},
        {"clock_glitch_warns", clock_glitch_warns},
        {"data_at_the_edge", data_at_the_edge},
    };
    const auto chosen = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (chosen == cases.end()) {
        std::fprintf(stderr, "usage: %s CASE\n", argv[0]);
        for (const auto& entry : cases) std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    return chosen->second() ? 0 : 1;
}
