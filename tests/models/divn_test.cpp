// divn through the built library: input the clock, output
// the divided clock.
#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

// Checks a clock divider element by driving rising edges and comparing the output after each one
// with a sequence worked out by hand or by formula. The expectations follow one rule: an edge
// subtracts 1 from a counter, adds the integer ratio if the result is negative, takes the
// remainder by the ratio, and outputs 1 while the counter is below half of N rounded down.
// Initialize reloads the counter from N0, so whether a parameter is set before or after it
// matters. Tests that loop over cases build a new element per case, so no counter carries over.
class Divn : public ::testing::Test {
protected:
    sdlm::element divn{sdlm::testing::test_library(), "divn"};

    // N0, if a test needs it, must be set before this call, because initialize loads the counter
    // from it. N itself is set here first. The result has one output per rising edge.
    std::vector<double> edges_after_initialize(double n, int edges) {
        EXPECT_EQ(divn.set_parameter("N", n), 0);
        initialize(divn);
        return edge_outputs(divn, edges);
    }
};

using outputs = std::vector<double>;

struct ratio_case {
    double n;
    outputs expected;  // after rising edges 1, 2, ...
};

// The default N0 of 1 puts the counter at 0 on the first edge, so a ratio from 2 up starts with 1.
// For N = 5 the counter runs 0, 4, 3, 2, 1, 0 and is compared with 2, giving 1, 0, 0, 0, 1, 1. For
// N = 1 the half rounds down to 0 and no counter is below it.
TEST_F(Divn, SequencesForNOneToFiveAfterInitialize) {
    const std::vector<ratio_case> cases = {
        {1, {0, 0, 0, 0, 0, 0}},
        {2, {1, 0, 1, 0, 1, 0}},
        {3, {1, 0, 0, 1, 0, 0}},
        {4, {1, 0, 0, 1, 1, 0}},
        {5, {1, 0, 0, 0, 1, 1}},
    };
    for (const ratio_case& c : cases) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        EXPECT_EQ(fresh.set_parameter("N", c.n), 0);
        initialize(fresh);
        EXPECT_EQ(edge_outputs(fresh, 6), c.expected) << "N = " << c.n;
    }
}

TEST_F(Divn, NFourOverEightEdges) {
    EXPECT_EQ(edges_after_initialize(4, 8), (outputs{1, 0, 0, 1, 1, 0, 0, 1}));
}

TEST_F(Divn, LongerRunsRepeatEveryNEdges) {
    for (int n : {2, 3, 6, 7, 10}) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        EXPECT_EQ(fresh.set_parameter("N", n), 0);
        initialize(fresh);
        const outputs got = edge_outputs(fresh, 5 * n);
        // Edge k (from 1) leaves the counter at (1 - k) mod n.
        for (int k = 1; k <= 5 * n; ++k) {
            // The C++ remainder keeps the sign of the dividend, so n is added and the remainder
            // taken again to land in 0..n-1. For n = 3 and k = 3, -2 % 3 is -2 and (-2 + 3) % 3
            // gives 1, which is not below 3 / 2 = 1, so 0 is expected.
            const int counter = ((1 - k) % n + n) % n;
            const double expected = counter < n / 2 ? 1.0 : 0.0;
            ASSERT_EQ(got[static_cast<std::size_t>(k - 1)], expected) << "N " << n << " edge " << k;
        }
    }
}

// The counting ratio and the threshold both drop the fraction: 2.5 counts modulo 2 and compares
// with floor(1.25) = 1, so its outputs equal those of N = 2.
TEST_F(Divn, FractionalNCountsByItsIntegerPart) {
    EXPECT_EQ(edges_after_initialize(4.5, 8), (outputs{1, 0, 0, 1, 1, 0, 0, 1}));
    sdlm::element two_and_a_half(sdlm::testing::test_library(), "divn");
    EXPECT_EQ(two_and_a_half.set_parameter("N", 2.5), 0);
    initialize(two_and_a_half);
    EXPECT_EQ(edge_outputs(two_and_a_half, 6), (outputs{1, 0, 1, 0, 1, 0}));
}

TEST_F(Divn, InitialCounterZero) {
    EXPECT_EQ(divn.set_parameter("N0", 0), 0);
    EXPECT_EQ(edges_after_initialize(4, 5), (outputs{0, 0, 1, 1, 0}));  // counter 3, 2, 1, 0, 3
}

TEST_F(Divn, InitialCounterTen) {
    EXPECT_EQ(divn.set_parameter("N0", 10), 0);
    EXPECT_EQ(edges_after_initialize(4, 5), (outputs{1, 1, 0, 0, 1}));  // counter 1, 0, 3, 2, 1
}

TEST_F(Divn, InitialCounterIsTruncated) {
    EXPECT_EQ(divn.set_parameter("N0", 2.9), 0);
    EXPECT_EQ(edges_after_initialize(4, 4), (outputs{1, 1, 0, 0}));  // counter 1, 0, 3, 2
}

