#include "sdlm/circuit.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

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

using net_numbers = std::unordered_map<std::string, std::size_t>;

// The scheduler's view of the bench: which element drives each input, and
// which inputs the catalogue marks as sampled at the clock edge.
schedule::plan schedule_of(const bench& bench, const std::vector<circuit::node>& nodes,
                           const std::vector<driver>& drivers, const net_numbers& net_index,
                           const std::vector<std::string>& net_names) {
    std::vector<schedule::element> elements;
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        const catalogue::model_type* type = catalogue::find(nodes[i].type);
        schedule::element e{inst.name, {}};
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const driver& d = drivers[net_index.at(inst.inputs[p])];
            schedule::input in;
            in.net = net_index.at(inst.inputs[p]);
            if (d.from_source == nullptr) in.driver = d.instance;
            in.before_edge = type != nullptr && p < type->inputs.size() &&
                             type->inputs[p].role == catalogue::port_role::data_before_edge;
            e.inputs.push_back(in);
        }
        elements.push_back(std::move(e));
    }
    return schedule::make_plan(elements, net_names);
}

// "feedback loop through a, b (nets x, y); a reads x as the previous step
// left it", names sorted so that the text does not depend on bench order.
std::string loop_warning(const bench& bench, const schedule::loop_cut& cut,
                         const net_numbers& net_index, const std::vector<std::string>& net_names) {
    std::vector<std::string> members, nets, cut_nets;
    for (const std::size_t m : cut.members) members.push_back(bench.instances[m].name);
    for (const schedule::port_reference& at : cut.inside) {
        const std::string& net = net_names[net_index.at(bench.instances[at.element].inputs[at.port])];
        nets.push_back(net);
        if (at.element == cut.reader) cut_nets.push_back(net);
    }
    for (auto* list : {&nets, &cut_nets}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return "feedback loop through " + joined(members) + " (nets " + joined(nets) + "): cut where '" +
           bench.instances[cut.reader].name + "' reads " + joined(cut_nets) +
           ", which it reads as the previous step left it";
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
        : library_(library), bench_(bench), found_(found), result_(new circuit()) {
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
        for (const auto& s : bench_.sources) declarations.push_back({s.line, 0, &s.net, {s.line, &s, 0}});
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            const auto& inst = bench_.instances[i];
            for (std::size_t j = 0; j < inst.outputs.size(); ++j) {
                if (inst.outputs[j] == unconnected) continue;
                declarations.push_back({inst.line, j, &inst.outputs[j], {inst.line, nullptr, i}});
            }
        }
        std::stable_sort(declarations.begin(), declarations.end(), [](const declaration& a, const declaration& b) {
            return a.line != b.line ? a.line < b.line : a.position < b.position;
        });
        for (const auto& d : declarations) {
            const auto [it, inserted] = net_index_.emplace(*d.net, drivers_.size());
            if (!inserted) {
                const driver& first = drivers_[it->second];
                error(d.line, "net '" + *d.net + "' has two drivers: it is already driven " +
                                  (first.line == d.line ? std::string("on this line")
                                                        : "at line " + std::to_string(first.line)));
                continue;
            }
            drivers_.push_back(d.by);
            result_->net_names_.push_back(*d.net);
        }
    }

    // Elements: created, checked against the bench and given their parameters.
    void create_elements() {
        std::unordered_map<std::string, std::string> known_types;
        std::string type_list;
        for (const auto& name : library_.model_names()) {
            std::string lowered = name;
            for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            known_types.emplace(lowered, name);
            type_list += (type_list.empty() ? "" : ", ") + name;
        }
        for (const auto& inst : bench_.instances) {
            for (const auto& net : inst.inputs) {
                if (net_index_.count(net) == 0) {
                    error(inst.line, "net '" + net + "' has no driver: no source and no instance output drives it");
                }
            }
            std::string lowered = inst.type;
            for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            const auto type = known_types.find(lowered);
            if (type == known_types.end()) {
                error(inst.line, "unknown model type '" + inst.type + "'; the library's types are " + type_list);
                result_->nodes_.push_back({inst.name, inst.type, inst.line, nullptr});
                direct_.push_back(false);
                continue;
            }
            create_element(inst, type->second);
        }
    }

    // Whether the instance can be calculated by its hook alone: a traced run
    // sends every call through the elements.
    bool steps_directly(const instance& inst) const {
        if (result_->trace_ != nullptr || inst.inputs.size() > calculation::most_ports ||
            inst.outputs.size() > calculation::most_ports) {
            return false;
        }
        for (const auto& net : inst.inputs) {
            const auto found = net_index_.find(net);
            const source* s = found == net_index_.end() ? nullptr : drivers_[found->second].from_source;
            if (s && (s->kind == source_kind::complex || s->kind == source_kind::fixed)) return false;
        }
        for (const auto& net : inst.outputs) {
            if (net == unconnected) return false;
        }
        return true;
    }

    void create_element(const instance& inst, const std::string& type) {
        std::FILE* trace = result_->trace_;
        if (trace) std::fprintf(trace, "create %s %s\n", inst.name.c_str(), type.c_str());
        // An element that steps directly gets the direct callbacks in place
        // of three of its own, stored in the same order of hook calls.
        const bool direct = steps_directly(inst);
        auto model = std::make_unique<element>(library_, type, false);
        for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) {
            sdlm_generic_function callback = element::host_callback(number);
            if (direct && number == SDLM_CALLBACK_INPUT_KIND) {
                callback = reinterpret_cast<sdlm_generic_function>(&circuit::direct_input_kind);
            } else if (direct && number == SDLM_CALLBACK_READ_INPUT_REAL) {
                callback = reinterpret_cast<sdlm_generic_function>(&circuit::direct_read_input_real);
            } else if (direct && number == SDLM_CALLBACK_WRITE_OUTPUT_REAL) {
                callback = reinterpret_cast<sdlm_generic_function>(&circuit::direct_write_output_real);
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
            const auto it = net_index_.find(p.net);
            if (it == net_index_.end()) {
                error(p.line, "probe: no net '" + p.net + "' in the bench (no source or instance output drives it)");
                continue;
            }
            if (!listed[it->second]) probes.push_back(it->second);
            listed[it->second] = true;
        }
    }

    // The calculation order, and which inputs read the previous step's value.
    void schedule_elements() {
        plan_ = schedule_of(bench_, result_->nodes_, drivers_, net_index_, result_->net_names_);
        for (const schedule::loop_cut& cut : plan_.cuts) {
            warning(bench_.instances[cut.reader].line, loop_warning(bench_, cut, net_index_, result_->net_names_));
        }
        for (const std::size_t v : plan_.order) {
            if (v < bench_.instances.size()) result_->order_index_.push_back(v);
        }
        result_->step_levels_ = plan_.levels;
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
        const std::size_t net = net_index_.at(bench_.instances[i].inputs[p]);
        return result_->net_values_.data() + (plan_.reads_previous[i][p] ? previous_slot_[net] : net);
    }
    double* output_slot(const std::string& net) { return result_->net_values_.data() + net_index_.at(net); }

    // The elements' ports bound to their slots.
    void bind_ports() {
        for (std::size_t i = 0; i < bench_.instances.size(); ++i) {
            const auto& inst = bench_.instances[i];
            element& model = *result_->nodes_[i].model;
            model.set_capture_writes(false);
            for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
                const int port = static_cast<int>(p);
                if (const source* s = drivers_[net_index_.at(inst.inputs[p])].from_source) {
                    if (s->kind == source_kind::complex) model.set_complex(port, s->value, s->imaginary);
                    if (s->kind == source_kind::fixed) model.set_fixed(port, s->value, s->format);
                }
                model.input(port).net = input_slot(i, p);
            }
            for (std::size_t p = 0; p < inst.outputs.size(); ++p) {
                if (inst.outputs[p] != unconnected) model.bind_output(static_cast<int>(p), output_slot(inst.outputs[p]));
            }
        }
    }

    // Sources: fixed values set once, changing ones kept for every step.
    void set_sources() {
        result_->pattern_values_.reserve(bench_.sources.size());
        for (const auto& s : bench_.sources) {
            double* net = output_slot(s.net);
            switch (s.kind) {
                case source_kind::constant:
                case source_kind::complex:
                case source_kind::fixed:
                    *net = s.value;
                    break;
                case source_kind::input:  // a pattern of one value, which the importer changes
                    result_->pattern_values_.push_back({s.value});
                    result_->pattern_sources_.push_back({net, result_->pattern_values_.back().data(), 1, false});
                    break;
                case source_kind::clock:
                    result_->clock_sources_.push_back({net, s.phase, s.period, s.period - s.high});
                    break;
                case source_kind::pattern:
                    result_->pattern_values_.push_back(s.values);
                    result_->pattern_sources_.push_back(
                        {net, result_->pattern_values_.back().data(), s.values.size(), s.repeat});
                    break;
                case source_kind::random:
                    result_->random_sources_.push_back({net, random_bits(s.seed, s.probability)});
                    break;
            }
        }
        // Before the first step a previous slot holds what its net holds.
        for (const remembered_net& r : result_->remembered_) *r.previous = *r.net;
    }

    // How each step calculates each element and each delay, in calculation
    // order.
    void make_calculations() {
        const std::size_t elements = bench_.instances.size();
        for (const std::size_t v : plan_.order) {
            calculation c;
            if (v >= elements) {
                c.calculate = &circuit::keep_previous;
                c.handle = &result_->remembered_[v - elements];
            } else if (!direct_[v]) {
                c.calculate = &circuit::calculate_through_element;
                c.handle = result_->nodes_[v].model.get();
            } else {
                make_direct(v, c);
            }
            result_->calculations_.push_back(c);
            result_->calculation_nodes_.push_back(v < elements ? v : circuit::no_node);
        }
        result_->all_direct_ = std::all_of(direct_.begin(), direct_.end(), [](bool d) { return d; });
    }

    void make_direct(std::size_t i, calculation& c) const {
        const auto& inst = bench_.instances[i];
        c.calculate = library_.hooks().calculate;
        c.handle = result_->nodes_[i].model->handle();
        c.input_count = static_cast<unsigned>(inst.inputs.size());
        c.output_count = static_cast<unsigned>(inst.outputs.size());
        for (unsigned p = 0; p < c.input_count; ++p) c.inputs[p] = input_slot(i, p);
        for (unsigned p = 0; p < c.output_count; ++p) c.outputs[p] = result_->net_values_.data() + net_index_.at(inst.outputs[p]);
    }

    const library& library_;
    const bench& bench_;
    diagnostics& found_;
    std::unique_ptr<circuit> result_;
    net_numbers net_index_;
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
    if (__builtin_expect(p < c->input_count, true)) return *c->inputs[p];
    return other_read_input_real(c, *port, *sub_index);
}

