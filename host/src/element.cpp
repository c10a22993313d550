/*
 * Wraps one element handle obtained from a library: calls go out through the library's hooks, and
 * the library's callbacks come back to the element that made the call. The callbacks carry port
 * numbers but no handle, so a current_scope names the calling element in a thread-local pointer
 * for the length of each hook call, and the free functions here pass the callback on to that
 * element's on_ methods. Those methods read and write a compact block of ports, while less common
 * input details and the records of what happened sit in a side structure created on first need.
 * Construction asks the library for its port counts, lays out the block to match and then, if
 * wanted, stores the callbacks.
 */
#include "sdlm/element.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace sdlm {
namespace {

// One pointer per thread, so elements can run on different threads at once. A callback must arrive
// on the thread that made the hook call, or it finds no element here.
thread_local element* current_element = nullptr;

element& current_or_die() {
    // A callback outside any hook call has no element to answer for: that is
    // a fault of the library, and silently answering would hide it.
    if (current_element == nullptr) std::abort();
    return *current_element;
}

sdlm_complex read_input_complex(const int* port, const int* sub_index) {
    return current_or_die().on_read_complex(*port, *sub_index);
}
double read_input_real(const int* port, const int* sub_index) {
    return current_or_die().on_read_real(*port, *sub_index);
}
double read_input_fixed(const int* port, const int* sub_index, int* word_length, int* fraction_length,
                        int* overflow_mode, int* rounding_mode, int* signedness) {
    // The five values travel in and out through this array, whose order must match the indices
    // used in on_read_fixed. It starts with the library's own values, so a port that on_read_fixed
    // does not know hands them back unchanged.
    int format[5] = {*word_length, *fraction_length, *overflow_mode, *rounding_mode, *signedness};
    const double value = current_or_die().on_read_fixed(*port, *sub_index, format);
    *word_length = format[0];
    *fraction_length = format[1];
    *overflow_mode = format[2];
    *rounding_mode = format[3];
    *signedness = format[4];
    return value;
}
void write_output_real(const int* port, const double* value) { current_or_die().on_write(*port, *value); }
double get_input_attribute_a(const int* port) {
    return current_or_die().on_input_attribute(SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A, *port);
}
void set_output_attribute_a(const int* port, const double* value) {
    current_or_die().on_output_attribute(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A, *port, *value);
}
double get_input_attribute_b(const int* port) {
    return current_or_die().on_input_attribute(SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B, *port);
}
void set_output_attribute_b(const int* port, const double* value) {
    current_or_die().on_output_attribute(SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B, *port, *value);
}
int input_kind(const int* port) { return current_or_die().on_input_kind(*port); }
bool input_qualifies(const int* port) { return current_or_die().on_input_qualifies(*port); }

// Stored for the numbers the library never calls; counts a call if one comes.
template <int Number>
void unexpected() {
    current_or_die().on_unexpected_callback(Number);
}

// The library passes no number when it calls back, so each number gets its own instantiation with
// the number built in. The sequence starts at 0, which makes the table index equal to the callback
// number.
template <int... Numbers>
constexpr std::array<sdlm_generic_function, sizeof...(Numbers)> unexpected_table(
    std::integer_sequence<int, Numbers...>) {
    return {&unexpected<Numbers>...};
}

const auto unexpected_callbacks_by_number =
    unexpected_table(std::make_integer_sequence<int, SDLM_CALLBACK_COUNT>());

// Erases the signature so that all callbacks fit one table type. The compiler can no longer check
// it: each function must have exactly the signature the library uses for that number.
template <class Callback>
sdlm_generic_function generic(Callback callback) {
    return reinterpret_cast<sdlm_generic_function>(callback);
}

}  // namespace

// Scopes nest like a stack. If a hook of element A leads to a hook call on B, B becomes current
// with A saved in previous_, and A is current again when B's scope ends. The const_cast lets const
// queries such as num_inputs() be answered too; their callbacks may still change the element's
// records and outputs.
element::current_scope::current_scope(const element* e) : previous_(current_element) {
    current_element = const_cast<element*>(e);
}
element::current_scope::~current_scope() { current_element = previous_; }

element* element::current() { return current_element; }

void element::port_block::lay_out(std::size_t inputs, std::size_t outputs) {
    // Allocated before the old block is released, so a throw here leaves the existing ports
    // intact.
    void* laid_out = allocate(inputs, outputs);
    ::operator delete(block_);
    block_ = laid_out;
    input_count_ = static_cast<std::uint32_t>(inputs);
    output_count_ = static_cast<std::uint32_t>(outputs);
    for (std::size_t i = 0; i < inputs; ++i) new (this->inputs() + i) input_port{};
    for (std::size_t o = 0; o < outputs; ++o) {
        // NaN marks an output that has not been written yet. The target points into the same
        // block, so a block must never be moved by a plain byte copy.
        output_port* out = new (this->outputs() + o) output_port{std::numeric_limits<double>::quiet_NaN(), nullptr};
        out->target = &out->value;
    }
}

