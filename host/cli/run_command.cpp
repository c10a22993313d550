// sdlm run: builds the circuit of a bench and runs it.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command.hpp"
#include "run_outputs.hpp"
#include "sdlm/bench.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/numbers.hpp"
#include "sdlm/run.hpp"
#include "sdlm/shared_checksum.hpp"
#include "sdlm/writers.hpp"

namespace sdlm::cli {
namespace {

// Takes a bench from the command line to an exit status. run_command first takes out and checks
// the options, so that a usage error ends the command before the library is loaded or a file is
// opened. It then parses the bench, builds the circuit, and calls initialize(), the step loop and
// finalize() in that order, on one thread or through a pool. The results go either to run_outputs,
// which an observer feeds during the steps, or, with --benchmark, into a few printed sums.
// Diagnostics gather in one list from parsing through building.
const char* const run_help =
    "usage: sdlm run BENCH [--steps N] [--vcd FILE] [--timescale T] [--csv FILE]\n"
    "                      [--wavejson FILE] [--quiet] [--width N] [--ascii]\n"
    "                      [--trace FILE] [--benchmark] [--threads N] [--strict]\n"
    "                      [--library PATH]\n"
    "\n"
    "Builds the circuit of BENCH (\"-\": standard input), runs it and shows the\n"
    "probed nets: one row per net and one column per step (\"_\" low, \"\u203e\"\n"
    "high, other values as \"|value\" where they start, or as STEP:VALUE at\n"
    "their changes where they do not fit), then the steps, instances and speed.\n"
    "A run of more than about a second shows its progress on stderr when that\n"
    "is a terminal.  Ctrl-C ends the run after the step in progress; the files\n"
    "end at the last complete step and the exit status is 130.\n"
    "\n"
    "  --steps N         run N steps, at most 10^12 (default: the bench's steps,\n"
    "                    else 32)\n"
    "  --vcd FILE        write a VCD file as the run goes: a 1-bit wire per 0/1\n"
    "                    net, a real per other net, one time unit per step\n"
    "  --timescale T     the VCD's time unit: 1, 10 or 100 and s, ms, us, ns, ps\n"
    "                    or fs, such as 10ps (default 1ns)\n"
    "  --csv FILE        write a CSV file as the run goes: a header of net names,\n"
    "                    a row per step\n"
    "  --wavejson FILE   write WaveDrom WaveJSON of the 0/1 nets\n"
    "  --quiet           show nothing but errors and warnings\n"
    "  --width N         the terminal view's width, 20 to 10000 (default: the\n"
    "                    terminal's, else COLUMNS, else 80); longer runs show\n"
    "                    their first and last steps.  The view shows the first\n"
    "                    200 probed nets\n"
    "  --ascii           draw the view in ASCII (\"-\" high), as without a UTF-8\n"
    "                    locale\n"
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
    "                    runs on one thread.  Where sdlm may run on exactly N\n"
    "                    CPUs (as taskset allows), each thread keeps a CPU of its\n"
    "                    own for the run\n"
    "  --strict          make every warning an error (exit status 1), a value\n"
    "                    outside a parameter's range included\n"
    "\n"
    "A WaveJSON file holds at most 100000000 values (steps times probed nets);\n"
    "VCD and CSV files have no limit, and the terminal view keeps only the\n"
    "steps it shows.  Two options naming one file, or the bench, are refused.\n"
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
    "  input NET [real|boolean]                 a net that the importer of an\n"
    "                                            exported FMU sets (sdlm fmu);\n"
    "                                            a run holds it at 0\n"
    "  output NET ...                           the FMU's outputs (default: the\n"
    "                                            probes, but no input); a run\n"
    "                                            ignores them\n"
    "  tunable INSTANCE.PARAMETER ...           parameters the FMU's importer may\n"
    "                                            set; a run ignores them\n"
    "Every number, here and in --steps, --width and --threads: [sign] then\n"
    "decimal digits with an optional fraction and exponent (2.5, .5, 1e-3),\n"
    "hexadecimal (0x1F) or binary (0b1001) digits, or inf, infinity, nan; one\n"
    "'_' may stand between two digits (1_000).  A whole number may be written\n"
    "as a decimal of whole value (1e6).  Lines end in LF, CR LF or CR.\n"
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

// The widest terminal view, whatever the terminal or COLUMNS say.
constexpr std::int64_t widest_view = 10000;

// Tries the terminal, then COLUMNS, then 80. COLUMNS counts only as a whole number from 20 to
// widest_view, so COLUMNS=12 gives 80.
int terminal_width() {
    winsize size{};
    // A terminal that does not know its size reports 0 columns, which is passed over like a failed
    // call.
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return static_cast<int>(std::min<std::int64_t>(size.ws_col, widest_view));
    }
    std::int64_t columns = 0;
    const char* text = std::getenv("COLUMNS");
    if (text && sdlm::numbers::read_whole(text, 20, widest_view, columns).ok()) return static_cast<int>(columns);
    return 80;
}

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8.  The
// process itself stays in the "C" locale.
bool utf8_terminal() {
    // A null locale only queries. The name is copied because a later setlocale call may overwrite
    // the string that was returned.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = previous ? previous : "C";
    // A failed setlocale leaves the locale unchanged, so there is nothing to restore.
    if (!std::setlocale(LC_CTYPE, "")) return false;
    // nl_langinfo answers for the locale in force, so it has to be asked before the old one is put
    // back.
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, kept.c_str());
    return utf8;
}

