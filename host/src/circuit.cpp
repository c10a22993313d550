#include "sdlm/circuit.hpp"

#include "schedule.hpp"
#include "sdlm/catalogue.hpp"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <unordered_map>

namespace sdlm::bench {
namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

struct driver {
    int line = 0;
    const source* from_source = nullptr;  // null: an instance output
    std::size_t instance = 0;
};

// The scheduler's view of the bench: which element drives each input, and
// which inputs the catalogue marks as sampled at the clock edge.
schedule::plan schedule_of(const bench& bench, const std::vector<circuit::node>& nodes,
                           const std::vector<driver>& drivers,
                           const std::unordered_map<std::string, std::size_t>& net_index) {
    std::vector<schedule::element> elements;
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        const catalogue::model_type* type = catalogue::find(nodes[i].type);
        schedule::element e{inst.name, {}};
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const driver& d = drivers[net_index.at(inst.inputs[p])];
            schedule::input in;
            if (d.from_source == nullptr) in.driver = d.instance;
            in.before_edge = type != nullptr && p < type->inputs.size() &&
                             type->inputs[p].role == catalogue::port_role::data_before_edge;
            e.inputs.push_back(in);
        }
        elements.push_back(std::move(e));
    }
    return schedule::make_plan(elements);
}

// "feedback loop through a, b (nets x, y); a reads x as the previous step
// left it", names sorted so that the text does not depend on bench order.
std::string loop_warning(const bench& bench, const schedule::loop_cut& cut,
                         const std::unordered_map<std::string, std::size_t>& net_index,
                         const std::vector<std::string>& net_names) {
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    };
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

// The direct callbacks (see direct_step).  Outside a direct step they answer
// as the element's own callbacks do; that road is kept out of line so that
// the direct one stays a few instructions long.
element& current_or_die() {
    element* e = element::current();
    if (e == nullptr) std::abort();
    return *e;
}

// A port beyond the direct step's ports, or a call outside any direct step.
__attribute__((noinline, cold)) double other_read_input_real(const direct_step* d, int port, int sub_index) {
    return d == &no_direct_step ? current_or_die().on_read_real(port, sub_index) : 0.0;
}
__attribute__((noinline, cold)) void other_write_output_real(const direct_step* d, int port, double value) {
    if (d == &no_direct_step) current_or_die().on_write(port, value);
}

// Every input of an element with direct callbacks is real, so the element
// would answer 0 for any port as well.
int direct_input_kind(const int*) { return SDLM_INPUT_REAL; }

double direct_read_input_real(const int* port, const int* sub_index) {
    const direct_step* d = current_direct_step;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < d->input_count, true)) return *d->inputs[p];
    return other_read_input_real(d, *port, *sub_index);
}

void direct_write_output_real(const int* port, const double* value) {
    const direct_step* d = current_direct_step;
    const auto p = static_cast<unsigned>(*port);
    if (__builtin_expect(p < d->output_count, true)) {
        *d->outputs[p] = *value;
        return;
    }
    other_write_output_real(d, *port, *value);
}

}  // namespace

