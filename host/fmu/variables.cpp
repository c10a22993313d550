/*
 * Derives the variables of an FMU from its bench and circuit, and converts the settings and the
 * GUID to text. The collector gathers inputs, then outputs, then tunable parameters into one list,
 * whose order fixes the value references. Problems in the bench are added to the caller's
 * diagnostics and the search goes on, so one run can report several. The settings writer and the
 * GUID share one spelling of the step, and the settings parser reads back the same three keys that
 * the writer emits.
 */
#include "variables.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <unordered_map>

#include "sdlm/catalogue.hpp"

namespace sdlm::fmu {
namespace {

// Good for one collect() call, which moves the result out. It keeps references to the bench, the
// circuit and the diagnostics, so all three must outlive it.
class collector {
public:
    collector(const bench::bench& bench, const bench::circuit& circuit, bench::diagnostics& found)
        : bench_(bench), circuit_(circuit), found_(found) {
        for (std::size_t n = 0; n < circuit.net_names().size(); ++n) nets_.emplace(circuit.net_names()[n], n);
    }

    std::vector<variable> collect() {
        // Inputs come first because outputs() relies on input_nets_ being complete to tell an
        // input net from an output.
        inputs();
        outputs();
        parameters();
        return std::move(result_);
    }

private:
    void error(int line, const std::string& message) { found_.push_back({bench_.file, line, false, message}); }

    void add(variable v, int line) {
        // Names must be unique across all three roles. A second variable of the same name is
        // reported and dropped, so later ones move up by one reference; the list is sound only if
        // no error was found.
        if (!names_.insert(v.name).second) {
            return error(line, "the FMU would have two variables named '" + v.name + "'");
        }
        result_.push_back(std::move(v));
    }

    void inputs() {
        for (const auto& s : bench_.sources) {
            if (s.kind != bench::source_kind::input) continue;
            variable v;
            v.name = s.net;
            v.role = causality::input;
            v.boolean = s.boolean;
            // at() throws std::out_of_range if the circuit has no net of this name; the circuit
            // must have been built from this same bench.
            v.net = nets_.at(s.net);
            input_nets_.insert(v.net);
            add(std::move(v), s.line);
        }
    }

    void output(std::size_t net, int line) {
        // A net listed twice becomes one variable, silently. Without this test the repeat would
        // reach add() and be reported as a clash of names.
        if (!listed_.insert(net).second) return;
        variable v;
        v.name = circuit_.net_names()[net];
        v.role = causality::output;
        v.net = net;
        add(std::move(v), line);
    }

    void outputs() {
        if (bench_.outputs.empty()) {
            for (const std::size_t net : circuit_.probes()) {
                if (input_nets_.count(net) == 0) output(net, 0);
            }
            return;
        }
        for (const auto& o : bench_.outputs) {
            const auto it = nets_.find(o.net);
            if (it == nets_.end()) {
                error(o.line, "output: no net '" + o.net + "' in the bench (no source or instance output drives it)");
            } else if (input_nets_.count(it->second) != 0) {
                error(o.line, "output: '" + o.net + "' is an input of the FMU; an output must be another net");
            } else {
                output(it->second, o.line);
            }
        }
    }

    void parameters() {
        std::unordered_map<std::string, std::size_t> nodes;
        for (std::size_t i = 0; i < circuit_.nodes().size(); ++i) nodes.emplace(circuit_.nodes()[i].name, i);
        for (const auto& t : bench_.tunables) {
            const auto it = nodes.find(t.instance);
            if (it == nodes.end()) {
                error(t.line, "tunable: no instance '" + t.instance + "' in the bench");
                continue;
            }
            parameter(t, it->second);
        }
    }

    // The value the bench gives the parameter, else the type's default.
    std::optional<double> start_of(const bench::tunable& t, std::size_t node, std::string& known) {
        // Uses a circuit node number as an index into the bench's instances, so the two lists must
        // run in the same order. A value set on the instance wins over the type's default.
        for (const auto& p : bench_.instances[node].parameters) {
            if (p.name == t.parameter) return p.value;
        }
        const catalogue::model_type* type = catalogue::find(*circuit_.nodes()[node].type);
        if (type == nullptr) return std::nullopt;
        for (const auto& p : type->parameters) {
            // Collects the names passed on the way. They are complete when nothing matches, which
            // is the one case where the caller prints them.
            known += (known.empty() ? "" : ", ") + std::string(p.name);
            if (p.name == t.parameter) return p.default_value;
        }
        return std::nullopt;
    }

