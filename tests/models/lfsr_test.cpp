// lfsr through the built library: input the clock, output
// the serial bit.
//
// Numeric view used throughout: S is the n-bit register, bit n-1 of S is
// output first, bit i of TAP_CONNECTIONS taps bit i of S, and each rising
// edge shifts S left with the feedback parity(S & taps) coming in at bit 0.
// The output sequence a then satisfies a[t+n] = XOR over tapped i of
// a[t+n-1-i], whose characteristic polynomial is x^n + sum x^(n-1-i): a
// primitive polynomial x^n + sum x^e gives the maximal taps sum 2^(n-1-e).
#include <algorithm>
#include <cstdint>
#include <set>

#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

using outputs = std::vector<double>;

// Tests a linear feedback shift register element against worked bit sequences, against a second
// model written here, and against properties of maximal sequences. make_lfsr sets the parameters
// and initializes an element, edge_outputs collects one output per rising edge, and run_reference
// produces the same from reference_lfsr. The reference is itself checked against the worked
// sequences, so that the longer comparisons can rely on it. Length and taps are read during the
// run, content at initialize, and initialize builds the register that later edges shift.
constexpr double two_to_63 = 9223372036854775808.0;

// "0000 1111" -> {0, 0, 0, 0, 1, 1, 1, 1}; blanks are ignored.
outputs bits(const std::string& text) {
    outputs result;
    for (char c : text) {
        if (c == '0' || c == '1') result.push_back(c == '1' ? 1.0 : 0.0);
    }
    return result;
}

outputs repeated(const outputs& period, int times) {
    outputs result;
    for (int k = 0; k < times; ++k) result.insert(result.end(), period.begin(), period.end());
    return result;
}

outputs zeros(int count) { return outputs(static_cast<std::size_t>(count), 0.0); }
outputs ones(int count) { return outputs(static_cast<std::size_t>(count), 1.0); }

