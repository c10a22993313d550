// jkff through the built library: inputs clear, K, clock, J,
// preset; outputs Q, Q-bar.
#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

// Drives a JK flip-flop element with tables of steps, each giving five inputs and the two outputs
// expected after that call. A rising clock edge sets, resets, toggles or holds the stored state
// according to J and K, while a low clear or preset overrides the clock. State carries from row to
// row, so the order of the rows matters. Q is the stored number as it is, and Q-bar is 0 for a
// non-zero state and 1 for zero, except that both are 1 while clear and preset are both low.
class Jkff : public ::testing::Test {
protected:
    sdlm::element jkff{sdlm::testing::test_library(), "jkff"};
};

TEST_F(Jkff, ToggleOverHighLowHighLowHighAfterInitialize) {
    initialize(jkff);
    //              clear K  clock J  preset    Q    Q-bar
    run_steps(jkff, {
                        {{H, H, H, H, H}, {1.0, 0.0}},  // the stored level is 0: an edge
                        {{H, H, L, H, H}, {1.0, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},
                        {{H, H, L, H, H}, {0.0, 1.0}},
                        {{H, H, H, H, H}, {1.0, 0.0}},
                    });
}

// Without initialize the state is 2147483647. The row with a low clock comes first because the
// constructor's clock state reads as high and would hide an edge.
TEST_F(Jkff, ToggleOfTheConstructorStateGivesZero) {
    run_steps(jkff, {
                        {{H, H, L, H, H}, {int32_max, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},  // 2147483647 toggles to 0
                        {{H, H, L, H, H}, {0.0, 1.0}},
                        {{H, H, H, H, H}, {1.0, 0.0}},
                    });
}

// Toggling is a logical not, so a stored 5 goes to 0; flipping the lowest bit would give 4
// instead.
TEST_F(Jkff, ToggleOfFiveGivesZero) {
    initialize(jkff);
    EXPECT_EQ(jkff.set_parameter("M_PRIV_OUT_STATUS", 5), 0);
    run_steps(jkff, {
                        {{H, H, L, H, H}, {5.0, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},
                    });
}

TEST_F(Jkff, ToggleOfFiveAtTheFirstEdgeAfterInitialize) {
    initialize(jkff);
    EXPECT_EQ(jkff.set_parameter("M_PRIV_OUT_STATUS", 5), 0);
    run_steps(jkff, {{{H, H, H, H, H}, {0.0, 1.0}}});
}

TEST_F(Jkff, ToggleOfANegativeStateGivesZero) {
    initialize(jkff);
    EXPECT_EQ(jkff.set_parameter("M_PRIV_OUT_STATUS", -3), 0);
    run_steps(jkff, {
                        {{H, H, L, H, H}, {-3.0, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},
                    });
}

// The rows with a low clock change J and K as well, which must leave the outputs alone. Hold and
// set are each tried from both stored values, 0 and 1.
TEST_F(Jkff, SetResetAndHoldAtEdges) {
    initialize(jkff);
    run_steps(jkff, {
                        {{H, L, H, H, H}, {1.0, 0.0}},  // J high, K low: set
                        {{H, L, L, H, H}, {1.0, 0.0}},
                        {{H, H, H, L, H}, {0.0, 1.0}},  // J low, K high: reset
                        {{H, L, L, L, H}, {0.0, 1.0}},
                        {{H, L, H, L, H}, {0.0, 1.0}},  // J, K low: hold 0
                        {{H, L, L, H, H}, {0.0, 1.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},  // set
                        {{H, L, L, L, H}, {1.0, 0.0}},
                        {{H, L, H, L, H}, {1.0, 0.0}},  // hold 1
                        {{H, H, L, L, H}, {1.0, 0.0}},
                        {{H, H, H, L, H}, {0.0, 1.0}},  // reset
                        {{H, L, L, H, H}, {0.0, 1.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},  // set from 0
                        {{H, L, L, H, H}, {1.0, 0.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},  // set from 1
                    });
}

// Hold keeps the stored number and does not reduce it to 0 or 1, whereas set writes 1.
TEST_F(Jkff, HoldAtAnEdgeWritesAHeldValueAsIs) {
    initialize(jkff);
    EXPECT_EQ(jkff.set_parameter("M_PRIV_OUT_STATUS", 5), 0);
    run_steps(jkff, {
                        {{H, L, H, L, H}, {5.0, 0.0}},  // edge, J and K low: hold
                        {{H, L, L, L, H}, {5.0, 0.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},  // set
                    });
}

TEST_F(Jkff, WithoutInitializeTheHeldStateIsWritten) {
    run_steps(jkff, {
                        {{H, L, H, H, H}, {int32_max, 0.0}},  // first call: no edge
                        {{H, L, H, H, H}, {int32_max, 0.0}},
                        {{H, L, L, H, H}, {int32_max, 0.0}},
                        {{H, H, L, L, H}, {int32_max, 0.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},  // the first rising edge
                    });
}

// With the clock kept high, J low and K high in the sixth row would reset a level-sensitive model.
// Q staying 1 shows that only the change from low to high acts.
TEST_F(Jkff, ClockHeldHighTogglesOnce) {
    initialize(jkff);
    run_steps(jkff, {
                        {{H, H, L, H, H}, {0.0, 1.0}},
                        {{H, H, H, H, H}, {1.0, 0.0}},  // the toggle
                        {{H, H, H, H, H}, {1.0, 0.0}},
                        {{H, H, H, H, H}, {1.0, 0.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},
                        {{H, H, H, L, H}, {1.0, 0.0}},
                        {{H, H, L, H, H}, {1.0, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},  // the next toggle
                    });
}

// The clock rises in some of these rows, yet J and K have no say: the sixth row has an edge with J
// low and K high, normally a reset, and Q is still 1.
TEST_F(Jkff, AsynchronousDecisionTableWhateverTheClock) {
    initialize(jkff);
    run_steps(jkff, {
                        {{L, H, H, H, H}, {0.0, 1.0}},  // clear low
                        {{L, L, L, H, H}, {0.0, 1.0}},
                        {{L, H, H, L, H}, {0.0, 1.0}},
                        {{H, H, H, H, L}, {1.0, 0.0}},  // preset low
                        {{H, L, L, L, L}, {1.0, 0.0}},
                        {{H, H, H, L, L}, {1.0, 0.0}},
                        {{L, L, L, L, L}, {1.0, 1.0}},  // both low
                        {{L, H, H, H, L}, {1.0, 1.0}},
                    });
}

TEST_F(Jkff, ClearAndPresetBothLowThenBothHighWithoutAnEdge) {
    initialize(jkff);
    run_steps(jkff, {
                        {{L, H, L, H, L}, {1.0, 1.0}},
                        {{H, H, L, H, H}, {1.0, 0.0}},
                        {{H, H, H, H, H}, {0.0, 1.0}},  // an edge toggles the 1
                    });
}

// The clock level is recorded even while clear overrides the edge. Otherwise the release in the
// fourth row would look like a rising edge and set Q to 1.
TEST_F(Jkff, ClearLowDuringAnEdgeThenReleasedWithTheClockHigh) {
    initialize(jkff);
    run_steps(jkff, {
                        {{H, L, H, H, H}, {1.0, 0.0}},  // set
                        {{H, L, L, H, H}, {1.0, 0.0}},
                        {{L, L, H, H, H}, {0.0, 1.0}},  // clear low during the edge
                        {{H, L, H, H, H}, {0.0, 1.0}},  // released, clock high: no edge
                        {{H, L, L, H, H}, {0.0, 1.0}},
                        {{H, L, H, H, H}, {1.0, 0.0}},
                    });
}

// The NaN clock in the second row counts as low, which prepares the next edge: 0.5 in the third
// row then resets the state.
TEST_F(Jkff, ThresholdsAndNaN) {
    initialize(jkff);
    run_steps(jkff, {
                        {{0.5, 0.4999, 0.5, 0.5, 0.5}, {1.0, 0.0}},  // edge, J high, K low
                        {{H, H, nan_value, nan_value, H}, {1.0, 0.0}},  // NaN clock low
                        {{H, 0.5, 0.5, nan_value, H}, {0.0, 1.0}},      // edge, K high
                        {{nan_value, L, L, L, H}, {0.0, 1.0}},          // NaN clear low
                        {{H, L, L, L, nan_value}, {1.0, 0.0}},          // NaN preset low
                    });
}

}  // namespace
}  // namespace sdlm::model_tests
