// The interface floor: a hand-written plug-in that makes exactly the traffic
// every calculate() of this interface must make (the hook, one kind and one
// read callback per input, one write callback per output) with its logic
// inline.  Nothing that keeps the interface can do less, so the benchmarks
// state the library's cost as a ratio to this one.
//
// Types "floor_<inputs>_<outputs>" cover the port counts of the library's
// models with the simplest logic; "floor_lfsr" and "floor_divn" are the two
// clocked one-port models written by hand, the floor for their own logic.
// "dand" and "lfsr" are floor versions of the two workload models, so that a
// whole-host workload can run on the floor as well.
#include <sys_digital_logic_models/host_interface.h>

#include <cctype>
#include <cstdint>
#include <cstring>

// Serves a host that creates an element by name, fetches hooks by number from one table and calls
// them with the element's handle. Each handle is a heap object holding the step function of its
// type, the host's callbacks, the parameters and the clocked state. The calculate hook runs that
// step, which reads its inputs and writes its outputs through the stored callbacks. Shift register
// parameters are only recorded when set and take effect at the next initialize hook, while the
// divider's ratio counts from the next step.
#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// These four defaults fill the callback slots until the host stores its own, so a step never calls
// through a null pointer: inputs read as 0.0 and outputs are dropped.
int real_kind(const int*) { return SDLM_INPUT_REAL; }
double no_real_input(const int*, const int*) { return 0.0; }
sdlm_complex no_complex_input(const int*, const int*) { return {0.0, 0.0}; }
void no_output(const int*, const double*) {}

struct floor_element;
using step_function = int (*)(floor_element&);

// The member defaults equal what the initialize hook derives from the default parameters (length 5
// gives mask 31 and top stage 4), so change them together.
struct floor_element {
    step_function step;
    int inputs;
    int outputs;
    sdlm_input_kind_fn input_kind = real_kind;
    sdlm_read_input_real_fn read_real = no_real_input;
    sdlm_read_input_complex_fn read_complex = no_complex_input;
    sdlm_write_output_real_fn write_real = no_output;
    // Shift register of the floor "lfsr": the bits of one integer.
    std::int32_t clock_level = 0;
    std::int32_t out = 0;
    // Bit 0 is the newest stage and bit top_stage the oldest, the next to be emitted.
    std::uint32_t cells = 1;
    std::uint32_t taps = 1;
    std::uint32_t mask = 31;
    int length = 5;
    int top_stage = 4;
    double initial_content = 1.0;
    double tap_connections = 1.0;
    // Counter of the floor "divn".
    std::int32_t counter = 1;
    // Kept within 1 to 2147483647 by set_parameter_hook, so step_divn never divides by zero and
    // its counter fits 32 bits.
    std::int64_t ratio = 1;
};

// A non-real input takes the slow road; the floor reads real values.
__attribute__((noinline)) double read_other(floor_element& e, const int* port, const int* sub) {
    return e.read_complex(port, sub).real;
}

// The sub-index is always 0: one constant serves every read.
constexpr int zero_sub_index = 0;

// The kind is asked on every read because it decides which callback delivers the value.
inline double value(floor_element& e, int port) {
    return e.input_kind(&port) == SDLM_INPUT_REAL ? e.read_real(&port, &zero_sub_index)
                                                   : read_other(e, &port, &zero_sub_index);
}

// Exactly 0.5 is high; a NaN compares false and so is low.
inline bool level(floor_element& e, int port) { return value(e, port) >= 0.5; }

// The callback gets the address of a local, valid only until it returns.
inline void write(floor_element& e, int port, bool high) {
    const double value = static_cast<double>(high);
    e.write_real(&port, &value);
}

int step_1_1(floor_element& e) {
    write(e, 0, !level(e, 0));
    return 0;
}

int step_2_1(floor_element& e) {
    // Both inputs are read into locals first; calling level() inside the && would skip the second
    // port's callbacks whenever the first is low.
    const bool a = level(e, 0);
    const bool b = level(e, 1);
    write(e, 0, a && b);
    return 0;
}

