// lfsr: linear feedback shift register of 0 to 31 stages.
//
//   input 0  pin "RIN"   clock; the register advances on its rising edge
//   output 0 pin "ROUT"  the bit that left the output end at the last edge
//
//   parameters     "SR_LENGTH"        [0, 32)      n, stages (default 5)
//                  "TAP_CONNECTIONS"  [0, DBL_MAX] bit i taps cell n-1-i (default 1)
//                  "INITIAL_CONTENT"  [0, DBL_MAX] bit i loads cell n-1-i (default 1)
//                  "RIN", "ROUT"      [0, DBL_MAX]
//   private state  "M_PRIV_CLK_STATUS" -> clk_status, "M_PRIV_OUT_STATUS" -> out_status,
//                  "M_NEXT_OUT_STATUS" accepted without effect
//
//   register       n + 1 cells: cells 0..n-1 the stages (cell 0 the output
//                  end), cell n the feedback bit for the next edge.  Kept as
//                  the bits of one integer (cell i = bit i), built by
//                  initialize() for n clamped to 0..31, released by finalize().
//
//   at a rising edge, with m = SR_LENGTH's integer part (0..register length):
//     out = cell 0;  cells 0..m-1 take cells 1..m;
//     cell m = parity of the tapped cells 0..m-1
//   without an edge the output holds out_status.  No register: as length 0.
#include <algorithm>
#include <cstdint>

#include "parameters/model_skeleton.hpp"
#include "plugin/model_registration.hpp"

namespace kerno::tovar {
namespace {

std::uint64_t low_bits(int count) { return (std::uint64_t{1} << count) - 1; }

// Bit i of value (i < width) moved to bit width - 1 - i.
std::uint64_t reversed(std::uint64_t value, int width) {
    std::uint64_t result = 0;
    for (int i = 0; i < width; ++i) {
        if (value & (std::uint64_t{1} << i)) result |= std::uint64_t{1} << (width - 1 - i);
    }
    return result;
}

// The bits of a parameter's integer part: 2^63 or more has none, NaN none.
std::uint64_t parameter_bits(double value) {
    if (value >= 9223372036854775808.0) return 0;
    return static_cast<std::uint64_t>(saturating_int64(value));
}

// Of the low 32 bits: the tapped cells lie within the 31 stages.
bool parity(std::uint64_t cells) { return __builtin_parity(static_cast<std::uint32_t>(cells)) != 0; }

}  // namespace

class lfsr : public model_skeleton<lfsr, 1, 1> {
public:
    static constexpr int max_stages = 31;

    static const parameter_map& parameter_table() {
        static const parameter_map table = table_with_pins({
            {"SR_LENGTH", '[', 0.0, ')', 32.0},
            {"TAP_CONNECTIONS", '[', 0.0, ']', DBL_MAX},
            {"INITIAL_CONTENT", '[', 0.0, ']', DBL_MAX},
        });
        return table;
    }

    int initialize() override {
        state_.reset();
        length_ = std::clamp(saturating_int32(SR_LENGTH_), 0, max_stages);
        cells_ = reversed(parameter_bits(INITIAL_CONTENT_) & low_bits(length_), length_);
        update_stages();
        cells_ |= std::uint64_t{parity(cells_ & tapped_cells_)} << length_;
        return 0;
    }

    int finalize() override {
        length_ = 0;
        cells_ = 0;
        update_stages();
        return 0;
    }

    int calculate() override {
        clocked_step(state_, [this] { return shift(); });
        return 0;
    }

    bool store_own_parameter(const std::string& name, double value) {
        const bool stored = store_value(name, "SR_LENGTH", SR_LENGTH_, value) ||
                            store_value(name, "TAP_CONNECTIONS", TAP_CONNECTIONS_, value) ||
                            store_value(name, "INITIAL_CONTENT", INITIAL_CONTENT_, value) ||
                            is_key(name, "M_NEXT_OUT_STATUS") || state_.store(name, value);
        if (stored) update_stages();
        return stored;
    }

private:
    // One rising edge: the output end leaves, cells 1..m move down one (cell
    // m, the feedback, into m - 1), cells above m stay, and cell m takes the
    // parity of the tapped cells.  Answers the cell that left.
    std::int32_t shift() {
        const std::uint64_t cells = cells_;
        const std::uint64_t moved = ((cells >> 1) & shifted_cells_) | (cells & kept_cells_);
        cells_ = moved | (std::uint64_t{parity(moved & tapped_cells_)} << stages_);
        return static_cast<std::int32_t>(cells & 1);
    }

    // The stages a step shifts (SR_LENGTH, within the register) and the cells
    // its taps select; both change only when a parameter or the register does.
    void update_stages() {
        stages_ = std::clamp(saturating_int32(SR_LENGTH_), 0, length_);
        tapped_cells_ = reversed(parameter_bits(TAP_CONNECTIONS_) & low_bits(stages_), stages_);
        shifted_cells_ = low_bits(stages_);
        kept_cells_ = ~low_bits(stages_ + 1);
    }

    double SR_LENGTH_ = 5.0;
    double TAP_CONNECTIONS_ = 1.0;
    double INITIAL_CONTENT_ = 1.0;
    clock_state state_;
    int length_ = 0;
    std::uint64_t cells_ = 0;
    int stages_ = 0;
    std::uint64_t tapped_cells_ = 0;
    std::uint64_t shifted_cells_ = 0;
    std::uint64_t kept_cells_ = ~std::uint64_t{1};
};

namespace {
const model_registration<lfsr> registration("lfsr");
}

}  // namespace kerno::tovar
