#include "sdlm/circuit.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "schedule.hpp"
#include "sdlm/catalogue.hpp"

namespace sdlm::bench {
namespace {

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

struct driver {
    int line = 0;
    const source* from_source = nullptr;  // null: an instance output
    std::size_t instance = 0;
};

// Net names to net numbers: open addressing over one flat array, the names
// themselves kept once, in the circuit's list of net names.  A lookup reads
// one slot and one name where a node-based map chases three pointers; at a
// million nets that was most of the time a build took.
class net_numbers {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    explicit net_numbers(const std::vector<std::string>& names) : names_(names) {}

    // Room for most names; before any add.
    void reserve(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most) size *= 2;
        slots_.assign(size, slot{});
    }
    // The number of name, or none.
    std::size_t find(const std::string& name) const {
        if (slots_.empty()) return none;
        const std::uint64_t hash = hash_of(name);
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const slot& s = slots_[at];
            if (s.number == empty) return none;
            if (s.tag == static_cast<std::uint32_t>(hash) && names_[s.number] == name) return s.number;
        }
    }
    // Adds the name that the list holds at number (at most the reserved count).
    void add(std::size_t number) {
        const std::uint64_t hash = hash_of(names_[number]);
        std::size_t at = hash & (slots_.size() - 1);
        while (slots_[at].number != empty) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = {static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(hash)};
    }

private:
    static constexpr std::uint32_t empty = static_cast<std::uint32_t>(-1);
    struct slot {
        std::uint32_t number = empty;
        std::uint32_t tag = 0;  // the low half of the name's hash
    };
    static std::uint64_t hash_of(const std::string& name) { return std::hash<std::string>{}(name); }

    const std::vector<std::string>& names_;
    std::vector<slot> slots_;
};

// The net of every instance port, looked up by name once: the inputs of all
// instances one after the other, then likewise the outputs.
class port_nets {
public:
    static constexpr std::size_t none = net_numbers::none;  // no such net, or unconnected

    void reserve(const bench& bench) {
        std::size_t inputs = 0, outputs = 0;
        for (const auto& inst : bench.instances) {
            inputs += inst.inputs.size();
            outputs += inst.outputs.size();
        }
        inputs_.reserve(inputs);
        outputs_.reserve(outputs);
        first_input_.reserve(bench.instances.size());
        first_output_.reserve(bench.instances.size());
    }
    // The nets of the next instance's ports.
    void add(const instance& inst, const net_numbers& numbers) {
        first_input_.push_back(inputs_.size());
        first_output_.push_back(outputs_.size());
        for (const auto& net : inst.inputs) inputs_.push_back(numbers.find(net));
        for (const auto& net : inst.outputs) outputs_.push_back(net == unconnected ? none : numbers.find(net));
    }
    std::size_t input(std::size_t instance, std::size_t port) const { return inputs_[first_input_[instance] + port]; }
    std::size_t output(std::size_t instance, std::size_t port) const {
        return outputs_[first_output_[instance] + port];
    }

private:
    std::vector<std::size_t> inputs_, outputs_;
    std::vector<std::size_t> first_input_, first_output_;
};

// The scheduler's view of the bench: which element drives each input, and
// which inputs the catalogue marks as sampled at the clock edge.
schedule::plan schedule_of(const bench& bench, const std::vector<circuit::node>& nodes,
                           const std::vector<driver>& drivers, const port_nets& nets,
                           const std::vector<std::string>& net_names) {
    std::vector<schedule::element> elements;
    elements.reserve(bench.instances.size());
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        const catalogue::model_type* type = catalogue::find(nodes[i].type);
        schedule::element e{inst.name, {}};
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const driver& d = drivers[nets.input(i, p)];
            schedule::input in;
            in.net = nets.input(i, p);
            if (d.from_source == nullptr) in.driver = d.instance;
            in.before_edge = type != nullptr && p < type->inputs.size() &&
                             type->inputs[p].role == catalogue::port_role::data_before_edge;
            e.inputs.push_back(in);
        }
        elements.push_back(std::move(e));
    }
    return schedule::make_plan(elements, net_names);
}