// Only the selected value needs a comparison.
int step_3_1(floor_element& e) {
    // Both data inputs are read although one is dropped, to keep the traffic of three ports.
    const double d0 = value(e, 0);
    const double d1 = value(e, 1);
    const bool select = level(e, 2);
    write(e, 0, (select ? d1 : d0) >= 0.5);
    return 0;
}

int step_4_2(floor_element& e) {
    const bool a = level(e, 0);
    const bool b = level(e, 1);
    const bool c = level(e, 2);
    const bool d = level(e, 3);
    // On bools != is exclusive or, so q is the parity: inputs 1, 0, 1, 1 give true != false, hence
    // outputs 1 and 0.
    const bool q = (a != b) != (c != d);
    write(e, 0, q);
    write(e, 1, !q);
    return 0;
}

int step_5_2(floor_element& e) {
    const bool a = level(e, 0);
    const bool b = level(e, 1);
    const bool c = level(e, 2);
    const bool d = level(e, 3);
    const bool f = level(e, 4);
    // The fifth input flips the parity of the other four: 1, 0, 1, 1, 1 gives outputs 0 and 1.
    const bool q = ((a != b) != (c != d)) != f;
    write(e, 0, q);
    write(e, 1, !q);
    return 0;
}

int step_2_2(floor_element& e) {
    const bool a = level(e, 0);
    const bool b = level(e, 1);
    // With a low the outputs are b and its complement; with a high both are high.
    write(e, 0, a || b);
    write(e, 1, a || !b);
    return 0;
}

// Rising edge: emit the top stage, shift left, feed back the taps' parity.
int step_lfsr(floor_element& e) {
    const bool clock = level(e, 0);
    // clock_level is the level seen by the previous call, so a clock held high shifts only once.
    // It starts at 0, which makes a high clock on the first call count as an edge.
    if (e.clock_level == 0 && clock) {
        // Output and feedback both come from the cells before the shift. With length 4, taps 9 and
        // content 1, the first edge emits 0, feeds back parity(1 & 9) = 1 and leaves cells 3.
        e.out = static_cast<std::int32_t>((e.cells >> e.top_stage) & 1u);
        const std::uint32_t feedback = static_cast<std::uint32_t>(__builtin_parity(e.cells & e.taps));
        e.cells = ((e.cells << 1) | feedback) & e.mask;
    }
    e.clock_level = clock ? 1 : 0;
    // Written on every call, edge or not, so each step makes the same traffic.
    const double out = static_cast<double>(e.out);
    const int port = 0;
    e.write_real(&port, &out);
    return 0;
}

// Rising edge: the counter steps down modulo N; high below N / 2.
int step_divn(floor_element& e) {
    const bool clock = level(e, 0);
    if (e.clock_level == 0 && clock) {
        // With N = 4 the counter goes from 1 to 0, 3, 2, 1, and the output is 1, 0, 0, 1.
        std::int64_t c = static_cast<std::int64_t>(e.counter) - 1;
        if (c <= 0) c += e.ratio;
        // The range test spares most steps the division. The remainder is needed when c equals N,
        // and when N was lowered below a running count: counter 9 with N now 4 gives 8 % 4 = 0.
        e.counter = static_cast<std::int32_t>(c >= 0 && c < e.ratio ? c : c % e.ratio);
        e.out = e.counter < e.ratio / 2 ? 1 : 0;
    }
    e.clock_level = clock ? 1 : 0;
    const double out = static_cast<double>(e.out);
    const int port = 0;
    e.write_real(&port, &out);
    return 0;
}

struct floor_type {
    const char* name;
    step_function step;
    int inputs;
    int outputs;
};

// The position here is the index model_name answers to, and type_count follows the table's size.
constexpr floor_type types[] = {
    {"dand", step_2_1, 2, 1},        {"floor_1_1", step_1_1, 1, 1}, {"floor_2_1", step_2_1, 2, 1},
    {"floor_2_2", step_2_2, 2, 2},   {"floor_3_1", step_3_1, 3, 1}, {"floor_4_2", step_4_2, 4, 2},
    {"floor_5_2", step_5_2, 5, 2},   {"floor_divn", step_divn, 1, 1}, {"floor_lfsr", step_lfsr, 1, 1},
    {"lfsr", step_lfsr, 1, 1},
};
constexpr int type_count = sizeof(types) / sizeof(types[0]);

