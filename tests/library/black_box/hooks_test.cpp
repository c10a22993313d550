// Through the built shared object: the hook server and every
// hook's answer on an instance.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_helpers.hpp"

namespace {

using spine_host::exports;
using spine_host::hooks;
using spine_host::lib;
using spine_host::type_names;

// Checks the answers of the library's hooks by calling them on the raw handles of host-side
// elements, while those elements record the callbacks they receive. Hooks with a fixed answer are
// tried on every element type; others are tried on types whose ports or parameters suit the check.
// Texts answered by the library are tested for how long they stay readable and for independence
// between threads, with a rendezvous that makes both threads hold their text at once. The last
// part checks the host element itself when ports are added. This range text is the expected answer
// for an input resistance.
const std::string resistance_range = "[0,1.7976931348623157e+308]";

// Records the address for each number once and holds later requests against that record. The
// refused indices include both neighbours of the valid range, -1 and 33, and the extremes of int.
TEST(HookServer, HooksZeroTo32AreStableAndOthersNull) {
    std::vector<sdlm_generic_function> first;
    for (int i = 0; i < 33; ++i) {
        first.push_back(exports().get_model_hook_server(i));
        EXPECT_NE(first.back(), nullptr) << i;
    }
    for (int repeat = 0; repeat < 5; ++repeat) {
        for (int i = 0; i < 33; ++i) EXPECT_EQ(exports().get_model_hook_server(i), first[static_cast<std::size_t>(i)]) << i;
    }
    for (int index : {-1, 33, 34, 100, INT_MIN, INT_MAX}) {
        EXPECT_EQ(exports().get_model_hook_server(index), nullptr) << index;
    }
    // The reference host resolved the same addresses.
    EXPECT_EQ(reinterpret_cast<sdlm_generic_function>(hooks().num_inputs), first[0]);
    // Ties the named entries of the host's table to their numbers, so an entry bound to the wrong
    // hook would show here.
    EXPECT_EQ(reinterpret_cast<sdlm_generic_function>(hooks().calculate), first[17]);
    EXPECT_EQ(reinterpret_cast<sdlm_generic_function>(hooks().parameter_range), first[30]);
    EXPECT_EQ(reinterpret_cast<sdlm_generic_function>(hooks().query_int_g), first[32]);
}

// Every hook whose answer is the base default, on every type.  The element
// is current and logs, so a callback the hook should not make is seen.
TEST(HookAnswers, BaseDefaultsOnEveryType) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        // Logging has to be on before the hooks run, because the empty log checked afterwards is
        // the evidence that none of them called back.
        element.set_logging(true);
        void* handle = element.handle();
        element.with_current([&] {
            EXPECT_EQ(hooks().query_int_a(handle), 0) << name;    // 9
            EXPECT_EQ(hooks().query_int_c(handle), 0) << name;    // 10
            EXPECT_EQ(hooks().query_int_b(handle), 0) << name;    // 11
            EXPECT_EQ(hooks().query_real(handle), 0.0) << name;   // 12
            EXPECT_FALSE(hooks().query_flag_b(handle)) << name;   // 15
            EXPECT_FALSE(hooks().query_flag_a(handle)) << name;   // 16
            EXPECT_EQ(hooks().query_int_d(handle), 1) << name;    // 22
            EXPECT_EQ(hooks().query_int_e(handle), 1) << name;    // 23
            EXPECT_EQ(hooks().query_int_g(handle), 0) << name;    // 32
            // The answer does not depend on the name: an empty, a plausible and an unknown one all
            // give 16.
            for (const char* parameter : {"", "RIN1", "N", "unknown"}) {
                EXPECT_EQ(hooks().parameter_code(handle, parameter), 16) << name << " " << parameter;  // 31
            }
            // This hook returns nothing to compare, so only the log and the callback count after
            // the block can show an effect.
            hooks().host_notify(handle);  // 8
            return 0;
        });
        EXPECT_TRUE(element.log().empty()) << name << ": a query hook called back";
        EXPECT_EQ(element.unexpected_callbacks(), 0) << name;
    }
}

