#include "schedule.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

namespace sdlm::bench::schedule {
namespace {

using adjacency = std::vector<std::vector<std::size_t>>;

// Strongly connected groups of the graph (Tarjan, without recursion so that
// long chains cannot exhaust the stack); group numbers in no particular order.
std::vector<std::size_t> strongly_connected(const adjacency& edges, std::size_t& group_count) {
    const std::size_t n = edges.size();
    const std::size_t unvisited = static_cast<std::size_t>(-1);
    std::vector<std::size_t> index(n, unvisited), low(n, 0), group(n, unvisited);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, next edge
    std::size_t counter = 0;
    group_count = 0;
    auto visit = [&](std::size_t v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        calls.emplace_back(v, 0);
    };
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != unvisited) continue;
        visit(start);
        while (!calls.empty()) {
            auto& [v, next] = calls.back();
            if (next < edges[v].size()) {
                const std::size_t w = edges[v][next++];
                if (index[w] == unvisited) {
                    visit(w);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const std::size_t done = v;
            calls.pop_back();
            if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] != index[done]) continue;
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
    return group;
}

// Whether the input is an edge of the dependency graph: it reads this
// step's value of an element's output.
bool reads_this_step(const plan& p, std::size_t element, std::size_t port, const input& in) {
    return in.driver != no_driver && !p.reads_previous[element][port];
}

// Driver to reader, for every input that reads this step's value.
adjacency dependencies(const std::vector<element>& elements, const plan& p) {
    adjacency edges(elements.size());
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t port = 0; port < elements[e].inputs.size(); ++port) {
            const input& in = elements[e].inputs[port];
            if (reads_this_step(p, e, port, in)) edges[in.driver].push_back(e);
        }
    }
    return edges;
}

// Position of each element when sorted by name.
std::vector<std::size_t> name_ranks(const std::vector<element>& elements) {
    std::vector<std::size_t> by_name(elements.size());
    std::iota(by_name.begin(), by_name.end(), std::size_t{0});
    std::sort(by_name.begin(), by_name.end(),
              [&](std::size_t a, std::size_t b) { return elements[a].name < elements[b].name; });
    std::vector<std::size_t> rank(elements.size());
    for (std::size_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;
    return rank;
}

// Cuts every loop left in the graph once; answers whether it cut any.
bool cut_loops_once(const std::vector<element>& elements, const std::vector<std::size_t>& rank, plan& p) {
    std::size_t group_count = 0;
    const std::vector<std::size_t> group = strongly_connected(dependencies(elements, p), group_count);
    std::vector<loop_cut> cuts(group_count);
    for (std::size_t e = 0; e < elements.size(); ++e) cuts[group[e]].members.push_back(e);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t port = 0; port < elements[e].inputs.size(); ++port) {
            const input& in = elements[e].inputs[port];
            if (reads_this_step(p, e, port, in) && group[in.driver] == group[e]) cuts[group[e]].inside.push_back({e, port});
        }
    }
    bool cut_any = false;
    for (loop_cut& cut : cuts) {
        if (cut.inside.empty()) continue;  // a lone element that does not read itself
        std::sort(cut.members.begin(), cut.members.end(), [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
        cut.reader = cut.members.front();
        for (const port_reference& at : cut.inside) {
            if (at.element == cut.reader) p.reads_previous[at.element][at.port] = true;
        }
        p.cuts.push_back(std::move(cut));
        cut_any = true;
    }
    return cut_any;
}

// The delays: one per net that some input reads as the previous step left
// it, after the net's driver and after every such reader.  Adds them to the
// graph and their ranks after the elements', by net name.
void add_delays(const std::vector<element>& elements, const std::vector<std::string>& net_names, plan& p,
                adjacency& edges, std::vector<std::size_t>& rank) {
    std::vector<std::size_t> delay_of(net_names.size(), no_driver);
    std::vector<std::size_t> driver_of(net_names.size(), no_driver);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t port = 0; port < elements[e].inputs.size(); ++port) {
            const input& in = elements[e].inputs[port];
            driver_of[in.net] = in.driver;
            if (p.reads_previous[e][port] && delay_of[in.net] == no_driver) {
                delay_of[in.net] = p.delayed_nets.size();
                p.delayed_nets.push_back(in.net);
            }
        }
    }
    const std::size_t first = elements.size();
    edges.resize(first + p.delayed_nets.size());
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t port = 0; port < elements[e].inputs.size(); ++port) {
            const input& in = elements[e].inputs[port];
            if (p.reads_previous[e][port]) edges[e].push_back(first + delay_of[in.net]);
        }
    }
    for (std::size_t d = 0; d < p.delayed_nets.size(); ++d) {
        const std::size_t driver = driver_of[p.delayed_nets[d]];
        if (driver != no_driver) edges[driver].push_back(first + d);
    }
    std::vector<std::size_t> by_name(p.delayed_nets.size());
    std::iota(by_name.begin(), by_name.end(), std::size_t{0});
    std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
        return net_names[p.delayed_nets[a]] < net_names[p.delayed_nets[b]];
    });
    rank.resize(edges.size());
    for (std::size_t r = 0; r < by_name.size(); ++r) rank[first + by_name[r]] = first + r;
}

// Drivers before readers; of the steps that are ready, the one ranked first
// goes first.
std::vector<std::size_t> dependency_order(const adjacency& edges, const std::vector<std::size_t>& rank) {
    std::vector<std::size_t> waiting(edges.size(), 0);
    for (const auto& readers : edges) {
        for (const std::size_t reader : readers) ++waiting[reader];
    }
    using entry = std::pair<std::size_t, std::size_t>;  // rank, step
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> ready;
    for (std::size_t v = 0; v < edges.size(); ++v) {
        if (waiting[v] == 0) ready.emplace(rank[v], v);
    }
    std::vector<std::size_t> order;
    order.reserve(edges.size());
    while (!ready.empty()) {
        const std::size_t v = ready.top().second;
        ready.pop();
        order.push_back(v);
        for (const std::size_t reader : edges[v]) {
            if (--waiting[reader] == 0) ready.emplace(rank[reader], reader);
        }
    }
    return order;
}

// One more than the highest level of the steps each depends on.
std::vector<std::uint32_t> dependency_levels(const adjacency& edges, const std::vector<std::size_t>& order) {
    std::vector<std::uint32_t> level_of(edges.size(), 0);
    for (const std::size_t v : order) {
        for (const std::size_t w : edges[v]) level_of[w] = std::max(level_of[w], level_of[v] + 1);
    }
    std::vector<std::uint32_t> levels;
    for (const std::size_t v : order) levels.push_back(level_of[v]);
    return levels;
}

}  // namespace

plan make_plan(const std::vector<element>& elements, const std::vector<std::string>& net_names) {
    plan p;
    for (const element& e : elements) {
        std::vector<bool> previous;
        for (const input& in : e.inputs) previous.push_back(in.before_edge);
        p.reads_previous.push_back(std::move(previous));
    }
    std::vector<std::size_t> rank = name_ranks(elements);
    while (cut_loops_once(elements, rank, p)) {
    }
    std::sort(p.cuts.begin(), p.cuts.end(),
              [&](const loop_cut& a, const loop_cut& b) { return rank[a.reader] < rank[b.reader]; });
    adjacency edges = dependencies(elements, p);
    add_delays(elements, net_names, p, edges, rank);
    p.order = dependency_order(edges, rank);
    p.levels = dependency_levels(edges, p.order);
    return p;
}

}  // namespace sdlm::bench::schedule
