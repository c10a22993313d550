// Hostile values: for every type and every name that it accepts, each value
// of hostile_values() (NaNs, infinities, zeros, the smallest subnormal, the
// largest doubles, 2^31, -2^31-1, 2^53, 2^63, -2^63) gets the status of the
// contract and is stored as the contract says; initialize() and steps then
// run defined and write only finite 32-bit values.  Every input value and
// kind, fixed-point formats of any word and fraction length included, reaches
// a defined level.  Names: empty, 100000 characters, bytes above 127, a
// trailing blank, another letter case.  Indices: negative and huge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "reliability_support.hpp"

namespace {

using namespace sdlm::reliability;
using sdlm::element;
using sdlm::testing::test_library;

constexpr double held = 2147483647.0;

bool is_state_value(double v) {
    return std::isfinite(v) && v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0;
}

// Every write of a step is a finite 32-bit value (0 or 1 for the gates).
void expect_defined_writes(const element& e, const model_case& m) {
    for (const auto& w : e.writes()) {
        EXPECT_TRUE(w.port >= 0 && w.port < m.outputs);
        EXPECT_TRUE(is_state_value(w.value)) << w.value;
        if (!m.stateful) {
            EXPECT_TRUE(w.value == 0.0 || w.value == 1.0) << w.value;
        }
    }
    EXPECT_EQ(e.stray_writes(), 0);
}

// Inputs that let the clocked models see their clock: clear and preset high,
// J high and K low, data high.
void quiet_inputs(element& e, const model_case& m) {
    for (int i = 0; i < m.inputs; ++i) e.set_real(i, 1.0);
    if (m.name == "jkff") e.set_real(1, 0.0);
    if (m.name == "latch") e.set_real(1, 0.0);
}

// The bits of an lfsr parameter: its integer part as 64-bit two's
// complement, saturating below -2^63; 2^63 or more and NaN have none.
std::uint64_t parameter_bits(double v) {
    if (std::isnan(v) || v >= 9223372036854775808.0) return 0;
    if (v < -9223372036854775808.0) return std::uint64_t{1} << 63;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

// The lfsr's outputs at its first edges after initialize(), in the numeric
// view of the contract: S holds n bits, each edge outputs bit n - 1 and
// shifts in the parity of S AND the taps.
std::vector<double> lfsr_reference(double length, double taps, double content, int edges) {
    const int n = std::clamp(saturated_int32(length), 0, 31);
    const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
    std::uint64_t s = parameter_bits(content) & mask;
    const std::uint64_t t = parameter_bits(taps) & mask;
    std::vector<double> out;
    for (int k = 0; k < edges; ++k) {
        out.push_back(n == 0 ? 0.0 : static_cast<double>((s >> (n - 1)) & 1));
        const std::uint64_t feedback = static_cast<std::uint64_t>(__builtin_parityll(s & t));
        s = ((s << 1) & mask) | feedback;
    }
    return out;
}

// Outputs at the rising edges of an element driven by a toggling clock.
std::vector<double> edge_outputs(element& e, int edges) {
    std::vector<double> out;
    for (int k = 0; k < 2 * edges; ++k) {
        e.set_real(0, k % 2 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(e.calculate(), 0);
        if (k % 2 == 0) out.push_back(e.output(0));
    }
    return out;
}

// divn at one rising edge from counter c with ratio N, per the contract
// (n is N's saturated integer part, 1 when below 1).
double divn_edge(std::int32_t counter, double n_value) {
    const std::int64_t n = std::max<std::int64_t>(saturated_int32(n_value), 1);
    std::int64_t c = static_cast<std::int64_t>(counter) - 1;
    if (c <= 0) c += n;
    const auto next = static_cast<std::int32_t>(c % n);
    return static_cast<double>(next) < std::floor(n_value * 0.5) ? 1.0 : 0.0;
}

// Checks that the value v given to name was stored as the contract says,
// through what the element shows: resistances, held outputs, edges.
void expect_stored(const model_case& m, const named_range& n, double v) {
    element e(test_library(), m.name);
    e.set_capture_writes(false);
    ASSERT_EQ(e.set_parameter(n.name, v), expected_status(n, v));
    for (int i = 0; i < m.inputs; ++i) {
        if (n.name == pin_name(m, true, i)) {
            EXPECT_EQ(bits_of(e.input_resistance(i)), bits_of(v));
            return;
        }
    }
    for (int j = 0; j < m.outputs; ++j) {
        if (n.name == pin_name(m, false, j)) {
            EXPECT_EQ(bits_of(e.output_resistance(j)), bits_of(v));
            return;
        }
    }
    const std::int32_t truncated = saturated_int32(v);
    quiet_inputs(e, m);
    if (n.name == "M_PRIV_OUT_STATUS" || n.name == "M_PRIV_OUT") {
        // The first step sees no edge (or the enable is low): it writes the state.
        ASSERT_EQ(e.calculate(), 0);
        EXPECT_EQ(e.output(0), static_cast<double>(truncated));
    } else if (n.name == "M_PRIV_CLK_STATUS") {
        // An edge exactly when the stored level is 0.
        ASSERT_EQ(e.calculate(), 0);
        const double at_edge = m.name == "dff" || m.name == "jkff" ? 1.0 : 0.0;
        EXPECT_EQ(e.output(0), truncated == 0 ? at_edge : held);
    } else if (n.name == "M_COUNTER") {
        ASSERT_EQ(e.set_parameter("N", 4.0), 0);
        ASSERT_EQ(e.set_parameter("M_PRIV_CLK_STATUS", 0.0), 0);
        ASSERT_EQ(e.calculate(), 0);
        EXPECT_EQ(e.output(0), divn_edge(truncated, 4.0));
    } else if (n.name == "N") {
        ASSERT_EQ(e.set_parameter("M_COUNTER", 5.0), 0);
        ASSERT_EQ(e.set_parameter("M_PRIV_CLK_STATUS", 0.0), 0);
        ASSERT_EQ(e.calculate(), 0);
        EXPECT_EQ(e.output(0), divn_edge(5, v));
    } else if (n.name == "N0") {
        ASSERT_EQ(e.set_parameter("N", 4.0), 0);
        ASSERT_EQ(e.initialize(), 0);
        ASSERT_EQ(e.calculate(), 0);  // clock high after initialize(): an edge
        EXPECT_EQ(e.output(0), divn_edge(truncated, 4.0));
    } else if (m.name == "lfsr") {
        ASSERT_EQ(e.initialize(), 0);
        const double length = n.name == "SR_LENGTH" ? v : 5.0;
        const double taps = n.name == "TAP_CONNECTIONS" ? v : 1.0;
        const double content = n.name == "INITIAL_CONTENT" ? v : 1.0;
        // M_NEXT_OUT_STATUS has no effect: the default sequence.
        EXPECT_EQ(edge_outputs(e, 70), lfsr_reference(length, taps, content, 70));
    } else {
        ADD_FAILURE() << "no check for " << n.name;
    }
}

TEST(HostileValues, EveryAcceptedNameTakesEveryHostileValue) {
    for (const model_case& m : model_cases()) {
        for (const named_range& n : accepted_names(m)) {
            for (const hostile_value& h : hostile_values()) {
                SCOPED_TRACE(m.name + " " + n.name + " = " + h.label);
                expect_stored(m, n, h.value);
            }
        }
    }
}

TEST(HostileValues, RunsAfterHostileParametersWriteOnlyFiniteState) {
    for (const model_case& m : model_cases()) {
        for (const named_range& n : accepted_names(m)) {
            for (const hostile_value& h : hostile_values()) {
                SCOPED_TRACE(m.name + " " + n.name + " = " + h.label);
                element e(test_library(), m.name);
                ASSERT_EQ(e.set_parameter(n.name, h.value), expected_status(n, h.value));
                EXPECT_EQ(e.parameter_range(n.name), n.text);
                ASSERT_EQ(e.initialize(), 0);
                random_source r(static_cast<std::uint64_t>(n.name.size()));
                for (int k = 0; k < 40; ++k) {
                    for (int i = 0; i < m.inputs; ++i) e.set_real(i, i == m.clock ? k % 2 : r.below(4) != 0);
                    ASSERT_EQ(e.calculate(), 0);
                    // The same value again in the middle of the run.
                    if (k == 20) {
                        ASSERT_EQ(e.set_parameter(n.name, h.value), expected_status(n, h.value));
                    }
                }
                expect_defined_writes(e, m);
                ASSERT_EQ(e.finalize(), 0);
                ASSERT_EQ(e.calculate(), 0);
                expect_defined_writes(e, m);
            }
        }
    }
}

// ------------------------------------------------------------------
// Input values and kinds.
// ------------------------------------------------------------------

double power_of_two(long long n) { return std::pow(2.0, static_cast<double>(n)); }

// The represented value of a fixed-point input per the contract, with the
// wrap done by the contract's repeated steps; false when those steps would
// be too many to take here (the library computes them directly) or the
// value lies too close to 0.5 to judge.
bool reference_fixed_level(const sdlm::fixed_format& f, double v, bool& level) {
    const long long wl = f.word_length;
    const long long fl = f.fraction_length;
    double lo = 0.0;
    double hi = 0.0;
    const double resolution = power_of_two(-fl);
    if (f.signedness == 0) {
        hi = power_of_two(wl - fl - 1) - resolution;
        lo = -power_of_two(wl - fl - 1);
    } else if (f.signedness == 1) {
        hi = power_of_two(wl - fl) - resolution;
    }
    const double s = v * power_of_two(fl);
    double stored = 0.0;
    if (lo > v || v > hi) {
        double ilo = 0.0;
        double ihi = 0.0;
        double step = 1.0;
        if (f.signedness == 0) {
            ilo = -power_of_two(wl - 1);
            ihi = -ilo - 1.0;
            step = -2.0 * ilo;
        } else if (f.signedness == 1) {
            ihi = power_of_two(wl) - 1.0;
            step = ihi + 1.0;
        }
        if (f.overflow_mode == 1) {
            stored = s > ihi ? ihi : ilo;
        } else if (f.overflow_mode == 0) {
            stored = s;
            if (s > ihi || s < ilo) {
                if (!std::isfinite(s) || !std::isfinite(step) || !(step > 0.0) || std::fabs(s) / step > 1e6) {
                    return false;
                }
                if (s > ihi) {
                    while (stored > ihi) stored -= step;
                } else {
                    while (stored < ilo) stored += step;
                }
            }
        }
    } else if (f.rounding_mode == 1) {
        stored = std::floor(s + 0.5);
    } else if (f.rounding_mode == 2) {
        stored = std::floor(std::fabs(s)) * (s > 0 ? 1.0 : -1.0);
    } else {
        stored = std::floor(s);
    }
    const double real = stored * resolution;
    if (std::fabs(real - 0.5) < 1e-9) return false;
    level = real >= 0.5;
    return true;
}

const std::vector<sdlm::fixed_format>& odd_formats() {
    static const std::vector<sdlm::fixed_format> formats = {
        {0, 0, 0, 0, 0},         {0, 5, 0, 1, 0},        {-1, 0, 0, 0, 0},       {-8, -3, 0, 1, 1},
        {-64, 0, 1, 0, 0},       {64, 0, 0, 0, 0},       {64, 10, 1, 0, 1},      {65, 0, 0, 2, 0},
        {1000, 2000, 0, 1, 0},   {8, 9, 0, 0, 0},        {8, 100, 1, 1, 1},      {8, 4, 0, 0, 0},
        {INT_MAX, INT_MIN, 0, 0, 0}, {INT_MIN, INT_MAX, 0, 1, 1}, {INT_MAX, INT_MAX, 0, 0, 1},
        {INT_MIN, INT_MIN, 1, 2, 0}, {16, 8, 7, 9, 5},   {53, 0, 0, 0, 1},       {1024, 0, 0, 0, 0},
        {1075, 1074, 0, 0, 0},   {2, -2000, 0, 0, 0},    {31, 31, 0, 1, 0},      {32, -32, 1, 0, 1},
    };
    return formats;
}

TEST(HostileValues, EveryInputValueAndKindReachesADefinedLevel) {
    const std::vector<int> fixed_kinds = {2, -1, 7, INT_MIN, INT_MAX};
    std::vector<double> values;
    for (const hostile_value& h : hostile_values()) values.push_back(h.value);
    for (double v : {0.5, 0.49999999999999994, 1.0, 127.6, -1.03, 300.0, 0.3}) values.push_back(v);
    int judged = 0;
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name);
        e.set_capture_writes(true);
        ASSERT_EQ(e.initialize(), 0);
        for (int port = 0; port < m.inputs; ++port) {
            for (double v : values) {
                const auto check = [&](const char* what, bool known, bool level) {
                    e.clear_writes();
                    ASSERT_EQ(e.calculate(), 0) << what;
                    ASSERT_EQ(e.writes().size(), static_cast<std::size_t>(m.outputs)) << what;
                    expect_defined_writes(e, m);
                    if (m.name == "inv" && known) {
                        EXPECT_EQ(e.output(0), level ? 0.0 : 1.0) << what << " " << v;
                        ++judged;
                    }
                };
                e.set_real(port, v);
                check("real", true, v >= 0.5);
                for (double imag : {0.0, v}) {
                    e.set_complex(port, v, imag);
                    check("complex", true, v >= 0.5);
                }
                for (const sdlm::fixed_format& f : odd_formats()) {
                    for (int kind : fixed_kinds) {
                        e.set_fixed(port, v, f);
                        e.set_kind(port, kind);
                        bool level = false;
                        const bool known = reference_fixed_level(f, v, level);
                        check("fixed", known, level);
                    }
                }
                e.set_real(port, 0.0);
            }
        }
    }
    EXPECT_GT(judged, 1000);
}

// ------------------------------------------------------------------
// Names and indices.
// ------------------------------------------------------------------

TEST(HostileValues, TypeNames) {
    const auto& exports = test_library().exports();
    const auto make = [&](const std::string& name, bool use_args = false) {
        sdlm_element_handle e = exports.get_element_handle(name.c_str(), use_args, INT_MIN, INT_MAX);
        const bool made = e != nullptr;
        exports.destroy_element(e);
        return made;
    };
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        std::string upper = m.name;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        std::string mixed = m.name;
        mixed[0] = upper[0];
        EXPECT_TRUE(make(m.name));
        EXPECT_TRUE(make(upper));
        EXPECT_TRUE(make(mixed));
        EXPECT_FALSE(make(m.name + " "));
        EXPECT_FALSE(make(" " + m.name));
        EXPECT_FALSE(make(m.name + "\xff"));
        EXPECT_FALSE(make(m.name.substr(0, m.name.size() - 1)));
        EXPECT_FALSE(make(m.name + std::string(100000 - m.name.size(), 'x')));
        std::string high = m.name;
        high[0] = static_cast<char>(high[0] | 0x80);
        EXPECT_FALSE(make(high));
    }
    EXPECT_FALSE(make(""));
    EXPECT_FALSE(make(std::string(100000, 'd')));
    EXPECT_FALSE(make("\xc4\xd6\xdc\xe4\xf6\xfc"));
    EXPECT_TRUE(make("nand", true));
    EXPECT_FALSE(make("nandx", true));
    exports.destroy_element(nullptr);
}