// The first few names, then how many more: a message about a loop of
// thousands of instances stays one readable line.
std::string some_of(const std::vector<std::string>& names, std::size_t shown = 8) {
    if (names.size() <= shown) return joined(names);
    return joined(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(shown))) + " and " +
           std::to_string(names.size() - shown) + " more";
}

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// "feedback loop through a, b (nets x, y): calculated in name order, so 'a'
// reads y as the previous step left it", names sorted so that the text does
// not depend on the bench's order.
std::string loop_warning(const bench& bench, const schedule::loop_cut& cut, const port_nets& port_net,
                         const std::vector<std::string>& net_names) {
    auto net_of = [&](const schedule::port_reference& at) { return net_names[port_net.input(at.element, at.port)]; };
    std::vector<std::string> members, nets;
    for (const std::size_t m : cut.members) members.push_back(bench.instances[m].name);
    for (const schedule::port_reference& at : cut.inside) nets.push_back(net_of(at));
    std::vector<std::size_t> position(bench.instances.size(), 0);  // in members
    for (std::size_t i = 0; i < cut.members.size(); ++i) position[cut.members[i]] = i;
    std::vector<std::vector<std::string>> read(cut.members.size());  // by member
    for (const schedule::port_reference& at : cut.cut) read[position[at.element]].push_back(net_of(at));
    std::vector<std::string> reads;  // "'a' reads x, y", by reader
    for (std::size_t i = 0; i < cut.members.size(); ++i) {
        if (read[i].empty()) continue;
        reads.push_back("'" + bench.instances[cut.members[i]].name + "' reads " + some_of(sorted_unique(read[i])));
    }
    std::string cuts = reads.size() <= 4 ? "" : " (and " + std::to_string(reads.size() - 4) + " more readers)";
    reads.resize(std::min<std::size_t>(reads.size(), 4));
    std::string text;
    for (const auto& r : reads) text += (text.empty() ? "" : " and ") + r;
    return "feedback loop through " + some_of(members) + " (nets " + some_of(sorted_unique(nets)) +
           "): calculated in name order, so " + text + cuts + " as the previous step left " +
           (cut.cut.size() == 1 ? "it" : "them");
}

// What to say after "TYPE has no parameter 'NAME'": the names the type
// accepts, from the catalogue, and the one meant when only the letter case
// differs.
std::string valid_parameters(const std::string& type, const std::string& name) {
    const catalogue::model_type* entry = catalogue::find(type);
    if (entry == nullptr) return "";
    std::vector<std::string> parameters, pins;
    for (const auto& p : entry->parameters) parameters.push_back(p.name);
    for (const auto* side : {&entry->inputs, &entry->outputs}) {
        for (const auto& port : *side) pins.push_back(port.pin);
    }
    std::string meant;
    for (const auto* names : {&parameters, &pins}) {
        for (const auto& candidate : *names) {
            if (catalogue::same_without_case(candidate, name)) meant = candidate;
        }
    }
    std::string text = meant.empty() ? "" : " (names are case-sensitive: did you mean '" + meant + "'?)";
    if (parameters.empty()) return text + "; it takes only its port resistances " + joined(pins);
    return text + "; its parameters are " + joined(parameters) + " and its port resistances " + joined(pins);
}

element& current_or_die() {
    element* e = element::current();
    if (e == nullptr) std::abort();
    return *e;
}

}  // namespace

// Builds a circuit in the phases named below; each phase reads what the
// ones before it made.
class circuit_builder {
public:
    circuit_builder(const library& library, const bench& bench, diagnostics& found, std::FILE* trace)
        : library_(library), bench_(bench), found_(found), result_(new circuit()), net_index_(result_->net_names_) {
        result_->trace_ = trace;
    }

