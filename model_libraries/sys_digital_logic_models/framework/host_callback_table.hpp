// The 29 host callbacks of one instance.  Ten of them are called by the
// library; those are kept as typed pointers that are never null, so the
// step path calls them without testing: an empty entry points at a default
// that reads 0.0 of kind 0 (real), qualifies nothing and writes nowhere.
#pragma once

#include <sys_digital_logic_models/host_interface.h>

namespace kerno::tovar {

// The host's own type: callback 0 is called through exactly the function
// type that the host header gives it (a layout-compatible struct of another
// name would make that call undefined).
using complex_pair = sdlm_complex;

using generic_callback = void (*)();
using read_input_complex_callback = complex_pair (*)(const int* port, const int* sub_index);
using read_input_real_callback = double (*)(const int* port, const int* sub_index);
using read_input_fixed_callback = double (*)(const int* port, const int* sub_index, int* word_length,
                                             int* fraction_length, int* overflow_mode,
                                             int* rounding_mode, int* signedness);
using write_output_callback = void (*)(const int* port, const double* value);
using get_input_attribute_callback = double (*)(const int* port);
using input_kind_callback = int (*)(const int* port);
using input_qualifies_callback = bool (*)(const int* port);

class host_callback_table {
public:
    static constexpr int size = 29;

    enum number : int {
        read_input_complex_number = 0,
        read_input_real_number = 1,
        read_input_fixed_number = 2,
        write_output_real_number = 3,
        get_input_attribute_a_number = 6,
        set_output_attribute_a_number = 8,
        get_input_attribute_b_number = 9,
        set_output_attribute_b_number = 11,
        input_kind_number = 18,
        input_qualifies_number = 19,
    };

    host_callback_table();

    // Replaces callback 0..28; any other number changes nothing.
    void store(int number, generic_callback callback);

    // The callback stored under number, or null when none is (or number is
    // outside 0..28).
    generic_callback stored(int number) const;

    read_input_complex_callback read_input_complex() const { return read_input_complex_; }
    read_input_real_callback read_input_real() const { return read_input_real_; }
    read_input_fixed_callback read_input_fixed() const { return read_input_fixed_; }
    write_output_callback write_output_real() const { return write_output_real_; }
    get_input_attribute_callback get_input_attribute_a() const { return get_input_attribute_a_; }
    write_output_callback set_output_attribute_a() const { return set_output_attribute_a_; }
    get_input_attribute_callback get_input_attribute_b() const { return get_input_attribute_b_; }
    write_output_callback set_output_attribute_b() const { return set_output_attribute_b_; }
    input_kind_callback input_kind() const { return input_kind_; }
    input_qualifies_callback input_qualifies() const { return input_qualifies_; }

private:
    // The ten that calculate() and the propagate operations call come first,
    // next to the object's vtable pointer, so that a step touches the start
    // of the instance only; a stored() of one of them is answered from its
    // typed pointer.  Of those, the three that every calculate() of real
    // inputs calls lead: with the vtable pointer they fill 32 bytes, which
    // lie in one cache line for three instances in four (the heap starts
    // an instance on any 16-byte boundary), where the ten's first 80 bytes
    // took two lines of every instance.
    input_kind_callback input_kind_;
    read_input_real_callback read_input_real_;
    write_output_callback write_output_real_;
    read_input_complex_callback read_input_complex_;
    read_input_fixed_callback read_input_fixed_;
    get_input_attribute_callback get_input_attribute_a_;
    write_output_callback set_output_attribute_a_;
    get_input_attribute_callback get_input_attribute_b_;
    write_output_callback set_output_attribute_b_;
    input_qualifies_callback input_qualifies_;

    // The nineteen numbers that the library never calls, in number order.
    static constexpr int never_called_count = size - 10;
    static int never_called_slot(int number);
    generic_callback never_called_[never_called_count];
};

}  // namespace kerno::tovar