std::vector<std::string> name_variants(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string high = name;
    high.back() = static_cast<char>(high.back() | 0x80);
    return {lower, name + " ", " " + name, name + "\xff", high, name + std::string(100000, name.back())};
}

TEST(HostileValues, ParameterNames) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name);
        std::vector<std::string> names = {"", std::string(100000, 'R'), "\x80\x81\xfe\xff", "RIN\xb9"};
        for (const named_range& n : accepted_names(m)) {
            for (const std::string& v : name_variants(n.name)) names.push_back(v);
        }
        for (const std::string& name : names) {
            EXPECT_EQ(e.set_parameter(name, 5.0), 1) << name.substr(0, 40);
            EXPECT_EQ(e.parameter_range(name), "");
            EXPECT_EQ(e.get_string_parameter(name), "");
            EXPECT_EQ(e.parameter_code(name), 16);
            EXPECT_FALSE(e.set_string_parameter(name, name));
        }
        // Nothing was stored: the pins still hold their defaults.
        EXPECT_EQ(e.input_resistance(0), DBL_MAX);
        EXPECT_EQ(e.output_resistance(0), 0.0);
    }
}

TEST(HostileValues, PortIndices) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        element e(test_library(), m.name);
        ASSERT_EQ(e.set_parameter(m.outputs == 1 ? "ROUT" : "ROUT1", 5.0), 0);
        for (int index : {-1, -2, INT_MIN, INT_MAX, INT_MAX - 1, m.inputs, m.outputs, 1000}) {
            SCOPED_TRACE(index);
            const bool input_pin = m.inputs == 1 || (index >= 0 && index < m.inputs);
            const bool output_pin = m.outputs == 1 || (index >= 0 && index < m.outputs);
            EXPECT_EQ(e.input_resistance(index), input_pin ? DBL_MAX : 0.0);
            EXPECT_EQ(e.output_resistance(index), output_pin ? (m.outputs == 1 || index == 0 ? 5.0 : 0.0) : 0.0);
            EXPECT_FALSE(e.input_port_is_complex(index));
            EXPECT_FALSE(e.output_port_is_complex(index));
            EXPECT_EQ(e.input_port_type(index), 0);
            EXPECT_EQ(e.output_port_type(index), 0);
        }
    }
    const auto& exports = test_library().exports();
    for (int index : {-1, 13, INT_MIN, INT_MAX}) EXPECT_EQ(exports.model_name(index), nullptr);
    for (int index : {-1, 33, INT_MIN, INT_MAX}) EXPECT_EQ(exports.get_model_hook_server(index), nullptr);
}

// Attributes pass through unchanged, NaN payloads and infinities included:
// the one place where the contract hands a host value back.
TEST(HostileValues, PropagatedAttributesPassThrough) {
    for (const model_case& m : model_cases()) {
        SCOPED_TRACE(m.name);
        for (const hostile_value& h : hostile_values()) {
            element e(test_library(), m.name);
            e.input_details(m.inputs - 1).attribute_a = h.value;
            e.input_details(m.inputs - 1).attribute_b = h.value;
            e.input_details(m.inputs - 1).qualifies = true;
            e.propagate_attribute_a();
            e.propagate_attribute_b();
            const double expected = h.value == 0.0 ? 0.0 : h.value;  // 0 and -0 do not qualify
            for (const auto* writes : {&e.attribute_a_writes(), &e.attribute_b_writes()}) {
                ASSERT_EQ(writes->size(), static_cast<std::size_t>(m.outputs));
                for (const auto& w : *writes) EXPECT_EQ(bits_of(w.value), bits_of(expected)) << h.label;
            }
        }
    }
}

}  // namespace
