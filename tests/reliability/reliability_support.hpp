// What the reliability tests share: the model types as the host's catalogue
// describes them (ports, names, ranges), the hostile doubles, a seeded
// random source and a scripted run of an element whose trace two runs can
// compare.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sdlm/catalogue.hpp"
#include "sdlm/element.hpp"
#include "sdlm/library.hpp"
#include "parameter_range.hpp"
#include "test_library.hpp"

namespace sdlm::reliability {

struct named_range {
    std::string name;
    std::string text;  // the range text, "" when the name has no range
};

struct model_case {
    std::string name;
    int inputs;
    int outputs;
    bool stateful;
    int clock;  // the clock or enable input of a stateful model, else 0
    std::vector<named_range> own;  // names beyond the pins
};

inline model_case case_of(const catalogue::model_type& type) {
    using catalogue::port_role;
    model_case m{type.name, static_cast<int>(type.inputs.size()), static_cast<int>(type.outputs.size()),
                 type.sequential(), 0, {}};
    for (port_role role : {port_role::clock, port_role::enable}) {
        if (m.stateful && type.input_with(role) >= 0) {
            m.clock = type.input_with(role);
            break;
        }
    }
    for (const auto& parameter : type.parameters) {
        m.own.push_back({parameter.name, parameter.range});
    }
    for (const char* state : type.states) m.own.push_back({state, ""});
    return m;
}

// Every type of the host's catalogue, in the library's order.
inline const std::vector<model_case>& model_cases() {
    static const std::vector<model_case> cases = [] {
        std::vector<model_case> result;
        for (const auto& type : catalogue::types()) result.push_back(case_of(type));
        return result;
    }();
    return cases;
}

// The pin of an input or output port, from the catalogue.
inline std::string pin_name(const model_case& m, bool input, int index) {
    const catalogue::model_type& type = *catalogue::find(m.name);
    return (input ? type.inputs : type.outputs)[static_cast<std::size_t>(index)].pin;
}

inline std::vector<std::string> pin_names(const model_case& m) {
    std::vector<std::string> names;
    for (int i = 0; i < m.inputs; ++i) names.push_back(pin_name(m, true, i));
    for (int j = 0; j < m.outputs; ++j) names.push_back(pin_name(m, false, j));
    return names;
}

// Every name that set_parameter of the type accepts, with its range.
inline std::vector<named_range> accepted_names(const model_case& m) {
    std::vector<named_range> names;
    for (const std::string& pin : pin_names(m)) {
        names.push_back({pin, testing::pin_range});
    }
    names.insert(names.end(), m.own.begin(), m.own.end());
    return names;
}

inline int expected_status(const named_range& n, double value) { return testing::status_in_range(n.text, value); }

inline double from_bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline std::uint64_t bits_of(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct hostile_value {
    const char* label;
    double value;
};

// The values of the issue: NaNs, infinities, zeros, the smallest subnormal,
// the largest doubles and the integer limits around 2^31, 2^53 and 2^63.
inline const std::vector<hostile_value>& hostile_values() {
    static const std::vector<hostile_value> values = {
        {"quiet NaN", std::numeric_limits<double>::quiet_NaN()},
        {"negative NaN", from_bits(0xfff8000000000000ull)},
        {"NaN with payload", from_bits(0x7ff8000000000123ull)},
        {"+inf", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"+0", 0.0},
        {"-0", -0.0},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
        {"+DBL_MAX", DBL_MAX},
        {"-DBL_MAX", -DBL_MAX},
        {"2^31", 2147483648.0},
        {"-2^31-1", -2147483649.0},
        {"2^53", 9007199254740992.0},
        {"2^63", 9223372036854775808.0},
        {"-2^63", -9223372036854775808.0},
    };
    return values;
}

// The contract's conversion of a double to 32-bit state: toward zero,
// saturating, NaN to 0.
inline std::int32_t saturated_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// splitmix64: a small seeded source that every run replays exactly.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int one_in) { return below(one_in) == 0; }

private:
    std::uint64_t state_;
};

// Every output write of an element, then the outputs' last values.
inline std::vector<double> outputs_of(const element& e) {
    std::vector<double> values;
    for (int j = 0; j < e.output_count(); ++j) values.push_back(e.output(j));
    return values;
}

// Appends v to a trace so that NaNs compare equal by bits.
inline void record(std::vector<std::uint64_t>& trace, double v) { trace.push_back(bits_of(v)); }

}  // namespace sdlm::reliability
