/*
 * Compares two routes for one bench text: exported as an FMU and stepped through the master, or
 * run directly by the command-line tool. A schedule of input values serves both: drive sets them
 * before each step call, while bench_with_patterns writes them into the text that run_bench can
 * execute. Files go to the scratch directory under the caller's name. Failures of the tool throw,
 * whereas FMI calls that do not return fmi2OK are recorded as test failures and driving goes on.
 */
#include "fmu_support.hpp"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace sdlm::fmu_testing {

namespace cli = sdlm::cli_testing;

std::string export_bench(const std::string& name, const std::string& bench_text, const std::string& step) {
    const std::string bench = cli::write_file(name + ".bench", bench_text);
    const std::string archive = cli::scratch_directory() + "/" + name + ".fmu";
    const auto result = cli::run(cli::with_library({"fmu", bench, "-o", archive, "--step", step}));
    if (result.status != 0) throw std::runtime_error("sdlm fmu failed: " + result.err);
    return archive;
}

std::string bench_with_patterns(const std::string& bench_text, const input_schedule& inputs,
                                std::size_t steps_per_call) {
    std::istringstream lines(bench_text);
    std::string line, out;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword, net;
        words >> keyword >> net;
        if (keyword != "input") {
            out += line + "\n";
            continue;
        }
        out += "pattern " + net;
        const auto values = inputs.find(net);
        if (values == inputs.end() || values->second.empty()) {
            out += " 0";
        } else {
            for (const double v : values->second) {
                for (std::size_t k = 0; k < steps_per_call; ++k) {
                    std::ostringstream number;
                    // Seventeen significant digits let a double survive the trip through text
                    // unchanged; the default six would round it.
                    number.precision(17);
                    number << v;
                    out += " " + number.str();
                }
            }
        }
        out += "\n";
    }
    return out;
}

std::map<std::string, std::vector<double>> run_bench(const std::string& name, const std::string& bench_text,
                                                     std::size_t steps, const std::vector<std::string>& nets) {
    // The ".run.bench" suffix keeps this file apart from the one export_bench writes under the
    // same name.
    const std::string bench = cli::write_file(name + ".run.bench", bench_text);
    const std::string csv = cli::scratch_directory() + "/" + name + ".csv";
    const auto result =
        cli::run(cli::with_library({"run", bench, "--quiet", "--steps", std::to_string(steps), "--csv", csv}));
    if (result.status != 0) throw std::runtime_error("sdlm run failed: " + result.err);
    const auto rows = cli::read_csv(csv);
    std::map<std::string, std::vector<double>> columns;
    for (const auto& net : nets) columns[net] = cli::csv_column(rows, net);
    return columns;
}

namespace {

// ASSERT_EQ needs a void function and leaves only this one, so after a failure the remaining
// inputs are not set but drive continues. Each scheduled input needs a value for every call, since
// at() throws past the end.
void set_inputs(fmu& unit, fmi2Component instance, const input_schedule& inputs, std::size_t call) {
    for (const auto& [name, values] : inputs) {
        const scalar_variable& v = unit.description().variable(name);
        const double value = values.at(call);
        if (v.type == "Boolean") {
            const fmi2Boolean flag = value != 0.0 ? fmi2True : fmi2False;
            ASSERT_EQ(unit.call().fmi2SetBoolean(instance, &v.reference, 1, &flag), fmi2OK);
        } else {
            ASSERT_EQ(unit.call().fmi2SetReal(instance, &v.reference, 1, &value), fmi2OK);
        }
    }
}

}  // namespace

std::vector<std::string> names_of(const model_description& description, const std::string& causality) {
    std::vector<std::string> names;
    for (const auto& v : description.variables) {
        if (v.causality == causality) names.push_back(v.name);
    }
    return names;
}

// The instance must be freshly instantiated; it is terminated here but not freed, which stays with
// the caller. The description must give a step size, or value() throws.
std::map<std::string, std::vector<double>> drive(fmu& unit, fmi2Component instance, const input_schedule& inputs,
                                                 std::size_t calls, std::size_t steps_per_call,
                                                 const std::map<std::string, double>& parameters) {
    const auto& f = unit.call();
    const double step = unit.description().step_size.value();
    std::map<std::string, std::vector<double>> outputs;
    EXPECT_EQ(f.fmi2SetupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(f.fmi2EnterInitializationMode(instance), fmi2OK);
    // Parameters are set between entering and leaving initialization mode, before the first step.
    for (const auto& [name, value] : parameters) {
        const scalar_variable& v = unit.description().variable(name);
        EXPECT_EQ(f.fmi2SetReal(instance, &v.reference, 1, &value), fmi2OK);
    }
    EXPECT_EQ(f.fmi2ExitInitializationMode(instance), fmi2OK);
    double time = 0.0;
    for (std::size_t call = 0; call < calls; ++call) {
        set_inputs(unit, instance, inputs, call);
        // One call spans several steps: a step of 0.001 with four per call advances the time by
        // 0.004.
        const double size = step * static_cast<double>(steps_per_call);
        EXPECT_EQ(f.fmi2DoStep(instance, time, size, fmi2True), fmi2OK) << "call " << call;
        time += size;
        for (const auto& name : names_of(unit.description(), "output")) {
            const fmi2ValueReference reference = unit.description().variable(name).reference;
            double value = 0.0;
            EXPECT_EQ(f.fmi2GetReal(instance, &reference, 1, &value), fmi2OK);
            outputs[name].push_back(value);
        }
    }
    EXPECT_EQ(f.fmi2Terminate(instance), fmi2OK);
    return outputs;
}

}  // namespace sdlm::fmu_testing