// Nothing is checked: the handle must be a live one from get_element_handle.
floor_element& element(sdlm_element_handle handle) { return *static_cast<floor_element*>(handle); }

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop stops at the shorter name's end, so this is true only if both ended: "dan" does not
    // match "dand".
    return *a == *b;
}

std::uint32_t low_bits(double value, int count) {
    // The negated test also catches NaN. Out-of-range values are turned away because converting
    // them to an unsigned integer would be undefined.
    if (!(value >= 0.0) || value >= 4294967296.0) return 0;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Shifting by 32 would be undefined, hence the separate case. For example, 19 with count 4
    // gives 19 & 15 = 3.
    return count >= 32 ? bits : bits & ((1u << count) - 1u);
}

// The hooks.  Only calculate carries weight; the rest answer what a host
// needs to set up and tear down a run.
int num_inputs_hook(sdlm_element_handle e) { return element(e).inputs; }
int num_outputs_hook(sdlm_element_handle e) { return element(e).outputs; }
bool port_is_complex_hook(sdlm_element_handle, const int*) { return false; }
int port_type_hook(sdlm_element_handle, const int*) { return 0; }
double input_resistance_hook(sdlm_element_handle, const int*) { return 1.7976931348623157e308; }
double output_resistance_hook(sdlm_element_handle, const int*) { return 0.0; }
void action_hook(sdlm_element_handle) {}
int zero_hook(sdlm_element_handle) { return 0; }
int one_hook(sdlm_element_handle) { return 1; }
double real_hook(sdlm_element_handle) { return 0.0; }
bool flag_hook(sdlm_element_handle) { return false; }
int calculate_hook(sdlm_element_handle e) { return element(e).step(element(e)); }
void named_operation_hook(sdlm_element_handle, const char*, void*, void*, void*, void*, void*, void*,
                          void*, void*, void*, void*, void*, void*, void*) {}
int initialize_hook(sdlm_element_handle handle) {
    floor_element& e = element(handle);
    e.clock_level = 0;
    e.out = 0;
    e.cells = low_bits(e.initial_content, e.length);
    e.taps = low_bits(e.tap_connections, e.length);
    // All ones cut to the length: 15 for length 4, and 0 for length 0, which keeps the cells at 0.
    e.mask = low_bits(4294967295.0, e.length);
    // The guard keeps the shift count in step_lfsr from going negative at length 0.
    e.top_stage = e.length > 0 ? e.length - 1 : 0;
    e.counter = 1;
    return 0;
}
bool vector_operation_hook(sdlm_element_handle, double*, int, double) { return true; }

// A null callback puts the default back. The number alone tells the function's real type, so each
// case must cast to the matching one.
void store_callback_hook(sdlm_element_handle handle, int number, sdlm_generic_function callback) {
    floor_element& e = element(handle);
    switch (number) {
        case SDLM_CALLBACK_READ_INPUT_COMPLEX:
            e.read_complex = callback ? reinterpret_cast<sdlm_read_input_complex_fn>(callback) : no_complex_input;
            break;
        case SDLM_CALLBACK_READ_INPUT_REAL:
            e.read_real = callback ? reinterpret_cast<sdlm_read_input_real_fn>(callback) : no_real_input;
            break;
        case SDLM_CALLBACK_WRITE_OUTPUT_REAL:
            e.write_real = callback ? reinterpret_cast<sdlm_write_output_real_fn>(callback) : no_output;
            break;
        case SDLM_CALLBACK_INPUT_KIND:
            e.input_kind = callback ? reinterpret_cast<sdlm_input_kind_fn>(callback) : real_kind;
            break;
        default:
            break;
    }
}

bool vector_element_hook(sdlm_element_handle, const char*, const double*, const int*) { return true; }
bool string_vector_element_hook(sdlm_element_handle, const char*, const char*, const int*) { return true; }
bool set_string_parameter_hook(sdlm_element_handle, const char*, const char*) { return false; }