TEST(HookAnswers, PortHooksForwardTheIndexByAddress) {
    sdlm::element element(lib(), "dand");
    void* handle = element.handle();
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(hooks().input_port_type(handle, &index), 0);
        EXPECT_FALSE(hooks().input_port_is_complex(handle, &index));
    }
    const int zero = 0;
    EXPECT_EQ(hooks().output_port_type(handle, &zero), 0);
    EXPECT_FALSE(hooks().output_port_is_complex(handle, &zero));
    EXPECT_EQ(hooks().num_inputs(handle), 2);
    EXPECT_EQ(hooks().num_outputs(handle), 1);
    // Parameter names count inputs from one and port indices from zero, so RIN2 sets the
    // resistance of index 1 and leaves index 0 at its default.
    ASSERT_EQ(hooks().set_parameter(handle, "RIN2", 50), 0);
    const int one = 1;
    const int two = 2;
    EXPECT_EQ(hooks().input_resistance(handle, &one), 50);
    EXPECT_EQ(hooks().input_resistance(handle, &zero), std::numeric_limits<double>::max());
    // Index 2 is past the last input of this gate and answers 0.0, not the default of a real port.
    EXPECT_EQ(hooks().input_resistance(handle, &two), 0.0);
    EXPECT_EQ(hooks().output_resistance(handle, &zero), 0.0);
}

TEST(HookAnswers, NamedOperationDoesNothing) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        element.set_logging(true);
        void* handle = element.handle();
        // A slot's index is the position of its pointer among the arguments after the name,
        // counted from zero, so ints[5] goes in as the sixth. The slots start at zero, and any
        // write through one of the four pointers passed would show.
        int ints[13] = {};
        element.with_current([&] {
            hooks().named_operation(handle, "anything", nullptr, &ints[1], &ints[2], nullptr, nullptr, &ints[5],
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ints[12]);
            // With every pointer null the hook can only return normally if it does not follow
            // them.
            hooks().named_operation(handle, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            return 0;
        });
        EXPECT_TRUE(element.log().empty()) << name;
        for (int value : ints) EXPECT_EQ(value, 0) << name;
        EXPECT_EQ(element.input_resistance(0), std::numeric_limits<double>::max()) << name;
    }
}

TEST(HookAnswers, VectorOperationAnswersTrueAndKeepsTheValues) {
    const double nan_value = std::numeric_limits<double>::quiet_NaN();
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        void* handle = element.handle();
        // Only three of the four values are announced to the hook; the last one guards the memory
        // behind them.
        double values[4] = {1.5, -2.0, nan_value, 99.0};
        EXPECT_TRUE(hooks().vector_operation(handle, values, 3, 4.25)) << name;
        EXPECT_EQ(values[0], 1.5) << name;
        EXPECT_EQ(values[1], -2.0) << name;
        // NaN never equals itself, so this value needs isnan where the others are compared
        // directly.
        EXPECT_TRUE(std::isnan(values[2])) << name;
        EXPECT_EQ(values[3], 99.0) << name << ": beyond the count";
        // A null array is accepted when the count is zero.
        EXPECT_TRUE(hooks().vector_operation(handle, nullptr, 0, 1.0)) << name;
        double one = 7.0;
        EXPECT_TRUE(hooks().vector_operation(handle, &one, 1, -1.0)) << name;
        EXPECT_EQ(one, 7.0) << name;
    }
}

TEST(HookAnswers, VectorElementHooksAnswerTrueAndChangeNothing) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        void* handle = element.handle();
        // Types with a single input name its resistance RIN, the others number theirs from RIN1;
        // the wrong name would give no range to compare.
        const std::string pin = element.input_count() == 1 ? "RIN" : "RIN1";
        const std::string range_before = element.parameter_range(pin);
        EXPECT_EQ(range_before, resistance_range) << name;
        const double resistance_before = element.input_resistance(0);
        const double value = 12.5;
        // No index is refused, not even a negative or extreme one: the hooks answer true and must
        // store nothing, which the comparisons after the loop confirm for the first input's
        // resistance and its range.
        for (int index : {-1, 0, 1, 5, INT_MAX, INT_MIN}) {
            for (const char* parameter : {"RIN1", "RIN", "N", "", "vector"}) {
                EXPECT_TRUE(hooks().set_double_vector_element(handle, parameter, &value, &index)) << name;  // 25
                EXPECT_TRUE(hooks().set_string_vector_element(handle, parameter, "text", &index)) << name;  // 26
            }
        }
        EXPECT_EQ(element.input_resistance(0), resistance_before) << name;
        EXPECT_EQ(element.parameter_range(pin), range_before) << name;
    }
}