outputs operator+(outputs a, const outputs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The reference: the register as n + 1 cells, one int each, with the
// library's rules for hostile values (saturating conversions, the length
// clamped to 0..31 at initialize, no register behaving as length 0, a
// length at calculate clamped to 0..the register's length).
class reference_lfsr {
public:
    // Truncates toward zero and saturates. The range is tested before the cast because converting
    // an out-of-range double to an integer is undefined in C++. The lower limit is -2147483649,
    // since a value just above it, such as -2147483648.5, still truncates to a valid integer.
    static std::int32_t trunc32(double value) {
        if (std::isnan(value)) return 0;
        if (value >= 2147483648.0) return INT32_MAX;
        if (value <= -2147483649.0) return INT32_MIN;
        return static_cast<std::int32_t>(value);
    }
    // Values that do not fit a signed 64-bit integer are settled before the cast: NaN and 2^63 or
    // more give no bits, -2^63 or less gives bit 63 alone. The cast goes through a signed type so
    // that negative values yield two's-complement bits; -5.5 becomes -5, whose low four bits are
    // 1011.
    static std::uint64_t bits_of(double value) {
        if (std::isnan(value) || value >= two_to_63) return 0;
        if (value <= -two_to_63) return std::uint64_t{1} << 63;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    }

    // Returns 0 for an accepted value, 2 for a length, tap or content value outside its range, and
    // 1 for an unknown name. An out-of-range value is stored all the same, so limiting it is left
    // to the methods that use it. NaN fails the comparisons and gives 2.
    int set(const std::string& name, double value) {
        if (name == "SR_LENGTH") {
            sr_length = value;
            // The upper bound applies to the untruncated value, so 31.9 is accepted and 32 is not;
            // -0.5 gives 2 although it truncates to 0.
            return value >= 0.0 && value < 32.0 ? 0 : 2;
        }
        if (name == "TAP_CONNECTIONS" || name == "INITIAL_CONTENT") {
            (name == "TAP_CONNECTIONS" ? taps : content) = value;
            return value >= 0.0 && value <= DBL_MAX ? 0 : 2;
        }
        if (name == "M_PRIV_CLK_STATUS") {
            clk = trunc32(value);
            return 0;
        }
        if (name == "M_PRIV_OUT_STATUS") {
            out = trunc32(value);
            return 0;
        }
        // Accepted but stored nowhere, because no step of the reference reads it.
        if (name == "M_NEXT_OUT_STATUS") return 0;
        return 1;
    }

    // Builds the register anew. Clearing clk makes a high clock on the next call count as an edge,
    // and feed_back must run last because it reads the cells just loaded.
    void initialize() {
        const int n = std::clamp(trunc32(sr_length), 0, 31);
        clk = 0;
        out = 0;
        // One extra cell beyond the n stages holds the feedback bit waiting for the next edge.
        // Even length 0 therefore has one cell, which tells it apart from having no register.
        cells.assign(static_cast<std::size_t>(n) + 1, 0);
        const std::uint64_t c = bits_of(content);
        // Content bit n-1 goes to cell 0, the output end. With n = 5 and content 22 (10110), the
        // cells read 1, 0, 1, 1, 0 and leave in that order.
        for (int i = 0; i < n; ++i) cells[static_cast<std::size_t>(n - 1 - i)] = (c >> i) & 1;
        feed_back(n);
    }

    // Drops the register but keeps clk and out, so a held output is still returned between edges.
    void finalize() { cells.clear(); }

    double calculate(double clock) {
        const std::int32_t level = clock >= 0.5 ? 1 : 0;
        std::int32_t value = out;
        // An edge needs a stored clock of exactly 0. Another value, such as the constructor's
        // INT32_MAX or a negative one, suppresses it for this call, after which clk is 0 or 1
        // again.
        if (clk == 0 && level == 1) {
            if (cells.empty()) {
                value = 0;
            } else {
                const int n = static_cast<int>(cells.size()) - 1;
                // The length is read again at each edge but can't exceed the register built at
                // initialize, which keeps the indices below in bounds. A shorter m uses the front
                // cells and leaves those behind cell m untouched.
                const int m = std::clamp(trunc32(sr_length), 0, n);
                value = cells[0];
                // Ascending order matters: a cell takes its neighbour's value before that
                // neighbour is overwritten. Cell m, the waiting feedback bit, moves into cell m-1,
                // and feed_back then refills cell m.
                for (int i = 0; i < m; ++i) cells[static_cast<std::size_t>(i)] = cells[static_cast<std::size_t>(i) + 1];
                feed_back(m);
            }
        }
        clk = level;
        out = value;
        return static_cast<double>(value);
    }

private:
    // Stores the parity of the tapped stages in cell m. Tap bit i reads cell m-1-i, so tap bit 0
    // is the newest stage: for m = 4 and taps 9, cells 3 and 0 are combined. With m = 0 the loop
    // is empty and cell 0 becomes 0. Because the bit is computed one edge ahead, a change of taps
    // shows only after the waiting bit has been shifted in.
    void feed_back(int m) {
        const std::uint64_t t = bits_of(taps);
        int bit = 0;
        for (int i = 0; i < m; ++i) {
            if ((t >> i) & 1) bit ^= cells[static_cast<std::size_t>(m - 1 - i)];
        }
        cells[static_cast<std::size_t>(m)] = bit;
    }

    double sr_length = 5.0;
    double taps = 1.0;
    double content = 1.0;
    // INT32_MAX models a new element: it is not 0, so a high clock on the first call is no edge,
    // and out is returned unchanged until an edge occurs.
    std::int32_t clk = INT32_MAX;
    std::int32_t out = INT32_MAX;
    std::vector<int> cells;
};

struct settings {
    double length;
    double taps;
    double content;
};

// A new lfsr with these parameters, initialised; the statuses are not
// checked here.
std::unique_ptr<sdlm::element> make_lfsr(const settings& s) {
    auto e = std::make_unique<sdlm::element>(sdlm::testing::test_library(), "lfsr");
    e->set_parameter("SR_LENGTH", s.length);
    e->set_parameter("TAP_CONNECTIONS", s.taps);
    e->set_parameter("INITIAL_CONTENT", s.content);
    initialize(*e);
    return e;
}

outputs run_lfsr(const settings& s, int edges) { return edge_outputs(*make_lfsr(s), edges); }

outputs run_reference(const settings& s, int edges) {
    reference_lfsr r;
    r.set("SR_LENGTH", s.length);
    r.set("TAP_CONNECTIONS", s.taps);
    r.set("INITIAL_CONTENT", s.content);
    r.initialize();
    outputs result;
    for (int k = 0; k < edges; ++k) {
        // The high call makes the edge and the low call prepares the next one; without it clk
        // would stay 1 and later high calls would do nothing.
        result.push_back(r.calculate(1.0));
        r.calculate(0.0);
    }
    return result;
}

// The documented sequences: default taps, two maximal 4-stage registers, no taps.

TEST(Lfsr, WorkedSequenceOfTheDefaults) {
    // The element is left at its defaults and must match explicit length 5, taps 1, content 1. Tap
    // bit 0 copies the newest bit, so once the single 1 has come out, ones follow.
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 16), bits("0000 1111 1111 1111"));
    EXPECT_EQ(run_lfsr({5, 1, 1}, 16), bits("0000 1111 1111 1111"));
}

TEST(Lfsr, WorkedSequenceTapsNine) {
    const outputs period = bits("000111101011001");
    EXPECT_EQ(run_lfsr({4, 9, 1}, 45), repeated(period, 3));
}

TEST(Lfsr, WorkedSequenceTapsTwelve) {
    const outputs period = bits("000100110101111");
    EXPECT_EQ(run_lfsr({4, 12, 1}, 45), repeated(period, 3));
}

TEST(Lfsr, WorkedSequenceWithoutTaps) {
    EXPECT_EQ(run_lfsr({5, 0, 22}, 15), bits("10110") + zeros(10));
}

TEST(Lfsr, TheReferenceAgreesWithTheWorkedSequences) {
    EXPECT_EQ(run_reference({5, 1, 1}, 16), bits("0000 1111 1111 1111"));
    EXPECT_EQ(run_reference({4, 9, 1}, 15), bits("000111101011001"));
    EXPECT_EQ(run_reference({4, 12, 1}, 15), bits("000100110101111"));
    EXPECT_EQ(run_reference({5, 0, 22}, 8), bits("10110 000"));
}

