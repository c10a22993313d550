// What every concrete model shares: pin fields and the pin resistance map,
// resistance queries, port type tables, the parameter protocol, logic-level
// access to ports.  (Registration under a type name is the plug-in layer's:
// plugin/model_registration.hpp.)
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
#include "parameters/clock_state.hpp"
#include "parameters/parameter_table.hpp"
#include "parameters/pins.hpp"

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

    // A [0, DBL_MAX] row per pin; models with further rows define their own
    // with table_with_pins.
    static const parameter_map& parameter_table() {
        static const parameter_map table = table_with_pins({});
        return table;
    }

    int num_inputs() override { return Inputs; }
    int num_outputs() override { return Outputs; }
    int input_port_type(const int& index) override { return port_type(index, Inputs); }
    int output_port_type(const int& index) override { return port_type(index, Outputs); }
    bool input_port_is_complex(const int& index) override { return input_port_type(index) == 1; }
    bool output_port_is_complex(const int& index) override { return output_port_type(index) == 1; }

    double input_resistance(const int& index) override { return pin_fields_[input_slot(index)]; }
    double output_resistance(const int& index) override { return pin_fields_[output_slot(index)]; }

    bool set_string_parameter(const std::string&, const std::string&) override { return false; }

    // All or nothing: the type's table (built on the first call, which may
    // run out of memory) is reached before anything is stored.
    int set_parameter(const std::string& name, double value) override {
        const int slot = pin_slot(name);
        if (slot >= 0) {
            const auto& rows = pin_rows();
            pin_fields_[slot] = value;
            return row_status(rows[slot], value, true);
        }
        const parameter_map& table = Model::parameter_table();
        const bool recognised = model().store_own_parameter(name, value);
        return parameter_status(table, name, value, recognised);
    }

    std::string parameter_range(const std::string& name) override {
        return parameter_range_text(Model::parameter_table(), name);
    }

protected:
    model_skeleton() {
        for (int i = 0; i < pin_count; ++i) pin_fields_[i] = i < Inputs ? DBL_MAX : 0.0;
        pin_fields_[pin_count] = 0.0;
    }

    // Names a model accepts beyond its pins (state, model parameters).
    bool store_own_parameter(const std::string&, double) { return false; }

    // The model's own rows, as they read in interval notation, and a
    // [0, DBL_MAX] row per pin.
    static parameter_map table_with_pins(std::initializer_list<parameter_row> own_rows) {
        parameter_map table = make_parameter_table(own_rows);
        for (const std::string& name : pin_names()) add_resistance_row(table, name);
        return table;
    }

    bool input_level(int port) const { return to_level(read_input_real(port)); }
    // 1.0 or 0.0, converted rather than chosen: no branch on the level.
    void write_level(int port, bool level) const { write_output(port, static_cast<double>(level)); }
    void write_state(int port, std::int32_t value) const {
        write_output(port, static_cast<double>(value));
    }

    // A step of a model clocked by input 0 that writes its state to output 0.
    template <class Edge>
    void clocked_step(clock_state& state, Edge on_edge) const {
        write_state(0, state.step(input_level(0), on_edge));
    }

private:
    Model& model() { return static_cast<Model&>(*this); }

    // Every port of this library carries real values: type 0, also for an
    // index without a port.
    static int port_type(int, int) { return 0; }

    // The pin resistance map, kept in pin order: the slot of the pin whose
    // name (pin_name) a resistance query for this port index looks up, or
    // pin_count, the slot that holds 0.0, when no pin has that name.  A side
    // with one port names its pin without a number, so every index finds it.
    static constexpr int input_slot(int index) {
        if (Inputs == 1) return 0;
        return index >= 0 && index < Inputs ? index : pin_count;
    }
    static constexpr int output_slot(int index) {
        if (Outputs == 1) return Inputs;
        return index >= 0 && index < Outputs ? Inputs + index : pin_count;
    }

    // The slot of the pin that name is exactly (one of pin_names()), or -1:
    // "RIN" / "ROUT" alone on a side with one port, else followed by the
    // port number 1..count in decimal without leading zeros.
    static int pin_slot(const std::string& name) {
        if (name.size() < 3 || name[0] != 'R') return -1;
        if (name.size() >= 4 && std::char_traits<char>::compare(name.data(), "ROUT", 4) == 0) {
            return side_slot(name, 4, Outputs, Inputs);
        }
        if (std::char_traits<char>::compare(name.data(), "RIN", 3) == 0) return side_slot(name, 3, Inputs, 0);
        return -1;
    }

    static int side_slot(const std::string& name, std::size_t prefix, int count, int first_slot) {
        if (count == 1) return name.size() == prefix ? first_slot : -1;
        if (name.size() == prefix || name[prefix] == '0') return -1;
        int number = 0;
        for (std::size_t i = prefix; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            number = number * 10 + (name[i] - '0');
            if (number > count) return -1;
        }
        return first_slot + number - 1;
    }

    // The parameter table's row of each pin, found once per type.
    static const std::array<const kerno::bound_pair*, pin_count>& pin_rows() {
        static const std::array<const kerno::bound_pair*, pin_count> rows = [] {
            std::array<const kerno::bound_pair*, pin_count> result{};
            const parameter_map& table = Model::parameter_table();
            for (int i = 0; i < pin_count; ++i) {
                const auto row = table.find(pin_names()[i]);
                result[i] = row == table.end() ? nullptr : &row->second;
            }
            return result;
        }();
        return rows;
    }

    // One double per pin, inputs first, and a last slot of 0.0 that answers
    // a resistance query for a name without a pin.
    std::array<double, pin_count + 1> pin_fields_;
};

}  // namespace kerno::tovar
