/*
 * Turns a yosys JSON netlist into the text of a bench. The text is read twice, once into a
 * document and once as a stream of events that keeps the port order, and an importer then works on
 * the chosen top module. It first gathers what it must know of the whole module (drivers, names,
 * initial values), then maps cell by cell, and joins the lines to one text at the end. The order
 * counts: mapping looks up the drivers and names gathered before, and adds constants, inverters
 * and helper gates to shared lists as it goes. What it cannot express is refused with an
 * import_error.
 */
#include "sdlm/netlist_import.hpp"

#include <climits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "sdlm/bench.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::netlist {
namespace {

using json = nlohmann::json;
using catalogue::port_role;

// A bit of a yosys netlist: a net number, or one of the constants "0",
// "1", "x" and "z".  Net numbers start at 2, so the two never meet.
using bit = std::string;

// Net 7 becomes "7" and the constant "x" stays "x", so both kinds can be keys of one map. A
// fraction, null or nested value is refused.
bit bit_of(const json& value) {
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_string()) return value.get<std::string>();
    throw import_error("a connection holds " + value.dump() + ", neither a net number nor a constant");
}

// The member key of object, or an empty object when it has none (without
// the copy that json::value makes).
const json& member(const json& object, const char* key) {
    // Static, so that the reference returned outlives the call. Callers can search or walk the
    // result without asking first whether the member was there.
    static const json empty = json::object();
    if (!object.is_object()) return empty;
    auto found = object.find(key);
    return found != object.end() ? *found : empty;
}

// A whole-number member of entry (a wire's "offset" and "upto", a name's
// "hide_name"), or fallback when it has none.  yosys writes an int there;
// anything else is refused, naming what holds it (kind "wire" or "cell",
// and its name).
long long whole_member(const json& entry, const char* key, long long fallback, const char* kind,
                       const std::string& name) {
    if (!entry.is_object()) return fallback;
    const auto found = entry.find(key);
    if (found == entry.end()) return fallback;
    bool in_range = false;
    // Unsigned values are tested first because is_number_integer is true for them too:
    // 18446744073709551615 read as a long long would turn into -1 and pass the range test below.
    if (found->is_number_unsigned()) {
        in_range = found->get<unsigned long long>() <= INT_MAX;
    } else if (found->is_number_integer()) {
        const long long value = found->get<long long>();
        in_range = value >= INT_MIN && value <= INT_MAX;
    }
    if (!in_range) {
        throw import_error(std::string(kind) + " '" + name + "': \"" + key + "\" holds " + found->dump() +
                           ", not a whole number in an int's range");
    }
    return found->get<long long>();
}

bool is_constant(const bit& b) { return b == "0" || b == "1" || b == "x" || b == "z"; }

// Plain comparisons, since std::isalpha depends on the locale and is undefined for a negative
// char. A byte of a multi-byte UTF-8 character is thus no letter.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A name the bench accepts: other characters become '_'.
std::string bench_name(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool kept = ascii_letter(c) || ascii_digit(c) || c == '_' || c == '.' || c == '[' || c == ']';
        out += kept ? c : '_';
    }
    // A name must begin with a letter or '_': "3state" becomes "n_3state" and an empty one "n_",
    // while "$auto" has already become "_auto" and needs no prefix. Different names can end up
    // equal here ("a-b" and "a+b"); name_pool tells them apart.
    if (out.empty() || !(ascii_letter(out[0]) || out[0] == '_')) out = "n_" + out;
    return out;
}

// Hands out names, each once: a name already taken gets "_2", "_3", ...
class name_pool {
public:
    // The clash is looked for after bench_name, on the name as it will be written. The insert both
    // tests and reserves: a second "q" gets "q_2", or "q_3" if the design itself has already taken
    // "q_2".
    std::string take(const std::string& wanted) {
        const std::string base = bench_name(wanted);
        std::string name = base;
        for (int k = 2; !used_.insert(name).second; ++k) name = base + "_" + std::to_string(k);
        return name;
    }

private:
    std::set<std::string> used_;
};

// The name of bit i of a wire as written in the design: "q" for a one-bit
// wire at offset 0, else "q[3]" by the wire's own numbering.
std::string bit_label(const std::string& wire, const json& entry, std::size_t i, std::size_t width) {
    const long long offset = whole_member(entry, "offset", 0, "wire", wire);
    const bool upto = whole_member(entry, "upto", 0, "wire", wire) != 0;
    if (width == 1 && offset == 0) return wire;
    // The bits are listed from the least significant, and upto reverses the numbering. For a wire
    // of width 4 and offset 2, bit 0 is [2], or [5] with upto (2 + 4 - 1 - 0).
    const long long index = upto ? offset + static_cast<long long>(width - 1 - i) : offset + static_cast<long long>(i);
    return wire + "[" + std::to_string(index) + "]";
}

