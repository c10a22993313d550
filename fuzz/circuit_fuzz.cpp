// libFuzzer harness of the whole host: any bytes as a bench.  A bench that
// the reader accepts (of at most most_instances instances) is built twice
// with the library, as sdlm run builds it, and run for steps steps: once in
// calculation order, once level by level as a pool of threads runs it (when
// the circuit can be run so).  The pool splits every level of two elements
// or more, and shares out the random sources, as it would a large circuit's.
// Nothing may crash or leak, and both runs must give the same probed values
// and statuses at every step.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target sdlm_circuit_fuzz
//   build/fuzz/bin/sdlm_circuit_fuzz -max_total_time=60 -max_len=4096 DIR
//   (seed DIR with examples/*.bench and fuzz/circuit_corpus/*.bench)
// The library it loads is the fuzz build's own, instrumented like the host.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/library.hpp"
#include "sdlm/parallel.hpp"

namespace {

constexpr std::size_t most_instances = 200;
constexpr int steps = 8;

const sdlm::library& plugin() {
    static const sdlm::library loaded(SDLM_FUZZ_PLUGIN);
    return loaded;
}

// The probed nets' values after a step, exactly (as hexadecimal floats).
std::string probed_values(const sdlm::bench::circuit& circuit) {
    std::string row;
    for (const std::size_t net : circuit.probes()) {
        char value[40];
        std::snprintf(value, sizeof value, " %a", circuit.net_values()[net]);
        row += value;
    }
    return row + "\n";
}

struct run_record {
    std::string values;
    bool statuses_ok = true;
};

// The runs in order and level by level, step by step side by side.
void compare_runs(sdlm::bench::circuit& in_order, sdlm::bench::circuit& by_levels) {
    run_record first;
    run_record second;
    first.statuses_ok = in_order.initialize();
    second.statuses_ok = by_levels.initialize();
    {
        sdlm::bench::parallel_steps pool(by_levels, 2, 1);
        if (!pool.usable()) return;
        for (int s = 0; s < steps; ++s) {
            first.statuses_ok = in_order.step() == 0 && first.statuses_ok;
            second.statuses_ok = pool.step() && second.statuses_ok;
            first.values += probed_values(in_order);
            second.values += probed_values(by_levels);
        }
    }
    if (first.values != second.values || first.statuses_ok != second.statuses_ok) {
        std::fprintf(stderr, "in order (statuses %s):\n%slevel by level (statuses %s):\n%s",
                     first.statuses_ok ? "0" : "not all 0", first.values.c_str(),
                     second.statuses_ok ? "0" : "not all 0", second.values.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sdlm::bench::diagnostics found;
    const sdlm::bench::bench read = sdlm::bench::parse(text, "fuzz.bench", found);
    if (sdlm::bench::has_errors(found) || read.instances.size() > most_instances) return 0;
    sdlm::bench::diagnostics built;
    const auto in_order = sdlm::bench::circuit::build(plugin(), read, built, nullptr, 1);
    const auto by_levels = sdlm::bench::circuit::build(plugin(), read, built, nullptr, 1);
    if (!in_order || !by_levels) return 0;
    compare_runs(*in_order, *by_levels);
    in_order->finalize();
    by_levels->finalize();
    return 0;
}