TEST_F(Divn, NegativeInitialCounter) {
    EXPECT_EQ(divn.set_parameter("N0", -3), 0);
    // c = -4 + 4 = 0: counter 0; then 3, 2, 1, 0
    EXPECT_EQ(edges_after_initialize(4, 5), (outputs{1, 0, 0, 1, 1}));
}

TEST_F(Divn, InitialCounterTakesEffectOnlyAtInitialize) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("N0", 0), 0);
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{1, 0}));  // still from counter 1
    initialize(divn);
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{0, 0}));  // from counter 0: 3, 2
}

// A counter set far below zero gets the ratio added only once per edge: -11 + 4 = -7, whose
// remainder by 4 is -3. A negative counter is below the threshold 2, so the output is 1.
TEST_F(Divn, CounterSetToMinusTen) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", -10), 0);
    // counter -3, 0, 3, 2, 1
    EXPECT_EQ(edge_outputs(divn, 5), (outputs{1, 1, 0, 0, 1}));
}

TEST_F(Divn, CounterIsTruncated) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", 3.99), 0);  // 3: then 2, 1
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{0, 1}));
}

// A new element starts with 2147483647 in its output and counter. Its clock state also reads as
// high, so the first high input makes no edge, and a low input must come before the counter moves.
TEST_F(Divn, WithoutInitializeTheFirstCallSeesNoEdge) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    //              clock   output
    run_steps(divn, {
                        {{H}, {int32_max}},
                        {{H}, {int32_max}},
                        {{L}, {int32_max}},
                        {{H}, {0.0}},  // counter 2147483646 rem 4 = 2
                        {{L}, {0.0}},
                        {{H}, {1.0}},  // counter 1
                        {{L}, {1.0}},
                        {{H}, {1.0}},  // counter 0
                        {{L}, {1.0}},
                        {{H}, {0.0}},  // counter 3
                    });
}

TEST_F(Divn, ClockHeldHighCountsOnce) {
    EXPECT_EQ(divn.set_parameter("N", 2), 0);
    initialize(divn);
    run_steps(divn, {
                        {{H}, {1.0}},  // the edge after initialize
                        {{H}, {1.0}},
                        {{H}, {1.0}},
                        {{L}, {1.0}},
                        {{L}, {1.0}},
                        {{0.5}, {0.0}},  // 0.5 is high: the next edge
                        {{nan_value}, {0.0}},  // NaN is low
                        {{0.4999}, {0.0}},
                        {{infinity}, {1.0}},
                        {{-infinity}, {1.0}},
                    });
}

TEST_F(Divn, ChangingNDuringTheRunAppliesAtTheNextEdge) {
    EXPECT_EQ(divn.set_parameter("N", 10), 0);
    initialize(divn);
    EXPECT_EQ(edge_outputs(divn, 3), (outputs{1, 0, 0}));  // counter 0, 9, 8
    EXPECT_EQ(divn.set_parameter("N", 3), 0);
    // 7 rem 3 = 1 (output 0), then 0 (1), 2 (0), 1 (0)
    EXPECT_EQ(edge_outputs(divn, 4), (outputs{0, 1, 0, 0}));
}

TEST_F(Divn, PrivateStateNames) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("M_PRIV_OUT_STATUS", 7), 0);
    run_steps(divn, {{{L}, {7.0}}});
    EXPECT_EQ(divn.set_parameter("M_PRIV_OUT_STATUS", 3.7), 0);
    run_steps(divn, {{{L}, {3.0}}});
    EXPECT_EQ(divn.set_parameter("M_PRIV_CLK_STATUS", 1), 0);
    run_steps(divn, {{{H}, {3.0}}});  // the edge is suppressed
    EXPECT_EQ(divn.set_parameter("M_PRIV_CLK_STATUS", 0.9), 0);  // stores 0
    run_steps(divn, {{{H}, {1.0}}});  // counter 0
    // Truncation goes toward zero: -0.5 must store 0, since rounding down to -1 would leave a
    // non-zero clock state and suppress the edge.
    EXPECT_EQ(divn.set_parameter("M_PRIV_CLK_STATUS", -0.5), 0);  // stores 0
    run_steps(divn, {{{H}, {0.0}}});  // counter 3
}

// The saturating conversions: every value a host can pass gives a defined
// state, and the sanitizer build checks that no conversion or counter step
// overflows.

TEST_F(Divn, InitialCounterSaturates) {
    // The limits are tried just outside the 32-bit range as well as far beyond it. For -2147483648
    // and N = 4, the first edge computes -2147483649 + 4 = -2147483645, whose remainder is -1, so
    // the output is 1; the next gives -2 + 4 = 2 and the output 0.
    struct saturation_case {
        double n0;
        outputs expected;
    };
    const std::vector<saturation_case> cases = {
        {nan_value, {0, 0, 1, 1, 0}},  // counter 0: then 3, 2, 1, 0, 3
        {1e300, {0, 1, 1, 0, 0}},       // 2147483647: 2, 1, 0, 3, 2
        {infinity, {0, 1, 1, 0, 0}},
        {2147483648.0, {0, 1, 1, 0, 0}},
        {-1e300, {1, 0, 1, 1, 0}},  // -2147483648: -1, 2, 1, 0, 3
        {-infinity, {1, 0, 1, 1, 0}},
        {-2147483649.0, {1, 0, 1, 1, 0}},
    };
    for (const saturation_case& c : cases) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        EXPECT_EQ(fresh.set_parameter("N", 4), 0);
        EXPECT_EQ(fresh.set_parameter("N0", c.n0), 0);
        initialize(fresh);
        EXPECT_EQ(edge_outputs(fresh, 5), c.expected) << "N0 = " << c.n0;
    }
}