// One entry of the module's "cells". The entry pointer leads into the parsed document, which must
// outlive the cell.
struct cell {
    std::string name;
    std::string type;
    const json* entry;

    // Empty without a string "src" attribute; map_cell then leaves the instance without a comment.
    std::string src() const {
        const json& attributes = member(*entry, "attributes");
        auto found = attributes.find("src");
        return found != attributes.end() && found->is_string() ? found->get<std::string>() : "";
    }

    std::string description() const {
        const std::string where = src();
        return "cell '" + name + "' of type " + type +
               (where.empty() ? " (no source location in the netlist)" : " (from " + where + ")");
    }

    // The one bit on the cell's port; a missing or wider port is an error.
    bit port(const std::string& port_name) const {
        const json& connections = member(*entry, "connections");
        auto found = connections.find(port_name);
        if (found == connections.end() || !found->is_array() || found->size() != 1) {
            throw import_error(description() + ": port " + port_name + " is missing or not one bit wide");
        }
        return bit_of((*found)[0]);
    }
};

// Must agree with the branches of map_gate: a type added here but not there would fall into its
// last branch and be written as an $_OAI4_.
const std::set<std::string>& gate_cell_types() {
    static const std::set<std::string> types = {"$_BUF_",   "$_NOT_",   "$_AND_",  "$_NAND_", "$_OR_",
                                                "$_NOR_",   "$_XOR_",   "$_XNOR_", "$_ANDNOT_", "$_ORNOT_",
                                                "$_MUX_",   "$_NMUX_",  "$_AOI3_", "$_OAI3_", "$_AOI4_",
                                                "$_OAI4_"};
    return types;
}

bool polarity(char c) { return c == 'P' || c == 'N'; }

// $_DFF_[NP]_, $_DFF_[NP][NP][01]_, $_DFFSR_[NP][NP][NP]_, $_DLATCH_[NP]_.
bool is_flip_flop(const std::string& t) {
    // The length is tested first, so the indexes stay inside the string. map_flip_flop reads the
    // same positions: 6 is the clock edge, 7 the active level and 8 the value loaded; in $_DFFSR_
    // 8, 9 and 10 are the clock, set and reset.
    if (t.size() == 8 && t.compare(0, 6, "$_DFF_") == 0 && polarity(t[6]) && t[7] == '_') return true;
    if (t.size() == 10 && t.compare(0, 6, "$_DFF_") == 0 && polarity(t[6]) && polarity(t[7]) &&
        (t[8] == '0' || t[8] == '1') && t[9] == '_')
        return true;
    return t.size() == 12 && t.compare(0, 8, "$_DFFSR_") == 0 && polarity(t[8]) && polarity(t[9]) &&
           polarity(t[10]) && t[11] == '_';
}

bool is_latch(const std::string& t) {
    return t.size() == 11 && t.compare(0, 9, "$_DLATCH_") == 0 && polarity(t[9]) && t[10] == '_';
}

// Why a cell type has no mapping, for the error message.
std::string unmappable_reason(const std::string& type, const json& modules) {
    if (type == "$_TBUF_" || type == "$tribuf") {
        return "tristate buffers cannot be expressed by the models, which drive every net to 0 or 1";
    }
    // The look into modules comes first because a module's name can start with '$' as well: yosys
    // names parametrised ones "$paramod...". A type without the '$' counts as an instance even
    // when the netlist does not hold its module.
    if (modules.contains(type) || (!type.empty() && type[0] != '$')) {
        return "it is an instance of another module; flatten the design (sdlm synth does)";
    }
    return "the models express no such cell; synthesise with sdlm synth, whose script legalises flip-flops "
           "and latches and maps the logic onto gates";
}

// Good for one run: the maps and line lists fill up and are not reset. It keeps references to the
// modules and options, which must outlive it.
class importer {
public:
    importer(const json& modules, const std::string& top, std::vector<std::string> port_order,
             const import_options& options)
        : modules_(modules), module_(modules.at(top)), top_(top), port_order_(std::move(port_order)),
          options_(options) {}

    imported_bench run();

private:
    // Reading the module.
    void check_cell_types();
    void collect_drivers();
    void add_driver(const bit& b, const std::string& who);
    std::string label(const bit& b) const;
    void name_nets();
    void read_initial_values();

    // Writing the bench.
    std::string net(const bit& b, const std::string& reader);
    std::string output_net(const cell& c, const std::string& port_name);
    std::string constant_net(char value);
    std::string inverted(const std::string& net_name);
    std::string initial_preset();
    std::string helper_net(const std::string& base, const std::string& hint);
    void emit(const std::string& instance, const char* type_name,
              const std::vector<std::pair<port_role, std::string>>& inputs,
              const std::vector<std::pair<port_role, std::string>>& outputs);
    std::string gate(const std::string& instance, const char* type_name, const std::string& a, const std::string& b,
                     const std::string& y);
    void map_cell(const cell& c);
    void map_gate(const cell& c, const std::string& base);
    void map_flip_flop(const cell& c, const std::string& base);
    void map_latch(const cell& c, const std::string& base);
    void map_outputs();
    std::string header() const;
    std::string sources_text() const;