// Lengths.

TEST(Lfsr, LengthZeroOutputsZeroAtEveryEdge) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.set_parameter("SR_LENGTH", 0), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 10), zeros(10));
    EXPECT_EQ(run_lfsr({0, 0, 1}, 5), zeros(5));
    EXPECT_EQ(run_lfsr({0.9, 1, 1}, 5), zeros(5));
}

TEST(Lfsr, FractionalLengthsAreTruncated) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.set_parameter("SR_LENGTH", 5.9), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 8), bits("0000 1111"));  // five stages
    EXPECT_EQ(run_lfsr({6, 1, 1}, 8), bits("00000 111"));  // six for contrast
}

TEST(Lfsr, ThirtyOneAndAHalfIsAcceptedAndGivesThirtyOneStages) {
    for (double length : {31.0, 31.5, 31.9}) {
        sdlm::element e(sdlm::testing::test_library(), "lfsr");
        EXPECT_EQ(e.set_parameter("SR_LENGTH", length), 0) << length;
        initialize(e);
        EXPECT_EQ(edge_outputs(e, 40), zeros(30) + ones(10)) << length;
    }
}

TEST(Lfsr, ThirtyTwoIsOutOfRangeAndInitializeClampsTheLength) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    // Status 2 does not stop the value from being stored; initialize limits it to 31, so the first
    // 1 leaves at edge 31.
    EXPECT_EQ(e.set_parameter("SR_LENGTH", 32), 2);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 40), zeros(30) + ones(10));  // 31 stages
    for (double length : {32.5, 1e300, infinity, 2147483648.0}) {
        EXPECT_EQ(run_lfsr({length, 1, 1}, 40), zeros(30) + ones(10)) << length;
    }
}

TEST(Lfsr, NegativeOrNaNLengthAtInitializeBuildsLengthZero) {
    for (double length : {-0.5, -1.0, -5.0, -1e300, -infinity, nan_value}) {
        sdlm::element e(sdlm::testing::test_library(), "lfsr");
        EXPECT_EQ(e.set_parameter("SR_LENGTH", length), 2) << length;
        initialize(e);
        EXPECT_EQ(edge_outputs(e, 6), zeros(6)) << length;
        // Back to a valid length, the register built then is used.
        EXPECT_EQ(e.set_parameter("SR_LENGTH", 3), 0);
        // Setting a valid length does not rebuild the register: the lone cell built for length 0
        // limits the length to 0 until initialize runs.
        EXPECT_EQ(edge_outputs(e, 3), zeros(3)) << length;  // still a one-cell register
        initialize(e);
        EXPECT_EQ(edge_outputs(e, 4), bits("0011")) << length;
    }
}

// Content 1 without taps puts a lone 1 at edge n, so the number of zeros before it measures the
// length in use.
TEST(Lfsr, TheLengthIsReadAtEveryInitialize) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.set_parameter("TAP_CONNECTIONS", 0), 0);
    for (int n = 1; n <= 31; n += 5) {
        EXPECT_EQ(e.set_parameter("SR_LENGTH", n), 0);
        initialize(e);
        EXPECT_EQ(edge_outputs(e, n + 2), zeros(n - 1) + bits("1 00")) << n;
    }
}

// Contents and their bits.

TEST(Lfsr, ContentZeroStaysZeroWhateverTheTaps) {
    for (double taps : {0.0, 1.0, 9.0, 15.0, 2147483647.0, -1.0}) {
        EXPECT_EQ(run_lfsr({4, taps, 0}, 40), zeros(40)) << taps;
        EXPECT_EQ(run_lfsr({31, taps, 0}, 40), zeros(40)) << taps;
    }
}

TEST(Lfsr, ContentBitsAtTheLengthOrAboveAreIgnored) {
    EXPECT_EQ(run_lfsr({3, 5, 8}, 20), zeros(20));  // 8 has no bit below 3
    EXPECT_EQ(run_lfsr({3, 5, 13}, 20), run_lfsr({3, 5, 5}, 20));
    EXPECT_EQ(run_lfsr({3, 0, 13}, 5), bits("10100"));
}

TEST(Lfsr, FractionalContentIsTruncated) {
    EXPECT_EQ(run_lfsr({5, 0, 5.99}, 8), bits("00101 000"));
    EXPECT_EQ(run_lfsr({5, 0, 5}, 8), bits("00101 000"));
    EXPECT_EQ(run_lfsr({5, 0, 6}, 8), bits("00110 000"));
    EXPECT_EQ(run_lfsr({5, 9, 5.99}, 40), run_lfsr({5, 9, 5}, 40));
}

// The first n outputs are the loaded content, since a feedback bit shifted in at edge 1 comes out
// only at edge n + 1. The tap patterns must therefore make no difference here.
TEST(Lfsr, TheDefaultContentGivesLengthMinusOneZerosThenOne) {
    const double all_taps = 2147483647.0;
    for (int n = 1; n <= 31; ++n) {
        for (double taps : {0.0, 1.0, all_taps, 1431655765.0 /* 0x55555555 */, 2863311530.0}) {
            sdlm::element e(sdlm::testing::test_library(), "lfsr");
            EXPECT_EQ(e.set_parameter("SR_LENGTH", n), 0);
            EXPECT_EQ(e.set_parameter("TAP_CONNECTIONS", taps), 0);
            initialize(e);
            EXPECT_EQ(edge_outputs(e, n), zeros(n - 1) + ones(1)) << "length " << n << " taps " << taps;
        }
    }
}