    std::unique_ptr<circuit> build() {
        const std::size_t errors_before = error_count();
        name_nets();
        create_elements();
        choose_probes();
        if (error_count() != errors_before) return nullptr;  // destroys the elements made
        schedule_elements();
        allocate_slots();
        bind_ports();
        set_sources();
        make_calculations();
        return std::move(result_);
    }

private:
    std::size_t error_count() const {
        return static_cast<std::size_t>(
            std::count_if(found_.begin(), found_.end(), [](const diagnostic& d) { return !d.warning; }));
    }
    void error(int line, const std::string& message) { found_.push_back({bench_.file, line, false, message}); }
    void warning(int line, const std::string& message) { found_.push_back({bench_.file, line, true, message}); }

    // Nets, numbered in the order of the statements that drive them.
    void name_nets() {
        struct declaration {
            int line;
            std::size_t position;
            const std::string* net;
            driver by;
        };
        std::vector<declaration> declarations;
        declarations.reserve(bench_.sources.size() + bench_.instances.size());
        for (const auto& s : bench_.sources) declarations.push_back({s.line, 0, &s.net, {s.line, &s, 0}});
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            const auto& inst = bench_.instances[i];
            for (std::size_t j = 0; j < inst.outputs.size(); ++j) {
                if (inst.outputs[j] == unconnected) continue;
                declarations.push_back({inst.line, j, &inst.outputs[j], {inst.line, nullptr, i}});
            }
        }
        order_by_line(declarations, bench_.sources.size());
        if (declarations.size() >= std::numeric_limits<std::uint32_t>::max()) {
            error(0, "more nets than this host can number (" + std::to_string(declarations.size()) + ")");
            return;
        }
        net_index_.reserve(declarations.size());
        drivers_.reserve(declarations.size());
        result_->net_names_.reserve(declarations.size());
        for (const auto& d : declarations) {
            const std::size_t known = net_index_.find(*d.net);
            if (known != net_numbers::none) {
                const driver& first = drivers_[known];
                error(d.line, "net '" + *d.net + "' has two drivers: it is already driven " +
                                  (first.line == d.line ? std::string("on this line")
                                                        : "at line " + std::to_string(first.line)));
                continue;
            }
            drivers_.push_back(d.by);
            result_->net_names_.push_back(*d.net);
            net_index_.add(result_->net_names_.size() - 1);
        }
    }

    // Declarations (the sources' first, then the outputs') put in order of
    // line, then of position on the line.  The sources and the outputs each
    // come in bench order already, so a merge of the two orders them in one
    // pass, as a stable sort of the whole would; the sort is kept for any
    // other case.
    template <class Declaration>
    static void order_by_line(std::vector<Declaration>& declarations, std::size_t sources) {
        const auto earlier = [](const Declaration& a, const Declaration& b) {
            return a.line != b.line ? a.line < b.line : a.position < b.position;
        };
        const auto outputs_begin = declarations.begin() + static_cast<std::ptrdiff_t>(sources);
        if (std::is_sorted(declarations.begin(), outputs_begin, earlier) &&
            std::is_sorted(outputs_begin, declarations.end(), earlier)) {
            std::inplace_merge(declarations.begin(), outputs_begin, declarations.end(), earlier);
        } else {
            std::stable_sort(declarations.begin(), declarations.end(), earlier);
        }
    }

    // Elements: created, checked against the bench and given their parameters.
    void create_elements() {
        const std::vector<std::string> types = library_.model_names();
        std::string type_list;
        for (const auto& name : types) type_list += (type_list.empty() ? "" : ", ") + name;
        port_nets_.reserve(bench_);
        result_->nodes_.reserve(bench_.instances.size());
        direct_.reserve(bench_.instances.size());
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            const auto& inst = bench_.instances[i];
            port_nets_.add(inst, net_index_);
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                if (port_nets_.input(i, p) == port_nets::none) {
                    error(inst.line, "net '" + inst.inputs[p] +
                                         "' has no driver: no source and no instance output drives it");
                }
            }
            const auto type = std::find_if(types.begin(), types.end(), [&](const std::string& name) {
                return catalogue::same_without_case(name, inst.type);
            });
            if (type == types.end()) {
                error(inst.line, "unknown model type '" + inst.type + "'; the library's types are " + type_list);
                result_->nodes_.push_back({inst.name, inst.type, inst.line, nullptr});
                direct_.push_back(false);
                continue;
            }
            create_element(i, *type);
        }
    }

    // Whether the instance can be calculated by its hook alone: a traced run
    // sends every call through the elements.
    bool steps_directly(std::size_t i) const {
        const instance& inst = bench_.instances[i];
        if (result_->trace_ != nullptr || inst.inputs.size() > calculation::most_ports ||
            inst.outputs.size() > calculation::most_ports) {
            return false;
        }
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const std::size_t net = port_nets_.input(i, p);
            const source* s = net == port_nets::none ? nullptr : drivers_[net].from_source;
            if (s && (s->kind == source_kind::complex || s->kind == source_kind::fixed)) return false;
        }
        for (const auto& net : inst.outputs) {
            if (net == unconnected) return false;
        }
        return true;
    }

    void create_element(std::size_t i, const std::string& type) {
        const instance& inst = bench_.instances[i];
        std::FILE* trace = result_->trace_;
        if (trace) std::fprintf(trace, "create %s %s\n", inst.name.c_str(), type.c_str());
        // An element that steps directly gets the direct callbacks in place
        // of three of its own, stored in the same order of hook calls.
        const bool direct = steps_directly(i);
        auto model = std::make_unique<element>(library_, type, false);
        for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) {
            sdlm_generic_function callback = element::host_callback(number);
            if (direct && number == SDLM_CALLBACK_INPUT_KIND) {
                callback = reinterpret_cast<sdlm_generic_function>(&circuit::direct_input_kind);
            } else if (direct && number == SDLM_CALLBACK_READ_INPUT_REAL) {
                callback = reinterpret_cast<sdlm_generic_function>(&circuit::direct_read_input_real);
            } else if (direct && number == SDLM_CALLBACK_WRITE_OUTPUT_REAL) {
                callback = circuit::direct_write_callback(inst.inputs.size());
            }
            model->store_callback(number, callback);
        }
        direct_.push_back(direct);
        const auto inputs = static_cast<std::size_t>(model->input_count());
        const auto outputs = static_cast<std::size_t>(model->output_count());
        if (trace) {
            std::fprintf(trace, "ports %s inputs=%zu outputs=%zu\n", inst.name.c_str(), inputs, outputs);
            std::fprintf(trace, "callbacks %s 0-%d\n", inst.name.c_str(), SDLM_CALLBACK_COUNT - 1);
        }
        if (inputs != inst.inputs.size() || outputs != inst.outputs.size()) {
            error(inst.line, type + " has " + plural(inputs, "input") + " and " + plural(outputs, "output") +
                                 ": it needs " + plural(inputs, "input net") + " before '->' and " +
                                 plural(outputs, "output net") + " after it, got " +
                                 std::to_string(inst.inputs.size()) + " and " + std::to_string(inst.outputs.size()));
        }
        set_parameters(inst, type, *model);
        result_->nodes_.push_back({inst.name, type, inst.line, std::move(model)});
    }

    void set_parameters(const instance& inst, const std::string& type, element& model) {
        for (const auto& p : inst.parameters) {
            const int status = model.set_parameter(p.name, p.value);
            if (std::FILE* trace = result_->trace_) {
                std::fprintf(trace, "parameter %s %s=%s -> %d\n", inst.name.c_str(), p.name.c_str(),
                             format_number(p.value).c_str(), status);
            }
            if (status == SDLM_STATUS_UNKNOWN) {
                error(inst.line, type + " has no parameter '" + p.name + "'" + valid_parameters(type, p.name));
            } else if (status == SDLM_STATUS_OUT_OF_RANGE) {
                std::string range = model.parameter_range(p.name);
                warning(inst.line, p.name + "=" + p.text + " is outside the range " +
                                       (range.empty() ? std::string("(none given)") : range) + " of " + type +
                                       "; the run uses the value as stored");
            } else if (status != SDLM_STATUS_ACCEPTED) {
                error(inst.line, "setting " + p.name + " on " + type + " answered the unknown status " +
                                     std::to_string(status));
            }
        }
    }

    // Probed nets: as listed, else every net.
    void choose_probes() {
        std::vector<std::size_t>& probes = result_->probes_;
        if (bench_.probes.empty()) {
            for (std::size_t n = 0; n < result_->net_names_.size(); ++n) probes.push_back(n);
            return;
        }
        std::vector<bool> listed(result_->net_names_.size(), false);
        for (const auto& p : bench_.probes) {
            const std::size_t net = net_index_.find(p.net);
            if (net == net_numbers::none) {
                error(p.line, "probe: no net '" + p.net + "' in the bench (no source or instance output drives it)");
                continue;
            }
            if (!listed[net]) probes.push_back(net);
            listed[net] = true;
        }
    }

    // The calculation order, and which inputs read the previous step's value.
    void schedule_elements() {
        plan_ = schedule_of(bench_, result_->nodes_, drivers_, port_nets_, result_->net_names_);
        for (const schedule::loop_cut& cut : plan_.cuts) {
            warning(bench_.instances[cut.members[0]].line, loop_warning(bench_, cut, port_nets_, result_->net_names_));
        }
        for (const std::size_t v : plan_.order) {
            if (v < bench_.instances.size()) result_->order_index_.push_back(v);
        }
    }

    // Every net's slot, then a slot for each net that an input reads as the
    // previous step left it.
    void allocate_slots() {
        const std::size_t net_count = result_->net_names_.size();
        previous_slot_.assign(net_count, 0);
        result_->net_values_.assign(net_count + plan_.delayed_nets.size(), 0.0);
        double* values = result_->net_values_.data();
        for (std::size_t d = 0; d < plan_.delayed_nets.size(); ++d) {
            const std::size_t net = plan_.delayed_nets[d];
            previous_slot_[net] = net_count + d;
            result_->remembered_.push_back({values + net, values + net_count + d});
        }
    }

    // The slot that input port p of instance i reads.
    const double* input_slot(std::size_t i, std::size_t p) const {
        const std::size_t net = port_nets_.input(i, p);
        return result_->net_values_.data() + (plan_.reads_previous[i][p] ? previous_slot_[net] : net);
    }
    double* output_slot(std::size_t i, std::size_t p) const {
        return result_->net_values_.data() + port_nets_.output(i, p);
    }

    // The elements' ports bound to their slots.
    void bind_ports() {
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            const auto& inst = bench_.instances[i];
            element& model = *result_->nodes_[i].model;
            model.set_capture_writes(false);
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                const int port = static_cast<int>(p);
                if (const source* s = drivers_[port_nets_.input(i, p)].from_source) {
                    if (s->kind == source_kind::complex) model.set_complex(port, s->value, s->imaginary);
                    if (s->kind == source_kind::fixed) model.set_fixed(port, s->value, s->format);
                }
                model.input(port).net = input_slot(i, p);
            }
            for (std::size_t p = 0; p < inst.outputs.size(); ++p) {
                if (inst.outputs[p] == unconnected) continue;
                model.bind_output(static_cast<int>(p), output_slot(i, p));
            }
        }
    }

    // Sources: fixed values set once, changing ones kept for every step.
    void set_sources() {
        result_->run_tables_.reserve(bench_.sources.size());
        for (const auto& s : bench_.sources) {
            double* net = result_->net_values_.data() + net_index_.find(s.net);
            switch (s.kind) {
                case source_kind::constant:
                case source_kind::complex:
                case source_kind::fixed:
                    *net = s.value;
                    break;
                case source_kind::input:
                    add_input(s, net);
                    break;
                case source_kind::clock:
                    add_clock(s, net);
                    break;
                case source_kind::pattern:
                    add_pattern(s, net);
                    break;
                case source_kind::random:
                    result_->random_sources_.push_back({net, random_bits(s.seed, s.probability)});
                    break;
            }
        }
        if (result_->run_sources_.empty()) add_runs(&result_->idle_net_, {{0.0, for_ever, nullptr}}, 0, 0, for_ever);
        result_->run_sources_.push_back({0, nullptr, nullptr});  // closes the list
        // Before the first step a previous slot holds what its net holds.
        for (const remembered_net& r : result_->remembered_) *r.previous = *r.net;
    }

    static constexpr std::int64_t for_ever = std::numeric_limits<std::int64_t>::max();

    // A run source over table, whose last run is followed by run restart, at
    // step 0 in run next with left steps to go.  The table ends in one run
    // more, the opening stretch: run next's value for left steps.
    void add_runs(double* net, std::vector<run> table, std::size_t restart, std::size_t next, std::int64_t left) {
        const std::size_t count = table.size();
        table.push_back({table[next].value, left, nullptr});
        result_->run_tables_.push_back(std::move(table));
        std::vector<run>& runs = result_->run_tables_.back();
        for (std::size_t i = 0; i < count; ++i) runs[i].next = &runs[i + 1 < count ? i + 1 : restart];
        runs[count].next = runs[next].next;
        result_->run_sources_.push_back({1, &runs[count], net});
    }

    // One value for a step at a time, the run following itself: what the
    // importer writes into it reaches the net at the next step.
    void add_input(const source& s, double* net) {
        result_->run_tables_.push_back({{s.value, 1, nullptr}});
        run& value = result_->run_tables_.back().front();
        value.next = &value;
        result_->run_sources_.push_back({1, &value, net});
        result_->input_sources_.push_back({net, &value});
    }

    // Low for period - high steps, then high for high steps, from phase steps
    // into the period.
    void add_clock(const source& s, double* net) {
        const std::int64_t low = s.period - s.high;
        if (s.high == 0 || low == 0) return add_runs(net, {{low == 0 ? 1.0 : 0.0, for_ever, nullptr}}, 0, 0, for_ever);
        const std::vector<run> table = {{0.0, low, nullptr}, {1.0, s.high, nullptr}};
        if (s.phase < low) return add_runs(net, table, 0, 0, low - s.phase);
        add_runs(net, table, 0, 1, s.period - s.phase);
    }

    // A run for each stretch of values the same to the bit; the last held
    // for ever unless the pattern repeats.
    void add_pattern(const source& s, double* net) {
        std::vector<run> table;
        for (const double value : s.values) {
            if (!table.empty() && std::memcmp(&table.back().value, &value, sizeof value) == 0) {
                ++table.back().length;
            } else {
                table.push_back({value, 1, nullptr});
            }
        }
        if (!s.repeat) table.back().length = for_ever;
        const std::size_t restart = s.repeat ? 0 : table.size() - 1;
        const std::int64_t left = table.front().length;
        add_runs(net, std::move(table), restart, 0, left);
    }

    // How each step calculates each element and each delay, in calculation
    // order.
    void make_calculations() {
        source_calculations();
        const std::size_t elements = bench_.instances.size();
        for (std::size_t at = 0; at < plan_.order.size(); ++at) {
            const std::size_t v = plan_.order[at];
            if (v >= elements) {
                result_->calculations_.add(&circuit::keep_previous, &result_->remembered_[v - elements]);
            } else if (!direct_[v]) {
                result_->calculations_.add(&circuit::calculate_through_element, result_->nodes_[v].model.get());
            } else {
                make_direct(v);
            }
            result_->calculation_nodes_.push_back(v < elements ? v : circuit::no_node);
            result_->step_levels_.push_back(plan_.levels[at] + 1);  // after the sources
        }
        if (result_->calculations_.empty()) {
            result_->calculations_.add(&circuit::calculate_nothing, nullptr);
            result_->calculation_nodes_.push_back(circuit::no_node);
            result_->step_levels_.push_back(0);
        }
        result_->calculations_.link_ahead();
        result_->reads_ahead_ = result_->calculations_.size() >= circuit::least_read_ahead;
        result_->all_direct_ = std::all_of(direct_.begin(), direct_.end(), [](bool d) { return d; });
    }

    // The random sources' calculation, first in the step.
    void source_calculations() {
        circuit& c = *result_;
        if (c.random_sources_.empty()) return;
        c.calculations_.add(&circuit::move_all_random_sources, &c);
        c.calculation_nodes_.push_back(circuit::no_node);
        c.step_levels_.push_back(0);
    }

    void make_direct(std::size_t i) const {
        const auto& inst = bench_.instances[i];
        const auto inputs = static_cast<std::uint32_t>(inst.inputs.size());
        const auto outputs = static_cast<std::uint32_t>(inst.outputs.size());
        calculation& c =
            result_->calculations_.add(library_.hooks().calculate, result_->nodes_[i].model->handle(), inputs, outputs);
        auto** input_slots = const_cast<const double**>(c.inputs());
        auto** output_slots = const_cast<double**>(c.outputs());
        for (std::uint32_t p = 0; p < inputs; ++p) input_slots[p] = input_slot(i, p);
        for (std::uint32_t p = 0; p < outputs; ++p) output_slots[p] = output_slot(i, p);
    }

    const library& library_;
    const bench& bench_;
    diagnostics& found_;
    std::unique_ptr<circuit> result_;
    net_numbers net_index_;
    port_nets port_nets_;          // by instance and port
    std::vector<driver> drivers_;  // by net
    std::vector<bool> direct_;     // by instance: calculated by its hook alone
    schedule::plan plan_;
    std::vector<std::size_t> previous_slot_;  // by net: its previous slot, or 0
};