    std::vector<cell> cells() const;
    std::vector<std::pair<std::string, const json*>> ports() const;

    const json& modules_;
    const json& module_;
    std::string top_;
    std::vector<std::string> port_order_;  // the ports as the netlist lists them
    const import_options& options_;

    // Filled by collect_drivers from input ports and cell outputs before anything is mapped.
    // Constants are not in it, so net() must deal with them first.
    std::map<bit, std::string> drivers_;     // who drives each net
    // The first name given to a net stays. Nets that have no visible name join when net() first
    // meets them.
    std::map<bit, std::string> names_;       // the bench net of each net
    std::map<bit, char> initial_values_;     // '0' or '1' where an init attribute says
    // May hold a constant, or the same net under two names; map_outputs settles both cases.
    std::vector<std::pair<bit, std::string>> output_bits_;  // probed, in port order
    name_pool net_names_;
    name_pool instance_names_;
    // Keyed by the bench's net name, not by the bit, so that a constant's net can have an inverse
    // too.
    std::map<std::string, std::string> inverted_;  // net -> its inverse
    std::map<char, std::string> constants_;
    std::string initial_preset_;
    std::vector<std::string> sources_;
    // Finished lines in the order they were emitted. The count also numbers the cells whose names
    // are hidden.
    std::vector<std::string> instances_;
    std::string commented_instance_;  // the instance that carries the cell's type and origin
    std::string comment_;
};

// Walks a parsed object, so the cells come sorted by name, and the instances keep that order in
// the bench.
std::vector<cell> importer::cells() const {
    std::vector<cell> all;
    const json& entries = member(module_, "cells");
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        all.push_back({it.key(), it->value("type", std::string()), &*it});
    }
    return all;
}

// The ports in the netlist's order (the design's), which a parsed object
// does not keep; any the order lacks follow by name.
std::vector<std::pair<std::string, const json*>> importer::ports() const {
    const json& entries = member(module_, "ports");
    std::vector<std::pair<std::string, const json*>> all;
    std::set<std::string> listed;
    for (const auto& name : port_order_) {
        auto found = entries.find(name);
        // A key repeated in the text is in port_order_ twice, while the parsed object holds it
        // once; the insert lets it through the first time alone.
        if (found != entries.end() && listed.insert(name).second) all.emplace_back(name, &*found);
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!listed.count(it.key())) all.emplace_back(it.key(), &*it);
    }
    return all;
}

// Runs before the other steps, so that map_cell can take each type as one it has a mapping for.
void importer::check_cell_types() {
    for (const cell& c : cells()) {
        if (gate_cell_types().count(c.type) || is_flip_flop(c.type) || is_latch(c.type)) continue;
        throw import_error(c.description() + " cannot be mapped: " + unmappable_reason(c.type, modules_));
    }
}

void importer::add_driver(const bit& b, const std::string& who) {
    // emplace leaves an entry that is already there untouched and returns it, which is how the
    // message can name the first driver beside the second.
    auto [at, inserted] = drivers_.emplace(b, who);
    if (!inserted) throw import_error("net " + label(b) + " has two drivers: " + at->second + " and " + who);
}

// A net as the design names it ("'count[2]'"), else by its number.
std::string importer::label(const bit& b) const {
    // Searches the whole of "netnames", which is affordable because add_driver calls it just to
    // word an error. A visible name wins at once; the first hidden one is kept in case no visible
    // one follows.
    const json& netnames = member(module_, "netnames");
    std::string hidden;
    for (auto it = netnames.begin(); it != netnames.end(); ++it) {
        const json& bits = member(*it, "bits");
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bit_of(bits[i]) != b) continue;
            const std::string name = "'" + bit_label(it.key(), *it, i, bits.size()) + "'";
            if (whole_member(*it, "hide_name", 0, "wire", it.key()) == 0) return name;
            if (hidden.empty()) hidden = name;
        }
    }
    return hidden.empty() ? b : hidden;
}

void importer::collect_drivers() {
    for (const auto& [name, port] : ports()) {
        const std::string direction = port->value("direction", std::string());
        if (direction == "inout") {
            throw import_error("port '" + name + "' of module '" + top_ +
                               "' is bidirectional; the models' nets have one driver each");
        }
        if (direction != "input" && direction != "output") {
            throw import_error("port '" + name + "' of module '" + top_ + "' has the direction '" + direction +
                               "', neither input nor output");
        }
        // An output port reads its net, so it adds no driver.
        if (direction != "input") continue;
        for (const json& b : port->at("bits")) {
            // name_nets gives constants no entry in names_, and run looks up each input bit there,
            // so a constant has to be stopped here.
            if (is_constant(bit_of(b))) throw import_error("input port '" + name + "' holds a constant bit");
            add_driver(bit_of(b), "input port '" + name + "'");
        }
    }
    for (const cell& c : cells()) {
        const json& directions = member(*c.entry, "port_directions");
        for (auto it = directions.begin(); it != directions.end(); ++it) {
            // The netlist's own port_directions decide which ports drive, not the cell type. A net
            // that gets no driver here is refused by net() once something asks for it.
            if (*it != "output") continue;
            const bit b = c.port(it.key());
            if (is_constant(b)) throw import_error(c.description() + ": output " + it.key() + " drives a constant");
            add_driver(b, c.description());
        }
    }
}

