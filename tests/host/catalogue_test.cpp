// The host's catalogue of the model types against what the library reports
// (its names and their order: Registry.TypeNamesInKeyOrder), and the worked
// example of its lfsr tap rule, run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdlm/bench.hpp"
#include "sdlm/catalogue.hpp"
#include "sdlm/circuit.hpp"
#include "sdlm/run.hpp"
#include "test_library.hpp"

namespace sdlm {
namespace {

TEST(Catalogue, PortsParametersAndStatesAreTheLibrarys) {
    for (const auto& type : catalogue::types()) {
        SCOPED_TRACE(type.name);
        element model(testing::test_library(), type.name);
        EXPECT_EQ(static_cast<std::size_t>(model.num_inputs()), type.inputs.size());
        EXPECT_EQ(static_cast<std::size_t>(model.num_outputs()), type.outputs.size());
        for (const auto* side : {&type.inputs, &type.outputs}) {
            for (const auto& port : *side) {
                EXPECT_EQ(model.set_parameter(port.pin, 1.0), SDLM_STATUS_ACCEPTED) << port.pin;
                EXPECT_FALSE(model.parameter_range(port.pin).empty()) << port.pin;
            }
        }
        for (const auto& parameter : type.parameters) {
            // The default is a value the library takes as it is.
            EXPECT_EQ(model.set_parameter(parameter.name, parameter.default_value), SDLM_STATUS_ACCEPTED)
                << parameter.name;
        }
        for (const char* state : type.states) {
            EXPECT_NE(model.set_parameter(state, 0.0), SDLM_STATUS_UNKNOWN) << state;
            EXPECT_EQ(model.parameter_range(state), "") << state;
        }
        EXPECT_EQ(type.sequential(), type.input_with(catalogue::port_role::clock) >= 0 ||
                                         type.input_with(catalogue::port_role::enable) >= 0);
    }
}

// The bits that leave an lfsr's output end at its first edges.
std::vector<int> lfsr_output(const std::string& parameters, int edges) {
    bench::diagnostics found;
    const bench::bench parsed = bench::parse(
        "clock clk period=2\ninst sr lfsr clk -> out " + parameters + "\nprobe out\n", "lfsr.bench", found);
    auto circuit = bench::circuit::build(testing::test_library(), parsed, found);
    if (!circuit) {
        ADD_FAILURE() << (found.empty() ? std::string("no circuit") : found[0].text());
        return {};
    }
    const std::int64_t steps = 2 * edges;
    bench::recorder recording(*circuit, steps, steps, 0);
    EXPECT_TRUE(circuit->initialize());
    bench::run_steps(bench::in_order(*circuit), steps, recording);
    std::vector<int> bits;
    // The clock rises at the odd steps.
    for (int k = 0; k < edges; ++k) bits.push_back(static_cast<int>(recording.at(2 * k + 1, 0)));
    return bits;
}

// Whether s(k+5) = s(k+a) xor s(k) at every k.
bool follows(const std::vector<int>& s, std::size_t a) {
    for (std::size_t k = 0; k + 5 < s.size(); ++k) {
        if (s[k + 5] != (s[k + a] ^ s[k])) return false;
    }
    return true;
}

TEST(Catalogue, LfsrWorkedPolynomialRunsAsItsNoteSays) {
    const catalogue::model_type* lfsr = catalogue::find("lfsr");
    ASSERT_NE(lfsr, nullptr);
    const std::string notes = lfsr->notes;
    for (const char* claim : {"x^5 + x^3 + 1", "SR_LENGTH=5 TAP_CONNECTIONS=0b10010 (18)", "s(k+5) = s(k+3) xor s(k)",
                              "every 31 edges", "x^5 + x^2 + 1, is TAP_CONNECTIONS=0b10100 (20)"}) {
        EXPECT_NE(notes.find(claim), std::string::npos) << claim;
    }
    const std::vector<int> s = lfsr_output("SR_LENGTH=5 TAP_CONNECTIONS=0b10010", 70);
    ASSERT_EQ(s.size(), 70u);
    EXPECT_TRUE(follows(s, 3));
    EXPECT_FALSE(follows(s, 2));  // not the mirror's sequence
    // INITIAL_CONTENT=1 (its default) is bit 0: stage 4, the fifth bit out.
    EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 5), (std::vector<int>{0, 0, 0, 0, 1}));
    for (std::size_t shift = 1; shift < 31; ++shift) {
        const std::vector<int> shifted(s.begin() + static_cast<long>(shift), s.begin() + static_cast<long>(shift) + 31);
        EXPECT_NE(std::vector<int>(s.begin(), s.begin() + 31), shifted) << "period " << shift;
    }
    EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 31), std::vector<int>(s.begin() + 31, s.begin() + 62));

    const std::vector<int> mirror = lfsr_output("SR_LENGTH=5 TAP_CONNECTIONS=20", 70);
    EXPECT_TRUE(follows(mirror, 2));
    EXPECT_FALSE(follows(mirror, 3));
}

}  // namespace
}  // namespace sdlm