TEST(Lfsr, ContentBitsAtAndBeyondTwoToTheSixtyThree) {
    // 2^63 or more has no bits.
    for (double content : {two_to_63, 1.8446744073709552e19, 1e300, dbl_max}) {
        sdlm::element e(sdlm::testing::test_library(), "lfsr");
        EXPECT_EQ(e.set_parameter("SR_LENGTH", 31), 0);
        EXPECT_EQ(e.set_parameter("TAP_CONNECTIONS", 0), 0);
        EXPECT_EQ(e.set_parameter("INITIAL_CONTENT", content), 0);
        initialize(e);
        EXPECT_EQ(edge_outputs(e, 35), zeros(35)) << content;
    }
    EXPECT_EQ(run_lfsr({31, 0, infinity}, 35), zeros(35));
    EXPECT_EQ(run_lfsr({31, 0, nan_value}, 35), zeros(35));
    // Just below 2^63: bits 10 to 62.
    EXPECT_EQ(run_lfsr({31, 0, 9223372036854774784.0}, 35), ones(21) + zeros(14));
    EXPECT_EQ(run_lfsr({5, 0, 9223372036854774784.0}, 8), zeros(8));
}

TEST(Lfsr, NegativeContentGivesTwosComplementBits) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.set_parameter("INITIAL_CONTENT", -1), 2);
    EXPECT_EQ(e.set_parameter("TAP_CONNECTIONS", 0), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 7), bits("11111 00"));
    EXPECT_EQ(run_lfsr({3, 0, -5.5}, 4), bits("011 0"));  // -5: ...11111011
    EXPECT_EQ(run_lfsr({31, 0, -1}, 33), ones(31) + zeros(2));
    // -2^63 or less gives the bits of INT64_MIN: none below bit 63.
    for (double content : {-two_to_63, -1e300, -dbl_max, -infinity}) {
        EXPECT_EQ(run_lfsr({31, 0, content}, 33), zeros(33)) << content;
    }
    // -(2^63 - 1024) is -2^63 + 1024: bits 10 and 63.
    EXPECT_EQ(run_lfsr({31, 0, -9223372036854774784.0}, 33), zeros(20) + ones(1) + zeros(12));
}

// Taps and their bits.

TEST(Lfsr, TapBitsFollowTheSameConversion) {
    const int edges = 80;
    // Fractional taps are truncated; bits at the length or above are ignored.
    EXPECT_EQ(run_lfsr({4, 9.99, 1}, edges), run_lfsr({4, 9, 1}, edges));
    EXPECT_EQ(run_lfsr({4, 9 + 16 + 64 + 4096, 1}, edges), run_lfsr({4, 9, 1}, edges));
    // Negative taps give two's-complement bits: -1 taps every stage.
    EXPECT_EQ(run_lfsr({3, -1, 1}, edges), run_lfsr({3, 7, 1}, edges));
    EXPECT_EQ(run_lfsr({4, -7, 1}, edges), run_lfsr({4, 9, 1}, edges));  // ...11111001
    // 2^63 or more, and NaN, tap nothing.
    for (double taps : {two_to_63, 1e300, dbl_max, infinity, nan_value}) {
        EXPECT_EQ(run_lfsr({4, taps, 1}, edges), run_lfsr({4, 0, 1}, edges)) << taps;
        EXPECT_EQ(run_lfsr({4, taps, 1}, 8), bits("0001 0000")) << taps;
    }
    // -2^63 or less taps the bits of INT64_MIN: none below bit 63.
    for (double taps : {-two_to_63, -1e300, -infinity}) {
        EXPECT_EQ(run_lfsr({31, taps, 1}, edges), run_lfsr({31, 0, 1}, edges)) << taps;
    }
    // The low 31 bits of 2^63 - 1024 are bits 10 to 30, that is 2^31 - 1024 = 2147482624; for its
    // negative only bit 10 remains, 1024.
    EXPECT_EQ(run_lfsr({31, 9223372036854774784.0, 1}, edges), run_lfsr({31, 2147482624.0, 1}, edges));
    EXPECT_EQ(run_lfsr({31, -9223372036854774784.0, 1}, edges), run_lfsr({31, 1024, 1}, edges));
}

TEST(Lfsr, ATapChangeAffectsTheSecondEdgeAfterIt) {
    // Length 3, content 111, no taps: the feedback bit kept for edge 1 is 0.
    // Tap bit 2 (S's output bit) from then on: edge 1 still shifts in 0,
    // edge 2 the first bit of the new taps.
    auto e = make_lfsr({3, 0, 7});
    EXPECT_EQ(e->set_parameter("TAP_CONNECTIONS", 4), 0);
    // After edge 1 the register is 110 and the new tap feeds the output bit back, so the three
    // bits rotate: 110, 101, 011, then 110 again.
    EXPECT_EQ(edge_outputs(*e, 10), bits("111 0 110 110"));
    // With the new taps from the start, for contrast, S never changes.
    EXPECT_EQ(run_lfsr({3, 4, 7}, 10), ones(10));
}