void importer::name_nets() {
    // Inputs come before outputs, so that a net on both keeps the input's name. If input a and
    // output y both hold net 2, names_ has "a" for it, output_bits_ has net 2 with "y", and
    // map_outputs puts a buffer between them.
    for (const char* wanted : {"input", "output"}) {
        for (const auto& [port_name, port] : ports()) {
            if (port->value("direction", std::string()) != wanted) continue;
            const json& bits = port->at("bits");
            for (std::size_t i = 0; i < bits.size(); ++i) {
                const std::string name = net_names_.take(bit_label(port_name, *port, i, bits.size()));
                const bit b = bit_of(bits[i]);
                // Recorded even when the bit is a constant or has a name already: the probe lists
                // the output under its own name in either case.
                if (std::string(wanted) == "output") output_bits_.emplace_back(b, name);
                if (!is_constant(b) && !names_.count(b)) names_[b] = name;
            }
        }
    }
    const json& netnames = member(module_, "netnames");
    for (auto it = netnames.begin(); it != netnames.end(); ++it) {
        // Hidden names are the ones yosys made up. Their nets get a short name from net() if they
        // are used.
        if (whole_member(*it, "hide_name", 0, "wire", it.key()) != 0) continue;
        const json& bits = it->at("bits");
        for (std::size_t i = 0; i < bits.size(); ++i) {
            const bit b = bit_of(bits[i]);
            // The name is taken only for a net that still lacks one. Ports are listed among the
            // netnames too, and without this test port a would also use up "a_2".
            if (!is_constant(b) && !names_.count(b)) names_[b] = net_names_.take(bit_label(it.key(), *it, i, bits.size()));
        }
    }
}

void importer::read_initial_values() {
    const json& netnames = member(module_, "netnames");
    for (auto it = netnames.begin(); it != netnames.end(); ++it) {
        const json& attributes = member(*it, "attributes");
        auto init = attributes.find("init");
        if (init == attributes.end() || !init->is_string()) continue;
        const std::string value = init->get<std::string>();  // most significant bit first
        const json& bits = it->at("bits");
        for (std::size_t i = 0; i < bits.size() && i < value.size(); ++i) {
            // Counts from the end of the string, since bits starts at the least significant: with
            // init "10" and bits [5, 6], net 5 gets '0' and net 6 gets '1'. A shorter string
            // leaves the upper bits without a value, and an 'x' sets none.
            const char v = value[value.size() - 1 - i];
            if (v == '0' || v == '1') initial_values_[bit_of(bits[i])] = v;
        }
    }
}

// One net serves all readers of a constant, and its source line is written at the first use, so a
// design that reads none gets none. Should the design own the name "one", the net becomes "one_2".
std::string importer::constant_net(char value) {
    auto found = constants_.find(value);
    if (found != constants_.end()) return found->second;
    const std::string name = net_names_.take(value == '1' ? "one" : "zero");
    sources_.push_back("const " + name + " " + value);
    return constants_[value] = name;
}

// The way from a netlist bit to a bench net, for inputs and outputs alike. Constants are handled
// first because drivers_ does not know them, and the driver is checked before a name is made, so
// an undriven net is refused and not written.
std::string importer::net(const bit& b, const std::string& reader) {
    if (b == "0" || b == "1") return constant_net(b[0]);
    if (is_constant(b)) throw import_error(reader + " reads the undefined constant " + b);
    if (!drivers_.count(b)) {
        auto named = names_.find(b);
        throw import_error(reader + " reads net " + (named != names_.end() ? "'" + named->second + "'" : b) +
                           ", which nothing drives");
    }
    auto named = names_.find(b);
    if (named != names_.end()) return named->second;
    // Net 12 becomes "n12" and is remembered, so its driver and its readers agree on the name
    // whichever of them is mapped first.
    return names_[b] = net_names_.take("n" + b);
}

std::string importer::output_net(const cell& c, const std::string& port_name) {
    return net(c.port(port_name), c.description());
}

// For nets that the netlist does not have. They enter neither drivers_ nor names_, so the caller
// must hand the returned name on itself and not ask net() for it.
std::string importer::helper_net(const std::string& base, const std::string& hint) {
    return net_names_.take(base + "." + hint);
}

