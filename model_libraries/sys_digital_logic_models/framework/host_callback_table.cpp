/*
 * Keeps the function pointers a host hands over, converting between the one generic pointer type
 * used at the interface and the exact type each called callback needs. store() sends a number
 * either to its own typed member or, through a rank computed at compile time, to a slot in a
 * compact array of uncalled ones. stored() takes the same route backwards and turns a default back
 * into null, so a caller sees null for an entry that was not set. The case lists of is_called(),
 * store() and stored() must therefore name the same numbers.
 */
#include "framework/host_callback_table.hpp"

namespace kerno::tovar {
namespace {

// What a callback that the host never stored answers.
complex_pair no_complex_input(const int*, const int*) { return {0.0, 0.0}; }
double no_real_input(const int*, const int*) { return 0.0; }
// Leaves the five format ints unwritten, so they keep whatever the caller put in them.
double no_fixed_input(const int*, const int*, int*, int*, int*, int*, int*) { return 0.0; }
void no_output(const int*, const double*) {}
double no_attribute(const int*) { return 0.0; }
// Kind 0 sends read_input() to callback 1, even if callbacks 0 or 2 have been stored.
int real_kind(const int*) { return 0; }
bool never_qualifies(const int*) { return false; }

template <class Callback>
Callback typed_or(generic_callback callback, Callback fallback) {
    // The cast changes only the pointer's type, so the host's function must really have the
    // signature Callback; calling it through another type is undefined.
    return callback ? reinterpret_cast<Callback>(callback) : fallback;
}

// What stored() answers for a called callback: null while it is the default.
template <class Callback>
generic_callback generic_unless_default(Callback callback, Callback fallback) {
    return callback == fallback ? nullptr : reinterpret_cast<generic_callback>(callback);
}

// A number added here but not to the switch in store() would get rank -1 and reach the array there
// with that index. The header's never_called_count also relies on exactly ten cases.
constexpr bool is_called(int number) {
    switch (number) {
        case host_callback_table::read_input_complex_number:
        case host_callback_table::read_input_real_number:
        case host_callback_table::read_input_fixed_number:
        case host_callback_table::write_output_real_number:
        case host_callback_table::get_input_attribute_a_number:
        case host_callback_table::set_output_attribute_a_number:
        case host_callback_table::get_input_attribute_b_number:
        case host_callback_table::set_output_attribute_b_number:
        case host_callback_table::input_kind_number:
        case host_callback_table::input_qualifies_number:
            return true;
        default:
            return false;
    }
}

// Per number 0..28, its rank among the never-called numbers, or -1.
struct never_called_ranks {
    int of[host_callback_table::size];
    constexpr never_called_ranks() : of{} {
        int rank = 0;
        for (int number = 0; number < host_callback_table::size; ++number) {
            // The rank advances only on uncalled numbers, which packs them without gaps: 4 gives
            // 0, 5 gives 1, 6 gives -1, 7 gives 2, and 28 gives 18, the last slot.
            of[number] = is_called(number) ? -1 : rank++;
        }
    }
};
// Being a compile-time constant, the table is ready even for static objects constructed in other
// source files.
constexpr never_called_ranks ranks;

}  // namespace

host_callback_table::host_callback_table()
    : input_kind_(real_kind),
      read_input_real_(no_real_input),
      write_output_real_(no_output),
      read_input_complex_(no_complex_input),
      read_input_fixed_(no_fixed_input),
      get_input_attribute_a_(no_attribute),
      set_output_attribute_a_(no_output),
      get_input_attribute_b_(no_attribute),
      set_output_attribute_b_(no_output),
      input_qualifies_(never_qualifies),
      never_called_{} {}

// The place of a never-called number in never_called_ (its rank among
// them), or -1 for a called number or one outside 0..28.
int host_callback_table::never_called_slot(int number) {
    // The range test comes first because the rank array has no entry for an outside number.
    return number < 0 || number >= size ? -1 : ranks.of[number];
}

void host_callback_table::store(int number, generic_callback callback) {
    // Without this return, an outside number would fall to the default case, where its slot is -1.
    if (number < 0 || number >= size) return;
    switch (number) {
        case read_input_complex_number:
            // A null callback puts the default back, so storing null clears an entry, here and in
            // the cases below.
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
            // The slot is 0 or more here, since outside numbers and the ten called ones are
            // already dealt with. Null is kept as it is, because the library does not call these
            // entries.
            never_called_[never_called_slot(number)] = callback;
            break;
    }
}

generic_callback host_callback_table::stored(int number) const {
    switch (number) {
        case read_input_complex_number: return generic_unless_default(read_input_complex_, no_complex_input);
        case read_input_real_number: return generic_unless_default(read_input_real_, no_real_input);
        case read_input_fixed_number: return generic_unless_default(read_input_fixed_, no_fixed_input);
        case write_output_real_number: return generic_unless_default(write_output_real_, no_output);
        case get_input_attribute_a_number: return generic_unless_default(get_input_attribute_a_, no_attribute);
        case set_output_attribute_a_number: return generic_unless_default(set_output_attribute_a_, no_output);
        case get_input_attribute_b_number: return generic_unless_default(get_input_attribute_b_, no_attribute);
        case set_output_attribute_b_number: return generic_unless_default(set_output_attribute_b_, no_output);
        case input_kind_number: return generic_unless_default(input_kind_, real_kind);
        case input_qualifies_number: return generic_unless_default(input_qualifies_, never_qualifies);
        default: {
            const int slot = never_called_slot(number);
            // Outside numbers need no earlier check, as they match no case and arrive here with
            // slot -1.
            return slot < 0 ? nullptr : never_called_[slot];
        }
    }
}

}  // namespace kerno::tovar
