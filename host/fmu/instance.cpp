/*
 * Runs one exported bench as an FMI 2.0 co-simulation instance: it loads settings, bench text and
 * library from the resource directory, builds a circuit from them and steps it on request. A value
 * reference is an index into variables_, and parameter_values_ and input_values_ run parallel to
 * it, so build() refills the three together. The life-cycle methods move phase_ on without testing
 * it, so a caller asks allowed() first. Refused calls go through refuse(), which logs them and
 * leaves the instance failed until reset(), while a failed load or build throws
 * std::runtime_error.
 */
#include "instance.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "sdlm/file_text.hpp"
#include "sdlm/run.hpp"

namespace sdlm::fmu {
namespace {

// A result other than 0 from read_whole_file is taken as an errno number and put into words by
// strerror.
std::string read_file(const std::string& path) {
    std::string text;
    if (const int error = read_whole_file(path, text)) {
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    }
    return text;
}

// Joins the errors with "; " and leaves warnings out, so a list of warnings alone gives an empty
// text.
std::string diagnostics_text(const bench::diagnostics& found) {
    std::string text;
    for (const auto& d : found) {
        if (!d.warning) text += (text.empty() ? "" : "; ") + d.text();
    }
    return text;
}

// do_step has nothing to do between steps, so it hands this to run_steps_in_order; values are read
// through the getters after the call.
struct ignore_steps {
    void operator()(std::int64_t) {}
};

}  // namespace

instance::instance(std::string name, const fmi2CallbackFunctions& callbacks, bool logging,
                   const std::string& resource_directory, const std::string& guid)
    : name_(std::move(name)), callbacks_(callbacks), logging_(logging), resources_(resource_directory) {
    // The settings come first because they name the bench and library files and give the step that
    // the GUID check needs.
    const std::string settings_path = resources_ + "/" + settings_file;
    if (const auto problem = parse_settings(read_file(settings_path), settings_)) {
        throw std::runtime_error(settings_path + ": " + *problem);
    }
    const std::string bench_text = read_file(resources_ + "/" + settings_.bench_file);
    // The GUID depends on the bench text and the step, so it is worked out from the raw text,
    // before parsing.
    const std::string expected = guid_of(bench_text, settings_.step);
    if (guid != expected) {
        throw std::runtime_error("the GUID " + guid + " is not this FMU's (" + expected +
                                 "): the model description and the resources come from different exports");
    }
    bench::diagnostics found;
    bench_ = bench::parse(bench_text, settings_.bench_file, found);
    if (bench::has_errors(found)) throw std::runtime_error(diagnostics_text(found));
    try {
        library_ = std::make_unique<library>(resources_ + "/" + settings_.library_file);
    } catch (const library_error& error) {
        throw std::runtime_error(error.what());
    }
    build();
}

instance::~instance() {
    // finalize() needs live elements, so this precedes the reset of circuit_.
    finish();
    circuit_.reset();  // the elements go before their library
}

// Works from bench_ and library_, which stay loaded, so reset() can come here again without
// reading a file.
void instance::build() {
    circuit_.reset();
    bench::diagnostics found;
    circuit_ = bench::circuit::build(*library_, bench_, found);
    if (!circuit_) throw std::runtime_error(diagnostics_text(found));
    variables_ = variables_of(bench_, *circuit_, found);
    if (bench::has_errors(found)) throw std::runtime_error(diagnostics_text(found));
    parameter_values_.assign(variables_.size(), 0.0);
    // These pointers lead into the circuit just built; those of the previous circuit died with it.
    // Entries that are not inputs stay null.
    input_values_.assign(variables_.size(), nullptr);
    for (std::size_t i = 0; i < variables_.size(); ++i) {
        const variable& v = variables_[i];
        if (v.role == causality::parameter) parameter_values_[i] = v.start;
        if (v.role == causality::input) input_values_[i] = circuit_->input_value(v.net);
    }
    phase_ = phase::instantiated;
    initialized_ = false;
    start_time_ = 0.0;
    steps_done_ = 0;
}

// The flag makes this harmless after terminate() or before initialization: finalize() is called at
// most once per initialize().
void instance::finish() {
    if (initialized_ && circuit_) circuit_->finalize();
    initialized_ = false;
}

void instance::log(fmi2Status status, const char* category, const std::string& message) const {
    if (callbacks_.logger == nullptr) return;
    // Only fmi2OK messages depend on the logging switch; warnings and errors reach the logger
    // either way.
    if (status == fmi2OK && !logging_) return;
    // The message goes through "%s" so that a percent sign in a name or path is not read as a
    // format.
    callbacks_.logger(callbacks_.componentEnvironment, name_.c_str(), status, category, "%s", message.c_str());
}

fmi2Status instance::refuse(const char* function, const std::string& message) {
    log(fmi2Error, "logStatusError", std::string(function) + ": " + message);
    phase_ = phase::failed;
    return fmi2Error;
}

bool instance::allowed(const char* function, unsigned allowed) {
    if ((static_cast<unsigned>(phase_) & allowed) != 0) return true;
    static const char* const names[] = {"instantiated", "initialization mode", "step complete", "terminated",
                                        "error"};
    const unsigned bit = static_cast<unsigned>(phase_);
    // Turns the phase bit into an index: 4 (stepping) gives 2, "step complete". The name is picked
    // before refuse() sets phase_ to failed.
    const char* now = names[bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : bit == 8 ? 3 : 4];
    refuse(function, std::string("not allowed in the state '") + now + "'");
    return false;
}

fmi2Status instance::setup(double start_time) {
    if (!std::isfinite(start_time)) return refuse("fmi2SetupExperiment", "the start time is not finite");
    start_time_ = start_time;
    return fmi2OK;
}

fmi2Status instance::enter_initialization() {
    phase_ = phase::initialization;
    return fmi2OK;
}

fmi2Status instance::exit_initialization() {
    // Set before the call, so that finalize() still follows when an element answers initialize()
    // with a status other than 0.
    initialized_ = true;
    const bool ok = circuit_->initialize();
    phase_ = phase::stepping;
    if (ok) return fmi2OK;
    log(fmi2Warning, "logStatusWarning", "an instance answered initialize() with a status other than 0");
    return fmi2Warning;
}

fmi2Status instance::terminate() {
    // Without a completed initialization there is nothing to finalize, and that counts as success.
    const bool ok = !initialized_ || circuit_->finalize();
    initialized_ = false;
    phase_ = phase::terminated;
    if (ok) return fmi2OK;
    log(fmi2Warning, "logStatusWarning", "an instance answered finalize() with a status other than 0");
    return fmi2Warning;
}

fmi2Status instance::reset() {
    finish();
    build();
    return fmi2OK;
}

fmi2Status instance::do_step(double communication_point, double step_size) {
    const char* const function = "fmi2DoStep";
    const double step = settings_.step;
    if (!std::isfinite(step_size) || step_size <= 0.0) {
        return refuse(function, "the communication step size " + bench::format_number(step_size) +
                                    " is not a number of seconds above 0");
    }
    const double now = time();
    // The second term widens the tolerance as time grows, as the rounding of doubles does. With a
    // step of 0.001 at time 0.005 the limit is about 1e-9. The negated test also refuses a NaN.
    if (!(std::fabs(communication_point - now) <= 1e-6 * step + 1e-12 * std::fabs(now))) {
        return refuse(function, "the communication point " + bench::format_number(communication_point) +
                                    " is not the time the FMU has reached, " + bench::format_number(now));
    }
    const double ratio = step_size / step;
    const double steps = std::round(ratio);
    // With a bench step of 0.001, a size of 0.01 rounds to 10 steps and passes; 0.0104 also rounds
    // to 10 but is 0.0004 off and is refused; 0.0004 rounds to 0 and fails the lower bound. The
    // upper bound keeps the cast to int64 in range.
    if (!(steps >= 1.0 && steps < 9.0e18) || std::fabs(steps * step - step_size) > 1e-9 * step_size) {
        return refuse(function, "the communication step size " + bench::format_number(step_size) +
                                    " is not a whole multiple of the bench step " + bench::format_number(step));
    }
    const auto count = static_cast<std::int64_t>(steps);
    ignore_steps nothing;
    const bench::run_result result = bench::run_steps_in_order(*circuit_, count, nothing);
    // Time is derived from this count rather than summed, so rounding does not build up over many
    // calls. It advances even when a status was not 0.
    steps_done_ += count;
    if (result.statuses_ok) return fmi2OK;
    log(fmi2Warning, "logStatusWarning", "an instance answered calculate() with a status other than 0");
    return fmi2Warning;
}

// A failed lookup has already been logged and has failed the instance, so callers just return
// fmi2Error on null.
const variable* instance::find(const char* function, fmi2ValueReference reference, bool boolean) {
    if (reference >= variables_.size()) {
        refuse(function, "unknown value reference " + std::to_string(reference));
        return nullptr;
    }
    const variable& v = variables_[reference];
    if (v.boolean != boolean) {
        refuse(function, "value reference " + std::to_string(reference) + " (" + v.name + ") is a " +
                             (v.boolean ? "Boolean" : "Real") + ", not a " + (boolean ? "Boolean" : "Real"));
        return nullptr;
    }
    return &v;
}

// The index is recovered from the address of v, so v must be an element of variables_ itself, not
// a copy.
double instance::value_of(const variable& v) const {
    if (v.role == causality::parameter) return parameter_values_[static_cast<std::size_t>(&v - variables_.data())];
    // Reads the source's value, not the net, which takes it only at the next step; a get straight
    // after a set thus answers what was set.
    if (v.role == causality::input) return *input_values_[static_cast<std::size_t>(&v - variables_.data())];
    return circuit_->net_values()[v.net];
}

fmi2Status instance::get_real(const fmi2ValueReference references[], std::size_t count, fmi2Real values[]) {
    // All references are checked before the first value is written, so a refused call leaves
    // values untouched.
    for (std::size_t i = 0; i < count; ++i) {
        if (!find("fmi2GetReal", references[i], false)) return fmi2Error;
    }
    for (std::size_t i = 0; i < count; ++i) values[i] = value_of(variables_[references[i]]);
    return fmi2OK;
}

fmi2Status instance::get_boolean(const fmi2ValueReference references[], std::size_t count, fmi2Boolean values[]) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!find("fmi2GetBoolean", references[i], true)) return fmi2Error;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A net holds a double, so 0.5 and above reads as true; a NaN reads as false.
        values[i] = value_of(variables_[references[i]]) >= 0.5 ? fmi2True : fmi2False;
    }
    return fmi2OK;
}

