// fmu_master FMU CALLS [INPUT=V0,V1,... ...]: drives an FMU as an importer
// would, one default-experiment step per call (the last value of an input
// is held), and prints the time and every output after each call.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "fmi_master.hpp"

namespace {

using namespace sdlm::fmu_testing;

// Arguments from the third on are inputs; a repeated name appends to its earlier values. "drive="
// yields no entry at all, because the map is touched only once a value is read, so each list in
// the result holds at least one value. An empty value between commas makes stod throw.
std::map<std::string, std::vector<double>> parse_inputs(int argc, char** argv) {
    std::map<std::string, std::vector<double>> inputs;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        const auto equals = word.find('=');
        if (equals == std::string::npos) throw std::runtime_error("expected INPUT=V0,V1,..., got " + word);
        std::istringstream values(word.substr(equals + 1));
        std::string value;
        while (std::getline(values, value, ',')) inputs[word.substr(0, equals)].push_back(std::stod(value));
    }
    return inputs;
}

void set_input(const fmu& unit, fmi2Component c, const std::string& name, double value) {
    const scalar_variable& v = unit.description().variable(name);
    const fmi2Boolean flag = value != 0.0;
    const fmi2Status status = v.type == "Boolean" ? unit.call().fmi2SetBoolean(c, &v.reference, 1, &flag)
                                                  : unit.call().fmi2SetReal(c, &v.reference, 1, &value);
    if (status != fmi2OK) throw std::runtime_error("setting " + name + " failed");
}

// A writable array, because mkdtemp replaces the X characters in place with the name of the
// directory it creates.
char work[] = "/tmp/fmu_master.XXXXXX";  // the unpacked archive, removed at the end

// Errors leave by exception, which main prints and turns into status 1. The unit is local, so it
// is destroyed before main removes the directory it was unpacked into.
int run(int argc, char** argv) {
    // The argument count is tested first, so a call with too few arguments creates no directory.
    if (argc < 3 || mkdtemp(work) == nullptr) throw std::runtime_error("usage: fmu_master FMU CALLS [INPUT=V0,V1,...]");
    fmu unit(argv[1], work);
    const int calls = std::atoi(argv[2]);
    const auto inputs = parse_inputs(argc, argv);
    const auto& f = unit.call();
    fmi2Component c = unit.instantiate("master");
    if (c == nullptr) throw std::runtime_error(unit.log().empty() ? "instantiation failed" : unit.log().back().message);
    f.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0);
    f.fmi2EnterInitializationMode(c);
    f.fmi2ExitInitializationMode(c);
    const double step = unit.description().step_size.value_or(0.001);
    std::printf("%-8s", "time");
    for (const auto& v : unit.description().variables) {
        if (v.causality == "input" || v.causality == "output") std::printf(" %8s", v.name.c_str());
    }
    std::printf("\n");
    for (int call = 0; call < calls; ++call) {
        for (const auto& [name, values] : inputs) {
            // The index stops at the last value: with values 1,2 and four calls the input is 1, 2,
            // 2, 2. Subtracting one is sound because parse_inputs stores no empty list.
            set_input(unit, c, name, values[std::min<std::size_t>(static_cast<std::size_t>(call), values.size() - 1)]);
        }
        // The start time is computed from the call number rather than summed, so rounding errors
        // do not build up. The row printed below carries the end of the step, (call + 1) * step.
        if (f.fmi2DoStep(c, call * step, step, fmi2True) != fmi2OK) throw std::runtime_error("fmi2DoStep failed");
        std::printf("%-8g", (call + 1) * step);
        for (const auto& v : unit.description().variables) {
            // The same filter and order as in the header keep each value under its name.
            if (v.causality != "input" && v.causality != "output") continue;
            double value = 0;
            fmi2Boolean flag = 0;
            if (v.type == "Boolean") {
                f.fmi2GetBoolean(c, &v.reference, 1, &flag);
                value = flag;
            } else {
                f.fmi2GetReal(c, &v.reference, 1, &value);
            }
            std::printf(" %8g", value);
        }
        std::printf("\n");
    }
    f.fmi2Terminate(c);
    f.fmi2FreeInstance(c);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    try {
        status = run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fmu_master: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    // The array's size counts the terminating zero, so this index is the template's last X. When
    // mkdtemp was never called the X is still there and nothing is removed. The error code
    // overload keeps a failed removal from throwing or changing the exit status.
    if (work[sizeof work - 2] != 'X') std::filesystem::remove_all(work, ignored);
    return status;
}
