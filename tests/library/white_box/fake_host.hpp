// Fake host callbacks for the white-box tests: each records its call (number,
// the port it was given, the addresses it was given, a value it passed) in a
// global log and answers from global tables.  Callbacks have no context
// pointer, so one global fake host serves the test running at the time.
#pragma once

#include <cstring>
#include <vector>

#include "framework/host_callback_table.hpp"
#include "framework/system_model_base.hpp"
#include "same_double.hpp"

namespace spine_test {

struct recorded_call {
    int number;
    int port;              // *port as the callback saw it
    const int* port_address;
    int sub_index;         // *sub_index, or -999 where the callback has none
    double value;          // the value written (callbacks 3, 8, 11), else 0
    int format_on_entry[5];  // callback 2: the five ints when it was entered
};

struct fake_host {
    static constexpr int ports = 8;

    std::vector<recorded_call> log;
    int kind[ports] = {};  // callback 18
    double real[ports] = {};
    double imag[ports] = {};
    int format[ports][5] = {};  // callback 2 fills these
    double attribute_a[ports] = {};
    double attribute_b[ports] = {};
    bool qualifies[ports] = {};

    void clear() { *this = fake_host(); }

    static fake_host& get() {
        static fake_host host;
        return host;
    }

    static int index(const int* port) { return *port >= 0 && *port < ports ? *port : 0; }

    void note(int number, const int* port, const int* sub_index, double value) {
        recorded_call call{number, *port, port, sub_index ? *sub_index : -999, value, {0, 0, 0, 0, 0}};
        log.push_back(call);
    }

    std::vector<int> numbers() const {
        std::vector<int> result;
        for (const recorded_call& call : log) result.push_back(call.number);
        return result;
    }
};

inline kerno::tovar::complex_pair fake_read_complex(const int* port, const int* sub_index) {
    fake_host& h = fake_host::get();
    h.note(0, port, sub_index, 0.0);
    return {h.real[fake_host::index(port)], h.imag[fake_host::index(port)]};
}

inline double fake_read_real(const int* port, const int* sub_index) {
    fake_host& h = fake_host::get();
    h.note(1, port, sub_index, 0.0);
    return h.real[fake_host::index(port)];
}

inline double fake_read_fixed(const int* port, const int* sub_index, int* word_length,
                              int* fraction_length, int* overflow_mode, int* rounding_mode,
                              int* signedness) {
    fake_host& h = fake_host::get();
    h.note(2, port, sub_index, 0.0);
    int* fields[5] = {word_length, fraction_length, overflow_mode, rounding_mode, signedness};
    for (int i = 0; i < 5; ++i) {
        h.log.back().format_on_entry[i] = *fields[i];
        *fields[i] = h.format[fake_host::index(port)][i];
    }
    return h.real[fake_host::index(port)];
}

inline void fake_write_output(const int* port, const double* value) {
    fake_host::get().note(3, port, nullptr, *value);
}

inline double fake_attribute_a(const int* port) {
    fake_host& h = fake_host::get();
    h.note(6, port, nullptr, 0.0);
    return h.attribute_a[fake_host::index(port)];
}

inline void fake_set_attribute_a(const int* port, const double* value) {
    fake_host::get().note(8, port, nullptr, *value);
}

inline double fake_attribute_b(const int* port) {
    fake_host& h = fake_host::get();
    h.note(9, port, nullptr, 0.0);
    return h.attribute_b[fake_host::index(port)];
}

inline void fake_set_attribute_b(const int* port, const double* value) {
    fake_host::get().note(11, port, nullptr, *value);
}

inline int fake_input_kind(const int* port) {
    fake_host& h = fake_host::get();
    h.note(18, port, nullptr, 0.0);
    return h.kind[fake_host::index(port)];
}

inline bool fake_input_qualifies(const int* port) {
    fake_host& h = fake_host::get();
    h.note(19, port, nullptr, 0.0);
    return h.qualifies[fake_host::index(port)];
}

template <class Callback>
kerno::tovar::generic_callback as_generic(Callback callback) {
    return reinterpret_cast<kerno::tovar::generic_callback>(callback);
}

// The fake callback of a number the library calls, or null.
inline kerno::tovar::generic_callback fake_callback(int number) {
    switch (number) {
        case 0: return as_generic(fake_read_complex);
        case 1: return as_generic(fake_read_real);
        case 2: return as_generic(fake_read_fixed);
        case 3: return as_generic(fake_write_output);
        case 6: return as_generic(fake_attribute_a);
        case 8: return as_generic(fake_set_attribute_a);
        case 9: return as_generic(fake_attribute_b);
        case 11: return as_generic(fake_set_attribute_b);
        case 18: return as_generic(fake_input_kind);
        case 19: return as_generic(fake_input_qualifies);
        default: return nullptr;
    }
}

inline void store_fake_callbacks(kerno::tovar::system_model_base& model) {
    for (int number : {0, 1, 2, 3, 6, 8, 9, 11, 18, 19}) model.callbacks().store(number, fake_callback(number));
}

using sdlm::testing::same_double;

// A model with a given number of ports that keeps every base default, so the
// generic operations of system_model_base can be driven directly.
class test_model : public kerno::tovar::system_model_base {
public:
    test_model(int inputs, int outputs) : inputs_(inputs), outputs_(outputs) {}
    int num_inputs() override { return inputs_; }
    int num_outputs() override { return outputs_; }

    using system_model_base::read_input;
    using system_model_base::write_output;

private:
    int inputs_;
    int outputs_;
};

}  // namespace spine_test
