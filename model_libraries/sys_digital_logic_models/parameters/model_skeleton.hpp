// What every concrete model shares: pin fields and the pin resistance map,
// resistance queries, port type tables, the parameter protocol, logic-level
// access to ports, and registration under a type name.
//
// A model derives from model_skeleton<itself, inputs, outputs> and supplies
// calculate(); optionally store_own_parameter() for names beyond its pins
// and parameter_table() when its table holds more than pin resistances.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <map>
#include <string>

#include "framework/numeric.hpp"
#include "framework/system_model_base.hpp"
#include "parameters/parameter_table.hpp"
#include "parameters/pins.hpp"
#include "plugin/registry.hpp"

namespace kerno::tovar {

template <class Model, int Inputs, int Outputs>
class model_skeleton : public system_model_base {
public:
    static constexpr int input_count = Inputs;
    static constexpr int output_count = Outputs;
    static constexpr int pin_count = Inputs + Outputs;

    // Pin names in pin order: inputs by port index, then outputs.
    static const std::array<std::string, pin_count>& pin_names() {
        static const std::array<std::string, pin_count> names = [] {
            std::array<std::string, pin_count> result;
            for (int i = 0; i < Inputs; ++i) result[i] = pin_name(pin_side::input, Inputs, i);
            for (int j = 0; j < Outputs; ++j) result[Inputs + j] = pin_name(pin_side::output, Outputs, j);
            return result;
        }();
        return names;
    }

    // A [0, DBL_MAX] row per pin; models with further rows define their own.
    static const parameter_map& parameter_table() {
        static const parameter_map table = resistance_table();
        return table;
    }

    int num_inputs() override { return Inputs; }
    int num_outputs() override { return Outputs; }
    int input_port_type(const int& index) override { return port_type(index, Inputs); }
    int output_port_type(const int& index) override { return port_type(index, Outputs); }
    bool input_port_is_complex(const int& index) override { return input_port_type(index) == 1; }
    bool output_port_is_complex(const int& index) override { return output_port_type(index) == 1; }

    double input_resistance(const int& index) override {
        return resistance(pin_name(pin_side::input, Inputs, index));
    }
    double output_resistance(const int& index) override {
        return resistance(pin_name(pin_side::output, Outputs, index));
    }

    bool set_string_parameter(const std::string&, const std::string&) override { return false; }

    int set_parameter(const std::string& name, double value) override {
        const bool recognised = store_pin(name, value) || model().store_own_parameter(name, value);
        return parameter_status(Model::parameter_table(), name, value, recognised);
    }

    std::string parameter_range(const std::string& name) override {
        return parameter_range_text(Model::parameter_table(), name);
    }

protected:
    model_skeleton() {
        for (int i = 0; i < pin_count; ++i) {
            pin_fields_[i] = i < Inputs ? DBL_MAX : 0.0;
            pin_resistances_[pin_names()[i]] = pin_fields_[i];
        }
    }

    // Names a model accepts beyond its pins (state, model parameters).
    bool store_own_parameter(const std::string&, double) { return false; }

    static parameter_map resistance_table() {
        parameter_map table;
        for (const std::string& name : pin_names()) add_resistance_row(table, name);
        return table;
    }

    bool input_level(int port) const { return to_level(read_input(port, 0).as_real()); }
    void write_level(int port, bool level) const { write_output(port, level ? 1.0 : 0.0); }
    void write_state(int port, std::int32_t value) const {
        write_output(port, static_cast<double>(value));
    }

private:
    Model& model() { return static_cast<Model&>(*this); }

    // Every port of this library carries real values: type 0, also for an
    // index without a port.
    static int port_type(int, int) { return 0; }

    double resistance(const std::string& name) const {
        const auto entry = pin_resistances_.find(name);
        return entry == pin_resistances_.end() ? 0.0 : entry->second;
    }

    bool store_pin(const std::string& name, double value) {
        for (int i = 0; i < pin_count; ++i) {
            if (name == pin_names()[i]) {
                pin_fields_[i] = value;
                pin_resistances_[name] = value;
                return true;
            }
        }
        return false;
    }

    std::array<double, pin_count> pin_fields_;
    std::map<std::string, double> pin_resistances_;
};

// Registers Model under its type name when the library loads.
template <class Model>
struct model_registration {
    explicit model_registration(const char* name) {
        register_model(name, []() -> system_model_base* { return new Model(); });
    }
};

}  // namespace kerno::tovar
