#include "sdlm_systemc/model.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace sdlm::systemc {
namespace {

const char* const message_type = "sdlm/systemc";

[[noreturn]] void report_error(const std::string& message) {
    SC_REPORT_ERROR(message_type, message.c_str());
    throw std::logic_error(message);  // not reached: errors throw sc_report
}

std::string& library_path() {
    static std::string path = SDLM_SYSTEMC_DEFAULT_LIBRARY;
    return path;
}

std::unique_ptr<sdlm::library>& library_slot() {
    static std::unique_ptr<sdlm::library> loaded;
    return loaded;
}

// Engines alive in this process: an acyclic design of n modules settles in
// at most about n delta cycles.
int& live_engines() {
    static int count = 0;
    return count;
}

// The states that a flip-flop or latch can be set back to: its clock level
// and its output state, which its outputs show.
const char* const clock_state = "M_PRIV_CLK_STATUS";
const char* const rewindable_states[] = {clock_state, "M_PRIV_OUT_STATUS", "M_PRIV_OUT"};

bool is_rewindable(const char* state) {
    for (const char* known : rewindable_states) {
        if (std::strcmp(state, known) == 0) return true;
    }
    return false;
}

std::string number_text(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

}  // namespace

void use_library(const std::string& path) {
    library_path() = path;
    library_slot().reset();
}

const sdlm::library& loaded_library() {
    auto& loaded = library_slot();
    if (!loaded) {
        try {
            loaded = std::make_unique<sdlm::library>(library_path());
        } catch (const sdlm::library_error& error) {
            report_error(error.what());
        }
    }
    return *loaded;
}

model_engine::model_engine(const std::string& module_name, std::string_view type_name,
                           const std::vector<parameter_setting>& parameters)
    : module_name_(module_name), type_(catalogue::find(type_name)) {
    if (type_ == nullptr) {
        report_error(module_name_ + ": no model type '" + std::string(type_name) + "' (the types are " +
                     catalogue::type_list() + ")");
    }
    element_ = std::make_unique<sdlm::element>(loaded_library(), type_->name);
    set_parameters(parameters);
    element_->initialize();
    rewindable_ = type_->sequential();
    for (const char* state : type_->states) rewindable_ = rewindable_ && is_rewindable(state);
    outputs_.assign(type_->outputs.size(), 0.0);  // what initialize() leaves: state 0
    ++live_engines();
}

model_engine::~model_engine() {
    element_->finalize();
    --live_engines();
}

void model_engine::set_parameters(const std::vector<parameter_setting>& parameters) {
    for (const auto& [name, value] : parameters) {
        const int status = element_->set_parameter(name, value);
        if (status == SDLM_STATUS_UNKNOWN) {
            report_error(module_name_ + ": " + type_->name + " has no parameter '" + name + "'");
        }
        if (status == SDLM_STATUS_OUT_OF_RANGE) {
            report_error(module_name_ + ": parameter " + name + " = " + number_text(value) +
                         " is outside its range " + element_->parameter_range(name));
        }
    }
}

void model_engine::evaluate(const std::vector<double>& inputs) {
    const sc_core::sc_time now = sc_core::sc_time_stamp();
    if (!started_ || now != step_time_) {
        begin_time_step(inputs);
        step_time_ = now;
    } else if (rewindable_) {
        rewind_state();
    }
    if (in_first_step_ && has_state(clock_state)) element_->set_parameter(clock_state, clock_level(inputs));
    if (type_->sequential() && !rewindable_) note_clock_change(inputs);
    check_settling();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bool before_edge = type_->inputs[i].role == catalogue::port_role::data_before_edge;
        element_->set_real(static_cast<int>(i), before_edge ? inputs_before_step_[i] : inputs[i]);
    }
    inputs_seen_ = inputs;
    element_->calculate();
    for (std::size_t i = 0; i < outputs_.size(); ++i) outputs_[i] = element_->output(static_cast<int>(i));
}

// The first evaluation of a time step: what the last time step ended with
// is what this one starts from.  Throughout the first time step of the
// simulation the model takes its clock's present level as the level before
// (evaluate), so neither a clock that starts high nor one whose first edge
// is at the start clocks it.
void model_engine::begin_time_step(const std::vector<double>& inputs) {
    in_first_step_ = !started_;
    if (!started_) {
        started_ = true;
        inputs_seen_ = inputs;
    }
    inputs_before_step_ = inputs_seen_;
    outputs_before_step_ = outputs_;
    clock_before_step_ = clock_level(inputs_seen_);
    evaluations_in_step_ = 0;
    clock_changes_in_step_ = 0;
}

// A later evaluation in the same time step: a flip-flop or latch goes back
// to the state it had before the step, so this calculate() replaces the
// earlier ones.
void model_engine::rewind_state() {
    const int main_output = type_->output_with(catalogue::port_role::output);
    for (const char* state : type_->states) {
        const double value = std::strcmp(state, clock_state) == 0
                                 ? clock_before_step_
                                 : outputs_before_step_[static_cast<std::size_t>(main_output)];
        element_->set_parameter(state, value);
    }
}

// Counters and registers cannot go back, but their only input is the clock:
// they see more than one change in a time step only from a clock that
// changes twice in it (a glitch of the logic that makes it).
void model_engine::note_clock_change(const std::vector<double>& inputs) {
    if (clock_level(inputs) == clock_level(inputs_seen_)) return;
    if (++clock_changes_in_step_ > 1 && !warned_repeated_clock_) {
        warned_repeated_clock_ = true;
        const std::string message = module_name_ + ": the clock changed more than once at " +
                                    step_time_.to_string() + "; each rising edge counts";
        SC_REPORT_WARNING(message_type, message.c_str());
    }
}

void model_engine::check_settling() {
    const int limit = live_engines() + 100;
    if (++evaluations_in_step_ > limit) {
        report_error(module_name_ + ": evaluated " + std::to_string(limit) + " times at " +
                     step_time_.to_string() + " without its inputs settling: a combinational loop");
    }
}

bool model_engine::has_state(const char* name) const {
    for (const char* state : type_->states) {
        if (std::strcmp(state, name) == 0) return true;
    }
    return false;
}

double model_engine::clock_level(const std::vector<double>& inputs) const {
    const int clock = type_->input_with(catalogue::port_role::clock);
    if (clock < 0) return 0.0;
    return inputs[static_cast<std::size_t>(clock)] >= 0.5 ? 1.0 : 0.0;
}

}  // namespace sdlm::systemc