std::unique_ptr<circuit> circuit::build(const library& library, const bench& bench, diagnostics& found,
                                        std::FILE* trace) {
    return circuit_builder(library, bench, found, trace).build();
}

// The direct callbacks.  Outside a calculation they answer as the element's
// own callbacks do; that road is kept out of line so that the direct one
// stays a few instructions long.  Every input of an element with direct
// callbacks is real, so the element would answer 0 for any port as well.
int circuit::direct_input_kind(const int*) { return SDLM_INPUT_REAL; }

double circuit::direct_read_input_real(const int* port, const int* sub_index) {
    const calculation* c = current_calculation_;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < c->input_count, true)) return *c->inputs()[p];
    return other_read_input_real(port, sub_index);
}

template <unsigned inputs>
void circuit::direct_write_output_real(const int* port, const double* value) {
    const calculation* c = current_calculation_;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < c->output_count, true)) {
        *reinterpret_cast<double* const*>(c + 1)[inputs + p] = *value;
        return;
    }
    other_write_output_real(port, value);
}

sdlm_generic_function circuit::direct_write_callback(std::size_t inputs) {
    using write = void (*)(const int*, const double*);
    static constexpr write by_inputs[calculation::most_ports + 1] = {
        &direct_write_output_real<0>, &direct_write_output_real<1>, &direct_write_output_real<2>,
        &direct_write_output_real<3>, &direct_write_output_real<4>, &direct_write_output_real<5>,
        &direct_write_output_real<6>, &direct_write_output_real<7>, &direct_write_output_real<8>};
    return reinterpret_cast<sdlm_generic_function>(by_inputs[inputs]);
}

