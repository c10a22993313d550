// The base of every model: the virtual operations that the hooks reach, each
// with its default, the instance's host callbacks, and the two accesses
// through which a model reads its inputs and writes its outputs.
#pragma once

#include <string>
#include <vector>

#include "framework/host_callback_table.hpp"
#include "framework/port_value.hpp"

namespace kerno::tovar {

class system_model_base {
public:
    system_model_base() = default;
    system_model_base(const system_model_base&) = delete;
    system_model_base& operator=(const system_model_base&) = delete;
    virtual ~system_model_base();

    virtual int input_port_type(const int& index);
    virtual int output_port_type(const int& index);
    virtual double input_resistance(const int& index);
    virtual double output_resistance(const int& index);
    virtual int num_inputs();
    virtual int num_outputs();
    virtual bool input_port_is_complex(const int& index);
    virtual bool output_port_is_complex(const int& index);
    virtual void host_notify();
    virtual int query_int_a();
    virtual int query_int_b();
    virtual int query_int_c();
    virtual double query_real();
    virtual void propagate_attribute_a();
    virtual void propagate_attribute_b();
    virtual bool query_flag_a();
    virtual bool query_flag_b();
    virtual int calculate();
    virtual int initialize();
    virtual int finalize();
    virtual int query_int_d();
    virtual int query_int_e();
    virtual void named_operation(const std::string& name, void* v1, void* v2, void* v3, void* v4,
                                 void* v5, void* v6, void* v7, void* v8, void* v9, void* v10,
                                 void* v11, void* v12, void* v13);
    virtual bool vector_operation(std::vector<double>& values, double x);
    virtual std::vector<double>* double_vector_parameter(const std::string& name);
    virtual std::vector<std::string>* string_vector_parameter(const std::string& name);
    virtual bool set_string_parameter(const std::string& name, const std::string& value);
    virtual int set_parameter(const std::string& name, double value);
    virtual std::string get_string_parameter(const std::string& name);
    virtual std::string parameter_range(const std::string& name);
    virtual int parameter_code(const std::string& name);
    virtual int query_int_g();

    host_callback_table& callbacks() { return callbacks_; }
    const host_callback_table& callbacks() const { return callbacks_; }

    // Asks the host for the kind of input port (callback 18) and its value:
    // callback 1 for a real input; otherwise callback 18 once more, then
    // callback 0 (complex) or callback 2 (fixed-point, quantised here).
    port_value read_input(int port, int sub_index) const {
        if (callbacks_.input_kind()(&port) == port_value::real_kind) {
            return port_value(callbacks_.read_input_real()(&port, &sub_index));
        }
        return read_non_real_input(port, sub_index);
    }

    // read_input(port, 0).as_real() with the same callbacks, the value
    // returned in a register: what the models compare with 0.5 at every step.
    double read_input_real(int port) const {
        if (callbacks_.input_kind()(&port) == port_value::real_kind) {
            return callbacks_.read_input_real()(&port, &no_sub_index);
        }
        return read_non_real_input_value(port);
    }

    // Hands a real output value to the host (callback 3).
    void write_output(int port, double value) const { callbacks_.write_output_real()(&port, &value); }

private:
    static constexpr int no_sub_index = 0;

    port_value read_non_real_input(int port, int sub_index) const;
    double read_non_real_input_value(int port) const;
    void propagate_attribute(get_input_attribute_callback read, write_output_callback write);

    host_callback_table callbacks_;
};

}  // namespace kerno::tovar
