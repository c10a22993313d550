// The 33 hooks: each converts the host's C arguments and calls one virtual
// operation of the element.
#include "plugin/hooks.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/system_model_base.hpp"

namespace kerno::tovar {
namespace {

// Lets a C host drive C++ model objects through plain function pointers. The host gets a pointer
// from hook_address by number, must cast it back to the hook's own type, and calls it with an
// element handle, which model turns into the object whose virtual operation does the work. Port
// indices arrive by pointer, texts as C strings copied into std::string, and an array as a vector
// that is copied in and back. The static assertions tie signatures to the host header because the
// table erases them. The handle must hold the address of a system_model_base, since the cast
// checks nothing.
system_model_base& model(sdlm_element_handle element) {
    return *static_cast<system_model_base*>(element);
}

int num_inputs_hook(sdlm_element_handle e) { return model(e).num_inputs(); }
int num_outputs_hook(sdlm_element_handle e) { return model(e).num_outputs(); }
// The index is read through the pointer at once, so it must point to an int; whether the port
// exists is left to the model to decide.
bool input_port_is_complex_hook(sdlm_element_handle e, const int* i) { return model(e).input_port_is_complex(*i); }
bool output_port_is_complex_hook(sdlm_element_handle e, const int* i) { return model(e).output_port_is_complex(*i); }
int input_port_type_hook(sdlm_element_handle e, const int* i) { return model(e).input_port_type(*i); }
int output_port_type_hook(sdlm_element_handle e, const int* i) { return model(e).output_port_type(*i); }
double input_resistance_hook(sdlm_element_handle e, const int* i) { return model(e).input_resistance(*i); }
double output_resistance_hook(sdlm_element_handle e, const int* i) { return model(e).output_resistance(*i); }
void host_notify_hook(sdlm_element_handle e) { model(e).host_notify(); }
int query_int_a_hook(sdlm_element_handle e) { return model(e).query_int_a(); }
// The order c before b matches hook_table, and it is the table's order that fixes the numbers the
// host uses.
int query_int_c_hook(sdlm_element_handle e) { return model(e).query_int_c(); }
int query_int_b_hook(sdlm_element_handle e) { return model(e).query_int_b(); }
double query_real_hook(sdlm_element_handle e) { return model(e).query_real(); }
void propagate_attribute_a_hook(sdlm_element_handle e) { model(e).propagate_attribute_a(); }
void propagate_attribute_b_hook(sdlm_element_handle e) { model(e).propagate_attribute_b(); }
bool query_flag_b_hook(sdlm_element_handle e) { return model(e).query_flag_b(); }
bool query_flag_a_hook(sdlm_element_handle e) { return model(e).query_flag_a(); }
int calculate_hook(sdlm_element_handle e) { return model(e).calculate(); }

// The name is copied into a std::string and so must not be null. The thirteen pointers pass
// through unread and in order; what they point to is a matter between the host and the model.
void named_operation_hook(sdlm_element_handle e, const char* name, void* v1, void* v2, void* v3,
                          void* v4, void* v5, void* v6, void* v7, void* v8, void* v9, void* v10,
                          void* v11, void* v12, void* v13) {
    model(e).named_operation(std::string(name), v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13);
}

int initialize_hook(sdlm_element_handle e) { return model(e).initialize(); }
int finalize_hook(sdlm_element_handle e) { return model(e).finalize(); }

// Copies back no more elements than the operation left in the vector.
bool vector_operation_hook(sdlm_element_handle e, double* values, int count, double x) {
    // A negative count is treated as zero: -3 gives size 0, an empty vector and nothing to copy
    // back. Without this step the cast would turn it into a huge size.
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The operation works on this copy, so it may resize the vector without touching the host's
    // array.
    std::vector<double> vector(values, values + size);
    const bool result = model(e).vector_operation(vector, x);
    // With a count of 4, a vector left with 2 elements overwrites values[0] and values[1] and
    // leaves the rest; one grown to 6 writes back 4, as the host's array holds no more. On a false
    // result the array keeps its old contents.
    if (result) std::copy_n(vector.begin(), std::min(size, vector.size()), values);
    return result;
}

int query_int_d_hook(sdlm_element_handle e) { return model(e).query_int_d(); }
int query_int_e_hook(sdlm_element_handle e) { return model(e).query_int_e(); }

// The number and the untyped pointer go on unchecked to the model's own callback store, so each
// element keeps its own set.
void store_callback_hook(sdlm_element_handle e, int number, sdlm_generic_function callback) {
    model(e).callbacks().store(number, callback);
}

// Element *index of the vector, or a new one at its end; value and index
// are read only when the model has such a vector.
template <class Element, class ReadValue>
void set_or_append(std::vector<Element>* vector, ReadValue read_value, const int* index) {
    // This test must come before index or read_value is used, because callers may pass pointers
    // that are valid only for models with such a vector.
    if (vector == nullptr) return;
    // For a vector of 3 elements, index 1 replaces the second one, while 3, 7 and -1 each append
    // at position 3. An index past the end leaves no gap, so the new element may land at a lower
    // position than asked for.
    if (*index >= 0 && static_cast<std::size_t>(*index) < vector->size()) {
        (*vector)[static_cast<std::size_t>(*index)] = read_value();
    } else {
        vector->push_back(read_value());
    }
}

bool set_double_vector_element_hook(sdlm_element_handle e, const char* name, const double* value,
                                    const int* index) {
    // The lambda puts off reading *value until set_or_append has found a vector.
    set_or_append(model(e).double_vector_parameter(std::string(name)), [value] { return *value; }, index);
    // The result is true whether an element was replaced, appended or the model had no such
    // vector, so it carries no news of which happened.
    return true;
}

bool set_string_vector_element_hook(sdlm_element_handle e, const char* name, const char* text,
                                    const int* index) {
    // As with the double vector, the text is read late; the vector then holds its own copy, and
    // the host's buffer need not outlive the call.
    set_or_append(model(e).string_vector_parameter(std::string(name)), [text] { return std::string(text); },
                  index);
    return true;
}

bool set_string_parameter_hook(sdlm_element_handle e, const char* name, const char* value) {
    return model(e).set_string_parameter(std::string(name), std::string(value));
}

int set_parameter_hook(sdlm_element_handle e, const char* name, double value) {
    const std::string key(name);
    const int status = model(e).set_parameter(key, value);
    // Scalars are tried first, and a vector of that name is looked up only when the model answers
    // SDLM_STATUS_UNKNOWN. Three such calls with 1, 2 and 3 append those values in that order.
    if (status == SDLM_STATUS_UNKNOWN) {
        if (std::vector<double>* vector = model(e).double_vector_parameter(key)) vector->push_back(value);
    }
    // The model's first answer is returned as it was, so a value appended to a vector still
    // reports SDLM_STATUS_UNKNOWN.
    return status;
}

// Text results stay readable until the same hook is called again on the
// same thread: one buffer per hook and per thread.
const char* get_string_parameter_hook(sdlm_element_handle e, const char* name) {
    thread_local std::string result;
    // Assigning to the thread's buffer keeps the text alive after the return; the pointer of a
    // local string would dangle.
    result = model(e).get_string_parameter(std::string(name));
    return result.c_str();
}

const char* parameter_range_hook(sdlm_element_handle e, const char* name) {
    // A buffer apart from that of get_string_parameter_hook, so the host can hold a parameter's
    // text and its range at the same time.
    thread_local std::string result;
    result = model(e).parameter_range(std::string(name));
    return result.c_str();
}

int parameter_code_hook(sdlm_element_handle e, const char* name) {
    return model(e).parameter_code(std::string(name));
}

int query_int_g_hook(sdlm_element_handle e) { return model(e).query_int_g(); }

// Erases the signature so that unlike hooks fit in one table. C++ allows a function pointer to
// make this round trip, but a call is valid only after casting back to the original type.
template <class Hook>
sdlm_generic_function address_of(Hook hook) {
    return reinterpret_cast<sdlm_generic_function>(hook);
}

// Each hook has the type that the host header gives it.
static_assert(std::is_same_v<decltype(&num_inputs_hook), sdlm_hook_port_count_fn>);
// The assertion also speaks for output_port_is_complex_hook as long as both are declared alike;
// the table itself would accept a hook of any signature.
static_assert(std::is_same_v<decltype(&input_port_is_complex_hook), sdlm_hook_port_is_complex_fn>);
static_assert(std::is_same_v<decltype(&input_port_type_hook), sdlm_hook_port_type_fn>);
static_assert(std::is_same_v<decltype(&input_resistance_hook), sdlm_hook_resistance_fn>);
static_assert(std::is_same_v<decltype(&host_notify_hook), sdlm_hook_action_fn>);
static_assert(std::is_same_v<decltype(&query_int_a_hook), sdlm_hook_query_int_fn>);
static_assert(std::is_same_v<decltype(&query_real_hook), sdlm_hook_query_real_fn>);
static_assert(std::is_same_v<decltype(&query_flag_a_hook), sdlm_hook_query_flag_fn>);
static_assert(std::is_same_v<decltype(&calculate_hook), sdlm_hook_step_fn>);
static_assert(std::is_same_v<decltype(&named_operation_hook), sdlm_hook_named_operation_fn>);
static_assert(std::is_same_v<decltype(&vector_operation_hook), sdlm_hook_vector_operation_fn>);
static_assert(std::is_same_v<decltype(&store_callback_hook), sdlm_hook_store_callback_fn>);
static_assert(std::is_same_v<decltype(&set_double_vector_element_hook),
                             sdlm_hook_set_double_vector_element_fn>);
static_assert(std::is_same_v<decltype(&set_string_vector_element_hook),
                             sdlm_hook_set_string_vector_element_fn>);
static_assert(std::is_same_v<decltype(&set_string_parameter_hook), sdlm_hook_set_string_parameter_fn>);
static_assert(std::is_same_v<decltype(&set_parameter_hook), sdlm_hook_set_parameter_fn>);
static_assert(std::is_same_v<decltype(&parameter_range_hook), sdlm_hook_text_query_fn>);
static_assert(std::is_same_v<decltype(&parameter_code_hook), sdlm_hook_parameter_code_fn>);

// The callbacks the library calls have the types that the host header gives them.
static_assert(std::is_same_v<read_input_complex_callback, sdlm_read_input_complex_fn>);
// These compare the library's own aliases with the header's, so a change to either side alone
// stops the build and not a call at run time.
static_assert(std::is_same_v<read_input_real_callback, sdlm_read_input_real_fn>);
static_assert(std::is_same_v<read_input_fixed_callback, sdlm_read_input_fixed_fn>);
static_assert(std::is_same_v<write_output_callback, sdlm_write_output_real_fn>);
static_assert(std::is_same_v<get_input_attribute_callback, sdlm_get_input_attribute_fn>);
static_assert(std::is_same_v<input_kind_callback, sdlm_input_kind_fn>);
static_assert(std::is_same_v<input_qualifies_callback, sdlm_input_qualifies_fn>);
static_assert(std::is_same_v<generic_callback, sdlm_generic_function>);
// Equal size and member offsets let a complex value cross the interface by address without
// conversion.
static_assert(sizeof(complex_pair) == sizeof(sdlm_complex) &&
              offsetof(complex_pair, real) == offsetof(sdlm_complex, real) &&
              offsetof(complex_pair, imag) == offsetof(sdlm_complex, imag));

// The position is the hook number: 0 is num_inputs_hook, 10 is query_int_c_hook and 32 is
// query_int_g_hook. Reordering entries changes what the host calls without a compile error. Too
// many entries fail to compile, but too few leave null pointers at the end.
const sdlm_generic_function hook_table[SDLM_HOOK_COUNT] = {
    address_of(num_inputs_hook),
    address_of(num_outputs_hook),
    address_of(input_port_is_complex_hook),
    address_of(output_port_is_complex_hook),
    address_of(input_port_type_hook),
    address_of(output_port_type_hook),
    address_of(input_resistance_hook),
    address_of(output_resistance_hook),
    address_of(host_notify_hook),
    address_of(query_int_a_hook),
    address_of(query_int_c_hook),
    address_of(query_int_b_hook),
    address_of(query_real_hook),
    address_of(propagate_attribute_a_hook),
    address_of(propagate_attribute_b_hook),
    address_of(query_flag_b_hook),
    address_of(query_flag_a_hook),
    address_of(calculate_hook),
    address_of(named_operation_hook),
    address_of(initialize_hook),
    address_of(finalize_hook),
    address_of(vector_operation_hook),
    address_of(query_int_d_hook),
    address_of(query_int_e_hook),
    address_of(store_callback_hook),
    address_of(set_double_vector_element_hook),
    address_of(set_string_vector_element_hook),
    address_of(set_string_parameter_hook),
    address_of(set_parameter_hook),
    address_of(get_string_parameter_hook),
    address_of(parameter_range_hook),
    address_of(parameter_code_hook),
    address_of(query_int_g_hook),
};

}  // namespace

// Both bounds are tested before the table is read, so -1 and SDLM_HOOK_COUNT itself give null.
sdlm_generic_function hook_address(int index) {
    return index >= 0 && index < SDLM_HOOK_COUNT ? hook_table[index] : nullptr;
}

}  // namespace kerno::tovar
