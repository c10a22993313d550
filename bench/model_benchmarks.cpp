// Google Benchmark suite of the library, through its C surface as a host
// drives it, beside the floor plug-in:
//
//   calculate/<type>          one calculate() (hook 17) with a minimal host
//   floor/<floor type>        the same for the floor of those port counts
//   set_parameter/<type>/<name>, parameter_range/<type>/<name>  (hooks 28, 30)
//   create_destroy/<type>     get_element_handle + destroy_element by name,
//                             with the heap that one configured instance holds
//   step_rate/threads:<N>     N threads, each stepping its own instances
//
// After the runs a table gives each type's time per calculate() against its
// floor.  Instructions, which repeat exactly, come from bench/calculate_cost.sh.
//
// Every benchmark checks what it computed, so that a call the compiler
// dropped or a value that went nowhere fails the run instead of making it
// fast: the stepping ones fold every output into a checksum and compare it,
// after the timed loop, with the same steps replayed through the host's own
// element (its callbacks, not the minimal host's); set_parameter checks the
// status of every call, parameter_range every text, creation every handle.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sdlm/element.hpp"
#include "support/minimal_host.hpp"

// Every allocation of the process, the plug-in's included (the executable's
// operator new interposes on the shared object's), is counted here.
namespace {
std::atomic<long long> allocation_count{0};
std::atomic<long long> live_heap_bytes{0};

void* counted_allocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    live_heap_bytes.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void counted_release(void* block) noexcept {
    if (block == nullptr) return;
    live_heap_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }

namespace {

using namespace sdlm_bench;

const sdlm::library& model_library() {
    static const sdlm::library library(SDLM_BENCH_LIBRARY_PATH);
    return library;
}

const sdlm::library& floor_library() {
    static const sdlm::library library(SDLM_BENCH_FLOOR_PATH);
    return library;
}

const input_pattern& pattern() {
    static const input_pattern values;
    return values;
}

// FNV-1a 64 over one byte per step: the first two outputs' levels.
struct output_checksum {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    void add(double first, double second) {
        const unsigned levels = (first >= 0.5 ? 1u : 0u) | (second >= 0.5 ? 2u : 0u);
        hash = (hash ^ levels) * 0x100000001b3ull;
    }
};

// The checksum of steps steps of a fresh instance of type, starting at
// pattern step first, through the host's element and its callbacks.
std::uint64_t replayed_checksum(const sdlm::library& library, const std::string& type, std::uint64_t first,
                                std::uint64_t steps) {
    sdlm::element element(library, type);
    configure_for_benchmark(element, type);
    output_checksum sum;
    for (std::uint64_t step = 0; step < steps; ++step) {
        const double* inputs = pattern().at(first + step);
        for (int port = 0; port < element.input_count(); ++port) element.set_real(port, inputs[port]);
        element.calculate();
        sum.add(element.output(0), element.output_count() > 1 ? element.output(1) : 0.0);
    }
    return sum.hash;
}

void calculate_benchmark(benchmark::State& state, const sdlm::library* library, std::string type) {
    const plugin_element element(*library, type);
    configure_for_benchmark(element, type);
    double outputs[8] = {};
    const auto calculate = library->hooks().calculate;
    const sdlm_element_handle handle = element.handle();
    current_ports.outputs = outputs;
    std::uint64_t step = 0;
    int status = 0;
    output_checksum sum;
    for (auto _ : state) {
        current_ports.inputs = pattern().at(step++);
        status |= calculate(handle);
        sum.add(outputs[0], outputs[1]);
    }
    state.SetItemsProcessed(state.iterations());
    if (status != 0) state.SkipWithError("calculate() answered a status other than 0");
    if (sum.hash != replayed_checksum(*library, type, 0, step)) {
        state.SkipWithError("the outputs differ from the same steps replayed through the host's element");
    }
}

void set_parameter_benchmark(benchmark::State& state, std::string type, std::string name, double value,
                             int expected_status) {
    const plugin_element element(model_library(), type);
    const auto set_parameter = model_library().hooks().set_parameter;
    const sdlm_element_handle handle = element.handle();
    const char* text = name.c_str();
    bool all_expected = true;
    for (auto _ : state) all_expected &= set_parameter(handle, text, value) == expected_status;
    if (!all_expected) state.SkipWithError(("a call did not answer status " + std::to_string(expected_status)).c_str());
}

// Every call's text must equal the first one's; a known name has a range.
void parameter_range_benchmark(benchmark::State& state, std::string type, std::string name, bool known) {
    const plugin_element element(model_library(), type);
    const auto parameter_range = model_library().hooks().parameter_range;
    const sdlm_element_handle handle = element.handle();
    const char* text = name.c_str();
    const std::string first = parameter_range(handle, text);
    bool all_same = true;
    for (auto _ : state) all_same &= first == parameter_range(handle, text);
    if (!all_same) state.SkipWithError("the range text changed from one call to the next");
    if (first.empty() == known) state.SkipWithError(known ? "a known name has no range text" : "an unknown name has a range");
}

// Creation by name, then the heap that one instance holds once its
// callbacks are stored and it is initialised (the type's shared tables are
// built by a first instance beforehand and not counted).
void create_destroy_benchmark(benchmark::State& state, std::string type) {
    const auto& exports = model_library().exports();
    {
        const plugin_element warm(model_library(), type);
        warm.set_parameter("NO_SUCH_PARAMETER", 0.0);
        model_library().hooks().parameter_range(warm.handle(), "NO_SUCH_PARAMETER");
    }
    const long long bytes_before = live_heap_bytes.load();
    const long long allocations_before = allocation_count.load();
    {
        const plugin_element element(model_library(), type);
        configure_for_benchmark(element, type);
        const long long bytes = live_heap_bytes.load() - bytes_before;
        const long long allocations = allocation_count.load() - allocations_before;
        state.counters["heap_bytes"] = static_cast<double>(bytes);
        state.counters["allocations"] = static_cast<double>(allocations);
    }
    const char* name = type.c_str();
    bool all_made = true;
    for (auto _ : state) {
        sdlm_element_handle handle = exports.get_element_handle(name, false, 0, 0);
        all_made &= handle != nullptr;
        exports.destroy_element(handle);
    }
    if (!all_made) state.SkipWithError("get_element_handle answered null");
}

// Each thread steps its own instances, four of every type, one after the
// other at each step.
void step_rate_benchmark(benchmark::State& state) {
    struct driven {
        std::unique_ptr<plugin_element> element;
        const char* type;
        std::uint64_t first_offset;  // its pattern step at the first iteration
        double outputs[2];
        output_checksum sum;
    };
    std::vector<driven> instances;
    for (int copy = 0; copy < 4; ++copy) {
        for (const type_and_floor& type : library_types()) {
            const std::uint64_t offset = instances.size();
            instances.push_back({std::make_unique<plugin_element>(model_library(), type.type), type.type, offset,
                                 {0.0, 0.0}, {}});
            configure_for_benchmark(*instances.back().element, type.type);
        }
    }
    const auto calculate = model_library().hooks().calculate;
    std::uint64_t step = 0;
    int status = 0;
    for (auto _ : state) {
        std::uint64_t offset = step++;
        for (driven& instance : instances) {
            current_ports = {pattern().at(offset++), instance.outputs};
            status |= calculate(instance.element->handle());
            instance.sum.add(instance.outputs[0], instance.outputs[1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(instances.size()));
    if (status != 0) state.SkipWithError("calculate() answered a status other than 0");
    // Each instance stepped through pattern steps first_offset, first_offset + 1, ...
    for (const driven& instance : instances) {
        if (instance.sum.hash != replayed_checksum(model_library(), instance.type, instance.first_offset, step)) {
            state.SkipWithError("the outputs differ from the same steps replayed through the host's element");
            break;
        }
    }
}

// Prints, after the usual output, each type's calculate() against its floor.
class floor_ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const type_and_floor& type : library_types()) {
            const auto model = times_.find(std::string("calculate/") + type.type);
            const auto floor = times_.find(std::string("floor/") + type.floor);
            if (model == times_.end() || floor == times_.end()) continue;
            if (!header) {
                std::printf("\n%-8s %-10s %12s %12s %8s\n", "type", "floor", "ns/step", "floor ns", "ratio");
                header = true;
            }
            std::printf("%-8s %-10s %12.2f %12.2f %8.3f\n", type.type, type.floor, model->second, floor->second,
                        model->second / floor->second);
        }
        for (const type_and_own_floor& type : own_logic_floors) {
            const auto model = times_.find(std::string("calculate/") + type.type);
            const auto floor = times_.find(std::string("floor/") + type.floor);
            if (model == times_.end() || floor == times_.end()) continue;
            std::printf("%-8s %-10s %12.2f %12.2f %8.3f\n", type.type, type.floor, model->second, floor->second,
                        model->second / floor->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
};

void register_benchmarks() {
    for (const type_and_floor& type : library_types()) {
        benchmark::RegisterBenchmark((std::string("calculate/") + type.type).c_str(), calculate_benchmark,
                                     &model_library(), std::string(type.type));
    }
    for (const char* floor : floor_types) {
        benchmark::RegisterBenchmark((std::string("floor/") + floor).c_str(), calculate_benchmark, &floor_library(),
                                     std::string(floor));
    }
    struct parameter_case {
        const char* type;
        const char* name;
        double value;
        int status;  // what every call must answer
    };
    const parameter_case set_cases[] = {
        {"dand", "RIN1", 1.0, SDLM_STATUS_ACCEPTED},
        {"jkff", "ROUT2", 1.0, SDLM_STATUS_ACCEPTED},
        {"inv", "RIN", 1.0, SDLM_STATUS_ACCEPTED},
        {"lfsr", "SR_LENGTH", 31.0, SDLM_STATUS_ACCEPTED},
        {"lfsr", "TAP_CONNECTIONS", 9.0, SDLM_STATUS_ACCEPTED},
        {"divn", "N", 4.0, SDLM_STATUS_ACCEPTED},
        {"dff", "M_PRIV_CLK_STATUS", 0.0, SDLM_STATUS_ACCEPTED},
        {"dand", "NO_SUCH_PARAMETER", 1.0, SDLM_STATUS_UNKNOWN},
        {"lfsr", "NO_SUCH_PARAMETER", 1.0, SDLM_STATUS_UNKNOWN},
    };
    for (const parameter_case& c : set_cases) {
        benchmark::RegisterBenchmark((std::string("set_parameter/") + c.type + "/" + c.name).c_str(),
                                     set_parameter_benchmark, std::string(c.type), std::string(c.name), c.value,
                                     c.status);
    }
    struct range_case {
        const char* type;
        const char* name;
        bool known;
    };
    const range_case range_cases[] = {
        {"dand", "RIN1", true}, {"lfsr", "SR_LENGTH", true}, {"divn", "N", true}, {"dand", "NO_SUCH_PARAMETER", false}};
    for (const range_case& c : range_cases) {
        benchmark::RegisterBenchmark((std::string("parameter_range/") + c.type + "/" + c.name).c_str(),
                                     parameter_range_benchmark, std::string(c.type), std::string(c.name), c.known);
    }
    for (const type_and_floor& type : library_types()) {
        benchmark::RegisterBenchmark((std::string("create_destroy/") + type.type).c_str(), create_destroy_benchmark,
                                     std::string(type.type));
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("step_rate", step_rate_benchmark)->ThreadRange(1, cores)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    floor_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
