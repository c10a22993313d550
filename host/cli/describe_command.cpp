// sdlm describe: a model type's ports, parameters and private state.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/catalogue.hpp"
#include "sdlm/element.hpp"

namespace sdlm::cli {
namespace {

const char* const describe_help =
    "usage: sdlm describe TYPE [--library PATH]\n"
    "\n"
    "Shows a model type's ports with their pin names, roles, port types and\n"
    "default resistances (hooks 4 to 7), every parameter the type accepts with\n"
    "its range (hook 30), and its private state names, which have no range.\n"
    "The names come from the tool's own table; each is checked with hook 28 on\n"
    "a scratch instance, and a name the library does not accept (status 1) is\n"
    "reported as an inconsistency instead of shown (exit status 1).\n";

// The role column: what the port is for, with the active level of clears
// and presets.
std::string role_text(const catalogue::port& port) {
    switch (port.role) {
        case catalogue::port_role::clock:
        case catalogue::port_role::clear:
        case catalogue::port_role::preset:
        case catalogue::port_role::select:
        case catalogue::port_role::enable:
            return std::string(catalogue::role_name(port.role)) + (port.active_low ? " (active low)" : "");
        default:
            return port.name;
    }
}

int describe_command(arguments& args) {
    const std::string path = library_path(args);
    const std::string type = args.positional(1, "TYPE")[0];
    const auto library = load_library(path);
    if (!library) return exit_failure;
    std::string canonical;
    std::string known;
    std::string lowered = type;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& name : library->model_names()) {
        known += (known.empty() ? "" : ", ") + name;
        if (lowered == name) canonical = name;
    }
    if (canonical.empty()) {
        std::fprintf(stderr, "sdlm: unknown model type '%s'; the library's types are %s\n", type.c_str(),
                     known.c_str());
        return exit_failure;
    }
    const catalogue::model_type* names = catalogue::find(canonical);
    sdlm::element model(*library, canonical);    // answers the queries
    sdlm::element scratch(*library, canonical);  // takes the test values
    std::vector<std::string> inconsistencies;
    auto accepted = [&](const char* name, double value) {
        if (scratch.set_parameter(name, value) != SDLM_STATUS_UNKNOWN) return true;
        inconsistencies.push_back(std::string("the library does not accept the name '") + name +
                                  "' (hook 28 answered status 1)");
        return false;
    };

    const int inputs = model.num_inputs();
    const int outputs = model.num_outputs();
    std::printf("%s: %d input%s, %d output%s\n", canonical.c_str(), inputs, inputs == 1 ? "" : "s", outputs,
                outputs == 1 ? "" : "s");
    if (names == nullptr) {
        std::fprintf(stderr, "sdlm: this tool has no names for the type '%s'\n", canonical.c_str());
    }
    std::vector<std::string> shown_pins;
    int role_width = 4;
    if (names) {
        for (const auto* side : {&names->inputs, &names->outputs}) {
            for (const auto& port : *side) role_width = std::max(role_width, static_cast<int>(role_text(port).size()));
        }
    }
    auto ports = [&](const char* title, int count, const std::vector<catalogue::port>* table, bool input) {
        std::printf("\n%s\n  port  pin    %-*s  type  resistance\n", title, role_width, "role");
        if (table && static_cast<int>(table->size()) != count) {
            inconsistencies.push_back("the library reports " + std::to_string(count) + " " + title + ", this tool's table has " +
                                      std::to_string(table->size()));
        }
        for (int i = 0; i < count; ++i) {
            const double resistance = input ? model.input_resistance(i) : model.output_resistance(i);
            const int port_type = input ? model.input_port_type(i) : model.output_port_type(i);
            const char* pin = "?";
            std::string role;
            if (table && static_cast<std::size_t>(i) < table->size()) {
                const auto& entry = (*table)[static_cast<std::size_t>(i)];
                if (accepted(entry.pin, resistance)) {
                    pin = entry.pin;
                    role = role_text(entry);
                    shown_pins.push_back(entry.pin);
                }
            }
            std::printf("  %4d  %-5s  %-*s  %4d  %s\n", i, pin, role_width, role.c_str(), port_type,
                        sdlm::bench::format_number(resistance).c_str());
        }
    };
    ports("inputs", inputs, names ? &names->inputs : nullptr, true);
    ports("outputs", outputs, names ? &names->outputs : nullptr, false);

    std::printf("\nparameters\n");
    auto parameter = [&](const std::string& name) {
        const std::string range = model.parameter_range(name);
        std::printf("  %-17s  %s\n", name.c_str(), range.empty() ? "(no range)" : range.c_str());
    };
    for (const auto& pin : shown_pins) parameter(pin);
    if (names) {
        for (const auto& p : names->parameters) {
            if (accepted(p.name, 1.0)) parameter(p.name);
        }
    }
    if (names && !names->states.empty()) {
        std::printf("\nprivate state (no range)\n");
        for (const char* name : names->states) {
            if (!accepted(name, 0.0)) continue;
            const std::string range = model.parameter_range(name);
            std::printf("  %s%s\n", name, range.empty() ? "" : ("  " + range).c_str());
        }
    }
    for (const auto& text : inconsistencies) {
        std::fprintf(stderr, "sdlm: describe %s: inconsistency: %s\n", canonical.c_str(), text.c_str());
    }
    return inconsistencies.empty() ? exit_ok : exit_failure;
}

}  // namespace

extern const command describe_entry{"describe", "the ports, parameters and private state of a type", describe_help,
                             describe_command};

}  // namespace sdlm::cli
