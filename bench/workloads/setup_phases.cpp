// The phases of an sdlm run, timed apart, and the heap that the built
// circuit holds (host and library together) once the bench's statements are
// freed, as sdlm run frees them:
//
//   sdlm_setup_phases BENCH LIBRARY [STEPS [THREADS]]
//
// (STEPS 0: the bench's own; THREADS: as sdlm run --threads, for the
// setup, the loop and the teardown alike)
// prints "parse S", "build S", "free_statements S", "initialize S",
// "loop S", "teardown S" (finalize and destroy), "instances N",
// "circuit_heap_bytes B" and "heap_bytes_per_instance B", then the run's
// "ones" and "checksum" (the same as sdlm run --benchmark), so that the
// figures come from a run that did the work.
#include <malloc.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/parallel.hpp"
#include "sdlm/shared_checksum.hpp"
#include "sdlm/run.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Bytes allocated, from the heap and in blocks of their own.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void print_diagnostics(const sdlm::bench::diagnostics& found) {
    for (const auto& d : found) std::fprintf(stderr, "%s\n", d.text().c_str());
}

int run(const char* bench_path, const char* library_path, std::int64_t steps_given, unsigned threads) {
    sdlm::bench::circuit::grow_heaps_in_large_steps();
    const sdlm::library library(library_path);
    sdlm::bench::diagnostics found;
    auto start = clock_type::now();
    auto parsed = std::make_unique<sdlm::bench::bench>(sdlm::bench::load(bench_path, found, threads));
    std::printf("parse %.6f\n", seconds_since(start));
    if (sdlm::bench::has_errors(found)) {
        print_diagnostics(found);
        return 1;
    }
    const std::int64_t steps = steps_given > 0 ? steps_given : (parsed->steps > 0 ? parsed->steps : 32);
    const std::size_t heap_before = heap_in_use();
    start = clock_type::now();
    auto circuit = sdlm::bench::circuit::build(library, *parsed, found, nullptr, threads);
    std::printf("build %.6f\n", seconds_since(start));
    if (!circuit) {
        print_diagnostics(found);
        return 1;
    }
    const std::size_t heap_with_circuit = heap_in_use();
    start = clock_type::now();
    parsed.reset();
    std::printf("free_statements %.6f\n", seconds_since(start));

    start = clock_type::now();
    const bool initialized = circuit->initialize();
    std::printf("initialize %.6f\n", seconds_since(start));
    std::unique_ptr<sdlm::bench::parallel_steps> pool;
    if (threads > 1) pool = std::make_unique<sdlm::bench::parallel_steps>(*circuit, threads);
    if (pool && !pool->usable()) pool.reset();
    const sdlm::bench::benchmark_result sum = sdlm::bench::run_benchmark(*circuit, pool.get(), steps);
    const sdlm::bench::run_result& result = sum.run;
    pool.reset();
    std::printf("loop %.6f\n", result.seconds);
    const std::size_t instances = circuit->instance_count();
    start = clock_type::now();
    const bool finalized = circuit->finalize();
    circuit.reset();
    std::printf("teardown %.6f\n", seconds_since(start));

    const std::size_t circuit_heap = heap_with_circuit - heap_before;
    std::printf("instances %zu\n", instances);
    std::printf("circuit_heap_bytes %zu\n", circuit_heap);
    std::printf("heap_bytes_per_instance %.1f\n",
                instances > 0 ? static_cast<double>(circuit_heap) / static_cast<double>(instances) : 0.0);
    std::printf("steps %" PRId64 "\n", steps);
    std::printf("ones %" PRIu64 "\n", sum.ones);
    std::printf("checksum %016" PRIx64 "\n", sum.hash);
    return initialized && finalized && result.statuses_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s BENCH LIBRARY [STEPS [THREADS]]\n", argv[0]);
        return 2;
    }
    const long long threads = argc == 5 ? std::atoll(argv[4]) : 1;
    if (threads < 1 || threads > 1024) {
        std::fprintf(stderr, "%s: THREADS must be 1 to 1024, got '%s'\n", argv[0], argv[4]);
        return 2;
    }
    try {
        return run(argv[1], argv[2], argc >= 4 ? std::atoll(argv[3]) : 0, static_cast<unsigned>(threads));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
