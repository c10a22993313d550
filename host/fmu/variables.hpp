// What an exported FMU shows its importer: the variables of a bench (its
// input nets, its output nets and its tunable parameters), the settings that
// the exporter leaves in the archive's resources for the runtime, and the
// FMU's GUID.  The exporter and the runtime both derive the variables from
// the same bench and library with this code, so their value references agree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"

namespace sdlm::fmu {

enum class causality { input, output, parameter };

struct variable {
    std::string name;     // the net, or INSTANCE.PARAMETER
    causality role = causality::output;
    bool boolean = false;  // a boolean input; every other variable is real
    std::size_t net = 0;   // inputs and outputs: index into the circuit's nets
    std::size_t node = 0;  // parameters: index into the circuit's nodes
    std::string parameter;
    double start = 0.0;    // inputs and parameters
    std::optional<double> minimum;  // parameters, inclusive
    std::optional<double> maximum;
};

// The variables in value-reference order (the reference is the index):
// inputs in bench order, then the outputs (the bench's output nets, else its
// probes without the inputs), then the tunable parameters.  Problems (an
// unknown net, instance or parameter, an input listed as an output, two
// variables of one name) go to found.
std::vector<variable> variables_of(const bench::bench& bench, const bench::circuit& circuit,
                                   bench::diagnostics& found);

// The inclusive bounds of a library range text such as "(0,2147483647]"
// (an exclusive bound becomes the next double inside it).  False when the
// text is no range.
bool parse_range(const std::string& text, std::optional<double>& minimum, std::optional<double>& maximum);

// What the runtime reads from resources/export: the bench's and the
// library's file names in resources/ and the seconds of one bench step.
struct settings {
    std::string bench_file;
    std::string library_file;
    double step = 0.0;
};

constexpr const char* settings_file = "export";

std::string settings_text(const settings& given);
// Reads the text written by settings_text; on failure answers the reason.
std::optional<std::string> parse_settings(const std::string& text, settings& out);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" from the bench's text and the step:
// the same bench exported with the same step always gets the same GUID.
std::string guid_of(const std::string& bench_text, double step);

// The step as the description and the settings write it (reads back exactly).
std::string seconds_text(double seconds);

}  // namespace sdlm::fmu