element::port_block::~port_block() { ::operator delete(block_); }

// Inputs come first and outputs directly behind them, in one allocation. The limit exists because
// the counts are stored in 32 bits. Blocks are released without running destructors, so both port
// types must stay free of anything that needs one.
void* element::port_block::allocate(std::size_t inputs, std::size_t outputs) {
    if (inputs > UINT32_MAX || outputs > UINT32_MAX) throw std::length_error("too many ports");
    return ::operator new(inputs * sizeof(input_port) + outputs * sizeof(output_port));
}

// The count must not be below the present one, which input() ensures. Growing from 2 inputs to 5
// copies slots 0 and 1, gives 2 to 4 default values and shifts the outputs back by three input
// slots. References and pointers into the old block are dead afterwards.
void element::port_block::grow_inputs(std::size_t count) {
    void* grown = allocate(count, output_count_);
    input_port* inputs_now = static_cast<input_port*>(grown);
    output_port* outputs_now = reinterpret_cast<output_port*>(static_cast<char*>(grown) + count * sizeof(input_port));
    for (std::size_t i = 0; i < count; ++i) new (inputs_now + i) input_port(i < input_count_ ? inputs()[i] : input_port{});
    for (std::size_t o = 0; o < output_count_; ++o) {
        const output_port& was = outputs()[o];
        output_port* out = new (outputs_now + o) output_port(was);
        if (was.target == &was.value) out->target = &out->value;  // it wrote its own value, and still does
    }
    ::operator delete(block_);
    // The block and count change last, because the copying above still finds the old ports through
    // them.
    block_ = grown;
    input_count_ = static_cast<std::uint32_t>(count);
}

namespace {

// Zero and negative answers both mean no ports; without this a negative one would turn into a huge
// unsigned count.
std::size_t port_count(int answered) { return answered > 0 ? static_cast<std::size_t>(answered) : 0; }

}  // namespace

element::element(const library& library, const std::string& type_name, bool store_callbacks,
                 bool use_args, int first_value, int second_value)
    : library_(library), hooks_(library.hooks()) {
    handle_ = library.exports().get_element_handle(type_name.c_str(), use_args, first_value, second_value);
    if (handle_ == nullptr) throw library_error("unknown model type '" + type_name + "'");
    // The hooks need handle_, so the counts can be asked only after the null check above. With
    // store_callbacks false, the callback table is left for the caller to fill.
    const std::size_t inputs = port_count(num_inputs());
    const std::size_t outputs = port_count(num_outputs());
    ports_.lay_out(inputs, outputs);
    if (store_callbacks) store_all_callbacks();
}

element::~element() {
    // The library may call back while it destroys the element. The ports and records are members,
    // so they are still alive until this body has finished.
    current_scope scope(this);
    library_.exports().destroy_element(handle_);
}

// Numbers within the table but without a real answer get a counting stub; numbers outside it get
// null.
sdlm_generic_function element::host_callback(int number) {
    switch (number) {
        case SDLM_CALLBACK_READ_INPUT_COMPLEX: return generic(read_input_complex);
        case SDLM_CALLBACK_READ_INPUT_REAL: return generic(read_input_real);
        case SDLM_CALLBACK_READ_INPUT_FIXED: return generic(read_input_fixed);
        case SDLM_CALLBACK_WRITE_OUTPUT_REAL: return generic(write_output_real);
        case SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A: return generic(get_input_attribute_a);
        case SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A: return generic(set_output_attribute_a);
        case SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_B: return generic(get_input_attribute_b);
        case SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_B: return generic(set_output_attribute_b);
        case SDLM_CALLBACK_INPUT_KIND: return generic(input_kind);
        case SDLM_CALLBACK_INPUT_QUALIFIES: return generic(input_qualifies);
        default:
            if (number >= 0 && number < SDLM_CALLBACK_COUNT) {
                return unexpected_callbacks_by_number[static_cast<std::size_t>(number)];
            }
            return nullptr;
    }
}

// Kept out of line so that the callbacks, which run often, do not carry the code for growing the
// log.
__attribute__((noinline, cold)) void element::record_call(int number, int port) { keep().log.push_back({number, port}); }

// Reading must not create the records, so an element without them answers with a shared empty set.
// A reference taken at that point stays empty even if the element records something later; ask
// again after running hooks.
const element::records& element::kept() const {
    static const records none;
    return kept_ ? *kept_ : none;
}

element::records& element::keep() {
    if (!kept_) kept_ = std::make_unique<records>();
    return *kept_;
}

