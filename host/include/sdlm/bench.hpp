// A bench file as read: the statements of a circuit to simulate, each with
// the line it came from, before anything is checked against a library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdlm/element.hpp"
#include "sdlm/numbers.hpp"

namespace sdlm::bench {

// One problem found in a bench, printed as "FILE:LINE: message" (line 0:
// "FILE: message"), warnings with "warning: " before the message.
struct diagnostic {
    std::string file;
    int line = 0;
    bool warning = false;
    std::string message;

    // Bytes that a terminal would act on (control bytes, malformed UTF-8)
    // appear as \xNN.
    std::string text() const;
};

using diagnostics = std::vector<diagnostic>;

// text with the bytes that a terminal would act on (control bytes, malformed
// UTF-8) written as \xNN.
std::string printable(const std::string& text);

inline bool has_errors(const diagnostics& found) {
    for (const auto& d : found) {
        if (!d.warning) return true;
    }
    return false;
}

// input: a net that an importer of an exported FMU sets between steps; a
// run of the bench alone holds it at 0.
enum class source_kind : std::uint8_t { constant, clock, pattern, random, complex, fixed, input };

// A net driven by the host rather than by a model.
// A field that one kind alone uses shares its room with those of other
// kinds (the unions below), so that a source takes 112 bytes, not 144: a
// bench of a million gates holds two million sources, and a threaded read
// of it waits for their list to be made (at 10^6 gates on 8 threads the
// whole run took 0.75 s, and takes 0.71 s).  Read only the fields of the
// source's kind; the parser sets every one of them.
struct source {
    // Written out, as the compiler makes none for a class whose union holds
    // a type with a constructor of its own (the format): a source starts
    // with its phase at 0 and its format unset.
    source() : phase(0) {}

    std::string net;
    std::vector<double> values;   // pattern and bits, one per step
    double value = 0.0;           // constant, complex real part, fixed-point value, input
    union {
        std::int64_t period = 0;  // clock
        std::uint64_t seed;       // random
        double imaginary;         // complex
    };
    union {
        std::int64_t high = 0;    // clock: steps high per period
        double probability;       // random: chance of a 1
    };
    union {
        std::int64_t phase;       // clock: steps already gone at step 0
        fixed_format format;      // fixed
    };
    int line = 0;
    source_kind kind = source_kind::constant;
    bool repeat = false;          // pattern and bits: start again after the last value
    bool boolean = false;         // input: set as true/false rather than a real
};

struct parameter {
    std::string name;
    double value = 0.0;
    std::string text;  // the value as written
};

struct instance {
    int line = 0;
    std::string name;
    std::string type;  // as written
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;  // "-" leaves an output unconnected
    std::vector<parameter> parameters;
};

struct probe {
    int line = 0;
    std::string net;
};

// A parameter that an exported FMU lets its importer change.
struct tunable {
    int line = 0;
    std::string instance;
    std::string parameter;
};

struct bench {
    std::string file;
    std::int64_t steps = 0;  // 0 when the bench does not say
    int steps_line = 0;
    std::vector<source> sources;
    std::vector<instance> instances;
    std::vector<probe> probes;  // empty: every net
    std::vector<probe> outputs;  // an exported FMU's outputs; empty: the probes
    std::vector<tunable> tunables;
};

// The lists of sources, instances and probes emptied and their memory
// freed, once a circuit is built from them; the rest stays.
inline void free_lists(bench& read) {
    std::vector<source>().swap(read.sources);
    std::vector<instance>().swap(read.instances);
    std::vector<probe>().swap(read.probes);
}

// The name that a bench read from standard input goes by.
inline const char* const standard_input_name = "<stdin>";

// The name that marks an unconnected output.
inline const char* const unconnected = "-";

// Steps when neither the bench nor the command line says.
constexpr std::int64_t default_steps = 32;

// The most steps a run takes (the bench's steps and --steps).
constexpr std::int64_t most_steps = 1000000000000;

// Reads bench text; syntax errors go to found (the result is then partial).
// Lines end in LF, CR LF or CR; a UTF-8 byte-order mark at the start is
// skipped.  The instances' parameters are checked as check_parameters does.
// threads: how many threads may read a large text, in parts cut at line
// ends; the statements and the diagnostics are those of one thread.
bench parse(std::string_view text, const std::string& file, diagnostics& found, unsigned threads = 1);

// Warnings about parameters that a model takes otherwise than written, or
// that leave its output stuck: a fractional divn N, a divn that never rises,
// an lfsr whose register never changes its output.  threads: how many
// threads may share a large bench's instances; the warnings come in the
// instances' order all the same.
void check_parameters(const bench& read, diagnostics& found, unsigned threads = 1);

// Makes every warning an error (sdlm run --strict); answers whether there
// was one.
bool warnings_to_errors(diagnostics& found);

// Reads the file at path ("-": standard input, named standard_input_name
// in diagnostics); a file that cannot be read is one diagnostic.  With
// threads, a large file is read in parts at once.
bench load(const std::string& path, diagnostics& found, unsigned threads = 1);

// The random source's generator: 64-bit xorshift (13, 7, 17), advanced
// before every value; seed 0 starts from 0x9E3779B97F4A7C15.
class random_bits {
public:
    // probability is in [0, 1].
    explicit random_bits(std::uint64_t seed, double probability)
        : state_(seed == 0 ? 0x9E3779B97F4A7C15ull : seed), below_(limit_of(probability)) {}

    // 1 when (x >> 11) * 2^-53 < probability, else 0.  Scaling by a power
    // of two is exact, so the test is the same as (x >> 11) < probability *
    // 2^53, and for a whole number that is (x >> 11) < ceil(probability * 2^53).
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return bit_values[(state_ >> 11) < below_];
    }

private:
    static constexpr double bit_values[2] = {0.0, 1.0};
    static std::uint64_t limit_of(double probability) {
        if (!(probability > 0.0)) return 0;
        if (probability >= 1.0) return std::uint64_t{1} << 53;
        const double scaled = probability * 0x1.0p53;  // below 2^53
        const auto whole = static_cast<std::uint64_t>(scaled);
        return static_cast<double>(whole) == scaled ? whole : whole + 1;
    }

    std::uint64_t state_;
    std::uint64_t below_;
};

// Reads a number of the one grammar of numbers.hpp: true when text is a
// number (a value that underflows to 0 included).
bool parse_number(const std::string& text, double& value);

// Reads a whole number of the same grammar (also an integral value written
// like 1e6) that fits in 64 bits.
bool parse_integer(const std::string& text, std::int64_t& value);

// Shortest text that reads back as the same double ("1", "0.47", "nan").
inline std::string format_number(double value) { return numbers::format(value); }

}  // namespace sdlm::bench
