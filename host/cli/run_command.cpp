// sdlm run: builds the circuit of a bench and runs it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "sdlm/writers.hpp"

namespace sdlm::cli {
namespace {

const char* const run_help =
    "usage: sdlm run BENCH [--steps N] [--vcd FILE] [--csv FILE] [--wavejson FILE]\n"
    "                      [--quiet] [--width N] [--trace FILE] [--benchmark]\n"
    "                      [--threads N] [--library PATH]\n"
    "\n"
    "Builds the circuit of BENCH, runs it and shows the probed nets: one row per\n"
    "net and one column per step (\"_\" low, \"\u203e\" high, other values as\n"
    "\"|value\" where they start), then the steps, instances and speed.\n"
    "\n"
    "  --steps N         run N steps (default: the bench's steps, else 32)\n"
    "  --vcd FILE        write a VCD file: a 1-bit wire per 0/1 net, a real per\n"
    "                    other net, one time unit per step\n"
    "  --csv FILE        write a CSV file: a header of net names, a row per step\n"
    "  --wavejson FILE   write WaveDrom WaveJSON of the 0/1 nets\n"
    "  --quiet           show nothing but errors and warnings\n"
    "  --width N         the terminal view's width (default: the terminal's, else\n"
    "                    COLUMNS, else 80); longer runs show their first and\n"
    "                    last steps\n"
    "  --trace FILE      write every hook call the run makes, one per line\n"
    "  --benchmark       record and show nothing (any number of steps); print\n"
    "                    steps, instances, seconds (the step loop), steps_per_second,\n"
    "                    ones (values >= 0.5 over all steps and probed nets) and\n"
    "                    checksum (FNV-1a 64 over one byte per step and probed net,\n"
    "                    step by step in probe order: 1 for a value >= 0.5, else 0);\n"
    "                    with --threads also threads (those that calculated)\n"
    "                    and levels_split (dependency levels shared among them)\n"
    "  --threads N       calculate each dependency level's instances on N threads\n"
    "                    (default 1) where a level has at least 512 per thread;\n"
    "                    the values are those of one thread.  A bench with a\n"
    "                    complex or fixed-point source or an unconnected output\n"
    "                    runs on one thread\n"
    "\n"
    "A run records at most 100000000 values (steps times probed nets) for the\n"
    "files; without files the terminal view keeps only the steps it shows.\n"
    "\n"
    "bench format: one statement a line, '#' starts a comment.\n"
    "  steps N\n"
    "  const NET VALUE\n"
    "  clock NET period=P [high=H] [phase=K]   low first; high defaults to P/2\n"
    "                                            (rounded down); phase=K starts\n"
    "                                            K steps into the period\n"
    "  pattern NET V0 V1 ... [repeat]           one value per step; the last is\n"
    "                                            held unless repeat\n"
    "  bits NET 0110... [repeat]                the same for 0/1 strings ('_'\n"
    "                                            may separate digits)\n"
    "  random NET seed=S [p=0.5]                0/1 per step: a 64-bit xorshift\n"
    "                                            state x = S (S = 0 uses\n"
    "                                            0x9E3779B97F4A7C15); before each\n"
    "                                            step x ^= x << 13, x ^= x >> 7,\n"
    "                                            x ^= x << 17; the value is 1 when\n"
    "                                            (x >> 11) * 2^-53 < p, else 0\n"
    "  complex NET RE IM                        an input of kind 1 (complex)\n"
    "  fixed NET VALUE word=W frac=F overflow=O rounding=R signed=S\n"
    "                                           an input of kind 2 (fixed point)\n"
    "                                            that the library quantises:\n"
    "                                            overflow 0 wrap, 1 saturate,\n"
    "                                            2 zero; rounding 0 floor,\n"
    "                                            1 nearest, 2 toward zero; signed\n"
    "                                            0 signed, 1 unsigned (the names\n"
    "                                            wrap, saturate, zero, floor,\n"
    "                                            nearest, yes, no also work)\n"
    "  inst NAME TYPE IN0 IN1 ... -> OUT0 OUT1 ... [PARAM=VALUE ...]\n"
    "                                           a model instance: input nets and\n"
    "                                            output nets in port order ('-'\n"
    "                                            leaves an output unconnected),\n"
    "                                            parameters set before the run\n"
    "  probe NET ...                            the nets to show and record\n"
    "                                            (default: every net)\n"
    "Numbers may be decimal, hexadecimal (0x1F) or binary (0b1001).\n"
    "\n"
    "How a step runs: the sources move, then calculate() is called on every\n"
    "instance once, after the instances that drive its inputs.\n"
    "  - The data inputs of the flip-flops (dff D, jkff J and K) read the value\n"
    "    their net held at the end of the previous step: the value before the\n"
    "    clock edge.  A data change on the same step as a rising edge is seen at\n"
    "    the next edge, as in an RTL simulator whose stimulus is applied just\n"
    "    after each edge: a shift register moves one stage per edge.\n"
    "  - Every other input reads this step's value: clocks, clears, presets (a\n"
    "    ripple counter ripples within the step, a clear acts at once), the\n"
    "    latch's inputs and all inputs of the gates, tbmux, tbdmux, divn, lfsr.\n"
    "  - The instances of a loop left among those inputs (cross-coupled gates,\n"
    "    a clock loop) are calculated in name order; one that reads a member\n"
    "    named after it, or itself, reads the previous step's value there.  A\n"
    "    warning names the loop's instances and nets.\n"
    "  - Ties go by instance name: no value depends on the statements' order.\n"
    "  - Before step 0 nets hold 0, except those of const, complex and fixed.\n";

int terminal_width() {
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return 80;
}

void print_diagnostics(const sdlm::bench::diagnostics& found) {
    for (const auto& d : found) std::fprintf(stderr, "%s\n", d.text().c_str());
}

struct ignore_steps {
    void operator()(std::int64_t) {}
};

// The steps made by the pool when there is one, else with the trace when the
// circuit writes one, else in order.
template <class Observer>
sdlm::bench::run_result run_chosen(sdlm::bench::circuit& circuit, sdlm::bench::parallel_steps* pool,
                                   std::int64_t steps, Observer& observe) {
    using namespace sdlm::bench;
    if (pool != nullptr) return run_steps(in_parallel(circuit, *pool), steps, observe);
    if (circuit.trace() != nullptr) return run_steps(with_trace(circuit), steps, observe);
    return run_steps(in_order(circuit), steps, observe);
}

int run_command(arguments& args) {
    const std::string path = library_path(args);
    const auto steps_text = args.value("--steps");
    const auto vcd = args.value("--vcd");
    const auto csv = args.value("--csv");
    const auto wavejson = args.value("--wavejson");
    const auto width_text = args.value("--width");
    const auto trace_path = args.value("--trace");
    const bool quiet = args.flag("--quiet");
    const bool benchmark = args.flag("--benchmark");
    const auto threads_text = args.value("--threads");
    const std::string bench_path = args.positional(1, "BENCH")[0];

    std::int64_t steps_override = 0;
    if (steps_text && (!sdlm::bench::parse_integer(*steps_text, steps_override) || steps_override < 1)) {
        fail_usage("--steps needs a whole number of at least 1, got '" + *steps_text + "'", "run");
    }
    std::int64_t width = 0;
    if (width_text && (!sdlm::bench::parse_integer(*width_text, width) || width < 20 || width > 100000)) {
        fail_usage("--width needs a whole number from 20 to 100000, got '" + *width_text + "'", "run");
    }
    std::int64_t threads = 1;
    if (threads_text && (!sdlm::bench::parse_integer(*threads_text, threads) || threads < 1 || threads > 1024)) {
        fail_usage("--threads needs a whole number from 1 to 1024, got '" + *threads_text + "'", "run");
    }
    if (threads > 1 && trace_path) fail_usage("--trace writes the calls in order, so it cannot be combined with --threads", "run");
    for (const auto& [option, given] : {std::pair{"--vcd", vcd}, std::pair{"--csv", csv},
                                        std::pair{"--wavejson", wavejson}, std::pair{"--trace", trace_path}}) {
        if (given && given->empty()) fail_usage(std::string(option) + " needs a file name", "run");
        if (given && benchmark) {
            fail_usage(std::string("--benchmark records nothing, so it cannot be combined with ") + option, "run");
        }
    }

    const auto library = load_library(path);
    if (!library) return exit_failure;

    sdlm::bench::diagnostics found;
    const sdlm::bench::bench bench = sdlm::bench::load(bench_path, found);
    if (sdlm::bench::has_errors(found)) {
        print_diagnostics(found);
        return exit_failure;
    }
    std::FILE* trace = nullptr;
    if (trace_path) {
        trace = std::fopen(trace_path->c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "sdlm: cannot write %s: %s\n", trace_path->c_str(), std::strerror(errno));
            return exit_failure;
        }
    }
    struct trace_closer {
        std::FILE* file;
        ~trace_closer() {
            if (file) std::fclose(file);
        }
    } closer{trace};

