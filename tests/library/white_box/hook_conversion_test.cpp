// The hooks on a model whose every operation answers something of its own:
// each hook must reach its operation (the numbering), pass the host's
// arguments unchanged, and convert C strings and arrays as the host expects.
#include "plugin/hooks.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framework/system_model_base.hpp"

namespace {

using kerno::tovar::hook_address;

// Answers that tell the operations apart.
class distinct_model : public kerno::tovar::system_model_base {
public:
    // The index is added to a base that differs per operation, so a single number shows both which
    // operation ran and which index arrived: input type 7 answers 1007, output type 8 answers
    // 2008. The resistances do the same with 3000.5 and 4000.5; halves are exact in a double, so
    // the tests can compare them with plain equality.
    int input_port_type(const int& index) override { return 1000 + index; }
    int output_port_type(const int& index) override { return 2000 + index; }
    double input_resistance(const int& index) override { return 3000.5 + index; }
    double output_resistance(const int& index) override { return 4000.5 + index; }
    int num_inputs() override { return 11; }
    int num_outputs() override { return 12; }
    // Inputs are complex at index 7 and outputs at index 8. Asking each hook about both indices
    // therefore exposes swapped hooks as well as a lost index.
    bool input_port_is_complex(const int& index) override { return index == 7; }
    bool output_port_is_complex(const int& index) override { return index == 8; }
    // An operation without a return value leaves its trace in calls, whose order the tests compare
    // too.
    void host_notify() override { calls.push_back("host_notify"); }
    int query_int_a() override { return 101; }
    int query_int_b() override { return 102; }
    int query_int_c() override { return 103; }
    double query_real() override { return 104.25; }
    void propagate_attribute_a() override { calls.push_back("propagate_attribute_a"); }
    void propagate_attribute_b() override { calls.push_back("propagate_attribute_b"); }
    bool query_flag_a() override { return true; }
    bool query_flag_b() override { return false; }
    int calculate() override { return 17; }
    int initialize() override { return 19; }
    int finalize() override { return 20; }
    int query_int_d() override { return 122; }
    int query_int_e() override { return 123; }
    int query_int_g() override { return 132; }
    void named_operation(const std::string& name, void* v1, void* v2, void* v3, void* v4, void* v5, void* v6,
                         void* v7, void* v8, void* v9, void* v10, void* v11, void* v12, void* v13) override {
        calls.push_back("named_operation " + name);
        // The pointers are kept as they came and are not dereferenced, so a test may pass
        // addresses of uninitialised storage.
        named_values = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13};
    }
    bool vector_operation(std::vector<double>& values, double x) override {
        // The copy is taken before any mode changes the values, so it holds exactly what the hook
        // built from the host's array.
        seen_vector = values;
        if (vector_mode == "scale") {
            for (double& value : values) value *= x;
            return true;
        }
        if (vector_mode == "refuse") {
            // The values are spoiled before the refusal, so a hook that copied back despite false
            // would leave -1.0 in the host's array.
            for (double& value : values) value = -1.0;
            return false;
        }
        if (vector_mode == "shrink") {
            values.assign(1, x);
            return true;
        }
        // Reached for every mode string other than the three above. A count of 3 becomes 7 values,
        // more than the test's five-element array holds, so the hook must limit its copy to the
        // host's count.
        values.assign(values.size() + 4, x);  // "grow"
        return true;
    }
    std::vector<double>* double_vector_parameter(const std::string& name) override {
        // This is a prefix test: V, V0, V1 and V2 all name the same vector. The pointer leads to
        // the member itself, so what a hook stores through it shows up in doubles; null means that
        // the name has no vector.
        return name.rfind("V", 0) == 0 ? &doubles : nullptr;
    }
    std::vector<std::string>* string_vector_parameter(const std::string& name) override {
        return name == "S" ? &strings : nullptr;
    }
    bool set_string_parameter(const std::string& name, const std::string& value) override {
        calls.push_back("set_string_parameter " + name + "=" + value);
        return name == "yes";
    }
    // The value is ignored here, so a number that turns up in doubles after a set_parameter hook
    // call was put there by the hook. V1 falls through to status 1 and also has a vector, while
    // "other" gets status 1 without one.
    int set_parameter(const std::string& name, double) override {
        if (name == "V0") return 0;
        if (name == "V2" || name == "bad") return 2;
        if (name == "known") return 0;
        return 1;
    }
    std::string get_string_parameter(const std::string& name) override {
        // The string is returned by value and dies unless the hook keeps it. A text this long
        // doesn't fit a string's internal buffer, so a pointer into a dead temporary would point
        // into freed heap memory.
        return "string parameter text, long enough to live on the heap: " + name;
    }
    std::string parameter_range(const std::string& name) override {
        return name.empty() ? std::string() : "range text, long enough to live on the heap: " + name;
    }
    // The length is a cheap witness that the C string was converted whole: "four" gives 304 and ""
    // gives 300.
    int parameter_code(const std::string& name) override { return static_cast<int>(name.size()) + 300; }