TEST(HookAnswers, StringParametersAnswerFalseAndEmpty) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        void* handle = element.handle();
        // Taken before the calls, so that a setter which answers false but still stores the 5
        // would be noticed.
        const double before = element.input_resistance(0);
        for (const char* parameter : {"RIN1", "RIN", "N", "", "anything"}) {
            EXPECT_FALSE(hooks().set_string_parameter(handle, parameter, "5")) << name;  // 27
            const char* text = hooks().get_string_parameter(handle, parameter);        // 29
            // Stops before the comparison below would read through a null pointer.
            ASSERT_NE(text, nullptr) << name;
            EXPECT_STREQ(text, "") << name;
        }
        EXPECT_EQ(element.input_resistance(0), before) << name;
    }
}

TEST(HookAnswers, SetParameterWithAnUnknownNameAnswersOne) {
    for (const std::string& name : type_names()) {
        sdlm::element element(lib(), name);
        EXPECT_EQ(hooks().set_parameter(element.handle(), "NO_SUCH_PARAMETER", 3.0), 1) << name;
        EXPECT_EQ(hooks().set_parameter(element.handle(), "", 0.0), 1) << name;
    }
    sdlm::element gate(lib(), "dand");
    // The counterpart of the refusals above: a known name answers 0, so the hook does not simply
    // answer 1 to everything.
    EXPECT_EQ(hooks().set_parameter(gate.handle(), "RIN1", 1000.0), 0);
}

TEST(HookAnswers, RangeTextStaysReadableUntilTheNextCallOfTheSameHook) {
    // Declared outside the block because the pointer has to outlive the gate that it was asked
    // from.
    const char* text = nullptr;
    {
        sdlm::element gate(lib(), "dand");
        void* handle = gate.handle();
        text = hooks().parameter_range(handle, "RIN1");
        ASSERT_NE(text, nullptr);
        // Other hooks, hook 29 among them, leave the text of hook 30 alone.
        EXPECT_STREQ(hooks().get_string_parameter(handle, "RIN1"), "");
        // Changing the value, reading its code and running a calculation must not disturb the text
        // already handed out.
        EXPECT_EQ(hooks().set_parameter(handle, "RIN1", 5.0), 0);
        EXPECT_EQ(hooks().parameter_code(handle, "RIN1"), 16);
        gate.set_real(0, 1.0);
        gate.set_real(1, 1.0);
        EXPECT_EQ(gate.calculate(), 0);
        EXPECT_STREQ(text, resistance_range.c_str());
    }
    // Destroying the instance leaves the text in place as well.
    sdlm::element other(lib(), "divn");
    EXPECT_STREQ(hooks().get_string_parameter(other.handle(), "N"), "");
    // The length is checked first so that memcmp cannot run past a shorter text; the extra byte in
    // the comparison covers the terminator.
    ASSERT_EQ(std::strlen(text), resistance_range.size());
    EXPECT_EQ(std::memcmp(text, resistance_range.c_str(), resistance_range.size() + 1), 0);

    // The next call answers its own text.
    const char* next = hooks().parameter_range(other.handle(), "N");
    // From here on the earlier pointer is no longer used, since this second call of the same hook
    // may replace its text.
    EXPECT_STREQ(next, "(0,2147483647]");
    const char* empty = hooks().parameter_range(other.handle(), "NO_SUCH_PARAMETER");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

// A reusable rendezvous for two threads (std::barrier is C++20).
class rendezvous {
public:
    explicit rendezvous(int parties) : parties_(parties) {}
    // Blocks until all parties have arrived, then releases them together and is ready for the next
    // meeting. With two parties, the first raises arrived_ to 1 and sleeps on generation 0; the
    // second reaches 2, resets the count, moves to generation 1 and wakes the first.
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const long generation = generation_;
        if (++arrived_ == parties_) {
            arrived_ = 0;
            ++generation_;
            changed_.notify_all();
            return;
        }
        // Waits for the generation to move on rather than for a count: by the time a thread wakes,
        // the count has been reset and may already belong to the next meeting. The condition also
        // absorbs spurious wake-ups.
        changed_.wait(lock, [&] { return generation_ != generation; });
    }

private:
    // Guards arrived_ and generation_; parties_ is set on construction and not changed afterwards.
    std::mutex mutex_;
    std::condition_variable changed_;
    int parties_;
    int arrived_ = 0;
    long generation_ = 0;
};