    auto circuit = sdlm::bench::circuit::build(*library, bench, found, trace);
    print_diagnostics(found);
    if (!circuit) return exit_failure;

    const std::int64_t steps =
        steps_override > 0 ? steps_override : (bench.steps > 0 ? bench.steps : sdlm::bench::default_steps);
    const std::size_t probes = circuit->probes().size();
    std::vector<std::string> names;
    for (const std::size_t net : circuit->probes()) names.push_back(circuit->net_names()[net]);
    const bool files = vcd || csv || wavejson;
    if (files && probes > 0 &&
        (steps > sdlm::bench::recording_limit / static_cast<std::int64_t>(probes))) {
        const std::string where =
            steps_override > 0 ? "sdlm: --steps " + std::to_string(steps)
                               : bench.file + (bench.steps_line > 0 ? ":" + std::to_string(bench.steps_line) : "");
        std::fprintf(stderr,
                     "%s: %" PRId64 " steps of %zu probed nets would record %.6g values, more than the %" PRId64
                     " that a run records; lower the steps, probe fewer nets, or use --benchmark, which records "
                     "nothing\n",
                     where.c_str(), steps, probes, static_cast<double>(steps) * static_cast<double>(probes),
                     sdlm::bench::recording_limit);
        return exit_failure;
    }