    std::vector<std::string> calls;
    std::vector<void*> named_values;
    std::vector<double> seen_vector;
    std::string vector_mode = "scale";
    std::vector<double> doubles = {1.0, 2.0};
    std::vector<std::string> strings = {"a", "b"};
};

// An element handle is the address of the system_model_base part.
void* handle_of(kerno::tovar::system_model_base& model) { return &model; }

// Nothing checks Hook against the number. The caller must name the function type that belongs to
// that hook, because calling through a mismatched type is undefined behaviour.
template <class Hook>
Hook hook(int number) {
    return reinterpret_cast<Hook>(hook_address(number));
}

TEST(HookConversion, EveryHookAddressIsGivenOnlyFor0To32) {
    for (int number = 0; number < 33; ++number) EXPECT_NE(hook_address(number), nullptr) << number;
    // -1 and 33 lie just outside the valid range; the two extremes catch a range check that
    // overflows or loses the sign.
    for (int number : {-1, 33, INT_MIN, INT_MAX}) EXPECT_EQ(hook_address(number), nullptr) << number;
}

TEST(HookConversion, ForwardingHooksReachTheirOperation) {
    distinct_model model;
    void* handle = handle_of(model);
    const int seven = 7;
    const int eight = 8;
    EXPECT_EQ(hook<sdlm_hook_port_count_fn>(0)(handle), 11);
    EXPECT_EQ(hook<sdlm_hook_port_count_fn>(1)(handle), 12);
    EXPECT_TRUE(hook<sdlm_hook_port_is_complex_fn>(2)(handle, &seven));
    EXPECT_FALSE(hook<sdlm_hook_port_is_complex_fn>(2)(handle, &eight));
    EXPECT_TRUE(hook<sdlm_hook_port_is_complex_fn>(3)(handle, &eight));
    EXPECT_FALSE(hook<sdlm_hook_port_is_complex_fn>(3)(handle, &seven));
    EXPECT_EQ(hook<sdlm_hook_port_type_fn>(4)(handle, &seven), 1007);
    EXPECT_EQ(hook<sdlm_hook_port_type_fn>(5)(handle, &eight), 2008);
    EXPECT_EQ(hook<sdlm_hook_resistance_fn>(6)(handle, &seven), 3007.5);
    EXPECT_EQ(hook<sdlm_hook_resistance_fn>(7)(handle, &eight), 4008.5);
    hook<sdlm_hook_action_fn>(8)(handle);
    // These three hooks share one function type, so the compiler can't notice a mix-up; the
    // distinct answers 101 to 103 can. Note that 10 and 11 don't follow the letters.
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(9)(handle), 101);    // query_int_a
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(10)(handle), 103);   // query_int_c
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(11)(handle), 102);   // query_int_b
    EXPECT_EQ(hook<sdlm_hook_query_real_fn>(12)(handle), 104.25);
    hook<sdlm_hook_action_fn>(13)(handle);
    hook<sdlm_hook_action_fn>(14)(handle);
    EXPECT_FALSE(hook<sdlm_hook_query_flag_fn>(15)(handle));    // query_flag_b
    EXPECT_TRUE(hook<sdlm_hook_query_flag_fn>(16)(handle));     // query_flag_a
    EXPECT_EQ(hook<sdlm_hook_step_fn>(17)(handle), 17);
    EXPECT_EQ(hook<sdlm_hook_step_fn>(19)(handle), 19);
    EXPECT_EQ(hook<sdlm_hook_step_fn>(20)(handle), 20);
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(22)(handle), 122);
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(23)(handle), 123);
    EXPECT_EQ(hook<sdlm_hook_parameter_code_fn>(31)(handle, "four"), 304);
    EXPECT_EQ(hook<sdlm_hook_parameter_code_fn>(31)(handle, ""), 300);
    EXPECT_EQ(hook<sdlm_hook_query_int_fn>(32)(handle), 132);
    // The list is compared whole, so it also shows that hooks 8, 13 and 14 ran their operations
    // once each, in call order, and that no other recording operation ran.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"host_notify", "propagate_attribute_a", "propagate_attribute_b"}));
}

