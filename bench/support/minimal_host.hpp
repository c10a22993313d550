// The smallest host that can drive a plug-in: its callbacks read and write
// plain arrays of doubles that the caller points at before each hook call,
// so a calculate() costs the plug-in's work plus a handful of loads and
// stores.  Shared by the benchmarks, the instruction counter and the
// whole-host workloads of the minimal host.
#pragma once

#include <sys_digital_logic_models/host_interface.h>

#include <cstdint>
#include <string>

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
inline void configure_for_benchmark(const plugin_element& element, const std::string& type) {
    if (type == "lfsr" || type == "floor_lfsr") {
        element.set_parameter("SR_LENGTH", 31);
        element.set_parameter("TAP_CONNECTIONS", 1207959552.0);
    } else if (type == "divn" || type == "floor_divn") {
        element.set_parameter("N", 4);
    }
    element.initialize();
}

// The model types of the library and the floor type of the same port counts.
struct type_and_floor {
    const char* type;
    const char* floor;
    int inputs;
    int outputs;
};

inline constexpr type_and_floor library_types[] = {
    {"dand", "floor_2_1", 2, 1},  {"nand", "floor_2_1", 2, 1},   {"dor", "floor_2_1", 2, 1},
    {"nor", "floor_2_1", 2, 1},   {"dxor", "floor_2_1", 2, 1},   {"inv", "floor_1_1", 1, 1},
    {"dff", "floor_4_2", 4, 2},   {"jkff", "floor_5_2", 5, 2},   {"latch", "floor_2_1", 2, 1},
    {"divn", "floor_1_1", 1, 1},  {"lfsr", "floor_1_1", 1, 1},   {"tbmux", "floor_3_1", 3, 1},
    {"tbdmux", "floor_2_2", 2, 2},
};

inline constexpr const char* floor_types[] = {"floor_1_1", "floor_2_1", "floor_3_1",  "floor_4_2",
                                              "floor_5_2", "floor_2_2", "floor_divn", "floor_lfsr"};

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