    const int view_width = width > 0 ? static_cast<int>(width) : terminal_width();
    std::unique_ptr<sdlm::bench::recorder> recording;
    if (files) {
        recording = std::make_unique<sdlm::bench::recorder>(*circuit, steps, steps, 0);
    } else if (!quiet && !benchmark) {
        std::int64_t head = 0, tail = 0;
        sdlm::bench::waveform_window(steps, names, view_width, head, tail);
        recording = std::make_unique<sdlm::bench::recorder>(*circuit, steps, head, tail);
    }

    std::unique_ptr<sdlm::bench::parallel_steps> parallel;
    if (threads > 1) {
        parallel = std::make_unique<sdlm::bench::parallel_steps>(*circuit, static_cast<unsigned>(threads));
        if (!parallel->usable()) {
            std::fprintf(stderr, "%s: note: the bench has a complex or fixed-point source or an "
                                 "unconnected output, so it runs on one thread\n", bench.file.c_str());
            parallel.reset();
        }
    }

    bool statuses_ok = circuit->initialize();
    sdlm::bench::run_result result;
    std::optional<sdlm::bench::checksum> sum;
    if (benchmark) {
        sum.emplace(*circuit);
        result = run_chosen(*circuit, parallel.get(), steps, *sum);
    } else if (recording) {
        result = run_chosen(*circuit, parallel.get(), steps, *recording);
    } else {
        ignore_steps nothing;
        result = run_chosen(*circuit, parallel.get(), steps, nothing);
    }
    const unsigned threads_used = parallel ? parallel->threads() : 1;
    const std::size_t levels_split = parallel ? parallel->levels_split() : 0;
    parallel.reset();  // its threads stop before the elements go
    statuses_ok = result.statuses_ok && statuses_ok;
    statuses_ok = circuit->finalize() && statuses_ok;
    const std::size_t instances = circuit->instance_count();
    circuit.reset();
    if (!statuses_ok) {
        std::fprintf(stderr, "%s: warning: an instance answered initialize(), calculate() or finalize() with a status "
                             "other than 0\n", bench.file.c_str());
    }

    if (benchmark) {
        const double rate = result.seconds > 0.0 ? static_cast<double>(steps) / result.seconds : 0.0;
        std::printf("steps %" PRId64 "\n", steps);
        std::printf("instances %zu\n", instances);
        std::printf("seconds %.6f\n", result.seconds);
        std::printf("steps_per_second %.6g\n", rate);
        std::printf("ones %" PRIu64 "\n", sum->ones());
        std::printf("checksum %016" PRIx64 "\n", sum->hash());
        if (threads_text) std::printf("threads %u\nlevels_split %zu\n", threads_used, levels_split);
        return exit_ok;
    }

    if (!quiet && recording) {
        std::fputs(sdlm::bench::render_waveform(*recording, names, view_width).c_str(), stdout);
    }
    if (!quiet) {
        const double rate = result.seconds > 0.0 ? static_cast<double>(steps) / result.seconds : 0.0;
        std::printf("\nsteps      %" PRId64 "\ninstances  %zu\nwall time  %.6f s\nsteps/s    %.4g\n", steps,
                    instances, result.seconds, rate);
    }
    int status = exit_ok;
    auto report = [&](const char* kind, const std::optional<std::string>& file, const std::string& failure,
                      const std::string& note) {
        if (!failure.empty()) {
            std::fprintf(stderr, "sdlm: %s\n", failure.c_str());
            status = exit_failure;
        } else if (!quiet) {
            std::printf("%-10s %s%s\n", kind, file->c_str(), note.c_str());
        }
    };
    if (vcd) {
        report("vcd", vcd, sdlm::bench::write_vcd(*vcd, *recording, names, sdlm::bench::scope_name(bench.file)),
               " (" + std::to_string(probes) + " variables)");
    }
    if (csv) report("csv", csv, sdlm::bench::write_csv(*csv, *recording, names), "");
    if (wavejson) {
        std::vector<std::string> skipped;
        const std::string failure =
            sdlm::bench::write_wavejson(*wavejson, *recording, names, sdlm::bench::scope_name(bench.file), skipped);
        std::string note;
        for (const auto& name : skipped) note += (note.empty() ? " (not 0/1, left out: " : ", ") + name;
        if (!note.empty()) note += ")";
        report("wavejson", wavejson, failure, note);
    }
    return status;
}

}  // namespace

extern const command run_entry{"run", "builds and runs the circuit of a bench file", run_help, run_command};

}  // namespace sdlm::cli
