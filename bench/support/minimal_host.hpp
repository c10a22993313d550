// The smallest host that can drive a plug-in: its callbacks read and write
// plain arrays of doubles that the caller points at before each hook call,
// so a calculate() costs the plug-in's work plus a handful of loads and
// stores.  Shared by the benchmarks, the instruction counter and the
// whole-host workloads of the minimal host.
#pragma once

#include <sys_digital_logic_models/host_interface.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdlm/catalogue.hpp"
#include "sdlm/library.hpp"
#include "support/workload_common.hpp"

namespace sdlm_bench {

// The ports of the element whose hook is running on this thread.
struct port_arrays {
    const double* inputs = nullptr;
    double* outputs = nullptr;
};

inline thread_local port_arrays current_ports;

inline int input_kind(const int*) { return SDLM_INPUT_REAL; }
inline double read_input_real(const int* port, const int*) { return current_ports.inputs[*port]; }
inline sdlm_complex read_input_complex(const int* port, const int*) {
    return {current_ports.inputs[*port], 0.0};
}
inline void write_output_real(const int* port, const double* value) { current_ports.outputs[*port] = *value; }

// One element of a loaded plug-in with this host's callbacks stored.
class plugin_element {
public:
    plugin_element(const sdlm::library& library, const std::string& type) : library_(library) {
        handle_ = library.exports().get_element_handle(type.c_str(), false, 0, 0);
        if (handle_ == nullptr) throw sdlm::library_error(library.path() + ": no type " + type);
        const auto store = library.hooks().store_callback;
        store(handle_, SDLM_CALLBACK_READ_INPUT_COMPLEX, reinterpret_cast<sdlm_generic_function>(&read_input_complex));
        store(handle_, SDLM_CALLBACK_READ_INPUT_REAL, reinterpret_cast<sdlm_generic_function>(&read_input_real));
        store(handle_, SDLM_CALLBACK_WRITE_OUTPUT_REAL, reinterpret_cast<sdlm_generic_function>(&write_output_real));
        store(handle_, SDLM_CALLBACK_INPUT_KIND, reinterpret_cast<sdlm_generic_function>(&input_kind));
    }
    ~plugin_element() { library_.exports().destroy_element(handle_); }
    plugin_element(const plugin_element&) = delete;
    plugin_element& operator=(const plugin_element&) = delete;

    sdlm_element_handle handle() const { return handle_; }
    int inputs() const { return library_.hooks().num_inputs(handle_); }
    int outputs() const { return library_.hooks().num_outputs(handle_); }
    int set_parameter(const char* name, double value) const {
        return library_.hooks().set_parameter(handle_, name, value);
    }
    int initialize() const { return library_.hooks().initialize(handle_); }

private:
    const sdlm::library& library_;
    sdlm_element_handle handle_ = nullptr;
};

// Parameters of the single-element benchmarks, then initialize(): the
// lfsr runs with the register of the W1 workload and the counter divides by
// 4, in the library as in the floor's hand-written versions.
// Any element with set_parameter(name, value) and initialize() will do.
template <class Element>
void configure_for_benchmark(Element& element, const std::string& type) {
    if (type == "lfsr" || type == "floor_lfsr") {
        element.set_parameter("SR_LENGTH", 31);
        element.set_parameter("TAP_CONNECTIONS", 1207959552.0);
    } else if (type == "divn" || type == "floor_divn") {
        element.set_parameter("N", 4);
    }
    element.initialize();
}

inline constexpr const char* floor_types[] = {"floor_1_1", "floor_2_1", "floor_3_1",  "floor_4_2",
                                              "floor_5_2", "floor_2_2", "floor_divn", "floor_lfsr"};

// The model types of the library (from the host's catalogue) and the floor
// type of the same port counts.
struct type_and_floor {
    const char* type;
    const char* floor;
    int inputs;
    int outputs;
};

// The floor type "floor_<inputs>_<outputs>"; a type of other port counts
// needs a floor of its own in floor/floor_plugin.cpp.
inline const char* floor_with_ports(const char* type, int inputs, int outputs) {
    const std::string wanted = "floor_" + std::to_string(inputs) + "_" + std::to_string(outputs);
    for (const char* floor : floor_types) {
        if (wanted == floor) return floor;
    }
    throw std::logic_error(std::string("no floor type ") + wanted + " for the model type " + type);
}

inline const std::vector<type_and_floor>& library_types() {
    static const std::vector<type_and_floor> types = [] {
        std::vector<type_and_floor> result;
        for (const sdlm::catalogue::model_type& type : sdlm::catalogue::types()) {
            const int inputs = static_cast<int>(type.inputs.size());
            const int outputs = static_cast<int>(type.outputs.size());
            result.push_back({type.name, floor_with_ports(type.name, inputs, outputs), inputs, outputs});
        }
        return result;
    }();
    return types;
}

// The clocked one-port models beside the floor of their own logic.
struct type_and_own_floor {
    const char* type;
    const char* floor;
};
inline constexpr type_and_own_floor own_logic_floors[] = {{"divn", "floor_divn"}, {"lfsr", "floor_lfsr"}};

// Input vectors for the single-element benchmarks: 64 steps of pseudo-random
// levels on up to 5 inputs, the same for every plug-in.
inline constexpr int pattern_steps = 64;
inline constexpr int pattern_ports = 5;

struct input_pattern {
    double values[pattern_steps * pattern_ports];
    input_pattern() {
        xorshift random(12345);
        for (double& value : values) value = random.next();
    }
    const double* at(std::uint64_t step) const { return values + (step % pattern_steps) * pattern_ports; }
};

}  // namespace sdlm_bench