TEST(Lfsr, ATapChangeInTheMiddleOfTheRun) {
    auto e = make_lfsr({4, 9, 1});
    // INITIAL_CONTENT is not set on r because its default of 1 equals the content given to the
    // element. Both sides get the tap change after the same edge, so the feedback bit already
    // waiting still comes from the old taps in both.
    reference_lfsr r;
    r.set("SR_LENGTH", 4);
    r.set("TAP_CONNECTIONS", 9);
    r.initialize();
    outputs got = edge_outputs(*e, 6);
    outputs expected;
    for (int k = 0; k < 6; ++k) {
        expected.push_back(r.calculate(1.0));
        r.calculate(0.0);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, bits("000111"));
    EXPECT_EQ(e->set_parameter("TAP_CONNECTIONS", 12), 0);
    r.set("TAP_CONNECTIONS", 12);
    got = edge_outputs(*e, 30);
    expected.clear();
    for (int k = 0; k < 30; ++k) {
        expected.push_back(r.calculate(1.0));
        r.calculate(0.0);
    }
    EXPECT_EQ(got, expected);
}

// The length changed during the run.

TEST(Lfsr, ALengthLoweredDuringTheRunUsesTheFrontCells) {
    // Five stages 10100, tap bit 2; lowered to three stages the tap bit 2
    // selects cell 0, so the front three cells cycle with period 3.
    auto e = make_lfsr({5, 4, 20});
    EXPECT_EQ(e->set_parameter("SR_LENGTH", 3), 0);
    // Edge 1 outputs the leading 1 and shifts the fourth cell into the front three, which then
    // hold 0, 1, 0 and rotate, because tap bit 2 feeds the output bit back.
    EXPECT_EQ(edge_outputs(*e, 12), bits("10 100 100 100 1"));
    // For contrast, the five stages unchanged.
    EXPECT_EQ(run_lfsr({5, 4, 20}, 12), run_reference({5, 4, 20}, 12));
}

TEST(Lfsr, ALengthLoweredAndRaisedAgainMatchesTheReference) {
    auto e = make_lfsr({7, 65, 93});
    reference_lfsr r;
    r.set("SR_LENGTH", 7);
    r.set("TAP_CONNECTIONS", 65);
    r.set("INITIAL_CONTENT", 93);
    r.initialize();
    // The lengths fall and rise within the seven stages built, through 0 and a fraction, with no
    // initialize between them, so bits left behind the front cells must survive as they do in the
    // reference.
    const std::vector<double> lengths = {7, 4, 4.5, 1, 0, 6, 7, 2, 7};
    for (double length : lengths) {
        EXPECT_EQ(e->set_parameter("SR_LENGTH", length), 0);
        r.set("SR_LENGTH", length);
        for (int k = 0; k < 20; ++k) {
            EXPECT_TRUE(run_step(*e, {{1.0}, {r.calculate(1.0)}})) << "length " << length << " edge " << k;
            EXPECT_TRUE(run_step(*e, {{0.0}, {r.calculate(0.0)}}));
        }
    }
}

TEST(Lfsr, ALengthRaisedAboveTheRegisterUsesTheRegistersLength) {
    const outputs three_stages = run_lfsr({3, 5, 1}, 30);
    EXPECT_EQ(three_stages, repeated(bits("0011101"), 4) + bits("00"));
    struct raise {
        double length;
        int status;
    };
    // The statuses differ, but each length ends up limited to the three stages built, so the
    // sequence must not change.
    for (const raise& r : {raise{10, 0}, raise{31.5, 0}, raise{32, 2}, raise{1e300, 2},
                           raise{infinity, 2}, raise{2147483648.0, 2}}) {
        auto e = make_lfsr({3, 5, 1});
        EXPECT_EQ(e->set_parameter("SR_LENGTH", r.length), r.status) << r.length;
        EXPECT_EQ(edge_outputs(*e, 30), three_stages) << r.length;
    }
    // Raised after some edges.
    auto e = make_lfsr({3, 5, 1});
    outputs got = edge_outputs(*e, 10);
    EXPECT_EQ(e->set_parameter("SR_LENGTH", 20), 0);
    got = got + edge_outputs(*e, 20);
    EXPECT_EQ(got, three_stages);
}

TEST(Lfsr, ANegativeLengthDuringTheRunCountsAsZero) {
    // Length 3, content 111, no taps. Length 0 outputs cell 0 once and
    // clears it; the stages behind it are kept for a later length 3.
    for (double length : {-4.0, -0.5, -1e300, -infinity, nan_value}) {
        auto e = make_lfsr({3, 0, 7});
        EXPECT_EQ(e->set_parameter("SR_LENGTH", length), 2) << length;
        outputs got = edge_outputs(*e, 3);
        EXPECT_EQ(e->set_parameter("SR_LENGTH", 3), 0);
        got = got + edge_outputs(*e, 5);
        // Length 0 sends out cell 0 and clears it: 1, then 0, 0. At length 3 the cells 0, 1, 1
        // leave next, followed by zeros.
        EXPECT_EQ(got, bits("100 01100")) << length;
    }
    auto zero = make_lfsr({3, 0, 7});
    EXPECT_EQ(zero->set_parameter("SR_LENGTH", 0), 0);
    EXPECT_EQ(edge_outputs(*zero, 3), bits("100"));
}

