// One instance of an exported FMU: the bench's circuit, built from the
// archive's resources, and where it stands in the FMI co-simulation life
// cycle.  The exported functions (runtime.cpp) check their arguments and the
// state through it; it logs every refusal through the importer's logger.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fmi2.h"
#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/library.hpp"
#include "variables.hpp"

namespace sdlm::fmu {

// The states of the life cycle that this FMU can be in (it never runs a
// step asynchronously, so it is never "step in progress").
enum class phase : unsigned {
    instantiated = 1,
    initialization = 2,
    stepping = 4,   // "step complete"
    terminated = 8,
    failed = 16,    // after any call answered fmi2Error: only Get*, Reset and FreeInstance
};

constexpr unsigned any_phase = 31;

class instance {
public:
    // Loads the library and the bench from resource_directory and builds the
    // circuit; throws std::runtime_error naming what failed.
    instance(std::string name, const fmi2CallbackFunctions& callbacks, bool logging,
             const std::string& resource_directory, const std::string& guid);
    ~instance();
    instance(const instance&) = delete;
    instance& operator=(const instance&) = delete;

    // Whether the call named function may be made now (allowed: phase bits);
    // logs and fails the instance when not.
    bool allowed(const char* function, unsigned allowed);
    // Logs message as an error and moves to the failed state: fmi2Error.
    fmi2Status refuse(const char* function, const std::string& message);
    void log(fmi2Status status, const char* category, const std::string& message) const;

    void set_logging(bool on) { logging_ = on; }
    phase state() const { return phase_; }

    fmi2Status setup(double start_time);
    fmi2Status enter_initialization();
    fmi2Status exit_initialization();
    fmi2Status terminate();
    fmi2Status reset();
    fmi2Status do_step(double communication_point, double step_size);
    double time() const { return start_time_ + static_cast<double>(steps_done_) * settings_.step; }

    // Value access by reference; each checks every reference before it
    // changes anything.
    fmi2Status get_real(const fmi2ValueReference references[], std::size_t count, fmi2Real values[]);
    fmi2Status get_boolean(const fmi2ValueReference references[], std::size_t count, fmi2Boolean values[]);
    fmi2Status set_real(const fmi2ValueReference references[], std::size_t count, const fmi2Real values[]);
    fmi2Status set_boolean(const fmi2ValueReference references[], std::size_t count, const fmi2Boolean values[]);

private:
    void build();
    void finish();
    // The variable of reference if it exists and has the type asked for.
    const variable* find(const char* function, fmi2ValueReference reference, bool boolean);
    double value_of(const variable& v) const;
    bool settable(const char* function, const variable& v);
    fmi2Status set_parameter(const char* function, std::size_t index, double value);

    std::string name_;
    fmi2CallbackFunctions callbacks_;
    bool logging_;
    std::string resources_;
    settings settings_;
    std::unique_ptr<library> library_;
    bench::bench bench_;
    std::unique_ptr<bench::circuit> circuit_;
    std::vector<variable> variables_;
    std::vector<double> parameter_values_;  // by variable; parameters only
    std::vector<double*> input_values_;     // by variable; inputs only: the circuit's input sources
    phase phase_ = phase::instantiated;
    bool initialized_ = false;  // initialize() made, finalize() not yet
    double start_time_ = 0.0;
    std::int64_t steps_done_ = 0;
};

}  // namespace sdlm::fmu