// Each net gets at most one inverter, shared by the cells that need it: the first request for the
// inverse of rst writes instance "not.rst" with output "rst_n", and later ones get the same net
// back.
std::string importer::inverted(const std::string& net_name) {
    auto found = inverted_.find(net_name);
    if (found != inverted_.end()) return found->second;
    const std::string inverse = net_names_.take(net_name + "_n");
    emit(instance_names_.take("not." + net_name), "inv", {{port_role::data, net_name}},
         {{port_role::output, inverse}});
    return inverted_[net_name] = inverse;
}

std::string importer::initial_preset() {
    // An empty name means that the source is not written yet. The flip-flops that start at 1 share
    // the one net.
    if (initial_preset_.empty()) {
        initial_preset_ = net_names_.take("init_n");
        sources_.push_back("pattern " + initial_preset_ + " 0 1  # low at step 0: presets the flip-flops whose init is 1");
    }
    return initial_preset_;
}

// Places each net on the next port of its role, in the catalogue's port
// order; an output with none stays unconnected.
std::vector<std::string> ordered(const std::vector<catalogue::port>& ports,
                                 const std::vector<std::pair<port_role, std::string>>& assigned, const char* type_name,
                                 bool outputs) {
    std::vector<std::string> nets(ports.size());
    for (const auto& [role, name] : assigned) {
        // Nets of the same role fill the ports in the order given, so for a mux the data input
        // named first lands on the first data port. An empty string marks a free port, so an
        // assigned name must not be empty.
        std::size_t i = 0;
        while (i < ports.size() && (ports[i].role != role || !nets[i].empty())) ++i;
        // A logic_error and not an import_error: the mapping code and the catalogue disagree,
        // whatever the netlist says.
        if (i == ports.size()) throw std::logic_error(std::string("no free port of this role on ") + type_name);
        nets[i] = name;
    }
    for (auto& n : nets) {
        if (!n.empty()) continue;
        if (!outputs) throw std::logic_error(std::string("an input of ") + type_name + " left unconnected");
        n = bench::unconnected;
    }
    return nets;
}

void importer::emit(const std::string& instance, const char* type_name,
                    const std::vector<std::pair<port_role, std::string>>& inputs,
                    const std::vector<std::pair<port_role, std::string>>& outputs) {
    const catalogue::model_type* type = catalogue::find(type_name);
    if (type == nullptr) throw std::logic_error(std::string("no model type ") + type_name);
    // Builds a line such as "inst g3 TYPE a b -> y". The catalogue decides the order of the nets,
    // so callers name roles and not positions.
    std::string line = "inst " + instance + " " + type->name;
    for (const auto& n : ordered(type->inputs, inputs, type_name, false)) line += " " + n;
    line += " ->";
    for (const auto& n : ordered(type->outputs, outputs, type_name, true)) line += " " + n;
    // A cell may turn into several instances; the one that bears its base name alone carries the
    // comment.
    if (instance == commented_instance_ && !comment_.empty()) line += "  # " + bench::printable(comment_);
    instances_.push_back(line);
}

// Returns y, so that a caller can name a helper net, drive it and pass it on in a single
// expression.
std::string importer::gate(const std::string& instance, const char* type_name, const std::string& a,
                           const std::string& b, const std::string& y) {
    emit(instance, type_name, {{port_role::data, a}, {port_role::data, b}}, {{port_role::output, y}});
    return y;
}