// Clock and state.

TEST(Lfsr, AClockHeldHighMakesOneEdge) {
    auto e = make_lfsr({5, 0, 16});
    //              clock   output
    run_steps(*e, {
                      {{H}, {1.0}},  // the edge after initialize
                      {{H}, {1.0}},
                      {{H}, {1.0}},
                      {{L}, {1.0}},
                      {{H}, {0.0}},
                      {{H}, {0.0}},
                      {{L}, {0.0}},
                  });
}

TEST(Lfsr, ClockThresholds) {
    auto e = make_lfsr({4, 9, 1});  // 0, 0, 0, 1, 1, ...
    run_steps(*e, {
                      {{L}, {0.0}},  // before any edge the output is 0
                      {{0.5}, {0.0}},
                      {{nan_value}, {0.0}},
                      {{0.5}, {0.0}},
                      {{0.4999}, {0.0}},
                      {{0.5}, {0.0}},
                      {{-infinity}, {0.0}},
                      {{infinity}, {1.0}},
                      {{nan_value}, {1.0}},
                      {{1.0}, {1.0}},
                      {{nan_value}, {1.0}},
                      {{nan_value}, {1.0}},
                      {{2.0}, {1.0}},
                  });
}

// Content 31 is five ones, so an output taken from the register before an edge would show as 1.
TEST(Lfsr, BeforeAnyEdgeAfterInitializeTheOutputIsZero) {
    auto e = make_lfsr({5, 0, 31});
    run_steps(*e, {{{L}, {0.0}}, {{L}, {0.0}}, {{nan_value}, {0.0}}, {{H}, {1.0}}});
}

TEST(Lfsr, WithoutInitializeTheFirstCallSeesNoEdge) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    run_steps(e, {
                     {{H}, {int32_max}},
                     {{H}, {int32_max}},
                     {{L}, {int32_max}},
                     {{H}, {0.0}},  // an edge without a register: as length 0
                     {{L}, {0.0}},
                     {{H}, {0.0}},
                 });
}

TEST(Lfsr, WithoutInitializeAClockLowFirstMakesAnEdgeWithoutARegister) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.set_parameter("INITIAL_CONTENT", 31), 0);
    run_steps(e, {{{L}, {int32_max}}, {{H}, {0.0}}});
    EXPECT_EQ(edge_outputs(e, 5), zeros(5));
}

TEST(Lfsr, PrivateStateNames) {
    auto e = make_lfsr({5, 0, 16});
    EXPECT_EQ(e->set_parameter("M_PRIV_CLK_STATUS", 1), 0);
    // The suppressed edge shifts nothing, so the 1 at the front still comes out at the next edge.
    run_steps(*e, {{{H}, {0.0}}, {{L}, {0.0}}, {{H}, {1.0}}});  // the first high suppressed
    EXPECT_EQ(e->set_parameter("M_PRIV_OUT_STATUS", 7), 0);
    run_steps(*e, {{{H}, {7.0}}, {{L}, {7.0}}, {{L}, {7.0}}, {{H}, {0.0}}});
    EXPECT_EQ(e->set_parameter("M_PRIV_OUT_STATUS", 7.9), 0);
    run_steps(*e, {{{L}, {7.0}}});
    EXPECT_EQ(e->set_parameter("M_PRIV_OUT_STATUS", -7.9), 0);
    run_steps(*e, {{{L}, {-7.0}}});
    EXPECT_EQ(e->set_parameter("M_PRIV_CLK_STATUS", 0.9), 0);  // stores 0
    run_steps(*e, {{{H}, {0.0}}});  // an edge
    EXPECT_EQ(e->set_parameter("M_PRIV_CLK_STATUS", 1.7), 0);  // stores 1
    run_steps(*e, {{{L}, {0.0}}});
    EXPECT_EQ(e->set_parameter("M_PRIV_CLK_STATUS", -3), 0);
    run_steps(*e, {{{H}, {0.0}}});  // non-zero: no edge
}