TEST(HookConversion, NamedOperationPassesTheNameAndThe13ValuesInOrder) {
    distinct_model model;
    int slots[13];
    hook<sdlm_hook_named_operation_fn>(18)(handle_of(model), "operation name", &slots[0], &slots[1], &slots[2], &slots[3],
                                           &slots[4], &slots[5], &slots[6], &slots[7], &slots[8], &slots[9],
                                           &slots[10], &slots[11], &slots[12]);
    ASSERT_EQ(model.calls, (std::vector<std::string>{"named_operation operation name"}));
    // A fatal assertion, because the loop below indexes 13 entries.
    ASSERT_EQ(model.named_values.size(), 13u);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(model.named_values[static_cast<std::size_t>(i)], &slots[i]) << i;
}

TEST(HookConversion, VectorOperationCopiesBackOnlyOnTrueAndOnlyWhatTheVectorHolds) {
    const auto vector_operation = hook<sdlm_hook_vector_operation_fn>(21);
    distinct_model model;
    // The hook is told of three values; 77 and 88 are guards behind them that must survive every
    // mode. The array isn't reset between calls, so each expectation builds on the previous
    // result.
    double values[5] = {1.0, 2.0, 3.0, 77.0, 88.0};

    model.vector_mode = "scale";
    EXPECT_TRUE(vector_operation(handle_of(model), values, 3, 2.0));
    EXPECT_EQ(model.seen_vector, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ((std::vector<double>(values, values + 5)), (std::vector<double>{2.0, 4.0, 6.0, 77.0, 88.0}));

    model.vector_mode = "refuse";
    EXPECT_FALSE(vector_operation(handle_of(model), values, 3, 2.0));
    EXPECT_EQ((std::vector<double>(values, values + 5)), (std::vector<double>{2.0, 4.0, 6.0, 77.0, 88.0}));

    model.vector_mode = "shrink";
    EXPECT_TRUE(vector_operation(handle_of(model), values, 3, 9.0));
    // The vector came back with one element, so one is copied: 9.0 replaces 2.0, while 4.0 and 6.0
    // stay from the scale step.
    EXPECT_EQ((std::vector<double>(values, values + 5)), (std::vector<double>{9.0, 4.0, 6.0, 77.0, 88.0}));

    model.vector_mode = "grow";
    EXPECT_TRUE(vector_operation(handle_of(model), values, 3, 5.0));
    EXPECT_EQ((std::vector<double>(values, values + 5)), (std::vector<double>{5.0, 5.0, 5.0, 77.0, 88.0}));

    model.vector_mode = "scale";
    // An empty array may come as a null pointer. The previous call left three values in
    // seen_vector, so finding it empty proves that the operation was reached.
    EXPECT_TRUE(vector_operation(handle_of(model), nullptr, 0, 2.0));
    EXPECT_TRUE(model.seen_vector.empty());
}

TEST(HookConversion, DoubleVectorElementIsSetInRangeAndAppendedOtherwise) {
    const auto set_element = hook<sdlm_hook_set_double_vector_element_fn>(25);
    distinct_model model;
    const double value = 5.5;
    // The hook takes the index by address, so assigning to this variable is enough to change the
    // next call.
    int index = 1;
    EXPECT_TRUE(set_element(handle_of(model), "V", &value, &index));
    EXPECT_EQ(model.doubles, (std::vector<double>{1.0, 5.5}));
    index = 2;  // the size: appended
    EXPECT_TRUE(set_element(handle_of(model), "V", &value, &index));
    index = -1;
    EXPECT_TRUE(set_element(handle_of(model), "V", &value, &index));
    index = INT_MAX;
    EXPECT_TRUE(set_element(handle_of(model), "V", &value, &index));
    index = INT_MIN;
    EXPECT_TRUE(set_element(handle_of(model), "V", &value, &index));
    // Index 1 replaced 2.0, and the four out-of-range indices each appended one value: 2 + 4 = 6
    // elements.
    EXPECT_EQ(model.doubles, (std::vector<double>{1.0, 5.5, 5.5, 5.5, 5.5, 5.5}));
    // Index 0 would be in range, so an unchanged first element shows that an unknown name writes
    // nowhere, although the hook still answers true.
    index = 0;
    EXPECT_TRUE(set_element(handle_of(model), "no vector", &value, &index));
    EXPECT_EQ(model.doubles.size(), 6u);
    EXPECT_EQ(model.doubles[0], 1.0);
}

TEST(HookConversion, StringVectorElementIsSetInRangeAndAppendedOtherwise) {
    const auto set_element = hook<sdlm_hook_set_string_vector_element_fn>(26);
    distinct_model model;
    int index = 0;
    EXPECT_TRUE(set_element(handle_of(model), "S", "first", &index));
    // The vector has two elements, so the text lands at position 2; there is no padding up to 7.
    index = 7;
    EXPECT_TRUE(set_element(handle_of(model), "S", "appended", &index));
    index = -3;
    EXPECT_TRUE(set_element(handle_of(model), "S", "", &index));
    EXPECT_EQ(model.strings, (std::vector<std::string>{"first", "b", "appended", ""}));
    // Names are case-sensitive. The index is still -3, so a match would have appended a fifth
    // element.
    EXPECT_TRUE(set_element(handle_of(model), "s", "ignored", &index));
    EXPECT_EQ(model.strings.size(), 4u);
}

TEST(HookConversion, SetParameterAppendsToTheVectorOnlyForStatusOne) {
    const auto set_parameter = hook<sdlm_hook_set_parameter_fn>(28);
    distinct_model model;
    EXPECT_EQ(set_parameter(handle_of(model), "V1", 3.0), 1);
    EXPECT_EQ(set_parameter(handle_of(model), "V0", 4.0), 0);
    EXPECT_EQ(set_parameter(handle_of(model), "V2", 5.0), 2);
    EXPECT_EQ(set_parameter(handle_of(model), "other", 6.0), 1);
    EXPECT_EQ(set_parameter(handle_of(model), "known", 7.0), 0);
    EXPECT_EQ(set_parameter(handle_of(model), "bad", 8.0), 2);
    // Of the three names with a vector, V1 alone got status 1, so 3.0 is the one value added; 4.0
    // and 5.0 are dropped with statuses 0 and 2.
    EXPECT_EQ(model.doubles, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(HookConversion, StringHooksPassBothTexts) {
    distinct_model model;
    EXPECT_TRUE(hook<sdlm_hook_set_string_parameter_fn>(27)(handle_of(model), "yes", "some value"));
    EXPECT_FALSE(hook<sdlm_hook_set_string_parameter_fn>(27)(handle_of(model), "no", ""));
    EXPECT_EQ(model.calls, (std::vector<std::string>{"set_string_parameter yes=some value", "set_string_parameter no="}));
}

TEST(HookConversion, TextHooksKeepOneResultEach) {
    const auto get_string_parameter = hook<sdlm_hook_text_query_fn>(29);
    const auto parameter_range = hook<sdlm_hook_text_query_fn>(30);
    distinct_model model;
    // The pointers refer to text that the hooks keep, so the caller doesn't free them.
    const char* string_text = get_string_parameter(handle_of(model), "a");
    const char* range = parameter_range(handle_of(model), "b");
    // Each hook's result survives calls of the other.
    EXPECT_STREQ(string_text, "string parameter text, long enough to live on the heap: a");
    EXPECT_STREQ(range, "range text, long enough to live on the heap: b");
    // From here on the earlier range pointer is no longer read, because this hook keeps one result
    // and a new query may replace it. An empty text must still come as a valid pointer to "", not
    // as null.
    const char* empty = parameter_range(handle_of(model), "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(string_text, "string parameter text, long enough to live on the heap: a");
    EXPECT_STREQ(parameter_range(handle_of(model), "c"), "range text, long enough to live on the heap: c");
}

}  // namespace
