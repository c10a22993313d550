// The order in which a step calculates a circuit's elements, worked out from
// the circuit's connections alone, so that neither the order nor the values
// depend on the order of the bench's statements.
//
// An input either reads its net as the present step left it (its driver is
// calculated first) or as the previous step left it.  The data inputs of
// edge-triggered elements read the previous step's value: that is the value
// before the edge.  The members of a loop that remains among the other
// inputs (a strongly connected group) are calculated in the order of their
// names: an input that a member reads from itself or from a member named
// after it reads the previous step's value too, and the loop is reported.
//
// A net read as the previous step left it gets a second slot and a delay: a
// step of its own that copies the net into that slot once the net's driver
// and every reader of the slot have been calculated, so that the readers see
// the value of the step before.  Elements and delays are put in dependency
// order, ties broken by name (delays after elements, by net name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace sdlm::bench::schedule {

// No element drives the input (a source does).
constexpr std::size_t no_driver = static_cast<std::size_t>(-1);

struct input {
    std::size_t net = 0;
    std::size_t driver = no_driver;  // the element whose output the input reads
    bool before_edge = false;        // reads the value from before the edge
};

// The elements as the scheduler sees them: each one's name and inputs, the
// inputs of all elements one after another in one list.
struct graph {
    std::vector<std::string_view> names;   // by element, unique among the elements
    std::vector<std::size_t> first_input;  // by element, and one more: where its inputs start in inputs
    std::vector<input> inputs;
    std::size_t net_count = 0;  // every input's net is below it

    std::size_t size() const { return names.size(); }
    std::size_t input_count(std::size_t element) const { return first_input[element + 1] - first_input[element]; }
    const input& input_of(std::size_t element, std::size_t port) const { return inputs[first_input[element] + port]; }
};

struct port_reference {
    std::size_t element;
    std::size_t port;
};

// A loop that the scheduler had to cut.
struct loop_cut {
    std::vector<std::size_t> members;    // sorted by name
    std::vector<port_reference> inside;  // every input of a member driven by a member
    std::vector<port_reference> cut;     // those that read the previous step's value
};

struct plan {
    // Calculation order: element indices, and for a delay the number of
    // elements plus its index in delayed_nets.
    std::vector<std::size_t> order;
    // By position in order: nothing depends on a step of its own level or a
    // later one.
    std::vector<std::uint32_t> levels;
    std::vector<bool> reads_previous;       // by input, in the order of graph::inputs
    std::vector<std::size_t> delayed_nets;  // the nets with a delay, by delay
    std::vector<loop_cut> cuts;             // sorted by their first member's name
};

// net_name: the name of a net, as graph::input::net numbers them; threads:
// how many threads may share the sorting of a large circuit's names.
plan make_plan(const graph& elements, const std::function<std::string_view(std::size_t)>& net_name,
               unsigned threads = 1);
// The same with the elements' ranks by name (name_ranks of their names)
// worked out beforehand.
plan make_plan(const graph& elements, const std::function<std::string_view(std::size_t)>& net_name,
               std::vector<std::size_t> rank, unsigned threads);

// The position of each of names when sorted, on at most threads threads:
// the rank of each element by its name.
std::vector<std::size_t> name_ranks(const std::vector<std::string_view>& names, unsigned threads = 1);

// The positions of names when sorted (byte by byte, as std::string compares),
// on at most threads threads.
std::vector<std::size_t> name_order(const std::vector<std::string_view>& names, unsigned threads = 1);

}  // namespace sdlm::bench::schedule
