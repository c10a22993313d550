// What sdlm import does: a bench from the JSON netlist that yosys writes.
#include <cstdio>
#include <cstring>

#include "netlist_actions.hpp"
#include "netlist_commands.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/file_text.hpp"

namespace sdlm::cli {

// Turns a yosys JSON netlist into bench text. import_netlist gathers the options, which must leave
// the arguments before the one positional word is read, and import_to_bench reads the file,
// converts it and writes the result.
int import_netlist(arguments& args) {
    netlist::import_options options;
    library_path(args);  // taken like every command's; the import loads no library
    options.clocks = clock_ports(args, "import");
    options.top = args.value("--top").value_or("");
    const std::optional<std::string> output = args.value("-o");
    const std::string netlist_path = args.positional(1, "NETLIST.json")[0];
    options.origin = netlist_path;
    return import_to_bench(netlist_path, options, output);
}

std::vector<std::string> clock_ports(arguments& args, const char* command) {
    std::vector<std::string> clocks;
    // Each call takes out one occurrence, so the loop ends when none is left: "--clock a
    // --clock=b" gives a, then b. value() would keep only the last.
    while (auto clock = args.first_value("--clock")) {
        if (clock->empty()) fail_usage("--clock needs a port name", command);
        clocks.push_back(*clock);
    }
    return clocks;
}

int import_to_bench(const std::string& json_path, const netlist::import_options& options,
                    const std::optional<std::string>& output) {
    std::string text;
    // A nonzero answer is an error number for strerror; 0 means that text holds the file.
    if (const int error = sdlm::read_whole_file(json_path, text)) {
        std::fprintf(stderr, "sdlm: cannot read the netlist '%s': %s\n", sdlm::bench::printable(json_path).c_str(),
                     std::strerror(error));
        return exit_failure;
    }
    netlist::imported_bench bench;
    try {
        bench = netlist::import_netlist(text, options);
    } catch (const netlist::import_error& error) {
        std::fprintf(stderr, "sdlm: %s: %s\n", sdlm::bench::printable(json_path).c_str(),
                     sdlm::bench::printable(error.what()).c_str());
        return exit_failure;
    }
    // Success here is provisional: main's with_output_written turns a failed write to standard
    // output into exit_failure.
    if (!output) {
        std::fputs(bench.text.c_str(), stdout);
        return exit_ok;
    }
    if (!sdlm::write_whole_file(*output, bench.text)) {
        std::fprintf(stderr, "sdlm: cannot write the bench '%s'\n", sdlm::bench::printable(*output).c_str());
        return exit_failure;
    }
    // The summary goes to stderr and is printed only when the bench went to a file.
    std::fprintf(stderr, "sdlm: module %s: %zu cells as %zu instances in %s\n",
                 sdlm::bench::printable(bench.top).c_str(), bench.cells, bench.instances,
                 sdlm::bench::printable(*output).c_str());
    return exit_ok;
}

}  // namespace sdlm::cli