// The instance that drives Y takes the base name, and so the comment; those before it get names
// such as "base.ab" with a helper net of the same hint.
void importer::map_gate(const cell& c, const std::string& base) {
    const std::string who = c.description();
    auto in = [&](const char* p) { return net(c.port(p), who + ", input " + p); };
    const std::string y = output_net(c, "Y");
    auto temporary = [&](const char* hint) { return helper_net(base, hint); };
    auto part = [&](const char* hint) { return instance_names_.take(base + "." + hint); };
    static const std::map<std::string, const char*> direct = {
        {"$_AND_", "dand"}, {"$_NAND_", "nand"}, {"$_OR_", "dor"}, {"$_NOR_", "nor"}, {"$_XOR_", "dxor"}};
    const std::string& t = c.type;
    if (auto found = direct.find(t); found != direct.end()) {
        gate(base, found->second, in("A"), in("B"), y);
    } else if (t == "$_BUF_") {
        // The same net on both inputs makes the gate a buffer, since A and A is A. map_outputs
        // uses the same trick.
        gate(base, "dand", in("A"), in("A"), y);
    } else if (t == "$_NOT_") {
        emit(base, "inv", {{port_role::data, in("A")}}, {{port_role::output, y}});
    } else if (t == "$_XNOR_") {
        const std::string x = gate(part("xor"), "dxor", in("A"), in("B"), temporary("xor"));
        emit(base, "inv", {{port_role::data, x}}, {{port_role::output, y}});
    } else if (t == "$_ANDNOT_" || t == "$_ORNOT_") {  // A and/or not B
        gate(base, t == "$_ANDNOT_" ? "dand" : "dor", in("A"), inverted(in("B")), y);
    } else if (t == "$_MUX_" || t == "$_NMUX_") {  // S ? B : A
        // For $_NMUX_ the mux moves to a part name and a helper net, leaving the base name and Y
        // to the inverter behind it. A must stay ahead of B in the list below, because the order
        // of the data nets decides which one S = 0 picks.
        const std::string out = t == "$_MUX_" ? y : temporary("mux");
        emit(t == "$_MUX_" ? base : part("mux"), "tbmux",
             {{port_role::data, in("A")}, {port_role::data, in("B")}, {port_role::select, in("S")}},
             {{port_role::output, out}});
        if (t == "$_NMUX_") emit(base, "inv", {{port_role::data, out}}, {{port_role::output, y}});
    } else if (t == "$_AOI3_" || t == "$_OAI3_") {  // not((A and B) or C), not((A or B) and C)
        // With A = 1, B = 1 and C = 0, $_AOI3_ gets ab = 1, and the nor of 1 and 0 gives 0.
        // $_OAI3_ gets ab = 1 as well, but the nand of 1 and 0 gives 1.
        const bool aoi = t == "$_AOI3_";
        const std::string ab = gate(part("ab"), aoi ? "dand" : "dor", in("A"), in("B"), temporary("ab"));
        gate(base, aoi ? "nor" : "nand", ab, in("C"), y);
    } else {  // $_AOI4_, $_OAI4_: not((A and B) or (C and D)), not((A or B) and (C or D))
        // Just the two four-input types are left here, since check_cell_types has refused what
        // gate_cell_types does not list.
        const bool aoi = t == "$_AOI4_";
        const std::string ab = gate(part("ab"), aoi ? "dand" : "dor", in("A"), in("B"), temporary("ab"));
        const std::string cd = gate(part("cd"), aoi ? "dand" : "dor", in("C"), in("D"), temporary("cd"));
        gate(base, aoi ? "nor" : "nand", ab, cd, y);
    }
}

// A flip-flop: a dff whose clear and preset carry the cell's reset, set
// and initial value, active low; with set and reset both active the
// reset wins, as the cells define, so the preset is held off meanwhile.
void importer::map_flip_flop(const cell& c, const std::string& base) {
    const std::string who = c.description();
    auto in = [&](const char* p) { return net(c.port(p), who + ", input " + p); };
    const std::string& t = c.type;
    const bool both = t.compare(0, 8, "$_DFFSR_") == 0;
    const char clock_polarity = t[both ? 8 : 6];
    std::optional<std::pair<std::string, bool>> reset, set;  // net, active high
    if (both) {
        // In $_DFFSR_PNP_ the clock edge is rising, the set is active low and the reset active
        // high.
        set.emplace(in("S"), t[9] == 'P');
        reset.emplace(in("R"), t[10] == 'P');
    } else if (t.size() == 10) {
        // These cells have a single control, on port R whether it resets or sets; the digit tells
        // which. $_DFF_PN0_ clears on a low R, $_DFF_PN1_ presets on a low R.
        auto& which = t[8] == '0' ? reset : set;
        which.emplace(in("R"), t[7] == 'P');
    }
    // The dff gets a rising edge in both cases: for an 'N' cell the clock passes through the
    // shared inverter, so a clock that starts low arrives high at step 0.
    const std::string clock = clock_polarity == 'P' ? in("C") : inverted(in("C"));
    // A flip-flop whose clock is high at step 0 (a falling-edge one on a
    // clock that starts low) sees an edge there and loads its D as it was
    // before step 0: 0 on every net but a constant's.  A constant 1 goes
    // through a gate, so that it loads 0, the value of a flip-flop at power-up
    // (one that starts at 1 is preset at step 0 all the same).
    const std::string data = c.port("D") == "1"
                                 ? gate(instance_names_.take(base + ".d"), "dand", constant_net('1'),
                                        constant_net('1'), helper_net(base, "d"))
                                 : in("D");
    const bit q = c.port("Q");
    // The clear is active low: without a reset it is tied to 1, and an active-high reset is
    // inverted.
    const std::string clear_n = !reset ? constant_net('1') : reset->second ? inverted(reset->first) : reset->first;
    std::optional<std::string> set_n;
    if (set) set_n = set->second ? inverted(set->first) : set->first;
    auto init = initial_values_.find(q);
    // Both nets are active low, so the and of them presets when either is low: with the set idle
    // (1) and init_n at 0 in step 0, the result is 0. Without a set, init_n serves alone.
    if (init != initial_values_.end() && init->second == '1') {
        set_n = set_n ? gate(instance_names_.take(base + ".init"), "dand", *set_n, initial_preset(),
                             helper_net(base, "set_n"))
                      : initial_preset();
    }
    std::string preset_n = constant_net('1');
    // The or holds the preset at 1 while the reset is active: set_n = 0 with reset_high = 1 gives
    // 1, so just the clear acts, and with reset_high = 0 it gives 0 and presets. A reset active at
    // step 0 therefore also beats an initial value of 1.
    if (set_n && reset) {
        const std::string reset_high = reset->second ? reset->first : inverted(reset->first);
        preset_n = gate(instance_names_.take(base + ".mask"), "dor", *set_n, reset_high, helper_net(base, "preset_n"));
    } else if (set_n) {
        preset_n = *set_n;
    }
    emit(base, "dff",
         {{port_role::clear, clear_n}, {port_role::clock, clock}, {port_role::data_before_edge, data},
          {port_role::preset, preset_n}},
         {{port_role::output, output_net(c, "Q")}});
}