// A port beyond the calculation's ports (answered 0 and ignored), or a call
// outside any calculation (answered by the element whose hook runs).
__attribute__((noinline, cold)) double circuit::other_read_input_real(const int* port, const int* sub_index) {
    if (current_calculation_ != &no_calculation_) return 0.0;
    return current_or_die().on_read_real(*port, *sub_index);
}
__attribute__((noinline, cold)) void circuit::other_write_output_real(const int* port, const double* value) {
    if (current_calculation_ == &no_calculation_) current_or_die().on_write(*port, *value);
}

int circuit::calculate_through_element(sdlm_element_handle handle) {
    return static_cast<element*>(handle)->calculate();
}

int circuit::move_all_random_sources(sdlm_element_handle handle) {
    std::vector<random_source>& sources = static_cast<circuit*>(handle)->random_sources_;
    move_random_sources(sources.data(), sources.data() + sources.size());
    return 0;
}

int circuit::calculate_nothing(sdlm_element_handle) { return 0; }

int circuit::keep_previous(sdlm_element_handle handle) {
    const remembered_net& r = *static_cast<const remembered_net*>(handle);
    *r.previous = *r.net;
    return 0;
}

double* circuit::input_value(std::size_t net) {
    for (const input_source& input : input_sources_) {
        if (input.net == net_values_.data() + net) return &input.value->value;
    }
    return nullptr;
}