// Refuses two options naming one file, or an output naming the bench.
void refuse_shared_paths(const std::string& bench_path,
                         const std::vector<std::pair<const char*, std::optional<std::string>>>& outputs) {
    auto same_file = [](const std::string& a, const std::string& b) {
        std::error_code failed;
        // Sees through hard and symbolic links, but needs files that exist. Outputs often do not
        // exist yet, so the paths themselves are compared next.
        if (std::filesystem::equivalent(a, b, failed)) return true;
        // Resolves the part of the path that exists and tidies the rest. With a folder runs,
        // runs/a.csv and runs/../runs/a.csv come out equal although a.csv is not there yet. If
        // resolving fails, the plain strings decide.
        const auto first = std::filesystem::weakly_canonical(a, failed);
        if (failed) return a == b;
        const auto second = std::filesystem::weakly_canonical(b, failed);
        return failed ? a == b : first == second;
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        if (!path) continue;
        // "-" is standard input, not a file that an output could overwrite.
        if (bench_path != "-" && same_file(*path, bench_path)) {
            fail_usage(std::string(option) + " " + *path + " would overwrite the bench", "run");
        }
        // Looking only at earlier entries checks each pair once and names the options in list
        // order: "--vcd out --csv out" is found at i = 1, j = 0.
        for (std::size_t j = 0; j < i; ++j) {
            const auto& [earlier, earlier_path] = outputs[j];
            if (earlier_path && same_file(*path, *earlier_path)) {
                fail_usage(std::string(earlier) + " and " + option + " name the same file, " + *path +
                               "; give each its own", "run");
            }
        }
    }
}

void print_diagnostics(const sdlm::bench::diagnostics& found) {
    for (const auto& d : found) std::fprintf(stderr, "%s\n", d.text().c_str());
}

// The value of a whole-number option, within least and most.
std::int64_t whole_option(const char* option, const std::string& text, std::int64_t least, std::int64_t most) {
    std::int64_t value = 0;
    const auto read = sdlm::numbers::read_whole(text, least, most, value);
    // read.error says what is wrong with the text; the option's name is put before it, since the
    // same reader serves several options.
    if (!read.ok()) fail_usage(std::string(option) + ": " + read.error, "run");
    return value;
}


// Takes the options of the files and the terminal view out of args.
output_options take_output_options(arguments& args) {
    output_options chosen;
    chosen.vcd = args.value("--vcd");
    chosen.csv = args.value("--csv");
    chosen.wavejson = args.value("--wavejson");
    if (const auto timescale = args.value("--timescale")) {
        // An empty answer means that the text is no valid timescale. Without the option the field
        // keeps the value it was constructed with and is not tested.
        chosen.timescale = sdlm::bench::vcd_timescale(*timescale);
        if (chosen.timescale.empty()) {
            fail_usage("--timescale needs 1, 10 or 100 and a unit of s, ms, us, ns, ps or fs (such as 10ns), got '" +
                           *timescale + "'", "run");
        }
    }
    const auto width = args.value("--width");
    chosen.view_width = width ? static_cast<int>(whole_option("--width", *width, 20, widest_view)) : terminal_width();
    // The flag is asked first so that it is always taken out of args. With the operands swapped, a
    // locale without UTF-8 would skip it, and --ascii would later be refused as an unknown option.
    chosen.ascii = args.flag("--ascii") || !utf8_terminal();
    chosen.quiet = args.flag("--quiet");
    chosen.view = !chosen.quiet;
    // Progress needs a terminal on stderr, so a redirected error log does not receive it.
    chosen.progress = !chosen.quiet && ::isatty(STDERR_FILENO);
    return chosen;
}

