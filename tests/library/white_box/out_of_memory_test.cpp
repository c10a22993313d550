// When memory runs out inside a hook, the hook leaves the element as it was.
//
// This binary replaces the global operator new with one that fails at the
// k-th allocation from the moment it is armed.  The first call of a type's
// parameter hooks builds the type's tables, so it allocates; later calls do
// not.  Each attempt therefore runs in a forked child, whose tables are as
// unbuilt as the parent's (the parent never touches them): the child arms the
// allocator, makes the first call on one element, and compares that element
// with a twin that never saw the call: every resistance, every range text and
// the outputs of a run before and after initialize().  k runs from 1 until
// the call completes without reaching its k-th allocation, so every
// allocation that a first call makes is made to fail once.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <sdlm/catalogue.hpp>

#include "framework/host_callback_table.hpp"
#include "framework/system_model_base.hpp"
#include "plugin/hooks.hpp"
#include "plugin/registry.hpp"

namespace {

// Armed: the number of allocations still allowed before one fails.
bool armed = false;
long allowed_allocations = 0;

void on_allocation(std::size_t) {
    if (armed) {
        if (allowed_allocations == 0) throw std::bad_alloc();
        --allowed_allocations;
    }
}

void on_release(void*) noexcept {}

}  // namespace

#include "replaced_allocation.hpp"

