// The order in which a step calculates a circuit's elements, worked out from
// the circuit's connections alone, so that neither the order nor the values
// depend on the order of the bench's statements.
//
// An input either reads its net as the present step left it (its driver is
// calculated first) or as the previous step left it.  The data inputs of
// edge-triggered elements read the previous step's value: that is the value
// before the edge.  A loop that remains among the other inputs is cut at the
// member whose name sorts first: its inputs driven from inside the loop read
// the previous step's value too, and the cut is reported.
//
// A net read as the previous step left it gets a second slot and a delay: a
// step of its own that copies the net into that slot once the net's driver
// and every reader of the slot have been calculated, so that the readers see
// the value of the step before.  Elements and delays are put in dependency
// order, ties broken by name (delays after elements, by net name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdlm::bench::schedule {

// No element drives the input (a source does).
constexpr std::size_t no_driver = static_cast<std::size_t>(-1);

struct input {
    std::size_t net = 0;
    std::size_t driver = no_driver;  // the element whose output the input reads
    bool before_edge = false;        // reads the value from before the edge
};

// One element as the scheduler sees it.
struct element {
    std::string name;  // unique among the elements
    std::vector<input> inputs;
};

struct port_reference {
    std::size_t element;
    std::size_t port;
};

// A loop that the scheduler had to cut.
struct loop_cut {
    std::vector<std::size_t> members;      // sorted by name
    std::size_t reader;                    // the member cut
    std::vector<port_reference> inside;    // every input of a member driven by a member
};

struct plan {
    // Calculation order: element indices, and for a delay the number of
    // elements plus its index in delayed_nets.
    std::vector<std::size_t> order;
    // By position in order: nothing depends on a step of its own level or a
    // later one.
    std::vector<std::uint32_t> levels;
    std::vector<std::vector<bool>> reads_previous;  // by element and input port
    std::vector<std::size_t> delayed_nets;           // the nets with a delay, by delay
    std::vector<loop_cut> cuts;                      // sorted by the cut reader's name
};

plan make_plan(const std::vector<element>& elements, const std::vector<std::string>& net_names);

}  // namespace sdlm::bench::schedule
