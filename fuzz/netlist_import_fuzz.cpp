// libFuzzer harness of the netlist import: any bytes as a yosys JSON netlist.
// The import may refuse them (import_error), but never crashes or lets
// another exception out, and a bench that it writes is one that the bench
// reader accepts without an error: names and quoted text cannot break it.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target sdlm_netlist_import_fuzz
//   build/fuzz/bin/sdlm_netlist_import_fuzz -max_total_time=60 -max_len=40000 DIR
//   (seed DIR with fuzz/netlist_corpus/*.json: what `sdlm synth D.v --json`
//    writes for designs of tests/netlist/designs)
// The first byte's low bit asks for a clock on an input port named "clk".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdlm/bench.hpp"
#include "sdlm/netlist_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sdlm::netlist::import_options options;
    if (size > 0 && (data[0] & 1) != 0) options.clocks = {"clk"};
    sdlm::netlist::imported_bench imported;
    try {
        imported = sdlm::netlist::import_netlist(text, options);
    } catch (const sdlm::netlist::import_error&) {
        return 0;
    }
    sdlm::bench::diagnostics found;
    sdlm::bench::parse(imported.text, "imported.bench", found);
    if (sdlm::bench::has_errors(found)) {
        for (const auto& d : found) std::fprintf(stderr, "%s\n", d.text().c_str());
        std::fprintf(stderr, "the imported bench, refused:\n%s", imported.text.c_str());
        std::abort();
    }
    return 0;
}
