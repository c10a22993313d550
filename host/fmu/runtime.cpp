// The FMI 2.0 co-simulation functions of an exported FMU.  Each checks its
// component against the instances alive (a freed or foreign pointer gets
// fmi2Error, not a crash), its pointers and the state, then hands over to
// the instance; no exception leaves a function.
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>

#include "fmi2.h"
#include "instance.hpp"

namespace sdlm::fmu {
namespace {

// Guards the set below and nothing else. It is held for a lookup, an insertion or a removal, not
// while an instance works, so a long step of one instance does not hold up calls on another.
std::mutex live_mutex;
// Holds addresses without owning them: an instance belongs to the importer from fmi2Instantiate
// until fmi2FreeInstance. The static inside the function is built on first use, whatever the order
// in which other globals are set up.
std::set<const void*>& live() {
    static std::set<const void*> instances;
    return instances;
}

// Compares the address only and does not read through it, which is why the lookup must come before
// any use of the pointer. Null is not in the set and so gives null.
instance* alive(fmi2Component component) {
    std::lock_guard<std::mutex> lock(live_mutex);
    return live().count(component) != 0 ? static_cast<instance*>(component) : nullptr;
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1, which the caller tests for.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The directory that a resource location names: a file URI (file:///dir,
// file:/dir, file://localhost/dir, with %XX escapes) or an absolute path.
std::string resource_directory(const std::string& location) {
    std::string path;
    if (location.rfind("file://localhost/", 0) == 0) {
        path = location.substr(16);
    } else if (location.rfind("file:///", 0) == 0) {
        path = location.substr(7);
    } else if (location.rfind("file:/", 0) == 0 && location.rfind("file://", 0) != 0) {
        path = location.substr(5);
    } else if (!location.empty() && location[0] == '/') {
        // A plain path is returned as it stands: '%' is an ordinary character in it, and nothing
        // is decoded.
        return location;
    } else {
        throw std::runtime_error("the resource location '" + location + "' is not a file URI or an absolute path");
    }
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        // Both digits must lie inside the string. For a '%' with fewer than two characters after
        // it the result is -1, refused below together with characters that are not hexadecimal.
        const int high = i + 2 < path.size() ? hex_digit(path[i + 1]) : -1;
        const int low = i + 2 < path.size() ? hex_digit(path[i + 2]) : -1;
        // %00 is refused as well, because a zero byte would end the path early wherever it is used
        // as a C string.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            throw std::runtime_error("the resource location '" + location + "' holds a bad % escape");
        }
        // For %20, high is 2 and low is 0, which gives 32, a blank.
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step skips the '%'. In /a%20b the escape starts at
        // 2, i becomes 4 here and the next character read is the b at 5.
        i += 2;
    }
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

// Reports a failure while there is no instance to log through, whatever the importer's logging
// flag says. The message goes in as an argument of "%s" and not as the format, since it can hold a
// '%' itself, as the complaint about a bad escape does. A null name is passed on as an empty
// string.
void instantiate_failure(const fmi2CallbackFunctions* functions, fmi2String name, const std::string& message) {
    if (functions == nullptr || functions->logger == nullptr) return;
    functions->logger(functions->componentEnvironment, name ? name : "", fmi2Error, "logStatusError",
                      "fmi2Instantiate: %s", message.c_str());
}

// Makes an instance and enters it in the live set, or logs the reason and returns null. The checks
// run before the construction because name, guid and location become std::string there, which must
// not be built from null.
fmi2Component instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String location,
                          const fmi2CallbackFunctions* functions, fmi2Boolean logging) {
    // Tested first: without the callbacks there is no logger to tell about any other failure.
    if (functions == nullptr) return nullptr;
    if (name == nullptr || *name == '\0') {
        instantiate_failure(functions, name, "the instance name is empty");
        return nullptr;
    }
    if (type != fmi2CoSimulation) {
        instantiate_failure(functions, name, "this FMU is for co-simulation only");
        return nullptr;
    }
    if (guid == nullptr || location == nullptr) {
        instantiate_failure(functions, name, "the GUID or the resource location is null");
        return nullptr;
    }
    try {
        // Loading and building happen before the lock is taken, so other instances can go on being
        // used meanwhile.
        auto made = std::make_unique<instance>(name, *functions, logging != fmi2False,
                                               resource_directory(location), guid);
        std::lock_guard<std::mutex> lock(live_mutex);
        // The insertion may throw. Until release() the unique_ptr still owns the instance and
        // would delete it, so the importer receives only a handle that is in the set.
        live().insert(made.get());
        return made.release();
    } catch (const std::exception& error) {
        // The caller is reached through a C interface, so an exception is turned into a log
        // message and a null handle.
        instantiate_failure(functions, name, error.what());
    } catch (...) {
        instantiate_failure(functions, name, "unknown failure");
    }
    return nullptr;
}

// Runs body on the live instance c when the state allows the call.
template <class Body>
fmi2Status with_instance(fmi2Component c, const char* function, unsigned allowed, Body&& body) {
    instance* self = alive(c);
    // No message here: an unknown component offers no logger to send one to.
    if (self == nullptr) return fmi2Error;
    try {
        // allowed() has already logged the refusal and moved the instance to the failed state, so
        // calling refuse() too would report it twice.
        if (!self->allowed(function, allowed)) return fmi2Error;
        return body(*self);
    } catch (const std::bad_alloc&) {
        // This handler must stand before the next one, since bad_alloc is a std::exception and
        // would be caught there.
        return self->refuse(function, "out of memory");
    } catch (const std::exception& error) {
        // An exception from the body counts as a refusal: it is logged under the FMI function's
        // name and the instance moves to the failed state.
        return self->refuse(function, error.what());
    }
}

// Every state but "instantiated". The failed state is included so that the importer can still look
// at values after an error.
constexpr unsigned readable = static_cast<unsigned>(phase::initialization) | static_cast<unsigned>(phase::stepping) |
                              static_cast<unsigned>(phase::terminated) | static_cast<unsigned>(phase::failed);
// Values may be set before and during initialization and between steps, but not after termination
// or a failure. This mask is only the first gate, as the instance checks each reference itself.
constexpr unsigned writable = static_cast<unsigned>(phase::instantiated) |
                              static_cast<unsigned>(phase::initialization) | static_cast<unsigned>(phase::stepping);

// The value access functions: references and values may be null only when
// count is 0.
template <class Body>
fmi2Status access(fmi2Component c, const char* function, unsigned allowed, const void* references,
                  std::size_t count, const void* values, Body&& body) {
    // The state is checked before the pointers, so even a call with count 0 is refused in a wrong
    // state. The lambdas capture by reference, which is sound because they run before this
    // function returns.
    return with_instance(c, function, allowed, [&](instance& self) {
        if (count > 0 && (references == nullptr || values == nullptr)) {
            return self.refuse(function, "the value references or the values are null");
        }
        return body(self);
    });
}

// Accepts every state so that the message names the missing capability and not the life cycle. The
// refusal still moves the instance to the failed state, so after one such call the importer has to
// reset the instance before it can step again.
fmi2Status unsupported(fmi2Component c, const char* function, const char* what) {
    return with_instance(c, function, any_phase,
                         [&](instance& self) { return self.refuse(function, std::string("this FMU ") + what); });
}

// Serves the integer and string functions. An empty request succeeds; any other is refused, and
// the message names just the first reference. Reading references[0] relies on access() having
// turned away a null array when count is above 0.
fmi2Status no_variables_of_type(instance& self, const char* function, const fmi2ValueReference references[],
                                std::size_t count) {
    if (count == 0) return fmi2OK;
    return self.refuse(function, "unknown value reference " + std::to_string(references[0]) +
                                     " (the FMU has no variables of this type)");
}

}  // namespace
}  // namespace sdlm::fmu