std::unique_ptr<circuit> circuit::build(const library& library, const bench& bench, diagnostics& found,
                                        std::FILE* trace) {
    std::unique_ptr<circuit> result(new circuit());
    result->trace_ = trace;
    const std::size_t errors_before =
        static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [](const diagnostic& d) { return !d.warning; }));
    auto error = [&](int line, const std::string& message) { found.push_back({bench.file, line, false, message}); };
    auto warning = [&](int line, const std::string& message) { found.push_back({bench.file, line, true, message}); };

    // Nets, numbered in the order of the statements that drive them.
    struct declaration {
        int line;
        std::size_t position;
        const std::string* net;
        driver by;
    };
    std::vector<declaration> declarations;
    for (const auto& s : bench.sources) declarations.push_back({s.line, 0, &s.net, {s.line, &s, 0}});
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        for (std::size_t j = 0; j < inst.outputs.size(); ++j) {
            if (inst.outputs[j] == unconnected) continue;
            declarations.push_back({inst.line, j, &inst.outputs[j], {inst.line, nullptr, i}});
        }
    }
    std::stable_sort(declarations.begin(), declarations.end(), [](const declaration& a, const declaration& b) {
        return a.line != b.line ? a.line < b.line : a.position < b.position;
    });
    std::unordered_map<std::string, std::size_t> net_index;
    std::vector<driver> drivers;
    for (const auto& d : declarations) {
        const auto [it, inserted] = net_index.emplace(*d.net, drivers.size());
        if (!inserted) {
            const driver& first = drivers[it->second];
            error(d.line, "net '" + *d.net + "' has two drivers: it is already driven " +
                              (first.line == d.line ? std::string("on this line")
                                                    : "at line " + std::to_string(first.line)));
            continue;
        }
        drivers.push_back(d.by);
        result->net_names_.push_back(*d.net);
    }

    // Elements: created, checked against the bench and given their parameters.
    std::unordered_map<std::string, std::string> known_types;
    std::string type_list;
    for (const auto& name : library.model_names()) {
        known_types.emplace(lower(name), name);
        type_list += (type_list.empty() ? "" : ", ") + name;
    }
    std::vector<bool> direct_elements;  // by instance: stepped directly
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        for (const auto& net : inst.inputs) {
            if (net_index.count(net) == 0) {
                error(inst.line, "net '" + net + "' has no driver: no source and no instance output drives it");
            }
        }
        const auto type = known_types.find(lower(inst.type));
        if (type == known_types.end()) {
            error(inst.line, "unknown model type '" + inst.type + "'; the library's types are " + type_list);
            result->nodes_.push_back({inst.name, inst.type, inst.line, nullptr});
            direct_elements.push_back(false);
            continue;
        }
        if (trace) std::fprintf(trace, "create %s %s\n", inst.name.c_str(), type->second.c_str());
        // An element that steps directly gets the direct callbacks in place
        // of three of its own, stored in the same order of hook calls.
        bool direct = trace == nullptr && inst.inputs.size() <= direct_step::most_ports &&
                      inst.outputs.size() <= direct_step::most_ports;
        for (const auto& net : inst.inputs) {
            const auto found = net_index.find(net);
            const source* s = found == net_index.end() ? nullptr : drivers[found->second].from_source;
            if (s && (s->kind == source_kind::complex || s->kind == source_kind::fixed)) direct = false;
        }
        for (const auto& net : inst.outputs) direct = direct && net != unconnected;
        auto model = std::make_unique<element>(library, type->second, false);
        for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) {
            sdlm_generic_function callback = element::host_callback(number);
            if (direct && number == SDLM_CALLBACK_INPUT_KIND) {
                callback = reinterpret_cast<sdlm_generic_function>(&direct_input_kind);
            } else if (direct && number == SDLM_CALLBACK_READ_INPUT_REAL) {
                callback = reinterpret_cast<sdlm_generic_function>(&direct_read_input_real);
            } else if (direct && number == SDLM_CALLBACK_WRITE_OUTPUT_REAL) {
                callback = reinterpret_cast<sdlm_generic_function>(&direct_write_output_real);
            }
            model->store_callback(number, callback);
        }
        direct_elements.push_back(direct);
        const int inputs = model->input_count();
        const int outputs = model->output_count();
        if (trace) {
            std::fprintf(trace, "ports %s inputs=%d outputs=%d\n", inst.name.c_str(), inputs, outputs);
            std::fprintf(trace, "callbacks %s 0-%d\n", inst.name.c_str(), SDLM_CALLBACK_COUNT - 1);
        }
        if (static_cast<std::size_t>(inputs) != inst.inputs.size() ||
            static_cast<std::size_t>(outputs) != inst.outputs.size()) {
            error(inst.line, type->second + " has " + plural(static_cast<std::size_t>(inputs), "input") + " and " +
                                 plural(static_cast<std::size_t>(outputs), "output") + ": it needs " +
                                 plural(static_cast<std::size_t>(inputs), "input net") + " before '->' and " +
                                 plural(static_cast<std::size_t>(outputs), "output net") + " after it, got " +
                                 std::to_string(inst.inputs.size()) + " and " + std::to_string(inst.outputs.size()));
        }
        for (const auto& p : inst.parameters) {
            const int status = model->set_parameter(p.name, p.value);
            if (trace) {
                std::fprintf(trace, "parameter %s %s=%s -> %d\n", inst.name.c_str(), p.name.c_str(),
                             format_number(p.value).c_str(), status);
            }
            if (status == SDLM_STATUS_UNKNOWN) {
                error(inst.line, type->second + " has no parameter '" + p.name + "' (the library answered status 1)");
            } else if (status == SDLM_STATUS_OUT_OF_RANGE) {
                std::string range = model->parameter_range(p.name);
                warning(inst.line, p.name + "=" + p.text + " is outside the range " +
                                       (range.empty() ? std::string("(none given)") : range) + " of " + type->second +
                                       "; the run uses the value as stored");
            } else if (status != SDLM_STATUS_ACCEPTED) {
                error(inst.line, "setting " + p.name + " on " + type->second + " answered the unknown status " +
                                     std::to_string(status));
            }
        }
        result->nodes_.push_back({inst.name, type->second, inst.line, std::move(model)});
    }

    // Probed nets: as listed, else every net.
    if (bench.probes.empty()) {
        for (std::size_t n = 0; n < result->net_names_.size(); ++n) result->probes_.push_back(n);
    } else {
        std::vector<bool> listed(result->net_names_.size(), false);
        for (const auto& p : bench.probes) {
            const auto it = net_index.find(p.net);
            if (it == net_index.end()) {
                error(p.line, "probe: no net '" + p.net + "' in the bench (no source or instance output drives it)");
                continue;
            }
            if (!listed[it->second]) result->probes_.push_back(it->second);
            listed[it->second] = true;
        }
    }

    const std::size_t errors_now =
        static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [](const diagnostic& d) { return !d.warning; }));
    if (errors_now != errors_before) return nullptr;  // destroys the elements made

    // The calculation order, and which inputs read the previous step's value.
    const schedule::plan plan = schedule_of(bench, result->nodes_, drivers, net_index);
    for (const schedule::loop_cut& cut : plan.cuts) {
        warning(bench.instances[cut.reader].line, loop_warning(bench, cut, net_index, result->net_names_));
    }

    // Every net's slot, then a slot for each net that an input reads as the
    // previous step left it.
    const std::size_t net_count = result->net_names_.size();
    std::vector<std::size_t> previous_slot(net_count, 0);
    std::size_t slot_count = net_count;
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        for (std::size_t p = 0; p < bench.instances[i].inputs.size(); ++p) {
            const std::size_t net = net_index.at(bench.instances[i].inputs[p]);
            if (!plan.reads_previous[i][p] || previous_slot[net] != 0) continue;
            previous_slot[net] = slot_count++;
            result->remembered_.push_back({net, previous_slot[net]});
        }
    }
    result->net_values_.assign(slot_count, 0.0);
    double* values = result->net_values_.data();
    auto input_slot = [&](std::size_t i, std::size_t p) {
        const std::size_t net = net_index.at(bench.instances[i].inputs[p]);
        return values + (plan.reads_previous[i][p] ? previous_slot[net] : net);
    };

    // Ports bound to their slots.
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        const auto& inst = bench.instances[i];
        element& model = *result->nodes_[i].model;
        model.set_capture_writes(false);
        for (std::size_t p = 0; p < inst.inputs.size(); ++p) {
            const std::size_t net = net_index.at(inst.inputs[p]);
            const int port = static_cast<int>(p);
            if (const source* s = drivers[net].from_source) {
                if (s->kind == source_kind::complex) model.set_complex(port, s->value, s->imaginary);
                if (s->kind == source_kind::fixed) model.set_fixed(port, s->value, s->format);
            }
            model.input(port).source = input_slot(i, p);
        }
        for (std::size_t p = 0; p < inst.outputs.size(); ++p) {
            if (inst.outputs[p] == unconnected) continue;
            model.bind_output(static_cast<int>(p), values + net_index.at(inst.outputs[p]));
        }
    }

    // Sources: fixed values set once, changing ones kept for every step.
    result->pattern_values_.reserve(bench.sources.size());
    for (const auto& s : bench.sources) {
        double* net = values + net_index.at(s.net);
        switch (s.kind) {
            case source_kind::constant:
            case source_kind::complex:
            case source_kind::fixed:
                *net = s.value;
                break;
            case source_kind::clock:
                result->clock_sources_.push_back({net, s.phase, s.period, s.period - s.high});
                break;
            case source_kind::pattern:
                result->pattern_values_.push_back(s.values);
                result->pattern_sources_.push_back(
                    {net, result->pattern_values_.back().data(), s.values.size(), s.repeat});
                break;
            case source_kind::random:
                result->random_sources_.push_back({net, random_bits(s.seed, s.probability)});
                break;
        }
    }

    result->order_index_ = plan.order;
    for (const std::size_t i : result->order_index_) result->order_.push_back(result->nodes_[i].model.get());

    // How each step calculates each element (a traced run keeps every call
    // going through the elements).
    for (const std::size_t i : result->order_index_) {
        const auto& inst = bench.instances[i];
        element& model = *result->nodes_[i].model;
        direct_step d;
        if (!direct_elements[i]) {
            d.model = &model;
            result->steps_.push_back(d);
            continue;
        }
        d.calculate = library.hooks().calculate;
        d.handle = model.handle();
        d.input_count = static_cast<unsigned>(inst.inputs.size());
        d.output_count = static_cast<unsigned>(inst.outputs.size());
        for (unsigned p = 0; p < d.input_count; ++p) d.inputs[p] = input_slot(i, p);
        for (unsigned p = 0; p < d.output_count; ++p) d.outputs[p] = values + net_index.at(inst.outputs[p]);
        result->steps_.push_back(d);
    }
    result->all_direct_ = std::all_of(result->steps_.begin(), result->steps_.end(),
                                      [](const direct_step& d) { return d.model == nullptr; });
    result->step_levels_ = plan.levels;
    return result;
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