void importer::map_latch(const cell& c, const std::string& base) {
    const std::string who = c.description();
    const bit q = c.port("Q");
    auto init = initial_values_.find(q);
    // An initial value of 0, or none at all, passes.
    if (init != initial_values_.end() && init->second == '1') {
        throw import_error(who + " has the initial value 1, which a latch cannot start from (it starts at 0)");
    }
    const std::string enable = net(c.port("E"), who + ", input E");
    // Position 9 is the letter after "$_DLATCH_". An 'N' latch is open while E is low, so its
    // enable is inverted.
    emit(base, "latch",
         {{port_role::data, net(c.port("D"), who + ", input D")},
          {port_role::enable, c.type[9] == 'P' ? enable : inverted(enable)}},
         {{port_role::output, output_net(c, "Q")}});
}

void importer::map_cell(const cell& c) {
    const bool hidden = whole_member(*c.entry, "hide_name", 0, "cell", c.name) != 0;
    // A hidden cell is numbered by the instance lines written so far: after 12 lines it is "g12".
    // The numbers can jump, because one cell may write several lines.
    const std::string base = instance_names_.take(hidden ? "g" + std::to_string(instances_.size()) : c.name);
    // Set before the mapping starts, as emit compares each instance name with it.
    commented_instance_ = base;
    comment_ = c.src().empty() ? "" : c.type + " " + c.src();
    if (is_flip_flop(c.type)) {
        map_flip_flop(c, base);
    } else if (is_latch(c.type)) {
        map_latch(c, base);
    } else {
        map_gate(c, base);
    }
}

// Each output bit is its own net: one that another output, an input or a
// constant already drives gets a buffer of its own.
void importer::map_outputs() {
    for (const auto& [b, name] : output_bits_) {
        // A constant output gets a source under the port's own name and not the shared net of
        // constant_net, because the probe asks for that name.
        if (b == "0" || b == "1") {
            sources_.push_back("const " + name + " " + b);
            continue;
        }
        const std::string reader = "output port bit '" + name + "'";
        const std::string driver = net(b, reader);
        // The net took its name from this output, so its driver already writes to it. If y1 and y2
        // both hold net 9, y1 passes here and y2 gets the instance "buf.y2".
        if (driver == name) continue;
        gate(instance_names_.take("buf." + name), "dand", driver, driver, name);
    }
}

// The names and source locations that comments quote come from the netlist
// and the command line: bench::printable writes their line breaks and other
// control bytes as \xNN, so that none ends its comment early.
std::string importer::header() const {
    const std::string origin = options_.origin.empty() ? std::string() : " from " + options_.origin;
    return "# Imported by sdlm import" + bench::printable(origin) + ": module " + bench::printable(top_) + ".\n"
           "# Clock ports have a clock of period 2 (low first, rising at the odd\n"
           "# steps); every other input holds the bits below, one per step (the\n"
           "# last is held): edit them.  The top module's outputs are probed.\n";
}

// The four steps that read the module come first and in this order: names and drivers must be
// complete before the mapping calls net(). The text is joined last, since the mapping still adds
// to sources_.
imported_bench importer::run() {
    check_cell_types();
    collect_drivers();
    name_nets();
    read_initial_values();
    const std::set<std::string> clocks(options_.clocks.begin(), options_.clocks.end());
    const json& port_entries = member(module_, "ports");
    for (const auto& clock : clocks) {
        // A clock that is misspelt or names an output is refused here; otherwise its port would
        // quietly get a line of plain bits.
        auto found = port_entries.find(clock);
        if (found == port_entries.end() || found->value("direction", std::string()) != "input") {
            throw import_error("--clock " + clock + ": module '" + top_ + "' has no input port of that name");
        }
    }
    std::vector<std::string> inputs;
    for (const auto& [port_name, port] : ports()) {
        if (port->value("direction", std::string()) != "input") continue;
        for (const json& b : port->at("bits")) {
            const std::string& name = names_.at(bit_of(b));
            // One line per bit, so a port of several bits named as a clock gets a clock on each of
            // them.
            inputs.push_back(clocks.count(port_name) ? "clock " + name + " period=2"
                                                    : "bits " + name + " 00000000_00000000_00000000_00000000");
        }
    }
    const auto all = cells();
    for (const cell& c : all) map_cell(c);
    map_outputs();
    // Asked after map_outputs, because a module whose outputs are all constants has its sources
    // from there and can still run.
    if (inputs.empty() && sources_.empty() && instances_.empty()) {
        throw import_error("module '" + top_ +
                           "' has no input port, no cell and no constant: a bench of it would have nothing to run");
    }

    std::string text = header() + "\nsteps " + std::to_string(bench::default_steps) + "\n\n";
    for (const auto& line : inputs) text += line + "\n";
    for (const auto& line : sources_) text += line + "\n";
    text += "\n";
    for (const auto& line : instances_) text += line + "\n";
    if (!output_bits_.empty()) {
        text += "\nprobe";
        for (const auto& [b, name] : output_bits_) text += " " + name;
        text += "\n";
    }
    // The first count is the netlist's cells, the second the instances written, which includes
    // inverters, helper gates and output buffers.
    return {text, top_, all.size(), instances_.size()};
}