using sdlm::fmu::phase;
using namespace sdlm::fmu;

// The FMI functions alone are visible outside the shared object.
#pragma GCC visibility push(default)
extern "C" {

// Names the type definitions that both sides are compiled with; an importer compares it with its
// own before it trusts the sizes of the arguments.
const char* fmi2GetTypesPlatform(void) { return "default"; }
// Has to agree with the fmiVersion that model_description_xml writes.
const char* fmi2GetVersion(void) { return "2.0"; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    return with_instance(c, "fmi2SetDebugLogging", any_phase, [&](instance& self) {
        if (nCategories > 0 && categories == nullptr) return self.refuse("fmi2SetDebugLogging", "the categories are null");
        // All the names are checked before the switch is touched, so a refused call leaves logging
        // as it was. A null entry counts as an empty name and is refused as unknown.
        for (size_t i = 0; i < nCategories; ++i) {
            const std::string category = categories[i] ? categories[i] : "";
            if (category != "logStatusError" && category != "logStatusWarning" && category != "logAll") {
                return self.refuse("fmi2SetDebugLogging", "unknown log category '" + category + "'");
            }
        }
        // One switch serves all the categories: the list is checked but not kept.
        self.set_logging(loggingOn != fmi2False);
        return fmi2OK;
    });
}

// The unnamed argument says whether the importer wants the FMU visible; it has no effect here.
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                              fmi2Boolean, fmi2Boolean loggingOn) {
    return instantiate(instanceName, fmuType, fmuGUID, fmuResourceLocation, functions, loggingOn);
}