// The floor "lfsr" takes its three parameters; every type takes pin names.
int set_parameter_hook(sdlm_element_handle handle, const char* name, double value) {
    floor_element& e = element(handle);
    if (std::strcmp(name, "SR_LENGTH") == 0) {
        // Fractions are cut off, and anything outside 0 to below 32, NaN included, becomes length
        // 0.
        e.length = value >= 0.0 && value < 32.0 ? static_cast<int>(value) : 0;
    } else if (std::strcmp(name, "TAP_CONNECTIONS") == 0) {
        e.tap_connections = value;
    } else if (std::strcmp(name, "INITIAL_CONTENT") == 0) {
        e.initial_content = value;
    } else if (std::strcmp(name, "N") == 0) {
        e.ratio = value >= 1.0 && value < 2147483648.0 ? static_cast<std::int64_t>(value) : 1;
    } else if (std::strncmp(name, "RIN", 3) != 0 && std::strncmp(name, "ROUT", 4) != 0) {
        // Names that merely begin with RIN or ROUT are accepted and their value ignored; only the
        // remaining ones end here.
        return SDLM_STATUS_UNKNOWN;
    }
    return SDLM_STATUS_ACCEPTED;
}

const char* text_hook(sdlm_element_handle, const char*) { return ""; }
int parameter_code_hook(sdlm_element_handle, const char*) { return 16; }

template <class Hook>
sdlm_generic_function address_of(Hook hook) {
    // The caller must cast back to the hook's own signature before calling, which it can only know
    // from the hook number.
    return reinterpret_cast<sdlm_generic_function>(hook);
}

// The position is the hook number, so entries must not be reordered; hooks of one signature and
// answer share a function.
const sdlm_generic_function hook_table[SDLM_HOOK_COUNT] = {
    address_of(num_inputs_hook),            // 0
    address_of(num_outputs_hook),           // 1
    address_of(port_is_complex_hook),       // 2
    address_of(port_is_complex_hook),       // 3
    address_of(port_type_hook),             // 4
    address_of(port_type_hook),             // 5
    address_of(input_resistance_hook),      // 6
    address_of(output_resistance_hook),     // 7
    address_of(action_hook),                // 8
    address_of(zero_hook),                  // 9
    address_of(zero_hook),                  // 10
    address_of(zero_hook),                  // 11
    address_of(real_hook),                  // 12
    address_of(action_hook),                // 13
    address_of(action_hook),                // 14
    address_of(flag_hook),                  // 15
    address_of(flag_hook),                  // 16
    address_of(calculate_hook),             // 17
    address_of(named_operation_hook),       // 18
    address_of(initialize_hook),            // 19
    address_of(zero_hook),                  // 20
    address_of(vector_operation_hook),      // 21
    address_of(one_hook),                   // 22
    address_of(one_hook),                   // 23
    address_of(store_callback_hook),        // 24
    address_of(vector_element_hook),        // 25
    address_of(string_vector_element_hook), // 26
    address_of(set_string_parameter_hook),  // 27
    address_of(set_parameter_hook),         // 28
    address_of(text_hook),                  // 29
    address_of(text_hook),                  // 30
    address_of(parameter_code_hook),        // 31
    address_of(zero_hook),                  // 32
};

}  // namespace

FLOOR_EXPORT int get_version(void) { return SDLM_INTERFACE_VERSION; }
FLOOR_EXPORT const char* get_build_type(void) { return "Release"; }
FLOOR_EXPORT const char* get_compiler_name(void) { return "gcc"; }
FLOOR_EXPORT int num_models_supported(void) { return type_count; }

FLOOR_EXPORT const char* model_name(int index) {
    return index >= 0 && index < type_count ? types[index].name : nullptr;
}

// Names match regardless of case, the other arguments are ignored, and an unknown name gives null.
// The caller owns the element and must hand it to destroy_element.
FLOOR_EXPORT sdlm_element_handle get_element_handle(const char* name, bool, int, int) {
    for (const floor_type& type : types) {
        if (same_name(name, type.name)) {
            floor_element* e = new floor_element{};
            e->step = type.step;
            e->inputs = type.inputs;
            e->outputs = type.outputs;
            return e;
        }
    }
    return nullptr;
}

FLOOR_EXPORT void destroy_element(sdlm_element_handle handle) { delete static_cast<floor_element*>(handle); }

FLOOR_EXPORT sdlm_generic_function get_model_hook_server(int index) {
    return index >= 0 && index < SDLM_HOOK_COUNT ? hook_table[index] : nullptr;
}
