// A bench file as read: the statements of a circuit to simulate, each with
// the line it came from, before anything is checked against a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdlm/element.hpp"

namespace sdlm::bench {

// One problem found in a bench, printed as "FILE:LINE: message" (line 0:
// "FILE: message"), warnings with "warning: " before the message.
struct diagnostic {
    std::string file;
    int line = 0;
    bool warning = false;
    std::string message;

    std::string text() const;
};

using diagnostics = std::vector<diagnostic>;

inline bool has_errors(const diagnostics& found) {
    for (const auto& d : found) {
        if (!d.warning) return true;
    }
    return false;
}

enum class source_kind { constant, clock, pattern, random, complex, fixed };

// A net driven by the host rather than by a model.
struct source {
    int line = 0;
    source_kind kind = source_kind::constant;
    std::string net;
    double value = 0.0;           // constant, complex real part, fixed-point value
    double imaginary = 0.0;       // complex
    fixed_format format;          // fixed
    std::int64_t period = 0;      // clock
    std::int64_t high = 0;        // clock: steps high per period
    std::int64_t phase = 0;       // clock: steps already gone at step 0
    std::vector<double> values;   // pattern and bits, one per step
    bool repeat = false;          // pattern and bits: start again after the last value
    std::uint64_t seed = 0;       // random
    double probability = 0.5;     // random: chance of a 1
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

struct bench {
    std::string file;
    std::int64_t steps = 0;  // 0 when the bench does not say
    int steps_line = 0;
    std::vector<source> sources;
    std::vector<instance> instances;
    std::vector<probe> probes;  // empty: every net
};

// The name that marks an unconnected output.
inline const char* const unconnected = "-";

// Steps when neither the bench nor the command line says.
constexpr std::int64_t default_steps = 32;

// Reads bench text; syntax errors go to found (the result is then partial).
bench parse(const std::string& text, const std::string& file, diagnostics& found);

// Reads the file at path; a file that cannot be read is one diagnostic.
bench load(const std::string& path, diagnostics& found);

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

// Parses a number as the bench writes it: a decimal or hexadecimal (0x)
// floating-point number, inf or nan, or a binary integer (0b1011).
bool parse_number(const std::string& text, double& value);

// Parses a whole number (decimal, 0x hexadecimal or 0b binary; also an
// integral value written like 1e6).
bool parse_integer(const std::string& text, std::int64_t& value);

// Shortest text that reads back as the same double ("1", "0.47", "nan").
std::string format_number(double value);

}  // namespace sdlm::bench