// Ports without stored details share one default entry, so callbacks can read them without
// allocating.
const input_port_details& element::details_of(std::size_t port) const {
    static const input_port_details none;
    return kept_ && port < kept_->details.size() ? kept_->details[port] : none;
}

input_port_details& element::details(std::size_t port) {
    std::vector<input_port_details>& all = keep().details;
    // The first use makes room for the whole input count at once: with 4 inputs, asking for port 1
    // creates 4 entries. A later resize invalidates references returned earlier.
    if (port >= all.size()) all.resize(std::max(port + 1, ports_.input_count()));
    return all[port];
}

void element::store_all_callbacks() {
    for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) store_callback(number, host_callback(number));
}

// The array must hold SDLM_CALLBACK_COUNT entries, indexed by callback number; they are handed
// over as they are.
void element::store_callbacks(const sdlm_generic_function* callbacks) {
    current_scope scope(this);
    for (int number = 0; number < SDLM_CALLBACK_COUNT; ++number) hooks_.store_callback(handle_, number, callbacks[number]);
}

void element::store_callback(int number, sdlm_generic_function callback) {
    current_scope scope(this);
    hooks_.store_callback(handle_, number, callback);
}

// Asking for a port past the end creates it and those before it, so port 4 on a 2-input element
// leaves 5 inputs. The reference lasts until the next growth; setting the highest port first
// avoids repeated reallocation.
input_port& element::input(int port) {
    if (port < 0) throw std::out_of_range("negative input port");
    const auto index = static_cast<std::size_t>(port);
    if (index >= ports_.input_count()) ports_.grow_inputs(index + 1);
    return ports_.inputs()[index];
}

input_port_details& element::input_details(int port) {
    // Must come first: it rejects a negative port before the cast below, and raises the input
    // count, without which the callbacks would treat the port as unknown and ignore its details.
    input(port);
    return details(static_cast<std::size_t>(port));
}

// Changes just the kind and the real part. An imaginary part or format from an earlier call stays
// in the slot, and on_read_complex still returns that imaginary part.
void element::set_real(int port, double value) {
    input_port_details& slot = input_details(port);
    slot.kind = SDLM_INPUT_REAL;
    slot.real = value;
}

void element::set_complex(int port, double real, double imag) {
    input_port_details& slot = input_details(port);
    slot.kind = SDLM_INPUT_COMPLEX;
    slot.real = real;
    slot.imag = imag;
}

void element::set_fixed(int port, double value, const fixed_format& format) {
    input_port_details& slot = input_details(port);
    slot.kind = SDLM_INPUT_FIXED_POINT;
    slot.real = value;
    slot.format = format;
}

// Switches how the port presents itself without touching its stored values, and creates the port
// if needed.
void element::set_kind(int port, int kind) { input_details(port).kind = kind; }

// NaN can mean either that the port does not exist or that nothing has been written to it. For a
// bound port this reads the caller's variable, including changes made there by others.
double element::output(int port) const {
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.output_count()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return *ports_.outputs()[static_cast<std::size_t>(port)].target;
}

// The target must outlive the binding, and no value is copied on a switch. Write 1.0, bind to x,
// then write 2.0: x holds 2.0 while the port's own value stays 1.0, and binding null makes
// output() return 1.0 again.
void element::bind_output(int port, double* target) {
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.output_count()) throw std::out_of_range("no such output port");
    output_port& out = ports_.outputs()[static_cast<std::size_t>(port)];
    out.target = target ? target : &out.value;
}

