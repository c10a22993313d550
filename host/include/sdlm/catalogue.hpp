// What the host knows about the library's thirteen model types beyond what
// the library reports: what each port is for, what each parameter means and
// its default, and the names of the private state.  This is the one list of
// the types in the host; the scheduler, `sdlm describe`, the bench checks,
// the importers, the tests, the fuzzer and the benchmarks all read it.  A
// test holds it against what the library answers (counts, names, ranges).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sdlm::catalogue {

// What a port does in the circuit.
enum class port_role {
    data,              // a logic input read at this step (gates, latch D, mux data)
    data_before_edge,  // sampled at a rising clock edge: reads the value from before the edge
    clock,             // rising edges advance the model
    enable,            // the latch is transparent while it is high
    clear,             // asynchronous clear
    preset,            // asynchronous preset
    select,            // chooses a data input or output
    output,
    inverted_output,
};

// The role's name as `describe` shows it ("data before edge", "clock", ...).
const char* role_name(port_role role);

struct port {
    const char* pin;      // "RIN1", "ROUT", ...
    const char* name;     // the datasheet's short name: "D", "CLK", "Q", "Q_N"
    port_role role;
    bool active_low;      // clears and presets: active while low
    const char* meaning;  // one line for `describe`
};

struct parameter {
    const char* name;
    double default_value;
    const char* unit;     // "" when it has none
    const char* meaning;
    const char* range;    // the library's range text ("(0,2147483647]"), "" when it checks none
};

struct model_type {
    const char* name;     // as the library registers it
    const char* summary;  // one line
    std::vector<port> inputs;
    std::vector<port> outputs;
    std::vector<parameter> parameters;  // besides the pins
    std::vector<const char*> states;    // private state names, without a range
    const char* notes;                  // further lines for `describe`, or ""

    bool sequential() const;  // keeps state from one step to the next
    // Index of the first input or output with the role, or -1.
    int input_with(port_role role) const;
    int output_with(port_role role) const;
};

// Every type, in the library's order (its registry's key order).
const std::vector<model_type>& types();

// The type called name, compared regardless of ASCII letter case, or null.
const model_type* find(std::string_view name);

// find for the types of instances one after another, as written: looked up
// again only where the text differs from the one before (a bench's
// instances mostly come in runs of one type).  The texts must outlive it.
class type_lookup {
public:
    const model_type* operator()(const std::string& written) {
        if (written_ == nullptr || *written_ != written) {
            written_ = &written;
            type_ = find(written);
        }
        return type_;
    }

private:
    const std::string* written_ = nullptr;
    const model_type* type_ = nullptr;
};

// Whether two names are the same regardless of ASCII letter case.
bool same_without_case(std::string_view a, std::string_view b);

// The type names joined with ", ", for messages.
std::string type_list();

}  // namespace sdlm::catalogue
