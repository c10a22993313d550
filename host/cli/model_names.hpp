// The names that `sdlm describe` shows for each model type: its pins with
// what each port is for, its own parameters and its private state.  The
// library answers everything else; these names are checked against it.
#pragma once

#include <string>
#include <vector>

namespace sdlm::cli {

struct port_name {
    const char* pin;
    const char* role;
};

struct model_names {
    const char* type;
    std::vector<port_name> inputs;
    std::vector<port_name> outputs;
    std::vector<const char*> parameters;  // besides the pins
    std::vector<const char*> states;      // private state, without a range
};

// The entry of type (compared without letter case), or null.
const model_names* find_model_names(const std::string& type);

}  // namespace sdlm::cli