    void parameter(const bench::tunable& t, std::size_t node) {
        std::string known;
        const std::optional<double> start = start_of(t, node, known);
        const auto& n = circuit_.nodes()[node];
        if (!start) {
            return error(t.line, "tunable: " + *n.type + " has no parameter '" + t.parameter + "'" +
                                     (known.empty() ? std::string() : "; its parameters are " + known));
        }
        variable v;
        v.name = t.instance + "." + t.parameter;
        v.role = causality::parameter;
        v.node = node;
        v.parameter = t.parameter;
        v.start = *start;
        // The result is ignored on purpose of the design: a range that does not parse leaves both
        // limits unset, and the parameter is then described without them.
        parse_range(n.model->parameter_range(t.parameter), v.minimum, v.maximum);
        add(std::move(v), t.line);
    }

    const bench::bench& bench_;
    const bench::circuit& circuit_;
    bench::diagnostics& found_;
    std::unordered_map<std::string, std::size_t> nets_;
    std::set<std::size_t> input_nets_;
    std::set<std::size_t> listed_;
    std::set<std::string> names_;
    std::vector<variable> result_;
};

// hash is the starting value, which lets guid_of run two different passes. Reading the text as
// unsigned char keeps bytes above 0x7F from being sign-extended, so the result is the same on
// every platform; the product wraps modulo 2^64.
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash) {
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

}  // namespace

std::vector<variable> variables_of(const bench::bench& bench, const bench::circuit& circuit,
                                   bench::diagnostics& found) {
    return collector(bench, circuit, found).collect();
}

// Reads an interval such as "(0,1]", where a round bracket excludes its end. Five characters is
// the shortest possible form. On false, minimum and maximum keep what they held.
bool parse_range(const std::string& text, std::optional<double>& minimum, std::optional<double>& maximum) {
    const auto comma = text.find(',');
    if (text.size() < 5 || comma == std::string::npos) return false;
    const char open = text.front();
    const char close = text.back();
    double low = 0.0, high = 0.0;
    if ((open != '(' && open != '[') || (close != ')' && close != ']') ||
        !bench::parse_number(text.substr(1, comma - 1), low) ||
        !bench::parse_number(text.substr(comma + 1, text.size() - comma - 2), high) || std::isnan(low) ||
        std::isnan(high)) {
        return false;
    }
    // The limits are stored as inclusive, so an excluded end moves to the neighbouring double:
    // "(0,1]" gives the smallest number above 0 as minimum and exactly 1 as maximum.
    if (open == '(') low = std::nextafter(low, HUGE_VAL);
    if (close == ')') high = std::nextafter(high, -HUGE_VAL);
    minimum.reset();
    maximum.reset();
    if (std::isfinite(low)) minimum = low;
    if (std::isfinite(high)) maximum = high;
    return true;
}

std::string settings_text(const settings& given) {
    return "bench " + given.bench_file + "\nlibrary " + given.library_file + "\nstep " + seconds_text(given.step) +
           "\n";
}

// Returns the complaint, or nothing on success. out is filled line by line, so after a complaint
// it may be partly changed.
std::optional<std::string> parse_settings(const std::string& text, settings& out) {
    std::istringstream lines(text);
    std::string line;
    bool step = false;
    while (std::getline(lines, line)) {
        // Splits at the first blank only, so a file name may hold blanks itself. A line without
        // one is all key, with an empty value.
        const auto blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (key == "bench") {
            out.bench_file = value;
        } else if (key == "library") {
            out.library_file = value;
        } else if (key == "step") {
            // The comparison with 0 is there because the step is the time unit of every do_step;
            // infinity and NaN are turned away too.
            step = bench::parse_number(value, out.step) && std::isfinite(out.step) && out.step > 0.0;
            if (!step) return "the step '" + value + "' is not a number of seconds above 0";
        } else if (!key.empty()) {
            return "unknown setting '" + key + "'";
        }
    }
    if (out.bench_file.empty() || out.library_file.empty() || !step) return std::string("a setting is missing");
    // Both must be plain file names, so that neither can lead to another directory.
    if (out.bench_file.find('/') != std::string::npos || out.library_file.find('/') != std::string::npos) {
        return std::string("a file name holds a '/'");
    }
    return std::nullopt;
}

// The same bench text and step give the same GUID, and nothing else enters it. The second pass
// starts from the first one's result, so the halves differ though they hash the same content.
std::string guid_of(const std::string& bench_text, double step) {
    const std::string content = bench_text + '\n' + seconds_text(step);
    const std::uint64_t high = fnv1a(content, 0xCBF29CE484222325ull);
    const std::uint64_t low = fnv1a(content, high ^ 0x9E3779B97F4A7C15ull);
    char text[64];
    // high fills the groups of 8, 4 and 4 digits, low those of 4 and 12. With dashes and braces
    // that is 38 characters, well within the buffer.
    std::snprintf(text, sizeof text, "{%08" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%012" PRIx64 "}",
                  high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF, low >> 48, low & std::uint64_t{0xFFFFFFFFFFFF});
    return text;
}

// Changing this spelling changes the GUIDs as well as the settings text.
std::string seconds_text(double seconds) { return bench::format_number(seconds); }

}  // namespace sdlm::fmu
