// Drives one element through hook 17 a given number of times inside
// drive_steps(), which an instruction counter can isolate:
//
//   valgrind --tool=callgrind --toggle-collect=drive_steps sdlm_calculate_cost LIB TYPE STEPS
//
// counts the instructions of the steps alone (the host's loop and callbacks
// included), without loading, creation or set-up.  With a parameter name it
// calls hook 28 instead, inside drive_set_parameter().
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/minimal_host.hpp"

extern "C" __attribute__((noinline)) double drive_steps(sdlm_hook_step_fn calculate, sdlm_element_handle element,
                                                        const sdlm_bench::input_pattern& pattern, double* outputs,
                                                        long steps) {
    sdlm_bench::current_ports.outputs = outputs;
    for (long step = 0; step < steps; ++step) {
        sdlm_bench::current_ports.inputs = pattern.at(static_cast<std::uint64_t>(step));
        calculate(element);
    }
    return outputs[0];
}

// The same for hook 28 with one name, over and over.
extern "C" __attribute__((noinline)) int drive_set_parameter(sdlm_hook_set_parameter_fn set_parameter,
                                                             sdlm_element_handle element, const char* name,
                                                             long calls) {
    int status = 0;
    for (long call = 0; call < calls; ++call) status |= set_parameter(element, name, 1.0);
    return status;
}

// Each model type and the floor type of its port counts, a line each, for
// calculate_cost.sh.
int list_types() {
    for (const sdlm_bench::type_and_floor& type : sdlm_bench::library_types()) {
        std::printf("%s %s\n", type.type, type.floor);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--types") return list_types();
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s LIBRARY TYPE STEPS [PARAMETER]\n       %s --types\n", argv[0], argv[0]);
        return 2;
    }
    try {
        const sdlm::library library(argv[1]);
        const sdlm_bench::plugin_element element(library, argv[2]);
        sdlm_bench::configure_for_benchmark(element, argv[2]);
        const sdlm_bench::input_pattern pattern;
        double outputs[8] = {};
        const long steps = std::atol(argv[3]);
        if (argc == 5) {
            const int status = drive_set_parameter(library.hooks().set_parameter, element.handle(), argv[4], steps);
            std::printf("%s %s %ld calls, status %d\n", argv[2], argv[4], steps, status);
            return 0;
        }
        const double last = drive_steps(library.hooks().calculate, element.handle(), pattern, outputs, steps);
        std::printf("%s %ld steps, last output %g\n", argv[2], steps, last);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