// Tests the role alone; whether the current phase permits setting is for allowed() to decide.
bool instance::settable(const char* function, const variable& v) {
    if (v.role == causality::output) {
        refuse(function, v.name + " is an output: the FMU computes it");
        return false;
    }
    return true;
}

fmi2Status instance::set_parameter(const char* function, std::size_t index, double value) {
    const variable& v = variables_[index];
    element& model = *circuit_->nodes()[v.node].model;
    const int status = model.set_parameter(v.parameter, value);
    if (status == SDLM_STATUS_ACCEPTED) {
        parameter_values_[index] = value;
        return fmi2OK;
    }
    // Hands the model the last accepted value again, or the start value if none was accepted, so
    // that it agrees with parameter_values_.
    model.set_parameter(v.parameter, parameter_values_[index]);
    const std::string range = model.parameter_range(v.parameter);
    return refuse(function, v.name + "=" + bench::format_number(value) + " is outside its range " +
                                (range.empty() ? std::string("(none given)") : range));
}

fmi2Status instance::set_real(const fmi2ValueReference references[], std::size_t count, const fmi2Real values[]) {
    const char* const function = "fmi2SetReal";
    for (std::size_t i = 0; i < count; ++i) {
        const variable* v = find(function, references[i], false);
        if (!v || !settable(function, *v)) return fmi2Error;
    }
    // A parameter's range is tested only here, so values ahead of a refused one stay applied. A
    // reference listed twice ends with its later value.
    for (std::size_t i = 0; i < count; ++i) {
        const variable& v = variables_[references[i]];
        if (v.role == causality::input) {
            *input_values_[references[i]] = values[i];
        } else if (set_parameter(function, references[i], values[i]) != fmi2OK) {
            return fmi2Error;
        }
    }
    return fmi2OK;
}

fmi2Status instance::set_boolean(const fmi2ValueReference references[], std::size_t count,
                                 const fmi2Boolean values[]) {
    const char* const function = "fmi2SetBoolean";
    for (std::size_t i = 0; i < count; ++i) {
        const variable* v = find(function, references[i], true);
        if (!v || !settable(function, *v)) return fmi2Error;
    }
    // Boolean variables are inputs, and settable() has turned outputs away, so the pointer is set.
    // Any value other than fmi2False, such as 2, is stored as 1.0.
    for (std::size_t i = 0; i < count; ++i) {
        *input_values_[references[i]] = values[i] != fmi2False ? 1.0 : 0.0;
    }
    return fmi2OK;
}

}  // namespace sdlm::fmu
