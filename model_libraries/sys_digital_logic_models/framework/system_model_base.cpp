/*
 * Supplies the neutral answers a model inherits for operations it does not override, and the
 * slower half of input reading. The inline reads in the header handle real inputs themselves and
 * come here for the rest, where the host's callbacks deliver a complex value or a fixed-point
 * value with its format. Attribute propagation also runs here, looping over the port counts that
 * the model's own overrides report.
 */
#include "framework/system_model_base.hpp"

#include <cfloat>

namespace kerno::tovar {

// Virtual, so deleting a model through a base pointer runs the derived destructor too.
system_model_base::~system_model_base() = default;

int system_model_base::input_port_type(const int&) { return 0; }
int system_model_base::output_port_type(const int&) { return 0; }
double system_model_base::input_resistance(const int&) { return DBL_MAX; }
double system_model_base::output_resistance(const int&) { return 0.0; }
// These counts also bound the loops of propagate_attribute, which visits one input and one output
// unless a model overrides them.
int system_model_base::num_inputs() { return 1; }
int system_model_base::num_outputs() { return 1; }
bool system_model_base::input_port_is_complex(const int&) { return false; }
bool system_model_base::output_port_is_complex(const int&) { return false; }
void system_model_base::host_notify() {}
int system_model_base::query_int_a() { return 0; }
int system_model_base::query_int_b() { return 0; }
int system_model_base::query_int_c() { return 0; }
double system_model_base::query_real() { return 0.0; }
void system_model_base::propagate_attribute_a() {
    // Both pointers can be passed on untested, since the callback table never holds a null for
    // them.
    propagate_attribute(callbacks_.get_input_attribute_a(), callbacks_.set_output_attribute_a());
}
void system_model_base::propagate_attribute_b() {
    propagate_attribute(callbacks_.get_input_attribute_b(), callbacks_.set_output_attribute_b());
}
bool system_model_base::query_flag_a() { return false; }
bool system_model_base::query_flag_b() { return false; }
// Reads no input and writes no output; a model does its step by overriding this.
int system_model_base::calculate() { return 0; }
int system_model_base::initialize() { return 0; }
int system_model_base::finalize() { return 0; }
int system_model_base::query_int_d() { return 1; }
int system_model_base::query_int_e() { return 1; }
void system_model_base::named_operation(const std::string&, void*, void*, void*, void*, void*, void*,
                                        void*, void*, void*, void*, void*, void*, void*) {}
bool system_model_base::vector_operation(std::vector<double>&, double) { return true; }
// Null means the model has no vector under that name, so a caller must test before dereferencing.
std::vector<double>* system_model_base::double_vector_parameter(const std::string&) { return nullptr; }
std::vector<std::string>* system_model_base::string_vector_parameter(const std::string&) {
    return nullptr;
}
bool system_model_base::set_string_parameter(const std::string&, const std::string&) { return true; }
int system_model_base::set_parameter(const std::string&, double) { return 0; }
std::string system_model_base::get_string_parameter(const std::string&) { return std::string(); }
std::string system_model_base::parameter_range(const std::string&) { return std::string(); }
int system_model_base::parameter_code(const std::string&) { return 16; }
int system_model_base::query_int_g() { return 0; }

port_value system_model_base::read_non_real_input(int port, int sub_index) const {
    // Only the complex kind is tested, so every other answer, including a code outside 0..2, is
    // read as fixed-point.
    if (callbacks_.input_kind()(&port) == port_value::complex_kind) {
        return port_value(callbacks_.read_input_complex()(&port, &sub_index));
    }
    // The zeros matter when the host stored no callback 2: the default reader leaves these fields
    // as they are.
    fixed_point_format format{0, 0, 0, 0, 0};
    // The call stands in its own statement because it fills format; nested among the arguments of
    // to_fixed_point, it could run after the fields had been read.
    const double value = callbacks_.read_input_fixed()(&port, &sub_index, &format.word_length,
                                                       &format.fraction_length, &format.overflow_mode,
                                                       &format.rounding_mode, &format.signedness);
    return port_value(to_fixed_point(format.word_length, format.fraction_length, value,
                                     format.overflow_mode, format.rounding_mode, format.signedness));
}

// Kept out of line so that the real path of read_input_real stays small.
__attribute__((noinline)) double system_model_base::read_non_real_input_value(int port) const {
    // Sub-index 0 matches the real path of read_input_real. A complex input is reduced to its real
    // part and a fixed-point one to the number it represents.
    return read_non_real_input(port, 0).as_real();
}

// Attribute of the first input whose attribute is non-zero and that
// qualifies (0.0 when none does), written to every output in order.
void system_model_base::propagate_attribute(get_input_attribute_callback read,
                                            write_output_callback write) {
    const int inputs = num_inputs();
    double value = 0.0;
    for (int i = 0; i < inputs; ++i) {
        const double x = read(&i);
        // The host is asked whether an input qualifies only after a non-zero attribute. With
        // attributes 0, 5, 7 and only input 2 qualifying, input 0 is skipped unasked, input 1 is
        // refused and value becomes 7.
        if (x != 0.0 && callbacks_.input_qualifies()(&i)) {
            value = x;
            break;
        }
    }
    const int outputs = num_outputs();
    // Runs even when no input qualified, so the outputs then receive 0.0 rather than keeping an
    // earlier attribute.
    for (int j = 0; j < outputs; ++j) write(&j, &value);
}

}  // namespace kerno::tovar
