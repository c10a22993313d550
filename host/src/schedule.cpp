#include "schedule.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>
#include <utility>

#include "chunks.hpp"

namespace sdlm::bench::schedule {
namespace {

// The edges of a graph, each step's readers one after another in one list:
// the readers of step v are readers[first[v]] up to readers[first[v + 1]].
class adjacency {
public:
    using edge = std::pair<std::size_t, std::size_t>;  // driver, reader

    // The graph of step_count steps with the given edges, each step's
    // readers in the order of the edges.
    adjacency(std::size_t step_count, const std::vector<edge>& edges) : first_(step_count + 1, 0) {
        for (const edge& e : edges) ++first_[e.first + 1];
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        readers_.resize(edges.size());
        std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
        for (const edge& e : edges) readers_[next[e.first]++] = e.second;
    }

    std::size_t size() const { return first_.size() - 1; }
    const std::size_t* begin(std::size_t step) const { return readers_.data() + first_[step]; }
    const std::size_t* end(std::size_t step) const { return readers_.data() + first_[step + 1]; }

private:
    std::vector<std::size_t> first_;
    std::vector<std::size_t> readers_;
};

// Strongly connected groups of the graph (Tarjan, without recursion so that
// long chains cannot exhaust the stack); group numbers in no particular order.
std::vector<std::size_t> strongly_connected(const adjacency& edges, std::size_t& group_count) {
    const std::size_t n = edges.size();
    const std::size_t unvisited = static_cast<std::size_t>(-1);
    std::vector<std::size_t> index(n, unvisited), low(n, 0), group(n, unvisited);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::pair<std::size_t, const std::size_t*>> calls;  // node, next edge
    std::size_t counter = 0;
    group_count = 0;
    auto visit = [&](std::size_t v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        calls.emplace_back(v, edges.begin(v));
    };
    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != unvisited) continue;
        visit(start);
        while (!calls.empty()) {
            auto& [v, next] = calls.back();
            if (next != edges.end(v)) {
                const std::size_t w = *next++;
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

// Whether the input at position at of graph::inputs is an edge of the
// dependency graph: it reads this step's value of an element's output.
bool reads_this_step(const plan& p, const graph& elements, std::size_t at) {
    return elements.inputs[at].driver != no_driver && !p.reads_previous[at];
}

// Driver to reader, for every input that reads this step's value.
std::vector<adjacency::edge> dependencies(const graph& elements, const plan& p) {
    std::vector<adjacency::edge> edges;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t at = elements.first_input[e]; at < elements.first_input[e + 1]; ++at) {
            if (reads_this_step(p, elements, at)) edges.emplace_back(elements.inputs[at].driver, e);
        }
    }
    return edges;
}

// Cuts every loop: in each strongly connected group, an input driven by
// its own element or by a member named after it reads the previous step's
// value.  What is left of the group then runs forward in name order.
void cut_loops(const graph& elements, const std::vector<std::size_t>& rank, plan& p) {
    std::size_t group_count = 0;
    const std::vector<std::size_t> group =
        strongly_connected(adjacency(elements.size(), dependencies(elements, p)), group_count);
    // Only the groups with an input inside get a loop_cut: most elements
    // are groups of their own that read no member.
    constexpr std::size_t no_cut = static_cast<std::size_t>(-1);
    std::vector<std::size_t> cut_of(group_count, no_cut);
    std::vector<loop_cut> cuts;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t port = 0; port < elements.input_count(e); ++port) {
            const std::size_t at = elements.first_input[e] + port;
            const std::size_t driver = elements.inputs[at].driver;
            if (!reads_this_step(p, elements, at) || group[driver] != group[e]) continue;
            if (cut_of[group[e]] == no_cut) {
                cut_of[group[e]] = cuts.size();
                cuts.emplace_back();
            }
            loop_cut& cut = cuts[cut_of[group[e]]];
            cut.inside.push_back({e, port});
            if (rank[driver] >= rank[e]) cut.cut.push_back({e, port});
        }
    }
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (cut_of[group[e]] != no_cut) cuts[cut_of[group[e]]].members.push_back(e);
    }
    for (loop_cut& cut : cuts) {
        for (const port_reference& at : cut.cut) p.reads_previous[elements.first_input[at.element] + at.port] = true;
        std::sort(cut.members.begin(), cut.members.end(),
                  [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
        p.cuts.push_back(std::move(cut));
    }
    std::sort(p.cuts.begin(), p.cuts.end(),
              [&](const loop_cut& a, const loop_cut& b) { return rank[a.members[0]] < rank[b.members[0]]; });
}

// The delays: one per net that some input reads as the previous step left
// it, after the net's driver and after every such reader.  Adds them to the
// edges and their ranks after the elements', by net name.
void add_delays(const graph& elements, const std::function<std::string_view(std::size_t)>& net_name, plan& p,
                std::vector<adjacency::edge>& edges, std::vector<std::size_t>& rank, unsigned threads) {
    // Each delayed net's delay, by net, and its driver (every input of a
    // net has the net's driver); the table by net is made at the first
    // input that reads a previous value, so that a circuit with none (no
    // edge-triggered element, no loop) makes none.
    std::vector<std::size_t> delay_of, delay_drivers;
    for (std::size_t at = 0; at < elements.inputs.size(); ++at) {
        if (!p.reads_previous[at]) continue;
        const input& in = elements.inputs[at];
        if (delay_of.empty()) delay_of.assign(elements.net_count, no_driver);
        if (delay_of[in.net] == no_driver) {
            delay_of[in.net] = p.delayed_nets.size();
            p.delayed_nets.push_back(in.net);
            delay_drivers.push_back(in.driver);
        }
    }
    if (p.delayed_nets.empty()) return;
    const std::size_t first = elements.size();
    for (std::size_t e = 0; e < elements.size(); ++e) {
        for (std::size_t at = elements.first_input[e]; at < elements.first_input[e + 1]; ++at) {
            if (p.reads_previous[at]) edges.emplace_back(e, first + delay_of[elements.inputs[at].net]);
        }
    }
    for (std::size_t d = 0; d < p.delayed_nets.size(); ++d) {
        if (delay_drivers[d] != no_driver) edges.emplace_back(delay_drivers[d], first + d);
    }
    std::vector<std::string_view> names;
    names.reserve(p.delayed_nets.size());
    for (const std::size_t net : p.delayed_nets) names.push_back(net_name(net));
    const std::vector<std::size_t> by_name = name_order(names, threads);
    rank.resize(first + p.delayed_nets.size());
    for (std::size_t r = 0; r < by_name.size(); ++r) rank[first + by_name[r]] = first + r;
}

// Drivers before readers; of the steps that are ready, the one ranked first
// goes first.  The steps ready from the start are taken in rank order from
// one sorted list; only those that become ready later wait in a queue.
std::vector<std::size_t> dependency_order(const adjacency& edges, const std::vector<std::size_t>& rank) {
    const std::size_t n = edges.size();
    std::vector<std::size_t> waiting(n, 0);
    for (std::size_t v = 0; v < n; ++v) {
        for (const std::size_t* reader = edges.begin(v); reader != edges.end(v); ++reader) ++waiting[*reader];
    }
    std::vector<std::size_t> by_rank(n);  // ranks are 0 to n - 1, each once
    for (std::size_t v = 0; v < n; ++v) by_rank[rank[v]] = v;
    std::vector<std::size_t> ready_at_start;
    for (const std::size_t v : by_rank) {
        if (waiting[v] == 0) ready_at_start.push_back(v);
    }
    using entry = std::pair<std::size_t, std::size_t>;  // rank, step
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> ready;
    std::vector<std::size_t> order;
    order.reserve(n);
    std::size_t next_at_start = 0;
    while (next_at_start < ready_at_start.size() || !ready.empty()) {
        std::size_t v;
        if (ready.empty() ||
            (next_at_start < ready_at_start.size() && rank[ready_at_start[next_at_start]] < ready.top().first)) {
            v = ready_at_start[next_at_start++];
        } else {
            v = ready.top().second;
            ready.pop();
        }
        order.push_back(v);
        for (const std::size_t* reader = edges.begin(v); reader != edges.end(v); ++reader) {
            if (--waiting[*reader] == 0) ready.emplace(rank[*reader], *reader);
        }
    }
    return order;
}

// One more than the highest level of the steps each depends on.
std::vector<std::uint32_t> dependency_levels(const adjacency& edges, const std::vector<std::size_t>& order) {
    std::vector<std::uint32_t> level_of(edges.size(), 0);
    for (const std::size_t v : order) {
        for (const std::size_t* w = edges.begin(v); w != edges.end(v); ++w) {
            level_of[*w] = std::max(level_of[*w], level_of[v] + 1);
        }
    }
    std::vector<std::uint32_t> levels;
    levels.reserve(order.size());
    for (const std::size_t v : order) levels.push_back(level_of[v]);
    return levels;
}

// Eight bytes of name from at on, the first the most significant, zeros
// past the end: keys that order as the names do, up to ties.
std::uint64_t key_of(std::string_view name, std::size_t at) {
    std::uint64_t key = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
        key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return key;
}

}  // namespace