// The module to import: the one named, else the one yosys marked top, else
// the only one.
std::string choose_top(const json& modules, const std::string& wanted) {
    std::string names;
    for (auto it = modules.begin(); it != modules.end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
    if (!wanted.empty()) {
        if (!modules.contains(wanted)) throw import_error("no module '" + wanted + "' in the netlist (it has " + names + ")");
        return wanted;
    }
    std::vector<std::string> marked;
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        const json& attributes = member(*it, "attributes");
        auto top = attributes.find("top");
        // yosys writes the attribute as a string of binary digits, so a '1' anywhere in it means
        // that it is not zero.
        if (top != attributes.end() && top->is_string() && top->get<std::string>().find('1') != std::string::npos) {
            marked.push_back(it.key());
        }
    }
    // With several modules marked, or none, the choice falls to the only module there is, and
    // failing that to the user.
    if (marked.size() == 1) return marked[0];
    if (modules.size() == 1) return modules.begin().key();
    throw import_error("the netlist has several modules (" + names + "); name one with --top");
}

// Reads the order of each module's ports (keys at modules -> NAME -> ports
// -> PORT) from the text, without building anything: a parsed object keeps
// its keys sorted.
class port_order_reader : public nlohmann::json_sax<json> {
public:
    explicit port_order_reader(std::map<std::string, std::vector<std::string>>& orders) : orders_(&orders) {}

    // Each frame keeps the latest key at its depth, so the frames together spell the path. For
    // modules -> top -> ports -> clk there are four frames and "clk" joins the order of "top"; a
    // "ports" key at another depth does not match.
    bool key(string_t& name) override {
        frames_.back().key = name;
        const bool port = frames_.size() == 4 && frames_[0].key == "modules" && frames_[2].key == "ports";
        // An array's frame has no key of its own, so frames 1 and 2 must be objects for their keys
        // to be a module's name and its ports.
        if (port && frames_[1].object && frames_[2].object) (*orders_)[frames_[1].key].push_back(name);
        return true;
    }
    bool start_object(std::size_t) override { return enter(true); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(false); }
    bool end_array() override { return leave(); }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false ends the pass. import_netlist has parsed the same text in full before this,
    // so bad syntax is met there.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct frame {
        bool object;
        std::string key;
    };
    bool enter(bool object) {
        frames_.push_back({object, ""});
        return true;
    }
    bool leave() {
        frames_.pop_back();
        return true;
    }

    std::map<std::string, std::vector<std::string>>* orders_;
    std::vector<frame> frames_;
};

}  // namespace

imported_bench import_netlist(const std::string& json_text, const import_options& options) {
    json document;
    std::map<std::string, std::vector<std::string>> port_orders;
    try {
        document = json::parse(json_text);
    } catch (const json::exception& error) {  // bad syntax, or a number beyond a double's range
        throw import_error(std::string("not a JSON netlist: ") + error.what());
    }
    // contains comes before the index, because operator[] on a document that is not const would
    // add a null "modules".
    if (!document.is_object() || !document.contains("modules") || !document["modules"].is_object()) {
        throw import_error("not a yosys JSON netlist: there is no \"modules\" object");
    }
    const json& modules = document["modules"];
    if (modules.empty()) throw import_error("the netlist has no modules");
    port_order_reader order_reader(port_orders);
    json::sax_parse(json_text, &order_reader);
    try {
        const std::string top = choose_top(modules, options.top);
        // Indexing gives an empty order to a module for which the reader found no ports;
        // importer::ports then goes by name.
        return importer(modules, top, port_orders[top], options).run();
    } catch (const json::exception& error) {
        // The steps above use at(), value() and get() without checking shapes first. A port
        // without "bits", say, throws from the JSON library and leaves here as an import_error.
        throw import_error(std::string("malformed netlist: ") + error.what());
    }
}

}  // namespace sdlm::netlist