void fmi2FreeInstance(fmi2Component c) {
    {
        // Lookup and removal are one step under the lock, so if two threads free the same
        // component only one goes on to the delete. A null or unknown component is ignored.
        std::lock_guard<std::mutex> lock(live_mutex);
        if (live().erase(c) == 0) return;
    }
    // Runs after the lock is released, so that taking an instance down does not hold up calls on
    // others.
    delete static_cast<instance*>(c);
}

// Takes the start time alone. Tolerance and stop time are ignored, so a step beyond the stop time
// is not refused on its account.
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime, fmi2Boolean,
                               fmi2Real) {
    return with_instance(c, "fmi2SetupExperiment", static_cast<unsigned>(phase::instantiated),
                         [&](instance& self) { return self.setup(startTime); });
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    return with_instance(c, "fmi2EnterInitializationMode", static_cast<unsigned>(phase::instantiated),
                         [](instance& self) { return self.enter_initialization(); });
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    return with_instance(c, "fmi2ExitInitializationMode", static_cast<unsigned>(phase::initialization),
                         [](instance& self) { return self.exit_initialization(); });
}

fmi2Status fmi2Terminate(fmi2Component c) {
    return with_instance(c, "fmi2Terminate", static_cast<unsigned>(phase::stepping),
                         [](instance& self) { return self.terminate(); });
}

// Allowed in every state, the failed one included, which makes it the way back after a refusal
// without a new instance.
fmi2Status fmi2Reset(fmi2Component c) {
    return with_instance(c, "fmi2Reset", any_phase, [](instance& self) { return self.reset(); });
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    return access(c, "fmi2GetReal", readable, vr, nvr, value,
                  [&](instance& self) { return self.get_real(vr, nvr, value); });
}

// Goes through the same state and pointer checks as the Real version although no integer variable
// exists, so misuse is reported alike for every type.
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    return access(c, "fmi2GetInteger", readable, vr, nvr, value,
                  [&](instance& self) { return no_variables_of_type(self, "fmi2GetInteger", vr, nvr); });
}

fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    return access(c, "fmi2GetBoolean", readable, vr, nvr, value,
                  [&](instance& self) { return self.get_boolean(vr, nvr, value); });
}

fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    return access(c, "fmi2GetString", readable, vr, nvr, value,
                  [&](instance& self) { return no_variables_of_type(self, "fmi2GetString", vr, nvr); });
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    return access(c, "fmi2SetReal", writable, vr, nvr, value,
                  [&](instance& self) { return self.set_real(vr, nvr, value); });
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    return access(c, "fmi2SetInteger", writable, vr, nvr, value,
                  [&](instance& self) { return no_variables_of_type(self, "fmi2SetInteger", vr, nvr); });
}

fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    return access(c, "fmi2SetBoolean", writable, vr, nvr, value,
                  [&](instance& self) { return self.set_boolean(vr, nvr, value); });
}

fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    return access(c, "fmi2SetString", writable, vr, nvr, value,
                  [&](instance& self) { return no_variables_of_type(self, "fmi2SetString", vr, nvr); });
}