TEST(HookAnswers, RangeTextsOfTwoThreadsDoNotOverwriteEachOther) {
    rendezvous meet(2);
    constexpr int rounds = 200;
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    int failures[2] = {0, 0};
    // Captures by reference, so both threads must be joined before the locals of this test go out
    // of scope.
    auto run = [&](int side, const char* type, const char* parameter, const std::string& expected) {
        sdlm::element element(lib(), type);
        for (int round = 0; round < rounds; ++round) {
            const char* text = hooks().parameter_range(element.handle(), parameter);
            meet.arrive_and_wait();  // both texts are now held
            if (text == nullptr || expected != text) ++failures[side];
            meet.arrive_and_wait();  // both have read before either calls again
        }
    };
    // The two types are chosen for their different ranges: a buffer shared between threads would
    // leave one side reading the other's text.
    std::thread first(run, 0, "dand", "RIN1", resistance_range);
    std::thread second(run, 1, "lfsr", "SR_LENGTH", std::string("[0,32)"));
    first.join();
    second.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

TEST(HookAnswers, StringParameterTextOfTwoThreadsIsAlwaysEmpty) {
    rendezvous meet(2);
    int failures[2] = {0, 0};
    auto run = [&](int side) {
        // Two different types ask for the same name, and each thread must find its own answer
        // empty while the other holds one too.
        sdlm::element element(lib(), side == 0 ? "inv" : "tbmux");
        for (int round = 0; round < 100; ++round) {
            const char* text = hooks().get_string_parameter(element.handle(), "RIN");
            meet.arrive_and_wait();
            if (text == nullptr || *text != '\0') ++failures[side];
            meet.arrive_and_wait();
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
}

// Hook 24: numbers 0..28 store, others do nothing, a later store replaces.
int custom_writes_a = 0;
// Callbacks are plain function pointers and cannot capture anything, so these functions count in
// variables at namespace scope.
int custom_writes_b = 0;
void custom_write_a(const int*, const double*) { ++custom_writes_a; }
void custom_write_b(const int*, const double*) { ++custom_writes_b; }

TEST(HookAnswers, StoreCallbackReplacesAndIgnoresOtherNumbers) {
    sdlm::element element(lib(), "inv", false);
    void* handle = element.handle();
    // The counters outlive a single test run, so they are cleared before anything is counted.
    custom_writes_a = custom_writes_b = 0;
    const auto a = reinterpret_cast<sdlm_generic_function>(custom_write_a);
    const auto b = reinterpret_cast<sdlm_generic_function>(custom_write_b);
    for (int number : {29, -1, 30, INT_MIN, INT_MAX}) hooks().store_callback(handle, number, a);
    EXPECT_EQ(hooks().calculate(handle), 0);
    EXPECT_EQ(custom_writes_a, 0);
    // Number 3 is the callback through which the element writes its real output, so one calculate
    // gives one call.
    hooks().store_callback(handle, 3, a);
    EXPECT_EQ(hooks().calculate(handle), 0);
    EXPECT_EQ(custom_writes_a, 1);
    hooks().store_callback(handle, 3, b);
    EXPECT_EQ(hooks().calculate(handle), 0);
    EXPECT_EQ(custom_writes_a, 1);
    EXPECT_EQ(custom_writes_b, 1);
    // Storing null removes the callback: calculate still answers 0, and the count of b stays at 1.
    hooks().store_callback(handle, 3, nullptr);
    EXPECT_EQ(hooks().calculate(handle), 0);
    EXPECT_EQ(custom_writes_b, 1);
}

TEST(HookAnswers, PropagateHooksPassTheFirstQualifyingAttribute) {
    sdlm::element gate(lib(), "dand");
    gate.input_details(0).attribute_a = 0.0;
    gate.input_details(1).attribute_a = 3.5;
    // Only input 1 is marked as qualifying, so its 3.5 and not the 0.0 of input 0 has to reach the
    // output.
    gate.input_details(1).qualifies = true;
    gate.set_logging(true);
    gate.propagate_attribute_a();
    ASSERT_EQ(gate.attribute_a_writes().size(), 1u);
    EXPECT_EQ(gate.attribute_a_writes()[0].port, 0);
    EXPECT_EQ(gate.attribute_a_writes()[0].value, 3.5);
    std::vector<int> numbers;
    for (const sdlm::callback_call& call : gate.log()) numbers.push_back(call.number);
    // The order of the calls is part of the check: callback 6 twice, then 19, then 8.
    EXPECT_EQ(numbers, (std::vector<int>{6, 6, 19, 8}));

    // Two outputs: both receive the value, in order.
    sdlm::element flip_flop(lib(), "dff");
    for (int i = 0; i < flip_flop.input_count(); ++i) flip_flop.input_details(i).attribute_b = 0.0;
    // A negative value on the third input shows that neither the sign nor the position keeps an
    // attribute from being passed on.
    flip_flop.input_details(2).attribute_b = -6.0;
    flip_flop.input_details(2).qualifies = true;
    flip_flop.propagate_attribute_b();
    ASSERT_EQ(flip_flop.attribute_b_writes().size(), 2u);
    EXPECT_EQ(flip_flop.attribute_b_writes()[0].port, 0);
    EXPECT_EQ(flip_flop.attribute_b_writes()[1].port, 1);
    EXPECT_EQ(flip_flop.attribute_b_writes()[0].value, -6.0);
    EXPECT_EQ(flip_flop.attribute_b_writes()[1].value, -6.0);
    // Propagating attribute b must leave the writes of attribute a empty.
    EXPECT_TRUE(flip_flop.attribute_a_writes().empty());
}

}  // namespace

// Ports added beyond an element's own inputs leave its inputs and outputs as
// they were: values set, nets read, outputs written to their own value or
// to the slot they were bound to.
TEST(HostElement, InputsAddedOnDemandKeepEveryPort) {
    for (const bool bound : {false, true}) {
        sdlm::element gate(lib(), "dand");
        // The slot starts at -1.0, which this gate does not produce, so an unbound slot can be
        // seen to stay untouched.
        double net = 1.0, slot = -1.0;
        gate.set_real(0, 1.0);
        // Input 0 holds a value of its own while input 1 reads through a pointer, so both kinds of
        // input go through the growth below.
        gate.input(1).net = &net;
        if (bound) gate.bind_output(0, &slot);
        ASSERT_EQ(gate.calculate(), 0);
        EXPECT_EQ(gate.output(0), 1.0);
        gate.set_real(6, 0.0);  // beyond the two inputs
        // Setting port 6 creates every port up to it, which makes seven.
        EXPECT_EQ(gate.input_count(), 7);
        EXPECT_EQ(gate.input(1).net, &net);
        // Changing the variable after the growth shows that input 1 still reads it afresh: 1 AND 0
        // gives 0.
        net = 0.0;
        ASSERT_EQ(gate.calculate(), 0);
        EXPECT_EQ(gate.output(0), 0.0);
        EXPECT_EQ(slot, bound ? 0.0 : -1.0);
        // Going back to 1 shows that the output follows the inputs again, and that the 0.0 on the
        // added port takes no part in the result.
        net = 1.0;
        ASSERT_EQ(gate.calculate(), 0);
        EXPECT_EQ(gate.output(0), 1.0);
    }
}