namespace {

using kerno::tovar::generic_callback;
using kerno::tovar::system_model_base;

// The fake host: input levels follow the step number, outputs are recorded
// in order.  At step 0 every input is high (a clock then makes an edge
// against a stored level of 0, clears and presets are idle) except an enable,
// which starts low so that the latch shows the state it holds.
long step = 0;
std::vector<bool> enables;
std::vector<double> written;

int input_kind(const int*) { return 0; }
double read_real(const int* port, const int*) {
    const bool low = ((step >> (*port % 3)) & 1) != 0;
    return low != enables.at(static_cast<std::size_t>(*port)) ? 0.0 : 1.0;
}
void write_output(const int* port, const double* value) {
    written.push_back(*port);
    written.push_back(*value);
}

template <class Callback>
generic_callback generic(Callback callback) {
    return reinterpret_cast<generic_callback>(callback);
}

std::unique_ptr<system_model_base> create(const std::string& type) {
    std::unique_ptr<system_model_base> model(kerno::tovar::model_factories().at(type)());
    model->callbacks().store(1, generic(read_real));
    model->callbacks().store(3, generic(write_output));
    model->callbacks().store(18, generic(input_kind));
    return model;
}

// Every name that set_parameter of the type knows.
std::vector<std::string> names_of(const sdlm::catalogue::model_type& type) {
    std::vector<std::string> names;
    for (const auto& port : type.inputs) names.push_back(port.pin);
    for (const auto& port : type.outputs) names.push_back(port.pin);
    for (const auto& parameter : type.parameters) names.push_back(parameter.name);
    for (const char* state : type.states) names.push_back(state);
    return names;
}

// A value that makes a difference the run can see: model parameters get one
// that changes the sequence, private state 0 (the constructor leaves
// 2147483647), pins a resistance.
double telling_value(const sdlm::catalogue::model_type& type, const std::string& name) {
    struct value_of {
        const char* name;
        double value;
    };
    static const value_of values[] = {{"N", 4}, {"N0", 3}, {"SR_LENGTH", 4}, {"TAP_CONNECTIONS", 9},
                                      {"INITIAL_CONTENT", 5}};
    for (const value_of& entry : values) {
        if (name == entry.name) return entry.value;
    }
    for (const char* state : type.states) {
        if (name == state) return 0.0;
    }
    return 123.0;
}

// What can be seen of an element, in text: resistances of every port (and
// one beyond each side), every range text, and the outputs of steps before
// and after initialize().  Every model parameter but the one under test is
// first given its telling value, so that the others' effects show too.
std::string observe(system_model_base& model, const sdlm::catalogue::model_type& type,
                    const std::string& tested) {
    std::ostringstream seen;
    for (int i = -1; i <= model.num_inputs(); ++i) seen << model.input_resistance(i) << ' ';
    for (int j = -1; j <= model.num_outputs(); ++j) seen << model.output_resistance(j) << ' ';
    for (const std::string& name : names_of(type)) seen << name << '=' << model.parameter_range(name) << ' ';
    for (const auto& parameter : type.parameters) {
        if (tested != parameter.name) model.set_parameter(parameter.name, telling_value(type, parameter.name));
    }
    enables.clear();
    for (const auto& port : type.inputs) enables.push_back(port.role == sdlm::catalogue::port_role::enable);
    written.clear();
    for (step = 0; step < 12; ++step) model.calculate();
    model.initialize();
    for (step = 0; step < 40; ++step) model.calculate();
    for (double value : written) seen << value << ' ';
    return seen.str();
}

// How a child ends.
enum child_result : int {
    unchanged_after_failure = 0,
    changed_after_failure = 1,
    completed = 2,
    other_exception = 3,
};

using first_call = void (*)(system_model_base& element, const std::string& name, double value);

void set_parameter_through_hook(system_model_base& element, const std::string& name, double value) {
    using hook = int (*)(void*, const char*, double);
    reinterpret_cast<hook>(kerno::tovar::hook_address(28))(&element, name.c_str(), value);
}

void parameter_range_through_hook(system_model_base& element, const std::string& name, double) {
    using hook = const char* (*)(void*, const char*);
    reinterpret_cast<hook>(kerno::tovar::hook_address(30))(&element, name.c_str());
}

[[noreturn]] void run_child(const sdlm::catalogue::model_type& type, const std::string& name,
                            first_call call, long allowed) {
    auto subject = create(type.name);
    auto twin = create(type.name);
    int result = completed;
    allowed_allocations = allowed;
    armed = true;
    try {
        call(*subject, name, telling_value(type, name));
    } catch (const std::bad_alloc&) {
        armed = false;
        result = observe(*subject, type, name) == observe(*twin, type, name) ? unchanged_after_failure
                                                                             : changed_after_failure;
    } catch (...) {
        result = other_exception;
    }
    armed = false;
    std::_Exit(result);
}

int attempt(const sdlm::catalogue::model_type& type, const std::string& name, first_call call, long allowed) {
    const pid_t child = fork();
    if (child == 0) run_child(type, name, call, allowed);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Fails allocation 1, 2, ... of the first call until one completes; answers
// how many allocations the call made.
long fail_each_allocation(const sdlm::catalogue::model_type& type, const std::string& name, first_call call,
                          const char* hook) {
    const long limit = 100000;
    for (long allowed = 0; allowed < limit; ++allowed) {
        const int result = attempt(type, name, call, allowed);
        if (result == completed) return allowed;
        EXPECT_EQ(result, unchanged_after_failure)
            << type.name << " " << hook << " \"" << name << "\" with allocation " << allowed + 1 << " failing";
        if (result != unchanged_after_failure) return allowed;
    }
    ADD_FAILURE() << type.name << " " << hook << " \"" << name << "\" never completed";
    return limit;
}

TEST(OutOfMemory, AFirstSetParameterThatRunsOutLeavesTheElementUnchanged) {
    ASSERT_EQ(kerno::tovar::model_factories().size(), sdlm::catalogue::types().size());
    for (const auto& type : sdlm::catalogue::types()) {
        for (const std::string& name : names_of(type)) {
            const long allocations = fail_each_allocation(type, name, set_parameter_through_hook, "hook 28");
            // A first call builds the type's table: if it allocated nothing,
            // the parent had built it and no failure was tried.
            EXPECT_GT(allocations, 0) << type.name << " \"" << name << "\"";
        }
    }
}

TEST(OutOfMemory, AFirstRangeQueryThatRunsOutLeavesTheElementUnchanged) {
    for (const auto& type : sdlm::catalogue::types()) {
        const std::string pin = type.inputs.front().pin;
        EXPECT_GT(fail_each_allocation(type, pin, parameter_range_through_hook, "hook 30"), 0) << type.name;
    }
}

// The comparison sees what a stored value changes: the same attempt with
// the allocator never failing makes the twins differ for every name but the
// one that has no effect.
TEST(OutOfMemory, TheComparisonSeesEveryStoredValue) {
    for (const auto& type : sdlm::catalogue::types()) {
        for (const std::string& name : names_of(type)) {
            if (name == "M_NEXT_OUT_STATUS") continue;
            const pid_t child = fork();
            if (child == 0) {
                auto subject = create(type.name);
                auto twin = create(type.name);
                set_parameter_through_hook(*subject, name, telling_value(type, name));
                std::_Exit(observe(*subject, type, name) == observe(*twin, type, name) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1) << type.name << " \"" << name << "\" left no trace";
        }
    }
}

}  // namespace
