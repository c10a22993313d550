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

// Prints one model type as tables, laying the tool's catalogue beside what the loaded library
// answers. describe_command matches the type's name without regard to case, then lets one element
// answer the queries while name_check tries the catalogue's names on a second one. The ports come
// first because show_ports collects the accepted pin names that show_parameters lists again as
// resistances. Inconsistencies gather in name_check along the way, are printed last on stderr, and
// turn the exit status into a failure.
const char* const describe_help =
    "usage: sdlm describe TYPE [--library PATH]\n"
    "\n"
    "Shows a model type's ports with their pin names, short names, roles (with\n"
    "the active level of clears and presets), port types and default\n"
    "resistances (hooks 4 to 7); every parameter the type accepts with the range\n"
    "text that the library reports (hook 30), its default and its meaning; its\n"
    "private state names, which have no range; and notes on its behaviour (for\n"
    "lfsr, how to go from a feedback polynomial to TAP_CONNECTIONS).\n"
    "\n"
    "A \"data before edge\" input is sampled at a rising clock edge: in a run it\n"
    "reads the value that its net held at the end of the previous step.\n"
    "\n"
    "The names come from the tool's own catalogue; each is checked with hook 28\n"
    "on a scratch instance, and a name the library does not accept (status 1) is\n"
    "reported as an inconsistency instead of shown (exit status 1).\n";

// The role column: what the port is for, with the active level of clears
// and presets.
std::string role_text(const catalogue::port& port) {
    return std::string(catalogue::role_name(port.role)) + (port.active_low ? " (active low)" : "");
}

// Text already as long as width comes back whole, so a long value pushes the later columns to the
// right instead of being cut.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Prints the columns separated by two spaces, without trailing spaces.
void print_row(const std::vector<std::string>& columns) {
    std::string line;
    for (const auto& column : columns) line += "  " + column;
    // For a line of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
}

// Checks names against the library on a scratch instance and keeps the
// inconsistencies found.
class name_check {
public:
    name_check(const sdlm::library& library, const std::string& type) : scratch_(library, type) {}

    // Tries a name by setting it. Every status other than SDLM_STATUS_UNKNOWN counts as
    // acceptance, so a value refused for another reason still shows that the name is known. A
    // refused name is noted here, and callers only have to skip it.
    bool accepted(const char* name, double value) {
        if (scratch_.set_parameter(name, value) != SDLM_STATUS_UNKNOWN) return true;
        note(std::string("the library does not accept the name '") + name + "' (hook 28 answered status 1)");
        return false;
    }
    void note(const std::string& text) { inconsistencies_.push_back(text); }
    const std::vector<std::string>& inconsistencies() const { return inconsistencies_; }

private:
    // Kept apart from the element that answers the queries, because accepted() really sets values
    // on it.
    sdlm::element scratch_;
    std::vector<std::string> inconsistencies_;
};

// One side's table of ports: the library's answers beside the catalogue's.
void show_ports(const char* title, bool input, sdlm::element& model, const catalogue::model_type* entry,
                name_check& check, std::vector<std::string>& shown_pins) {
    const int count = input ? model.num_inputs() : model.num_outputs();
    const std::vector<catalogue::port>* table = entry ? (input ? &entry->inputs : &entry->outputs) : nullptr;
    // The rows follow the library's count. If it reports 3 ports and the catalogue has 2, the
    // third row shows the pin as ? with no name, role or meaning; the other way round, the
    // catalogue's third port gets no row. Both cases are noted as an inconsistency.
    if (table && static_cast<int>(table->size()) != count) {
        check.note("the library reports " + std::to_string(count) + " " + title + ", this tool's catalogue has " +
                   std::to_string(table->size()));
    }
    // The length of the heading "role", below which the column must not shrink.
    std::size_t role_width = 4;
    if (table) {
        for (const auto& port : *table) role_width = std::max(role_width, role_text(port).size());
    }
    std::printf("\n%s\n  port  pin    name   %s  type  resistance               meaning\n", title,
                padded("role", role_width).c_str());
    for (int i = 0; i < count; ++i) {
        const double resistance = input ? model.input_resistance(i) : model.output_resistance(i);
        const int port_type = input ? model.input_port_type(i) : model.output_port_type(i);
        std::string pin = "?", name, role, meaning;
        if (table && static_cast<std::size_t>(i) < table->size()) {
            const auto& entry_port = (*table)[static_cast<std::size_t>(i)];
            // The resistance just read from the model serves as the trial value. Only an accepted
            // pin enters shown_pins, so a refused one is also absent from the parameter table.
            if (check.accepted(entry_port.pin, resistance)) {
                pin = entry_port.pin;
                name = entry_port.name;
                role = role_text(entry_port);
                meaning = entry_port.meaning;
                shown_pins.push_back(entry_port.pin);
            }
        }
        char number[16];
        std::snprintf(number, sizeof number, "%4d", i);
        char type_text[16];
        std::snprintf(type_text, sizeof type_text, "%4d", port_type);
        print_row({number, padded(pin, 5), padded(name, 5), padded(role, role_width), type_text,
                   padded(sdlm::bench::format_number(resistance), 23), meaning});
    }
}

