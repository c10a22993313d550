// ISCAS-85 c17 of nand real_model modules (sc_signal<double> nets) against
// sdlm run of c17.bench.
#include "bench_comparison.hpp"
#include "sdlm_systemc/model.hpp"

#include <map>
#include <memory>

// Builds the c17 netlist from a table of six gates, where a net is created the first time its name
// is looked up, so a shared name is what connects two gates. The bench drives the five nets that
// no gate outputs and watches the six that one does. Everything is bound before sc_start, and the
// result of finish() is the exit code.
int sc_main(int argc, char** argv) {
    auto run = testbench::run_sdlm(argc, argv);
    std::map<std::string, std::unique_ptr<sc_core::sc_signal<double>>> nets;
    auto net = [&](const std::string& name) -> sc_core::sc_signal<double>& {
        // A name seen for the first time yields a null slot, which the next line fills.
        auto& slot = nets[name];
        if (!slot) slot = std::make_unique<sc_core::sc_signal<double>>(name.c_str());
        return *slot;
    };
    struct gate { const char* name; const char* a; const char* b; const char* y; };
    const gate gates[] = {{"g10", "n1", "n3", "n10"},   {"g11", "n3", "n6", "n11"},   {"g16", "n2", "n11", "n16"},
                          {"g19", "n11", "n7", "n19"}, {"g22", "n10", "n16", "n22"}, {"g23", "n16", "n19", "n23"}};
    std::vector<std::unique_ptr<sdlm::systemc::real_model>> modules;
    for (const gate& g : gates) {
        modules.push_back(std::make_unique<sdlm::systemc::real_model>(g.name, "nand"));
        modules.back()->input("A")(net(g.a));
        modules.back()->input("B")(net(g.b));
        modules.back()->output("Y")(net(g.y));
    }

    testbench::bench_comparison bench("bench", run);
    for (const char* input : {"n1", "n2", "n3", "n6", "n7"}) bench.drive(input, net(input));
    for (const gate& g : gates) bench.watch(g.y, net(g.y));
    sc_core::sc_start(bench.duration());
    return bench.finish();
}
