// What the FMU tests share: exporting a bench with the built tool, running
// the same bench with `sdlm run`, and driving an FMU through the master.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "fmi_master.hpp"

namespace sdlm::fmu_testing {

// Writes bench text to NAME.bench and exports it to NAME.fmu in the scratch
// directory; throws with the tool's message when the export fails.
std::string export_bench(const std::string& name, const std::string& bench_text, const std::string& step = "0.001");

// An input's value at each communication (one doStep call).
using input_schedule = std::map<std::string, std::vector<double>>;

// The bench that `sdlm run` runs in place of the FMU: each 'input NET' line
// becomes a pattern of the values the master sets, each held for
// steps_per_call steps.
std::string bench_with_patterns(const std::string& bench_text, const input_schedule& inputs,
                                std::size_t steps_per_call);

// Each named net's value at every step of `sdlm run --steps steps` of the bench.
std::map<std::string, std::vector<double>> run_bench(const std::string& name, const std::string& bench_text,
                                                     std::size_t steps, const std::vector<std::string>& nets);

// Drives an instance from initialization through calls doStep calls of
// steps_per_call steps each, setting the inputs before each call; answers
// every output's value after each call.  parameters are set during
// initialization.
std::map<std::string, std::vector<double>> drive(fmu& unit, fmi2Component instance, const input_schedule& inputs,
                                                 std::size_t calls, std::size_t steps_per_call,
                                                 const std::map<std::string, double>& parameters = {});

// The names of the variables of one causality, in document order.
std::vector<std::string> names_of(const model_description& description, const std::string& causality);

}  // namespace sdlm::fmu_testing
