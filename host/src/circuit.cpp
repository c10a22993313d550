#include "sdlm/circuit.hpp"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <functional>
#include <queue>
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

// Strongly connected groups of the graph (Tarjan, without recursion so that
// long chains cannot exhaust the stack); group numbers in no particular order.
std::vector<std::size_t> strongly_connected(const std::vector<std::vector<std::size_t>>& edges,
                                            std::size_t& group_count) {
    const std::size_t n = edges.size();
    const std::size_t unvisited = static_cast<std::size_t>(-1);
    std::vector<std::size_t> index(n, unvisited), low(n, 0), group(n, unvisited);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, next edge
    std::size_t counter = 0;
    group_count = 0;
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != unvisited) continue;
        calls.emplace_back(start, 0);
        index[start] = low[start] = counter++;
        stack.push_back(start);
        on_stack[start] = true;
        while (!calls.empty()) {
            auto& [v, next] = calls.back();
            if (next < edges[v].size()) {
                const std::size_t w = edges[v][next++];
                if (index[w] == unvisited) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = true;
                    calls.emplace_back(w, 0);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const std::size_t done = v;
            calls.pop_back();
            if (!calls.empty()) {
                const std::size_t parent = calls.back().first;
                low[parent] = std::min(low[parent], low[done]);
            }
            if (low[done] == index[done]) {
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = false;
                    group[w] = group_count;
                } while (w != done);
                ++group_count;
            }
        }
    }
    return group;
}

// Drivers before readers; a group keeps bench order, and of the groups that
// are ready the one declared first goes first.
std::vector<std::size_t> order_of(const std::vector<std::vector<std::size_t>>& edges) {
    std::size_t group_count = 0;
    const std::vector<std::size_t> group = strongly_connected(edges, group_count);
    std::vector<std::vector<std::size_t>> members(group_count);
    for (std::size_t v = 0; v < edges.size(); ++v) members[group[v]].push_back(v);  // ascending
    std::vector<std::vector<std::size_t>> group_edges(group_count);
    std::vector<std::size_t> waiting(group_count, 0);
    for (std::size_t v = 0; v < edges.size(); ++v) {
        for (const std::size_t w : edges[v]) {
            if (group[v] == group[w]) continue;
            group_edges[group[v]].push_back(group[w]);
            ++waiting[group[w]];
        }
    }
    using entry = std::pair<std::size_t, std::size_t>;  // first member, group
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> ready;
    for (std::size_t g = 0; g < group_count; ++g) {
        if (waiting[g] == 0) ready.emplace(members[g].front(), g);
    }
    std::vector<std::size_t> order;
    order.reserve(edges.size());
    while (!ready.empty()) {
        const std::size_t g = ready.top().second;
        ready.pop();
        order.insert(order.end(), members[g].begin(), members[g].end());
        for (const std::size_t h : group_edges[g]) {
            if (--waiting[h] == 0) ready.emplace(members[h].front(), h);
        }
    }
    return order;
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

    // Ports bound to the nets' slots.
    result->net_values_.assign(result->net_names_.size(), 0.0);
    double* values = result->net_values_.data();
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
            model.input(port).source = values + net;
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
            case source_kind::input:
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

    // Calculation order.
    std::vector<std::vector<std::size_t>> readers(bench.instances.size());
    for (std::size_t i = 0; i < bench.instances.size(); ++i) {
        for (const auto& net : bench.instances[i].inputs) {
            const driver& d = drivers[net_index.at(net)];
            if (d.from_source == nullptr) readers[d.instance].push_back(i);
        }
    }
    result->order_index_ = order_of(readers);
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
        for (unsigned p = 0; p < d.input_count; ++p) d.inputs[p] = values + net_index.at(inst.inputs[p]);
        for (unsigned p = 0; p < d.output_count; ++p) d.outputs[p] = values + net_index.at(inst.outputs[p]);
        result->steps_.push_back(d);
    }
    result->all_direct_ = std::all_of(result->steps_.begin(), result->steps_.end(),
                                      [](const direct_step& d) { return d.model == nullptr; });

    // Dependency levels: an element's level is one more than its drivers'
    // highest.  None when an element reads a net whose driver is calculated
    // at or after it (a feedback loop), since that read needs the order.
    std::vector<std::size_t> position(bench.instances.size());
    for (std::size_t p = 0; p < result->order_index_.size(); ++p) position[result->order_index_[p]] = p;
    std::vector<std::uint32_t> levels(result->order_index_.size(), 0);
    bool feedback = false;
    for (std::size_t p = 0; p < result->order_index_.size() && !feedback; ++p) {
        for (const auto& net : bench.instances[result->order_index_[p]].inputs) {
            const driver& d = drivers[net_index.at(net)];
            if (d.from_source != nullptr) continue;
            const std::size_t from = position[d.instance];
            if (from >= p) {
                feedback = true;
                break;
            }
            levels[p] = std::max(levels[p], levels[from] + 1);
        }
    }
    if (!feedback) result->step_levels_ = std::move(levels);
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