TEST(Lfsr, NextOutStatusIsAcceptedWithoutEffect) {
    auto with = make_lfsr({4, 9, 1});
    const outputs expected = run_lfsr({4, 9, 1}, 30);
    const std::vector<double> values = {0.0, 1.0, 7.0, -1.0, nan_value, 1e300, -1e300, infinity};
    outputs got;
    for (int k = 0; k < 30; ++k) {
        // The value changes before each edge, through ordinary numbers, NaN and infinity; an
        // effect on the register or the output would break the match with the undisturbed run.
        EXPECT_EQ(with->set_parameter("M_NEXT_OUT_STATUS", values[static_cast<std::size_t>(k) % values.size()]), 0);
        got = got + edge_outputs(*with, 1);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(with->set_parameter("M_NEXT_OUT_STATUS", 5), 0);
    run_steps(*with, {{{L}, {expected.back()}}});
}

TEST(Lfsr, InitializeAgainRestartsTheSequence) {
    auto e = make_lfsr({4, 9, 1});
    EXPECT_EQ(edge_outputs(*e, 7), bits("0001111"));
    initialize(*e);
    EXPECT_EQ(edge_outputs(*e, 15), bits("000111101011001"));
    EXPECT_EQ(e->set_parameter("INITIAL_CONTENT", 8), 0);  // read at initialize only
    // After a full period of 15 edges the register is back at 0001, so the running sequence starts
    // with 0, 0 again. The new content 8 shows as 1000 only after initialize.
    EXPECT_EQ(edge_outputs(*e, 2), bits("00"));
    initialize(*e);
    EXPECT_EQ(edge_outputs(*e, 4), bits("1000"));
}

TEST(Lfsr, FinalizeBeforeInitializeAndTwiceAnswersZero) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    EXPECT_EQ(e.finalize(), 0);
    EXPECT_EQ(e.finalize(), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 5), bits("00001"));
    EXPECT_EQ(e.finalize(), 0);
    EXPECT_EQ(e.finalize(), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 5), bits("00001"));
}

TEST(Lfsr, CalculateAfterFinalizeOutputsZeroAtEdges) {
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 4), zeros(4));  // the fifth edge would give 1
    EXPECT_EQ(e.finalize(), 0);
    EXPECT_EQ(edge_outputs(e, 6), zeros(6));
    // The status fields are kept: a held value is written between edges.
    EXPECT_EQ(e.set_parameter("M_PRIV_OUT_STATUS", 7), 0);
    run_steps(e, {{{L}, {7.0}}, {{H}, {0.0}}, {{L}, {0.0}}});
    // Lengths set after finalize find no register either.
    EXPECT_EQ(e.set_parameter("SR_LENGTH", 31), 0);
    EXPECT_EQ(edge_outputs(e, 3), zeros(3));
    EXPECT_EQ(e.set_parameter("SR_LENGTH", -3), 2);
    EXPECT_EQ(edge_outputs(e, 3), zeros(3));
    // A new register after finalize.
    EXPECT_EQ(e.set_parameter("SR_LENGTH", 2), 0);
    initialize(e);
    EXPECT_EQ(edge_outputs(e, 4), bits("0111"));
}

// Maximal length.

struct maximal_case {
    int n;
    // Derived from the polynomial: a term x^e below x^n contributes 2^(n-1-e). For x^4+x^3+1 that
    // is 2^0 + 2^3 = 9.
    double taps;
    const char* polynomial;
};

// The n-bit register state at each edge t is the window a[t..t+n-1] of the
// outputs (S's bits, output end first).
std::vector<std::uint32_t> windows(const outputs& a, int n, std::size_t count) {
    std::vector<std::uint32_t> result;
    result.reserve(count);
    std::uint32_t w = 0;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for n = 32.
    const std::uint32_t mask = n == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << n) - 1;
    // count windows of n bits need count + n - 1 outputs, so a must be at least that long. For n =
    // 3, the outputs 0, 0, 1, 1 give the windows 001 and 011.
    for (std::size_t t = 0; t < count + static_cast<std::size_t>(n) - 1; ++t) {
        w = ((w << 1) | (a[t] != 0.0 ? 1u : 0u)) & mask;
        if (t + 1 >= static_cast<std::size_t>(n)) result.push_back(w);
    }
    return result;
}

TEST(Lfsr, PrimitivePolynomialsGiveTheMaximalPeriod) {
    const std::vector<maximal_case> cases = {
        {3, 5, "x^3+x^2+1"},   {3, 6, "x^3+x+1"},
        {4, 9, "x^4+x^3+1"},   {4, 12, "x^4+x+1"},
        {5, 18, "x^5+x^3+1"},  {5, 20, "x^5+x^2+1"},
        {7, 65, "x^7+x^6+1"},  {7, 96, "x^7+x+1"},
        {7, 72, "x^7+x^3+1"},  {8, 142, "x^8+x^6+x^5+x^4+1"},
        {8, 184, "x^8+x^4+x^3+x^2+1"},
        {16, 32790, "x^16+x^14+x^13+x^11+1"},
        {16, 34821, "x^16+x^15+x^13+x^4+1"},
    };
    for (const maximal_case& c : cases) {
        const std::size_t period = (std::size_t{1} << c.n) - 1;
        for (double content : {1.0, static_cast<double>(period)}) {
            // n outputs beyond the period give period + 1 windows, enough to see the starting
            // state come round again.
            const int edges = static_cast<int>(period) + c.n;
            const outputs a = run_lfsr({static_cast<double>(c.n), c.taps, content}, edges);
            ASSERT_EQ(a.size(), static_cast<std::size_t>(edges));
            EXPECT_EQ(a, run_reference({static_cast<double>(c.n), c.taps, content}, edges)) << c.polynomial;
            const std::vector<std::uint32_t> w = windows(a, c.n, period + 1);
            EXPECT_EQ(w.front(), static_cast<std::uint32_t>(content)) << c.polynomial;
            // Every non-zero state once within the period, then the start again.
            EXPECT_EQ(std::set<std::uint32_t>(w.begin(), w.end() - 1).size(), period) << c.polynomial;
            EXPECT_EQ(w.back(), w.front()) << c.polynomial;
            EXPECT_EQ(std::count(w.begin(), w.end() - 1, 0u), 0) << c.polynomial;
        }
    }
}