// Like the other on_ methods, this answers an unknown port with a neutral value and does not
// throw, since the caller is library code. It does not create the port either.
int element::on_input_kind(int port) {
    note(SDLM_CALLBACK_INPUT_KIND, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return SDLM_INPUT_REAL;
    return details_of(static_cast<std::size_t>(port)).kind;
}

double element::on_read_real(int port, int) {
    note(SDLM_CALLBACK_READ_INPUT_REAL, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return 0.0;
    return value_of(static_cast<std::size_t>(port));
}

sdlm_complex element::on_read_complex(int port, int) {
    note(SDLM_CALLBACK_READ_INPUT_COMPLEX, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return {0.0, 0.0};
    const auto index = static_cast<std::size_t>(port);
    return {value_of(index), details_of(index).imag};
}

double element::on_read_fixed(int port, int, int* format) {
    note(SDLM_CALLBACK_READ_INPUT_FIXED, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return 0.0;
    const auto index = static_cast<std::size_t>(port);
    // The format goes out along with the value, replacing whatever the library passed in.
    const fixed_format& given = details_of(index).format;
    format[0] = given.word_length;
    format[1] = given.fraction_length;
    format[2] = given.overflow_mode;
    format[3] = given.rounding_mode;
    format[4] = given.signedness;
    return value_of(index);
}

void element::on_write(int port, double value) {
    note(SDLM_CALLBACK_WRITE_OUTPUT_REAL, port);
    // A write to an unknown port is counted and dropped, so it does not reach the captured writes.
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.output_count()) {
        ++keep().stray_writes;
        return;
    }
    *ports_.outputs()[static_cast<std::size_t>(port)].target = value;
    if (capture_writes_) keep().writes.push_back({port, value});
}

double element::on_input_attribute(int number, int port) {
    note(number, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return 0.0;
    const input_port_details& slot = details_of(static_cast<std::size_t>(port));
    // Any number other than the A getter selects attribute B, so callers must pass one of the two
    // getters.
    return number == SDLM_CALLBACK_GET_INPUT_ATTRIBUTE_A ? slot.attribute_a : slot.attribute_b;
}

void element::on_output_attribute(int number, int port, double value) {
    note(number, port);
    // Unlike on_write, a stray port is counted and still recorded. With 2 outputs, port 5 and
    // value 3.0 raise the count by one and append {5, 3.0}.
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.output_count()) ++keep().stray_writes;
    auto& writes = number == SDLM_CALLBACK_SET_OUTPUT_ATTRIBUTE_A ? keep().attribute_a_writes : keep().attribute_b_writes;
    writes.push_back({port, value});
}

bool element::on_input_qualifies(int port) {
    note(SDLM_CALLBACK_INPUT_QUALIFIES, port);
    if (port < 0 || static_cast<std::size_t>(port) >= ports_.input_count()) return false;
    return details_of(static_cast<std::size_t>(port)).qualifies;
}

void element::on_unexpected_callback(int number) {
    // The stub knows its number but not its arguments, so -1 stands in the log for the port.
    note(number, -1);
    ++keep().unexpected_callbacks;
}

// Expands to two statements, so it must be the whole body of a function. The scope ends after the
// return value has been built, which keeps this element current throughout the call.
#define SDLM_WITH_CURRENT(call) \
    current_scope scope(this);  \
    return call

int element::num_inputs() const { SDLM_WITH_CURRENT(hooks_.num_inputs(handle_)); }
int element::num_outputs() const { SDLM_WITH_CURRENT(hooks_.num_outputs(handle_)); }
// The hook takes the index by address; the by-value parameter gives it a variable that lives until
// the call returns.
bool element::input_port_is_complex(int index) const { SDLM_WITH_CURRENT(hooks_.input_port_is_complex(handle_, &index)); }
bool element::output_port_is_complex(int index) const { SDLM_WITH_CURRENT(hooks_.output_port_is_complex(handle_, &index)); }
int element::input_port_type(int index) const { SDLM_WITH_CURRENT(hooks_.input_port_type(handle_, &index)); }
int element::output_port_type(int index) const { SDLM_WITH_CURRENT(hooks_.output_port_type(handle_, &index)); }
double element::input_resistance(int index) const { SDLM_WITH_CURRENT(hooks_.input_resistance(handle_, &index)); }
double element::output_resistance(int index) const { SDLM_WITH_CURRENT(hooks_.output_resistance(handle_, &index)); }
int element::calculate() { SDLM_WITH_CURRENT(hooks_.calculate(handle_)); }
int element::initialize() { SDLM_WITH_CURRENT(hooks_.initialize(handle_)); }
int element::finalize() { SDLM_WITH_CURRENT(hooks_.finalize(handle_)); }
void element::propagate_attribute_a() { SDLM_WITH_CURRENT(hooks_.propagate_attribute_a(handle_)); }
void element::propagate_attribute_b() { SDLM_WITH_CURRENT(hooks_.propagate_attribute_b(handle_)); }
int element::set_parameter(const std::string& name, double value) {
    SDLM_WITH_CURRENT(hooks_.set_parameter(handle_, name.c_str(), value));
}
bool element::set_string_parameter(const std::string& name, const std::string& value) {
    SDLM_WITH_CURRENT(hooks_.set_string_parameter(handle_, name.c_str(), value.c_str()));
}
// The characters are copied into a string before the scope ends, so the caller holds no pointer
// into the library's memory.
std::string element::get_string_parameter(const std::string& name) {
    SDLM_WITH_CURRENT(std::string(hooks_.get_string_parameter(handle_, name.c_str())));
}
std::string element::parameter_range(const std::string& name) {
    SDLM_WITH_CURRENT(std::string(hooks_.parameter_range(handle_, name.c_str())));
}
int element::parameter_code(const std::string& name) {
    SDLM_WITH_CURRENT(hooks_.parameter_code(handle_, name.c_str()));
}

#undef SDLM_WITH_CURRENT

}  // namespace sdlm