std::vector<std::size_t> name_order(const std::vector<std::string_view>& names, unsigned threads) {
    // Sorted by the first sixteen bytes as two whole numbers, the names
    // themselves compared only where those tie.  A merge sort: the
    // introsort of std::sort degrades to its heap sort on names numbered in
    // order (gate0, gate1, ... gate999999), five times slower.
    struct keyed {
        std::uint64_t first;
        std::uint64_t second;
        std::size_t position;
    };
    std::vector<keyed> keys(names.size());
    for_each_chunk(names.size(), chunk_count(names.size(), threads), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) keys[i] = {key_of(names[i], 0), key_of(names[i], 8), i};
    });
    const auto less = [&](const keyed& a, const keyed& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return names[a.position] < names[b.position];
    };
    stable_sort_on_threads(keys.begin(), keys.end(), less, threads);
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].position;
    return order;
}

std::vector<std::size_t> name_ranks(const std::vector<std::string_view>& names, unsigned threads) {
    const std::vector<std::size_t> by_name = name_order(names, threads);
    std::vector<std::size_t> rank(names.size());
    for (std::size_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;
    return rank;
}

plan make_plan(const graph& elements, const std::function<std::string_view(std::size_t)>& net_name,
               unsigned threads) {
    return make_plan(elements, net_name, name_ranks(elements.names, threads), threads);
}

plan make_plan(const graph& elements, const std::function<std::string_view(std::size_t)>& net_name,
               std::vector<std::size_t> rank, unsigned threads) {
    plan p;
    p.reads_previous.resize(elements.inputs.size());
    for (std::size_t at = 0; at < elements.inputs.size(); ++at) p.reads_previous[at] = elements.inputs[at].before_edge;
    cut_loops(elements, rank, p);
    std::vector<adjacency::edge> edges = dependencies(elements, p);
    add_delays(elements, net_name, p, edges, rank, threads);
    const adjacency graph_edges(rank.size(), edges);
    p.order = dependency_order(graph_edges, rank);
    p.levels = dependency_levels(graph_edges, p.order);
    return p;
}

}  // namespace sdlm::bench::schedule