void circuit::direct_write_output_real(const int* port, const double* value) {
    const calculation* c = current_calculation_;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < c->output_count, true)) {
        *c->outputs[p] = *value;
        return;
    }
    other_write_output_real(c, *port, *value);
}

// A port beyond the calculation's ports, or a call outside any calculation.
__attribute__((noinline, cold)) double circuit::other_read_input_real(const calculation* c, int port, int sub_index) {
    return c == &no_calculation_ ? current_or_die().on_read_real(port, sub_index) : 0.0;
}
__attribute__((noinline, cold)) void circuit::other_write_output_real(const calculation* c, int port, double value) {
    if (c == &no_calculation_) current_or_die().on_write(port, value);
}

int circuit::calculate_through_element(sdlm_element_handle handle) { return static_cast<element*>(handle)->calculate(); }

int circuit::keep_previous(sdlm_element_handle handle) {
    const remembered_net& r = *static_cast<const remembered_net*>(handle);
    *r.previous = *r.net;
    return 0;
}

double* circuit::input_value(std::size_t net) {
    for (std::size_t i = 0; i < pattern_sources_.size(); ++i) {
        if (pattern_sources_[i].net == net_values_.data() + net && pattern_values_[i].size() == 1) {
            return pattern_values_[i].data();
        }
    }
    return nullptr;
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
