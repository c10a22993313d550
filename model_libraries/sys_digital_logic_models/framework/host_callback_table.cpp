#include "framework/host_callback_table.hpp"

namespace kerno::tovar {
namespace {

// What a callback that the host never stored answers.
complex_pair no_complex_input(const int*, const int*) { return {0.0, 0.0}; }
double no_real_input(const int*, const int*) { return 0.0; }
double no_fixed_input(const int*, const int*, int*, int*, int*, int*, int*) { return 0.0; }
void no_output(const int*, const double*) {}
double no_attribute(const int*) { return 0.0; }
int real_kind(const int*) { return 0; }
bool never_qualifies(const int*) { return false; }

template <class Callback>
Callback typed_or(generic_callback callback, Callback fallback) {
    return callback ? reinterpret_cast<Callback>(callback) : fallback;
}

}  // namespace

host_callback_table::host_callback_table()
    : entries_{},
      read_input_complex_(no_complex_input),
      read_input_real_(no_real_input),
      read_input_fixed_(no_fixed_input),
      write_output_real_(no_output),
      get_input_attribute_a_(no_attribute),
      set_output_attribute_a_(no_output),
      get_input_attribute_b_(no_attribute),
      set_output_attribute_b_(no_output),
      input_kind_(real_kind),
      input_qualifies_(never_qualifies) {}

void host_callback_table::store(int number, generic_callback callback) {
    if (number < 0 || number >= size) return;
    entries_[number] = callback;
    switch (number) {
        case read_input_complex_number:
            read_input_complex_ = typed_or(callback, no_complex_input);
            break;
        case read_input_real_number:
            read_input_real_ = typed_or(callback, no_real_input);
            break;
        case read_input_fixed_number:
            read_input_fixed_ = typed_or(callback, no_fixed_input);
            break;
        case write_output_real_number:
            write_output_real_ = typed_or(callback, no_output);
            break;
        case get_input_attribute_a_number:
            get_input_attribute_a_ = typed_or(callback, no_attribute);
            break;
        case set_output_attribute_a_number:
            set_output_attribute_a_ = typed_or(callback, no_output);
            break;
        case get_input_attribute_b_number:
            get_input_attribute_b_ = typed_or(callback, no_attribute);
            break;
        case set_output_attribute_b_number:
            set_output_attribute_b_ = typed_or(callback, no_output);
            break;
        case input_kind_number:
            input_kind_ = typed_or(callback, real_kind);
            break;
        case input_qualifies_number:
            input_qualifies_ = typed_or(callback, never_qualifies);
            break;
        default:
            break;
    }
}

generic_callback host_callback_table::stored(int number) const {
    return number >= 0 && number < size ? entries_[number] : nullptr;
}

}  // namespace kerno::tovar
