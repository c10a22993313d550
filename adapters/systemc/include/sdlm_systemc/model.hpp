// The library's model types as SystemC modules.
//
//   sdlm::systemc::model counter("counter", "divn", {{"N", 3}});
//   counter.input("CLK")(clock);
//   counter.output("Y")(divided);
//
// A module has one input port and one output port per port of its type, in
// port order, named as the catalogue names them (sdlm describe TYPE):
// `inputs` and `outputs` hold them, `input(NAME)` and `output(NAME)` find
// one.  model has sc_in<bool>/sc_out<bool> ports (high is true);
// real_model has sc_in<double>/sc_out<double> ports carrying the models'
// real levels (0.5 or more is high).  The element behind a module is
// created, given its parameters and initialised in the constructor; a
// parameter that the type does not know, or a value outside its range, is
// an SC_REPORT_ERROR naming the module and the parameter.
//
// How a module evaluates (model_engine below):
// - its process runs in every delta cycle in which one of its inputs
//   changed, and once in the first delta cycle of the simulation, after the
//   values written during initialisation have arrived (not on the
//   construction defaults of the signals); each run is one calculate();
// - a data input sampled at the clock edge (dff D, jkff J and K) is given
//   the value it had before the current time step, however the edge and the
//   data are ordered in delta cycles;
// - when a flip-flop or latch runs again in the same time step (an input
//   settled later), its clock level and output state are first set back to
//   what they were before the time step, so the last calculate() of a time
//   step is the one step from the state before it, with the settled inputs:
//   one step per time step, as the models expect;
// - throughout the first time step (time 0 and its delta cycles) the model
//   takes its clock's present level as the level before: a clock that starts
//   high, or whose first edge is at time 0, does not clock it; the first edge
//   that counts is one after the start;
// - a module that runs more often in one time step than an acyclic design
//   can make it run (the number of modules plus 100) is on a combinational
//   loop that does not settle: SC_REPORT_ERROR naming it and the time.
#pragma once

#include <systemc>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdlm/catalogue.hpp"
#include "sdlm/element.hpp"
#include "sdlm/library.hpp"

namespace sdlm::systemc {

struct parameter_setting {
    std::string name;
    double value;
};

// The library that modules created from now on load (by default the one of
// the package this adapter was built against).  A load failure is an
// SC_REPORT_ERROR naming the file.
void use_library(const std::string& path);
const sdlm::library& loaded_library();

// The host side of one module: its element and the rules above.
class model_engine {
public:
    model_engine(const std::string& module_name, std::string_view type_name,
                 const std::vector<parameter_setting>& parameters);
    ~model_engine();
    model_engine(const model_engine&) = delete;
    model_engine& operator=(const model_engine&) = delete;

    const catalogue::model_type& type() const { return *type_; }
    // One evaluation at the current simulation time with these input levels.
    void evaluate(const std::vector<double>& inputs);
    double output(int port) const { return outputs_[static_cast<std::size_t>(port)]; }

private:
    void set_parameters(const std::vector<parameter_setting>& parameters);
    void begin_time_step(const std::vector<double>& inputs);
    void rewind_state();
    void note_clock_change(const std::vector<double>& inputs);
    void check_settling();
    bool has_state(const char* name) const;
    double clock_level(const std::vector<double>& inputs) const;

    std::string module_name_;
    const catalogue::model_type* type_;
    std::unique_ptr<sdlm::element> element_;
    bool rewindable_ = false;
    bool started_ = false;
    bool in_first_step_ = false;
    sc_core::sc_time step_time_;
    int evaluations_in_step_ = 0;
    int clock_changes_in_step_ = 0;
    std::vector<double> inputs_seen_;          // at the last evaluation
    std::vector<double> inputs_before_step_;   // at the end of the last time step
    std::vector<double> outputs_;              // as the model wrote them
    std::vector<double> outputs_before_step_;
    double clock_before_step_ = 0.0;
    bool warned_repeated_clock_ = false;
};

template <class Value>
class basic_model : public sc_core::sc_module {
public:
    sc_core::sc_vector<sc_core::sc_in<Value>> inputs;
    sc_core::sc_vector<sc_core::sc_out<Value>> outputs;

    basic_model(sc_core::sc_module_name name, std::string_view type_name,
                const std::vector<parameter_setting>& parameters = {})
        : sc_core::sc_module(name),
          inputs("inputs"),
          outputs("outputs"),
          engine_(this->name(), type_name, parameters) {
        const auto& type = engine_.type();
        inputs.init(type.inputs.size(), [&](const char*, std::size_t i) {
            return new sc_core::sc_in<Value>(type.inputs[i].name);
        });
        outputs.init(type.outputs.size(), [&](const char*, std::size_t i) {
            return new sc_core::sc_out<Value>(type.outputs[i].name);
        });
        SC_METHOD(evaluate);
        for (auto& port : inputs) sensitive << port;
        sensitive << first_evaluation_;
        dont_initialize();
    }

    SC_HAS_PROCESS(basic_model);

    sc_core::sc_in<Value>& input(std::string_view port_name) {
        return inputs[index_of(engine_.type().inputs, port_name, "input")];
    }
    sc_core::sc_out<Value>& output(std::string_view port_name) {
        return outputs[index_of(engine_.type().outputs, port_name, "output")];
    }
    const catalogue::model_type& type() const { return engine_.type(); }

private:
    void start_of_simulation() override { first_evaluation_.notify(sc_core::SC_ZERO_TIME); }

    void evaluate() {
        levels_.resize(inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) levels_[i] = static_cast<double>(inputs[i].read());
        engine_.evaluate(levels_);
        for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i].write(as_value(engine_.output(static_cast<int>(i))));
    }

    static Value as_value(double level) {
        if constexpr (std::is_same_v<Value, bool>) {
            return level >= 0.5;
        } else {
            return level;
        }
    }

    std::size_t index_of(const std::vector<catalogue::port>& ports, std::string_view port_name,
                         const char* direction) const {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (port_name == ports[i].name) return i;
        }
        std::string known;
        for (const auto& port : ports) known += (known.empty() ? "" : ", ") + std::string(port.name);
        const std::string message = std::string(this->name()) + ": " + engine_.type().name + " has no " +
                                    direction + " named '" + std::string(port_name) + "' (it has " + known + ")";
        SC_REPORT_ERROR("sdlm/systemc", message.c_str());
        return 0;  // not reached: errors throw
    }

    model_engine engine_;
    sc_core::sc_event first_evaluation_;
    std::vector<double> levels_;
};

using model = basic_model<bool>;
using real_model = basic_model<double>;

}  // namespace sdlm::systemc