// The parameters: the pins' resistances, then the type's own, each with the
// range text that the library reports.
void show_parameters(sdlm::element& model, const catalogue::model_type* entry, name_check& check,
                     const std::vector<std::string>& shown_pins) {
    std::printf("\nparameters\n  name               range (library)              default  meaning\n");
    auto row = [&](const std::string& name, const std::string& value, const std::string& meaning) {
        const std::string range = model.parameter_range(name);
        print_row({padded(name, 17), padded(range.empty() ? "(no range)" : range, 27), padded(value, 7), meaning});
    };
    // The default stays blank here, as the port tables have already printed the resistance.
    for (const auto& pin : shown_pins) row(pin, "", "the port's resistance");
    // Without an entry shown_pins is empty too, so the table ends after its headings.
    if (!entry) return;
    for (const auto& p : entry->parameters) {
        if (!check.accepted(p.name, p.default_value)) continue;
        const std::string unit = *p.unit ? std::string(" (") + p.unit + ")" : "";
        row(p.name, sdlm::bench::format_number(p.default_value), p.meaning + unit);
    }
}

void show_states(sdlm::element& model, const catalogue::model_type& entry, name_check& check) {
    if (entry.states.empty()) return;
    std::printf("\nprivate state (no range)\n");
    for (const char* name : entry.states) {
        // The 0.0 is only a trial value for the scratch instance; the model that is asked for the
        // range below keeps its state.
        if (!check.accepted(name, 0.0)) continue;
        const std::string range = model.parameter_range(name);
        std::printf("  %s%s\n", name, range.empty() ? "" : ("  " + range).c_str());
    }
}

int describe_command(arguments& args) {
    // Comes before positional(), which would otherwise stop at --library as an unknown option.
    // Both run before the library is loaded, so a usage error does not depend on it.
    const std::string path = library_path(args);
    const std::string type = args.positional(1, "TYPE")[0];
    const auto library = load_library(path);
    if (!library) return exit_failure;
    std::string canonical;
    std::string known;
    // Collects the names for the error message while looking for a match. canonical takes the
    // library's own spelling, which the catalogue and both elements are then given.
    for (const auto& name : library->model_names()) {
        known += (known.empty() ? "" : ", ") + name;
        if (catalogue::same_without_case(type, name)) canonical = name;
    }
    if (canonical.empty()) {
        std::fprintf(stderr, "sdlm: unknown model type '%s'; the library's types are %s\n", type.c_str(),
                     known.c_str());
        return exit_failure;
    }
    const catalogue::model_type* entry = catalogue::find(canonical);
    sdlm::element model(*library, canonical);  // answers the queries
    name_check check(*library, canonical);
    const int inputs = model.num_inputs();
    const int outputs = model.num_outputs();
    std::printf("%s: %d input%s, %d output%s\n", canonical.c_str(), inputs, inputs == 1 ? "" : "s", outputs,
                outputs == 1 ? "" : "s");
    // A type that the catalogue lacks is reported but is no inconsistency: the ports are still
    // listed from the library's answers, and the exit status stays exit_ok.
    if (entry == nullptr) {
        std::fprintf(stderr, "sdlm: this tool's catalogue has no entry for the type '%s'\n", canonical.c_str());
    } else {
        std::printf("%s\n", entry->summary);
    }
    std::vector<std::string> shown_pins;
    show_ports("inputs", true, model, entry, check, shown_pins);
    show_ports("outputs", false, model, entry, check, shown_pins);
    show_parameters(model, entry, check, shown_pins);
    if (entry) show_states(model, *entry, check);
    if (entry && *entry->notes) std::printf("\nnotes\n%s", entry->notes);
    for (const auto& text : check.inconsistencies()) {
        std::fprintf(stderr, "sdlm: describe %s: inconsistency: %s\n", canonical.c_str(), text.c_str());
    }
    return check.inconsistencies().empty() ? exit_ok : exit_failure;
}

}  // namespace

// A const object at namespace scope is local to its file unless declared extern; without the word,
// the declaration in commands.cpp would find nothing to link to.
extern const command describe_entry{"describe", "the ports, parameters and private state of a type", describe_help,
                             describe_command};

}  // namespace sdlm::cli