calculation& calculation_list::add(sdlm_hook_step_fn calculate, sdlm_element_handle handle, std::uint32_t inputs,
                                   std::uint32_t outputs) {
    static_assert(sizeof(calculation) % sizeof(std::uint64_t) == 0 && sizeof(double*) == sizeof(std::uint64_t),
                  "a record and its slots are whole words");
    const std::size_t at = words_.size();
    const std::size_t slots = std::size_t{inputs} + outputs;
    const std::size_t header = sizeof(calculation) / sizeof(std::uint64_t);
    words_.resize(at + header + slots);
    auto* c = new (&words_[at]) calculation;
    for (std::size_t s = 0; s < slots; ++s) new (&words_[at + header + s]) double*(nullptr);
    c->calculate = calculate;
    c->handle = handle;
    c->input_count = inputs;
    c->output_count = outputs;
    c->size = sizeof(calculation) + slots * sizeof(std::uint64_t);
    ++count_;
    return *c;
}

void calculation_list::link_ahead() {
    std::vector<calculation*> records;
    for (const calculation* c = begin(); c != end(); c = c->next()) records.push_back(const_cast<calculation*>(c));
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i]->ahead = records[i + records_ahead < records.size() ? i + records_ahead : i]->handle;
    }
}

void calculation_list::add_copy(const calculation& c) {
    calculation& copy = add(c.calculate, c.handle, c.input_count, c.output_count);
    std::memcpy(&copy + 1, &c + 1, c.size - sizeof(calculation));
}

circuit::~circuit() {
    for (auto& n : nodes_) {
        if (n.model && trace_) std::fprintf(trace_, "destroy %s\n", n.name.c_str());
        n.model.reset();
    }
}

bool circuit::initialize() {
    bool ok = true;
    for (const std::size_t i : order_index_) {
        const int status = nodes_[i].model->initialize();
        if (trace_) std::fprintf(trace_, "initialize %s -> %d\n", nodes_[i].name.c_str(), status);
        ok = ok && status == 0;
    }
    return ok;
}

bool circuit::finalize() {
    bool ok = true;
    for (const std::size_t i : order_index_) {
        const int status = nodes_[i].model->finalize();
        if (trace_) std::fprintf(trace_, "finalize %s -> %d\n", nodes_[i].name.c_str(), status);
        ok = ok && status == 0;
    }
    return ok;
}

}  // namespace sdlm::bench