TEST(Lfsr, ANonPrimitivePolynomialGivesAShorterPeriod) {
    // x^4+x^3+x^2+x+1 divides x^5-1: period 5.
    const outputs a = run_lfsr({4, 15, 1}, 20);
    EXPECT_EQ(a, repeated(bits("00011"), 4));
}

TEST(Lfsr, ThirtyOneStagesDoNotReturnToTheStartWithinAMillionEdges) {
    // x^31+x^28+1 and x^31+x^3+1 (period 2^31-1: too long for the host).
    for (double taps : {1073741828.0, 1207959552.0}) {
        const int edges = 1000000;
        const outputs a = run_lfsr({31, taps, 1}, edges + 31);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(edges + 31));
        EXPECT_EQ(a, run_reference({31, taps, 1}, edges + 31)) << taps;
        const std::vector<std::uint32_t> w = windows(a, 31, static_cast<std::size_t>(edges) + 1);
        EXPECT_EQ(w.front(), 1u);
        // The search begins after the first window, which is the starting state itself. Finding it
        // again would mean a period of a million edges or less.
        EXPECT_EQ(std::find(w.begin() + 1, w.end(), w.front()), w.end()) << taps;
        EXPECT_EQ(std::find(w.begin(), w.end(), 0u), w.end()) << taps;
    }
}

// Everything together against the reference.

TEST(Lfsr, RandomOperationsMatchTheReference) {
    // Neither side is initialized at the start, so operations before the first initialize run
    // without a register.
    sdlm::element e(sdlm::testing::test_library(), "lfsr");
    reference_lfsr r;
    // A fixed seed makes a failure repeatable. It must not be zero, because the xorshift steps
    // below would then produce only zeros.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const std::vector<double> lengths = {0, 1, 2, 3, 4.7, 5, 8, 16, 31, 31.5, 32, 40, -1, -0.5,
                                         nan_value, 1e300, -1e300};
    const std::vector<double> specials = {0, 1, 2147483647.0, 4294967295.0, -1, -7.5, two_to_63,
                                          -two_to_63, 9223372036854774784.0, nan_value, 1e300,
                                          infinity, -infinity};
    const std::vector<double> clocks = {0, 1, 0.5, 0.4999, nan_value, -1, 7};
    for (int k = 0; k < 40000; ++k) {
        // Both numbers are drawn before the branch, so an operation uses two draws whatever it
        // turns out to be.
        const std::uint64_t choice = next() % 100;
        const std::uint64_t x = next();
        std::string name;
        double value = 0;
        // The ranges of choice weight the mix: of 100 values, 70 are clock calls, 2 initialize, 1
        // finalize, and the other 27 set a parameter, 5 of them the length.
        if (choice < 70) {
            const double clock = clocks[x % clocks.size()];
            const double expected = r.calculate(clock);
            ASSERT_TRUE(run_step(e, {{clock}, {expected}})) << "operation " << k;
            continue;
        } else if (choice < 72) {
            initialize(e);
            r.initialize();
            continue;
        } else if (choice < 73) {
            EXPECT_EQ(e.finalize(), 0);
            r.finalize();
            continue;
        } else if (choice < 78) {
            name = "SR_LENGTH";
            value = lengths[x % lengths.size()];
        } else if (choice < 86) {
            name = "TAP_CONNECTIONS";
            // x % 4 picks a special value about one time in four, and the bits from x >> 8 choose
            // which one, so that choice does not reuse the bits already tested.
            value = x % 4 == 0 ? specials[(x >> 8) % specials.size()] : static_cast<double>((x >> 8) % 4294967296u);
        } else if (choice < 92) {
            name = "INITIAL_CONTENT";
            value = x % 4 == 0 ? specials[(x >> 8) % specials.size()] : static_cast<double>((x >> 8) % 4294967296u);
        } else if (choice < 95) {
            name = "M_PRIV_CLK_STATUS";
            // Gives -1.75, -0.75, 0.25, 1.25 or 2.25, which truncate to -1, 0, 0, 1 and 2, so
            // states that allow an edge and states that suppress it both occur.
            value = static_cast<double>(static_cast<int>(x % 5) - 2) + 0.25;
        } else if (choice < 98) {
            name = "M_PRIV_OUT_STATUS";
            value = x % 3 == 0 ? specials[(x >> 8) % specials.size()] : static_cast<double>(x % 9);
        } else {
            name = "M_NEXT_OUT_STATUS";
            value = static_cast<double>(x % 9);
        }
        ASSERT_EQ(e.set_parameter(name, value), r.set(name, value)) << name << " " << value;
    }
}

}  // namespace
}  // namespace sdlm::model_tests
