// A small FMI 2.0 co-simulation master, as an importer works: it unpacks an
// FMU archive (libzip), reads and checks its modelDescription.xml (libxml2),
// loads binaries/linux64/<modelIdentifier>.so and resolves every function
// of the standard from it by name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fmi2.h"

namespace sdlm::fmu_testing {

struct scalar_variable {
    std::string name;
    fmi2ValueReference reference = 0;
    std::string causality;    // "local" when absent
    std::string variability;  // "continuous" when absent
    std::string initial;      // "" when absent
    std::string type;         // Real, Integer, Boolean, String or Enumeration
    std::optional<std::string> start, min, max;
};

struct model_description {
    std::string fmi_version;
    std::string model_name;
    std::string guid;
    std::string model_identifier;                    // of CoSimulation
    std::map<std::string, std::string> capabilities;  // CoSimulation's other attributes
    std::vector<std::string> log_categories;
    std::optional<double> start_time, stop_time, step_size;
    std::vector<scalar_variable> variables;           // in document order
    std::vector<std::size_t> outputs;                 // ModelStructure/Outputs, 1-based indices
    std::vector<std::size_t> initial_unknowns;

    const scalar_variable& variable(const std::string& name) const;  // throws when missing
};

// Reads modelDescription.xml text; every breach of the schema's rules that
// an importer checks goes to problems (empty: the description is sound).
model_description read_model_description(const std::string& xml, std::vector<std::string>& problems);

// The functions of one FMU binary, resolved by name.
struct functions {
#define SDLM_FMI2_POINTER(name) name##TYPE* name = nullptr;
    SDLM_FMI2_FUNCTIONS(SDLM_FMI2_POINTER)
#undef SDLM_FMI2_POINTER
};

// What the FMU logged through the master's logger.
struct log_entry {
    std::string instance;
    fmi2Status status;
    std::string category;
    std::string message;
};

class fmu {
public:
    // Unpacks the archive into a fresh directory under work_directory, reads
    // the description (throws on a problem) and loads the binary.
    fmu(const std::string& archive, const std::string& work_directory);
    ~fmu();
    fmu(const fmu&) = delete;
    fmu& operator=(const fmu&) = delete;

    const model_description& description() const { return description_; }
    const struct functions& call() const { return functions_; }
    std::string resource_location() const;  // file:// URI of resources/
    const std::string& directory() const { return directory_; }
    // Callbacks whose logger appends to log(); every instance shares them.
    const fmi2CallbackFunctions* callbacks() const { return &callbacks_; }
    std::vector<log_entry>& log() { return log_; }

    // fmi2Instantiate with this FMU's GUID and resources, as co-simulation.
    fmi2Component instantiate(const std::string& name) const;

private:
    std::string directory_;
    model_description description_;
    void* binary_ = nullptr;
    struct functions functions_;
    fmi2CallbackFunctions callbacks_{};
    std::vector<log_entry> log_;
};

}  // namespace sdlm::fmu_testing