TEST_F(Divn, CounterSaturates) {
    struct saturation_case {
        double counter;
        outputs expected;
    };
    const std::vector<saturation_case> cases = {
        {nan_value, {0, 0, 1, 1, 0}},
        {1e300, {0, 1, 1, 0, 0}},
        {-1e300, {1, 0, 1, 1, 0}},
        {2147483647.0, {0, 1, 1, 0, 0}},
        {-2147483648.0, {1, 0, 1, 1, 0}},
    };
    for (const saturation_case& c : cases) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        EXPECT_EQ(fresh.set_parameter("N", 4), 0);
        initialize(fresh);
        EXPECT_EQ(fresh.set_parameter("M_COUNTER", c.counter), 0);
        EXPECT_EQ(edge_outputs(fresh, 5), c.expected) << "M_COUNTER = " << c.counter;
    }
}

// The ratio counts as 1, so the counter stays at 0. The threshold floor(N / 2) is 0 or less, or
// NaN for NaN, and 0 is below none of these.
TEST_F(Divn, AnIntegerPartBelowOneCountsAsOne) {
    for (double n : {0.5, 1e-300, 0.0, -3.0, -1e300, -infinity, nan_value}) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        fresh.set_parameter("N", n);
        initialize(fresh);
        EXPECT_EQ(edge_outputs(fresh, 4), (outputs{0, 0, 0, 0})) << "N = " << n;
        // Back to a whole ratio, the counter (0) counts on from there.
        EXPECT_EQ(fresh.set_parameter("N", 4), 0);
        EXPECT_EQ(edge_outputs(fresh, 4), (outputs{0, 0, 1, 1})) << "N = " << n;  // 3, 2, 1, 0
    }
}

// The lowest counter meets a ratio taken as 1: -2147483649 + 1 = -2147483648, remainder 0, which
// is not below floor(0.25) = 0.
TEST_F(Divn, ABelowOneRatioAfterAWrappedCounter) {
    EXPECT_EQ(divn.set_parameter("N", 4), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", -2147483648.0), 0);
    EXPECT_EQ(divn.set_parameter("N", 0.5), 0);
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{0, 0}));
}

TEST_F(Divn, AHugeRatioSaturatesItsIntegerPart) {
    for (double n : {1e300, infinity, 2147483648.0, 2147483647.0}) {
        sdlm::element fresh(sdlm::testing::test_library(), "divn");
        // The status is not asserted because it differs within the loop: other tests show
        // 2147483647 answered with 0 and 1e300 with 2.
        fresh.set_parameter("N", n);
        initialize(fresh);
        // n = 2147483647: counter 0, 2147483646, 2147483645; the output is
        // high while the counter is below floor(N / 2).
        const double threshold = std::floor(n * 0.5);
        const outputs expected = {0.0 < threshold ? 1.0 : 0.0, 2147483646.0 < threshold ? 1.0 : 0.0,
                                  2147483645.0 < threshold ? 1.0 : 0.0};
        EXPECT_EQ(edge_outputs(fresh, 3), expected) << "N = " << n;
    }
    sdlm::element exact(sdlm::testing::test_library(), "divn");
    EXPECT_EQ(exact.set_parameter("N", 2147483647.0), 0);
    initialize(exact);
    EXPECT_EQ(edge_outputs(exact, 3), (outputs{1, 0, 0}));
}

TEST_F(Divn, CounterArithmeticBeyondThirtyTwoBits) {
    // The lowest counter with the largest ratio: -2147483649 + 2147483647 = -2.
    EXPECT_EQ(divn.set_parameter("N", 2147483647.0), 0);
    initialize(divn);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", -2147483648.0), 0);
    EXPECT_EQ(edge_outputs(divn, 3), (outputs{1, 0, 0}));  // -2, 2147483644, 2147483643
    // The highest counter with the largest ratio: 2147483646.
    EXPECT_EQ(divn.set_parameter("M_COUNTER", 2147483647.0), 0);
    EXPECT_EQ(edge_outputs(divn, 1), (outputs{0}));
    // The lowest counter with ratio 1: -2147483649 + 1 rem 1 = 0.
    EXPECT_EQ(divn.set_parameter("N", 1), 0);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", -2147483648.0), 0);
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{0, 0}));
    // A ratio beyond the range with the lowest counter.
    EXPECT_EQ(divn.set_parameter("N", 1e300), 2);
    EXPECT_EQ(divn.set_parameter("M_COUNTER", -1e300), 0);
    EXPECT_EQ(edge_outputs(divn, 2), (outputs{1, 1}));  // -2, 2147483644 (below 5e299)
}

}  // namespace
}  // namespace sdlm::model_tests
