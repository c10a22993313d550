// host_callback_table::store and what an empty entry answers.
#include "framework/host_callback_table.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "fake_host.hpp"

namespace {

using kerno::tovar::generic_callback;
using kerno::tovar::host_callback_table;
using spine_test::fake_host;
using spine_test::test_model;

// 30 distinct functions, one per number 0..29.
template <int N>
void marker() {}

// Expands the index pack into an array whose element N is the address of marker<N>; the array
// length follows from the pack. The markers are only compared, never called, so their signature
// does not matter.
template <int... N>
constexpr std::array<generic_callback, sizeof...(N)> markers(std::integer_sequence<int, N...>) {
    return {&marker<N>...};
}
// Holds one more marker than the table has entries. marker_for[29] belongs to no entry, so finding
// it in the table would reveal a stray write.
const auto marker_for = markers(std::make_integer_sequence<int, 30>());

// Both have the parameters and result of the real-input callback. as_generic casts the type away,
// so the compiler would not notice a mismatch with the entry they are stored in.
double real_one(const int*, const int*) { return 1.0; }
double real_two(const int*, const int*) { return 2.0; }

// stored reports the raw entry, which is null here even where a typed accessor would return a
// usable default.
TEST(CallbackTable, NewTableHasEveryEntryEmpty) {
    host_callback_table table;
    for (int number = 0; number < 29; ++number) EXPECT_EQ(table.stored(number), nullptr) << number;
    EXPECT_EQ(host_callback_table::size, 29);
}

// Everything is stored before anything is read back, so a store that also touched another entry
// would show up as a wrong marker.
TEST(CallbackTable, StoreFillsEachNumberFrom0To28) {
    host_callback_table table;
    for (int number = 0; number < 29; ++number) table.store(number, marker_for[static_cast<std::size_t>(number)]);
    for (int number = 0; number < 29; ++number) {
        EXPECT_EQ(table.stored(number), marker_for[static_cast<std::size_t>(number)]) << number;
    }
}

TEST(CallbackTable, StoreOutsideZeroTo28ChangesNothing) {
    host_callback_table table;
    for (int number = 0; number < 29; ++number) table.store(number, marker_for[static_cast<std::size_t>(number)]);
    // Covers the first number past the end, both int extremes, and numbers such as 29 and -29 that
    // a remainder by 29 would turn into entry 0.
    for (int number : {29, 30, -1, -29, 100, INT_MIN, INT_MAX}) table.store(number, marker_for[29]);
    for (int number = 0; number < 29; ++number) {
        EXPECT_EQ(table.stored(number), marker_for[static_cast<std::size_t>(number)]) << number;
    }
    // Reading is range checked as well: a number outside the table answers null.
    for (int number : {29, -1, INT_MIN, INT_MAX}) EXPECT_EQ(table.stored(number), nullptr) << number;
}

TEST(CallbackTable, LaterStoreReplacesTheEarlierCallback) {
    // The fake host is global, so whatever an earlier test left in it has to be cleared first.
    fake_host::get().clear();
    test_model model(1, 1);
    // The cleared host reports kind 0 through entry 18, which makes read_input take its value from
    // entry 1.
    model.callbacks().store(18, spine_test::fake_callback(18));
    model.callbacks().store(1, spine_test::as_generic(real_one));
    EXPECT_EQ(model.read_input(0, 0).as_real(), 1.0);
    model.callbacks().store(1, spine_test::as_generic(real_two));
    EXPECT_EQ(model.callbacks().stored(1), spine_test::as_generic(real_two));
    EXPECT_EQ(model.read_input(0, 0).as_real(), 2.0);

    // Number 2 stored twice: the second one is the entry.
    model.callbacks().store(2, marker_for[2]);
    model.callbacks().store(2, marker_for[3]);
    EXPECT_EQ(model.callbacks().stored(2), marker_for[3]);
}

// With nothing stored, the typed accessors must still return callables, so callers can invoke them
// without a null check. Reads answer zero or false; for writes the test requires only that the
// call returns.
TEST(CallbackTable, DefaultsOfTheCalledCallbacksWhenNoneIsStored) {
    const host_callback_table table;
    const int port = 0;
    const int sub_index = 0;
    int format[5] = {1, 2, 3, 4, 5};
    const double value = 1.0;
    ASSERT_NE(table.read_input_complex(), nullptr);
    EXPECT_EQ(table.read_input_complex()(&port, &sub_index).real, 0.0);
    EXPECT_EQ(table.read_input_complex()(&port, &sub_index).imag, 0.0);
    ASSERT_NE(table.read_input_real(), nullptr);
    EXPECT_EQ(table.read_input_real()(&port, &sub_index), 0.0);
    ASSERT_NE(table.read_input_fixed(), nullptr);
    EXPECT_EQ(table.read_input_fixed()(&port, &sub_index, &format[0], &format[1], &format[2], &format[3],
                                       &format[4]),
              0.0);
    ASSERT_NE(table.write_output_real(), nullptr);
    table.write_output_real()(&port, &value);
    ASSERT_NE(table.get_input_attribute_a(), nullptr);
    EXPECT_EQ(table.get_input_attribute_a()(&port), 0.0);
    ASSERT_NE(table.set_output_attribute_a(), nullptr);
    table.set_output_attribute_a()(&port, &value);
    ASSERT_NE(table.get_input_attribute_b(), nullptr);
    EXPECT_EQ(table.get_input_attribute_b()(&port), 0.0);
    ASSERT_NE(table.set_output_attribute_b(), nullptr);
    table.set_output_attribute_b()(&port, &value);
    ASSERT_NE(table.input_kind(), nullptr);
    EXPECT_EQ(table.input_kind()(&port), 0);
    ASSERT_NE(table.input_qualifies(), nullptr);
    EXPECT_FALSE(table.input_qualifies()(&port));
}

TEST(CallbackTable, StoringNullFallsBackToTheDefault) {
    fake_host& host = fake_host::get();
    host.clear();
    // A nonzero value, so the 0.0 expected later can come only from the default and not from the
    // fake host.
    host.real[0] = 0.75;
    host.kind[0] = 0;
    test_model model(1, 1);
    spine_test::store_fake_callbacks(model);
    EXPECT_EQ(model.read_input(0, 0).as_real(), 0.75);

    for (int number : {0, 1, 2, 3, 6, 8, 9, 11, 18, 19}) model.callbacks().store(number, nullptr);
    for (int number : {0, 1, 2, 3, 6, 8, 9, 11, 18, 19}) {
        EXPECT_EQ(model.callbacks().stored(number), nullptr) << number;
    }
    // The read above has already logged calls. Clearing the log lets its emptiness at the end
    // prove that no fake callback was reached after the null stores.
    host.log.clear();
    // Kind 0 (real), value 0.0; writes and attributes go nowhere.
    EXPECT_EQ(model.read_input(0, 0).kind(), 0);
    EXPECT_EQ(model.read_input(0, 0).as_real(), 0.0);
    model.write_output(0, 1.0);
    model.propagate_attribute_a();
    model.propagate_attribute_b();
    EXPECT_TRUE(host.log.empty());
    const int port = 0;
    EXPECT_NE(model.callbacks().input_qualifies(), nullptr);
    EXPECT_FALSE(model.callbacks().input_qualifies()(&port));
}

// These 19 numbers are the entries without a fake callback. The typed pointers are taken before
// the stores and must be identical afterwards, while stored(1) remains null because defaults do
// not appear as entries.
TEST(CallbackTable, StoringANumberThatIsNeverCalledKeepsTheTypedCallbacks) {
    host_callback_table table;
    const auto real = table.read_input_real();
    const auto kind = table.input_kind();
    for (int number : {4, 5, 7, 10, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 28}) {
        table.store(number, marker_for[static_cast<std::size_t>(number)]);
    }
    EXPECT_EQ(table.read_input_real(), real);
    EXPECT_EQ(table.input_kind(), kind);
    EXPECT_EQ(table.stored(1), nullptr);
}

}  // namespace