// This and the next five functions quote flags from model_description_xml; a capability added here
// needs its flag changed there.
fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) {
    return unsupported(c, "fmi2GetFMUstate", "cannot get or set its state (canGetAndSetFMUstate=\"false\")");
}
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) {
    return unsupported(c, "fmi2SetFMUstate", "cannot get or set its state (canGetAndSetFMUstate=\"false\")");
}
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) {
    return unsupported(c, "fmi2FreeFMUstate", "cannot get or set its state (canGetAndSetFMUstate=\"false\")");
}
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
    return unsupported(c, "fmi2SerializedFMUstateSize", "cannot serialize its state (canSerializeFMUstate=\"false\")");
}
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
    return unsupported(c, "fmi2SerializeFMUstate", "cannot serialize its state (canSerializeFMUstate=\"false\")");
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
    return unsupported(c, "fmi2DeSerializeFMUstate", "cannot serialize its state (canSerializeFMUstate=\"false\")");
}
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[], fmi2Real[]) {
    return unsupported(c, "fmi2GetDirectionalDerivative",
                       "provides no directional derivatives (providesDirectionalDerivative=\"false\")");
}
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                       const fmi2Real[]) {
    return unsupported(c, "fmi2SetRealInputDerivatives", "cannot interpolate inputs (canInterpolateInputs=\"false\")");
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                        fmi2Real[]) {
    return unsupported(c, "fmi2GetRealOutputDerivatives",
                       "provides no output derivatives (maxOutputDerivativeOrder=\"0\")");
}

// The unnamed last argument tells whether the importer may go back to an earlier state. As no
// state can be saved or restored, it makes no difference.
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                      fmi2Boolean) {
    return with_instance(c, "fmi2DoStep", static_cast<unsigned>(phase::stepping), [&](instance& self) {
        return self.do_step(currentCommunicationPoint, communicationStepSize);
    });
}

// An importer that calls this loses the instance to the failed state, even between steps.
fmi2Status fmi2CancelStep(fmi2Component c) {
    return unsupported(c, "fmi2CancelStep", "runs every step to its end before fmi2DoStep returns: none to cancel");
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
    return with_instance(c, "fmi2GetStatus", readable, [&](instance& self) {
        if (value == nullptr) return self.refuse("fmi2GetStatus", "the value pointer is null");
        // Discard says that there is no such value to report. Unlike refuse() it logs nothing and
        // leaves the state alone, so the importer may carry on.
        if (s != fmi2DoStepStatus) return fmi2Discard;
        *value = fmi2OK;
        return fmi2OK;
    });
}

// Answers the time reached, counted in whole bench steps: a start at 2 s and five steps of 0.5 s
// give 4.5 s. Multiplying the count, instead of adding up steps, keeps rounding errors from piling
// up.
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
    return with_instance(c, "fmi2GetRealStatus", readable, [&](instance& self) {
        if (value == nullptr) return self.refuse("fmi2GetRealStatus", "the value pointer is null");
        if (s != fmi2LastSuccessfulTime) return fmi2Discard;
        *value = self.time();
        return fmi2OK;
    });
}

// No kind of status has an integer value here, so a valid pointer always gets Discard and is not
// written to. Null is still refused as a wrong call.
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer* value) {
    return with_instance(c, "fmi2GetIntegerStatus", readable, [&](instance& self) {
        return value == nullptr ? self.refuse("fmi2GetIntegerStatus", "the value pointer is null") : fmi2Discard;
    });
}

// The answer is fixed at false: the FMU does not report that it wants to end the simulation
// itself.
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
    return with_instance(c, "fmi2GetBooleanStatus", readable, [&](instance& self) {
        if (value == nullptr) return self.refuse("fmi2GetBooleanStatus", "the value pointer is null");
        if (s != fmi2Terminated) return fmi2Discard;
        *value = fmi2False;
        return fmi2OK;
    });
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String* value) {
    return with_instance(c, "fmi2GetStringStatus", readable, [&](instance& self) {
        return value == nullptr ? self.refuse("fmi2GetStringStatus", "the value pointer is null") : fmi2Discard;
    });
}

}  // extern "C"
#pragma GCC visibility pop