// The steps made by the pool when there is one, else with the trace when the
// circuit writes one, else in order.
template <class Observer>
sdlm::bench::run_result run_chosen(sdlm::bench::circuit& circuit, sdlm::bench::parallel_steps* pool,
                                   std::int64_t steps, Observer& observe) {
    using namespace sdlm::bench;
    // A pool and a trace do not meet here, because run_command refuses --trace with more than one
    // thread. A null pool also covers a bench that the pool could not run.
    if (pool != nullptr) return run_steps(in_parallel(*pool), steps, observe);
    if (circuit.trace() != nullptr) return run_steps(with_trace(circuit), steps, observe);
    return run_steps_in_order(circuit, steps, observe);
}

int run_command(arguments& args) {
    // Taken first, so that the value of --library is not counted as a second bench.
    const std::string path = library_path(args);
    const auto steps_text = args.value("--steps");
    const output_options output_choice = take_output_options(args);
    const auto& vcd = output_choice.vcd;
    const auto& csv = output_choice.csv;
    const auto& wavejson = output_choice.wavejson;
    const auto trace_path = args.value("--trace");
    const bool quiet = output_choice.quiet;
    const bool benchmark = args.flag("--benchmark");
    const bool strict = args.flag("--strict");
    const auto threads_text = args.value("--threads");
    // Must follow the last option: positional() refuses each remaining word that starts with "-",
    // except a lone "-", which names standard input.
    const std::string bench_path = args.positional(1, "BENCH")[0];

    // 0 stands for an absent --steps. It cannot be confused with a given value, since the least
    // one accepted is 1.
    const std::int64_t steps_override = steps_text ? whole_option("--steps", *steps_text, 1, sdlm::bench::most_steps) : 0;
    const std::int64_t threads = threads_text ? whole_option("--threads", *threads_text, 1, 1024) : 1;
    if (threads > 1 && trace_path) fail_usage("--trace writes the calls in order, so it cannot be combined with --threads", "run");
    // An empty name comes from "--vcd=" and the like. It is refused here, before the paths are
    // compared and opened.
    for (const auto& [option, given] : {std::pair{"--vcd", vcd}, std::pair{"--csv", csv},
                                        std::pair{"--wavejson", wavejson}, std::pair{"--trace", trace_path}}) {
        if (given && given->empty()) fail_usage(std::string(option) + " needs a file name", "run");
        if (given && benchmark) {
            fail_usage(std::string("--benchmark records nothing, so it cannot be combined with ") + option, "run");
        }
    }
    // Has to come before any output is opened, since opening a file for writing empties it, and
    // that file could be the bench.
    refuse_shared_paths(bench_path, {{"--vcd", vcd}, {"--csv", csv}, {"--wavejson", wavejson}, {"--trace", trace_path}});

    const auto library = load_library(path);
    if (!library) return exit_failure;

    sdlm::bench::diagnostics found;
    sdlm::bench::circuit::grow_heaps_in_large_steps();
    sdlm::bench::bench bench = sdlm::bench::load(bench_path, found, static_cast<unsigned>(threads));
    // Covers the warnings of parsing; those that building adds are turned into errors after
    // build().
    if (strict) sdlm::bench::warnings_to_errors(found);
    // Warnings alone do not stop the command here. They stay in found and are printed once,
    // together with those of build().
    if (sdlm::bench::has_errors(found)) {
        print_diagnostics(found);
        return exit_failure;
    }
    std::FILE* trace = nullptr;
    if (trace_path) {
        // Opened only after the bench has parsed, so a bench with errors leaves an earlier trace
        // file untouched. build() needs the open file, so it cannot be opened later.
        trace = std::fopen(trace_path->c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "sdlm: cannot write %s: %s\n", sdlm::bench::printable(*trace_path).c_str(),
                         std::strerror(errno));
            return exit_failure;
        }
    }
    // Closed at the end of a complete run, where a trace not written whole
    // fails the run, else as the command ends.
    struct trace_closer {
        std::FILE* file;
        std::string close(const std::string& path) {
            // The member is cleared before the file is closed, so the destructor does not close it
            // a second time.
            std::FILE* closing = std::exchange(file, nullptr);
            return closing ? sdlm::bench::close_output(closing, path) : "";
        }
        ~trace_closer() {
            // Serves the early returns and an interrupted run, where the outcome of closing is not
            // examined.
            if (file) std::fclose(file);
        }
    } closer{trace};

    // closer is declared before circuit and so is destroyed after it: on an early return the trace
    // file outlives the circuit that was given it.
    auto circuit = sdlm::bench::circuit::build(*library, bench, found, trace, static_cast<unsigned>(threads));
    // The circuit keeps what it needs of the statements: their memory goes
    // before the run, which then has the caches and the heap to itself (on
    // threads, while the pool is made).
    if (threads == 1) sdlm::bench::free_lists(bench);
    // Dropping the circuit sends a strict run with warnings through the same exit as a failed
    // build, after the diagnostics are printed.
    if (strict && sdlm::bench::warnings_to_errors(found)) circuit.reset();
    print_diagnostics(found);
    if (!circuit) return exit_failure;

    // --steps goes before the bench's own count, and the default comes last: "--steps 100" on a
    // bench with "steps 50" runs 100.
    const std::int64_t steps =
        steps_override > 0 ? steps_override : (bench.steps > 0 ? bench.steps : sdlm::bench::default_steps);
    const std::size_t probes = circuit->probes().size();
    // Dividing the limit avoids a product that could overflow: 10^12 steps of 10^7 nets exceed 64
    // bits. With the limit of 100000000 and 3 nets the quotient is 33333333, so 33333334 steps are
    // refused. The test for probes > 0 guards the division.
    if (wavejson && probes > 0 && (steps > sdlm::bench::recording_limit / static_cast<std::int64_t>(probes))) {
        // Points at what set the count: the option, the bench's line with its steps statement, or
        // the bench alone when the default applies.
        const std::string where =
            steps_override > 0 ? "sdlm: --steps " + std::to_string(steps)
                               : bench.file + (bench.steps_line > 0 ? ":" + std::to_string(bench.steps_line) : "");
        std::fprintf(stderr,
                     "%s: %" PRId64 " steps of %zu probed nets would record %.6g values for --wavejson, more than "
                     "the %" PRId64 " that a run records; lower the steps, probe fewer nets, or write --vcd or "
                     "--csv, which are written as the run goes\n",
                     where.c_str(), steps, probes, static_cast<double>(steps) * static_cast<double>(probes),
                     sdlm::bench::recording_limit);
        return exit_failure;
    }

    std::optional<run_outputs> outputs;
    if (!benchmark) {
        // Made before initialize(), so an output that cannot be set up ends the command before any
        // instance is started. The constructor reports through failure().
        outputs.emplace(*circuit, output_choice, sdlm::bench::scope_name(bench.file), steps);
        if (!outputs->failure().empty()) {
            std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(outputs->failure()).c_str());
            return exit_failure;
        }
    }
    // Kept and joined with the later statuses; a status other than 0 does not stop the run.
    bool statuses_ok = circuit->initialize();
    // The pool after initialize(): while a pool keeps the calling thread on
    // one CPU, every thread that initialize() shares the elements out on
    // would start there too, and take their turns on it.
    std::unique_ptr<sdlm::bench::parallel_steps> parallel;
    if (threads > 1) {
        parallel = sdlm::bench::pool_freeing_lists(*circuit, static_cast<unsigned>(threads), bench);
        if (!parallel->usable()) {
            std::fprintf(stderr, "%s: note: the bench has a complex or fixed-point source or an "
                                 "unconnected output, so it runs on one thread\n", bench.file.c_str());
            // Without the pool the run takes the single-threaded path, and the benchmark reports 1
            // thread and 0 split levels.
            parallel.reset();
        }
    }
    sdlm::bench::run_result result;
    sdlm::bench::benchmark_result sum;
    // Holds a copy of the exception, so that the cleanup after the loop is the same for a complete
    // and an interrupted run.
    std::optional<run_interrupted> interrupted;
    if (benchmark) {
        // parallel.get() is null when there is no pool, so one call serves both kinds of run.
        sum = sdlm::bench::run_benchmark(*circuit, parallel.get(), steps);
        result = sum.run;
    } else {
        outputs_observer observe{&*outputs};
        try {
            result = run_chosen(*circuit, parallel.get(), steps, observe);
        } catch (const run_interrupted& stop) {
            // result keeps its initial values in this case, because the assignment never took
            // place. The code below therefore reports neither its status nor its speed after an
            // interruption.
            interrupted = stop;
        }
        // Called after a complete and an interrupted loop alike, before the pool and the circuit
        // are taken down.
        outputs->run_over();
    }
    // Both figures are read now because the pool is destroyed just below, while the benchmark
    // prints them at the end.
    const unsigned threads_used = parallel ? parallel->threads() : 1;
    const std::size_t levels_split = parallel ? parallel->levels_split() : 0;
    parallel.reset();  // its threads stop before the elements go
    statuses_ok = result.statuses_ok && statuses_ok;
    // finalize() stands on the left of && so that it is called even when an earlier status was
    // bad; on the right it would be skipped.
    statuses_ok = circuit->finalize() && statuses_ok;
    // Read before the circuit is torn down, for the summary printed afterwards.
    const std::size_t instances = circuit->instance_count();
    sdlm::bench::circuit::tear_down_handing_back_memory(circuit);
    // Only a warning: the exit status does not change. It is left out after an interruption, when
    // the loop returned no status.
    if (!statuses_ok && !interrupted) {
        std::fprintf(stderr, "%s: warning: an instance answered initialize(), calculate() or finalize() with a status "
                             "other than 0\n", bench.file.c_str());
    }

    if (benchmark) {
        // A loop too short to measure gives a rate of 0 instead of a division by zero; 1000 steps
        // in 0.5 s give 2000.
        const double rate = result.seconds > 0.0 ? static_cast<double>(steps) / result.seconds : 0.0;
        std::printf("steps %" PRId64 "\n", steps);
        std::printf("instances %zu\n", instances);
        std::printf("seconds %.6f\n", result.seconds);
        std::printf("steps_per_second %.6g\n", rate);
        std::printf("ones %" PRIu64 "\n", sum.ones);
        std::printf("checksum %016" PRIx64 "\n", sum.hash);
        // Depends on the option being given, not on its value, so "--threads 1" prints these lines
        // too, with 1 and 0.
        if (threads_text) std::printf("threads %u\nlevels_split %zu\n", threads_used, levels_split);
        return exit_ok;
    }
    if (interrupted) {
        // finish() gets the number of steps completed, not the number asked for, and false to mark
        // the run as cut short. The view and the summary are not printed on this path.
        const bool written = outputs->finish(interrupted->steps_done, false);
        // The note about the files appears only when a file was asked for and finish() succeeded.
        std::fprintf(stderr, "sdlm: interrupted after %" PRId64 " of %" PRId64 " steps%s\n", interrupted->steps_done,
                     steps, output_choice.vcd || output_choice.csv || output_choice.wavejson
                                ? (written ? "; the files end at the last complete step" : "")
                                : "");
        return exit_interrupted;
    }
    std::fputs(outputs->view().c_str(), stdout);
    if (!quiet) {
        const double rate = result.seconds > 0.0 ? static_cast<double>(steps) / result.seconds : 0.0;
        std::printf("\nsteps      %" PRId64 "\ninstances  %zu\nwall time  %.6f s\nsteps/s    %.4g\n", steps,
                    instances, result.seconds, rate);
    }
    const bool written = outputs->finish(steps, true);
    // Closed only now, after finalize() and the teardown, because the circuit holds the file until
    // then. The failure text is kept so that it can also decide the exit status.
    const std::string trace_failure = trace_path ? closer.close(*trace_path) : "";
    if (!trace_failure.empty()) std::fprintf(stderr, "sdlm: %s\n", sdlm::bench::printable(trace_failure).c_str());
    // Both parts must hold for success: the outputs finished, and the trace, if there was one,
    // closed without failure.
    return written && trace_failure.empty() ? exit_ok : exit_failure;
}

}  // namespace

// A const at namespace scope is private to its file by default; extern makes it visible to the
// table in commands.cpp.
extern const command run_entry{"run", "builds and runs the circuit of a bench file", run_help, run_command};

}  // namespace sdlm::cli
