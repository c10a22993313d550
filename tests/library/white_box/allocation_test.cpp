// calculate() makes no heap allocation, whatever kind of input the host
// reports (real, complex, fixed-point).  This binary replaces the global
// operator new and delete with counting versions, so it holds no other test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/host_callback_table.hpp"
#include "framework/system_model_base.hpp"
#include "plugin/hooks.hpp"
#include "plugin/registry.hpp"

namespace {

// Plain globals, touched only by this thread while counting is on.
bool counting = false;
long allocations = 0;
long deallocations = 0;

void on_allocation(std::size_t) {
    if (counting) ++allocations;
}

void on_release(void* p) noexcept {
    if (p != nullptr && counting) ++deallocations;
}

}  // namespace

#include "replaced_allocation.hpp"

namespace {

using kerno::tovar::generic_callback;
using kerno::tovar::system_model_base;

// The fake host: every input's kind and value follow the step number, so
// the models see edges, both levels and every kind of value.  No callback
// allocates.
long step = 0;
long reads = 0;
long writes = 0;
double last_written = 0.0;

int kind_for(int port) {
    static const int kinds[] = {0, 1, 2, 0, 7, -1, 0, 1};
    return kinds[static_cast<std::size_t>((step / 3 + port) % 8)];
}
double level_for(int port) { return ((step >> (port % 4)) & 1) ? 0.75 : 0.25; }

int input_kind(const int* port) { return kind_for(*port); }
double read_real(const int* port, const int*) {
    ++reads;
    return level_for(*port);
}
kerno::tovar::complex_pair read_complex(const int* port, const int*) {
    ++reads;
    return {level_for(*port), -3.0};
}
double read_fixed(const int* port, const int*, int* word_length, int* fraction_length, int* overflow_mode,
                  int* rounding_mode, int* signedness) {
    ++reads;
    *word_length = 8 + static_cast<int>(step % 3);
    *fraction_length = static_cast<int>(step % 5) - 1;
    *overflow_mode = static_cast<int>(step % 4);
    *rounding_mode = static_cast<int>(step % 3);
    *signedness = static_cast<int>(step % 2);
    // Now and then out of range, so the overflow path runs too.
    return step % 7 == 0 ? 1e6 * (*port + 1) : level_for(*port);
}
void write_output(const int*, const double* value) {
    ++writes;
    last_written = *value;
}
double attribute(const int* port) { return *port + 0.5; }
void set_attribute(const int*, const double* value) { last_written = *value; }
bool qualifies(const int* port) { return *port % 2 == 1; }

template <class Callback>
generic_callback generic(Callback callback) {
    return reinterpret_cast<generic_callback>(callback);
}

void store_callbacks(system_model_base& model) {
    model.callbacks().store(0, generic(read_complex));
    model.callbacks().store(1, generic(read_real));
    model.callbacks().store(2, generic(read_fixed));
    model.callbacks().store(3, generic(write_output));
    model.callbacks().store(6, generic(attribute));
    model.callbacks().store(8, generic(set_attribute));
    model.callbacks().store(9, generic(attribute));
    model.callbacks().store(11, generic(set_attribute));
    model.callbacks().store(18, generic(input_kind));
    model.callbacks().store(19, generic(qualifies));
}

struct created {
    std::string name;
    std::unique_ptr<system_model_base> model;
};

std::vector<created> create_every_type() {
    std::vector<created> models;
    for (const auto& entry : kerno::tovar::model_factories()) {
        models.push_back({entry.first, std::unique_ptr<system_model_base>(entry.second())});
        system_model_base& model = *models.back().model;
        store_callbacks(model);
        // Parameters of the models that have them, set before initialize().
        model.set_parameter("N", 3);
        model.set_parameter("SR_LENGTH", 7);
        model.set_parameter("TAP_CONNECTIONS", 65);
        model.set_parameter("INITIAL_CONTENT", 93);
        model.initialize();
        // Build the parameter tables now, not while counting.
        model.parameter_range("RIN");
    }
    return models;
}

TEST(Allocation, CalculateAllocatesNothing) {
    std::vector<created> models = create_every_type();
    ASSERT_EQ(models.size(), 13u);
    step = reads = writes = 0;

    allocations = deallocations = 0;
    counting = true;
    for (step = 0; step < 20000; ++step) {
        for (created& entry : models) entry.model->calculate();
    }
    counting = false;

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(deallocations, 0);
    EXPECT_GT(reads, 20000L * 13);
    EXPECT_GE(writes, 20000L * 13);
}

TEST(Allocation, CalculateThroughTheHookAllocatesNothing) {
    std::vector<created> models = create_every_type();
    using step_hook = int (*)(void*);
    const auto calculate = reinterpret_cast<step_hook>(kerno::tovar::hook_address(17));
    const auto propagate_a = reinterpret_cast<void (*)(void*)>(kerno::tovar::hook_address(13));
    const auto propagate_b = reinterpret_cast<void (*)(void*)>(kerno::tovar::hook_address(14));
    ASSERT_NE(calculate, nullptr);
    step = reads = writes = 0;

    allocations = deallocations = 0;
    int status = 0;
    counting = true;
    for (step = 0; step < 5000; ++step) {
        for (created& entry : models) {
            status |= calculate(entry.model.get());
            propagate_a(entry.model.get());
            propagate_b(entry.model.get());
        }
    }
    counting = false;

    EXPECT_EQ(status, 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(deallocations, 0);
    EXPECT_GE(writes, 5000L * 13);
}

TEST(Allocation, EachTypeOnItsOwn) {
    // One type at a time, so a failure names the model.
    std::vector<created> models = create_every_type();
    for (created& entry : models) {
        allocations = 0;
        counting = true;
        for (step = 0; step < 2000; ++step) entry.model->calculate();
        counting = false;
        EXPECT_EQ(allocations, 0) << entry.name;
    }
}

TEST(Allocation, TheCounterCounts) {
    // The counting operator new is the one in use.
    static int* volatile sink = nullptr;
    allocations = 0;
    counting = true;
    sink = new int(3);
    std::vector<double> v(100);
    counting = false;
    delete sink;
    EXPECT_EQ(v.size(), 100u);
    EXPECT_EQ(allocations, 2);
}

}  // namespace
