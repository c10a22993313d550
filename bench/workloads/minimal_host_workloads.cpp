// W1 and W2 run by the minimal host: the least a host can do around the
// plug-in's calculate() calls.  With the floor plug-in this is the interface
// floor of a whole workload; with the library it shows the library's share.
//
//   sdlm_minimal_host LIBRARY w1 [EDGES]
//   sdlm_minimal_host LIBRARY w2 [STEPS [GATES]]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "support/minimal_host.hpp"
#include "support/workload_common.hpp"

namespace {

using namespace sdlm_bench;

void run_w1(const sdlm::library& library, long edges) {
    const plugin_element lfsr(library, "lfsr");
    lfsr.set_parameter("SR_LENGTH", w1_stages);
    // The mask passes as a double, which holds every 32-bit integer exactly.
    lfsr.set_parameter("TAP_CONNECTIONS", w1_taps);
    lfsr.set_parameter("INITIAL_CONTENT", w1_initial_content);
    lfsr.initialize();
    const auto calculate = library.hooks().calculate;
    const sdlm_element_handle handle = lfsr.handle();

    double clock = 0.0;
    double out = 0.0;
    probe_checksum probes;
    const long steps = 2 * edges;
    const stopwatch watch;
    // One element runs here, so its ports are set once; each later write to clock reaches the read
    // callback through the pointer.
    current_ports = {&clock, &out};
    for (long step = 0; step < steps; ++step) {
        // Even steps are low and odd steps high: 3 edges make 6 steps, rising at steps 1, 3 and 5.
        clock = static_cast<double>(step & 1);
        calculate(handle);
        probes.add(out >= 0.5);
    }
    print_report(steps, 1, watch.seconds(), probes);
}

void run_w2(const sdlm::library& library, long steps, int gates) {
    // A plugin_element can be neither copied nor moved, so the vector holds pointers. They own the
    // elements, and the handles beside them are valid only while these live.
    std::vector<std::unique_ptr<plugin_element>> elements;
    std::vector<sdlm_element_handle> handles;
    std::vector<xorshift> randoms = w2_randoms(gates);
    for (int gate = 0; gate < gates; ++gate) {
        elements.push_back(std::make_unique<plugin_element>(library, "dand"));
        handles.push_back(elements.back()->handle());
    }
    const auto calculate = library.hooks().calculate;
    // Laid out as w2_randoms orders its generators, two nets per gate. Neither vector is resized
    // later, so the addresses given to current_ports hold for the whole loop.
    std::vector<double> inputs(2 * static_cast<std::size_t>(gates));
    std::vector<double> outputs(static_cast<std::size_t>(gates));

    probe_checksum probes;
    // Started after the elements are made, so the time covers the drawing of inputs, the
    // calculate() calls and the probing, but not the setup.
    const stopwatch watch;
    for (long step = 0; step < steps; ++step) {
        for (std::size_t net = 0; net < inputs.size(); ++net) inputs[net] = randoms[net].next();
        for (std::size_t gate = 0; gate < handles.size(); ++gate) {
            // Must come before calculate(), whose callbacks find their arrays only through
            // current_ports. Gate 3 reads inputs[6] and inputs[7] and writes outputs[3].
            current_ports = {&inputs[2 * gate], &outputs[gate]};
            calculate(handles[gate]);
        }
        // Probed in gate order once the whole step is done, since the checksum depends on the
        // order of the values.
        for (const double out : outputs) probes.add(out >= 0.5);
    }
    print_report(steps, gates, watch.seconds(), probes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIBRARY w1 [EDGES] | LIBRARY w2 [STEPS [GATES]]\n", argv[0]);
        return 2;
    }
    try {
        // Declared outside the workloads because each element keeps a reference to it and calls it
        // again in its destructor. A type the library lacks throws from the element's constructor
        // and ends in the handler below.
        const sdlm::library library(argv[1]);
        const std::string workload = argv[2];
        if (workload == "w1") {
            run_w1(library, argc > 3 ? std::atol(argv[3]) : w1_default_edges);
        } else if (workload == "w2") {
            run_w2(library, argc > 3 ? std::atol(argv[3]) : w2_default_steps,
                   argc > 4 ? std::atoi(argv[4]) : w2_default_gates);
        } else {
            std::fprintf(stderr, "%s: unknown workload %s\n", argv[0], workload.c_str());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
