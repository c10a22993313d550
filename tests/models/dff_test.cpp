// dff through the built library: inputs clear, clock, data,
// preset; outputs Q, Q-bar.
#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

class Dff : public ::testing::Test {
protected:
    sdlm::element dff{sdlm::testing::test_library(), "dff"};
};

TEST_F(Dff, AfterInitializeAClockAlreadyHighIsAnEdge) {
    initialize(dff);
    //             clear clock data preset    Q    Q-bar
    run_steps(dff, {{{H, H, H, H}, {1.0, 0.0}}});
}

TEST_F(Dff, AfterInitializeAClockAlreadyHighLoadsALowData) {
    initialize(dff);
    run_steps(dff, {{{H, H, L, H}, {0.0, 1.0}}, {{H, H, H, H}, {0.0, 1.0}}});
}

TEST_F(Dff, AfterInitializeWithTheClockLowQIsZero) {
    initialize(dff);
    run_steps(dff, {{{H, L, H, H}, {0.0, 1.0}}, {{H, L, H, H}, {0.0, 1.0}}});
}

TEST_F(Dff, WithoutInitializeTheHeldStateIsWrittenAndTheFirstCallSeesNoEdge) {
    run_steps(dff, {
                       {{H, H, H, H}, {int32_max, 0.0}},  // first call: no edge
                       {{H, H, L, H}, {int32_max, 0.0}},  // held high
                       {{H, L, H, H}, {int32_max, 0.0}},
                       {{H, H, L, H}, {0.0, 1.0}},  // the first rising edge
                   });
}

TEST_F(Dff, WithoutInitializeAClockLowAtTheFirstCallMakesTheNextHighAnEdge) {
    run_steps(dff, {
                       {{H, L, H, H}, {int32_max, 0.0}},
                       {{H, L, L, H}, {int32_max, 0.0}},
                       {{H, H, H, H}, {1.0, 0.0}},
                   });
}

TEST_F(Dff, WithoutInitializeAnAsynchronousInputChangesQ) {
    run_steps(dff, {
                       {{H, H, H, H}, {int32_max, 0.0}},
                       {{L, H, H, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {0.0, 1.0}},  // clock still high: no edge
                   });
}

TEST_F(Dff, RisingEdgesSampleTheData) {
    initialize(dff);
    run_steps(dff, {
                       {{H, L, H, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {1.0, 0.0}},  // edge, data high
                       {{H, L, L, H}, {1.0, 0.0}},  // hold
                       {{H, H, L, H}, {0.0, 1.0}},  // edge, data low
                       {{H, L, H, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {1.0, 0.0}},
                       {{H, L, L, H}, {1.0, 0.0}},
                       {{H, H, H, H}, {1.0, 0.0}},  // edge, data high again
                   });
}

TEST_F(Dff, ClockHeldHighLoadsOnlyAtTheFirstCall) {
    initialize(dff);
    run_steps(dff, {
                       {{H, L, L, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {1.0, 0.0}},  // the edge
                       {{H, H, L, H}, {1.0, 0.0}},  // held high, data changes
                       {{H, H, H, H}, {1.0, 0.0}},
                       {{H, H, L, H}, {1.0, 0.0}},
                       {{H, L, L, H}, {1.0, 0.0}},
                       {{H, H, L, H}, {0.0, 1.0}},  // the next edge
                       {{H, H, H, H}, {0.0, 1.0}},
                   });
}

TEST_F(Dff, ClockThresholdIsHalfAndNaNIsLow) {
    initialize(dff);
    run_steps(dff, {
                       {{H, 0.4999, H, H}, {0.0, 1.0}},  // 0.4999 is low
                       {{H, 0.5, H, H}, {1.0, 0.0}},     // 0.5 is high: edge
                       {{H, nan_value, L, H}, {1.0, 0.0}},  // NaN is low
                       {{H, 0.5, L, H}, {0.0, 1.0}},        // edge
                       {{H, -infinity, H, H}, {0.0, 1.0}},
                       {{H, infinity, H, H}, {1.0, 0.0}},  // edge
                   });
}

TEST_F(Dff, DataAndAsynchronousThresholds) {
    initialize(dff);
    run_steps(dff, {
                       {{0.5, H, 0.5, 0.5}, {1.0, 0.0}},  // all at 0.5: high, edge, D high
                       {{0.4999, L, H, 0.5}, {0.0, 1.0}},  // clear 0.4999 is low
                       {{nan_value, L, H, H}, {0.0, 1.0}},  // a NaN clear is low
                       {{H, L, H, nan_value}, {1.0, 0.0}},  // a NaN preset is low
                       {{H, L, H, 0.4999}, {1.0, 0.0}},
                       {{H, L, L, H}, {1.0, 0.0}},
                       {{H, H, nan_value, H}, {0.0, 1.0}},  // edge, NaN data is low
                       {{H, L, L, H}, {0.0, 1.0}},
                       {{H, H, 0.4999, H}, {0.0, 1.0}},  // edge, 0.4999 data is low
                   });
}

TEST_F(Dff, AsynchronousDecisionTableWhateverTheClock) {
    initialize(dff);
    run_steps(dff, {
                       // clear low, preset high: Q 0
                       {{L, L, H, H}, {0.0, 1.0}},
                       {{L, H, H, H}, {0.0, 1.0}},
                       {{L, L, L, H}, {0.0, 1.0}},
                       // clear high, preset low: Q 1
                       {{H, H, L, L}, {1.0, 0.0}},
                       {{H, L, L, L}, {1.0, 0.0}},
                       {{H, H, H, L}, {1.0, 0.0}},
                       // both low: Q and Q-bar 1
                       {{L, L, L, L}, {1.0, 1.0}},
                       {{L, H, H, L}, {1.0, 1.0}},
                   });
}

TEST_F(Dff, ClearAndPresetBothLowThenBothHighWithoutAnEdge) {
    initialize(dff);
    run_steps(dff, {
                       {{L, L, L, L}, {1.0, 1.0}},
                       {{H, L, L, H}, {1.0, 0.0}},  // Q stays 1, Q-bar becomes 0
                       {{H, L, L, H}, {1.0, 0.0}},
                       {{H, H, L, H}, {0.0, 1.0}},  // then an edge loads D
                   });
}

TEST_F(Dff, ClearAndPresetBothLowWithTheClockHighThenReleased) {
    initialize(dff);
    run_steps(dff, {
                       {{L, H, L, L}, {1.0, 1.0}},  // the edge is consumed
                       {{H, H, L, H}, {1.0, 0.0}},  // clock still high: no edge
                   });
}

TEST_F(Dff, ClearLowDuringAnEdgeThenReleasedWithTheClockHigh) {
    initialize(dff);
    run_steps(dff, {
                       {{H, L, H, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {1.0, 0.0}},  // Q 1
                       {{H, L, H, H}, {1.0, 0.0}},
                       {{L, H, H, H}, {0.0, 1.0}},  // clear low during the edge
                       {{H, H, H, H}, {0.0, 1.0}},  // released, clock high: no edge
                       {{H, H, H, H}, {0.0, 1.0}},
                       {{H, L, H, H}, {0.0, 1.0}},
                       {{H, H, H, H}, {1.0, 0.0}},  // the next edge loads D
                   });
}

TEST_F(Dff, PresetLowDuringAnEdgeThenReleasedWithTheClockHigh) {
    initialize(dff);
    run_steps(dff, {
                       {{H, L, L, H}, {0.0, 1.0}},
                       {{H, H, L, L}, {1.0, 0.0}},  // preset low during the edge
                       {{H, H, L, H}, {1.0, 0.0}},  // released: no edge, Q stays 1
                       {{H, L, L, H}, {1.0, 0.0}},
                       {{H, H, L, H}, {0.0, 1.0}},
                   });
}

TEST_F(Dff, PrivateOutStatusFiveIsWrittenWhileHeld) {
    initialize(dff);
    EXPECT_EQ(dff.set_parameter("M_PRIV_OUT_STATUS", 5), 0);
    run_steps(dff, {
                       {{H, L, L, H}, {5.0, 0.0}},
                       {{H, L, H, H}, {5.0, 0.0}},
                       {{H, H, L, H}, {0.0, 1.0}},  // an edge replaces it
                   });
}

TEST_F(Dff, InitializeResetsTheState) {
    initialize(dff);
    run_steps(dff, {{{H, H, H, H}, {1.0, 0.0}}});
    initialize(dff);
    run_steps(dff, {{{H, H, H, H}, {1.0, 0.0}}});  // edge again: clk_status was reset
    initialize(dff);
    run_steps(dff, {{{H, L, H, H}, {0.0, 1.0}}});  // out_status was reset
}

TEST_F(Dff, UnknownNamesChangeNothing) {
    initialize(dff);
    EXPECT_EQ(dff.set_parameter("M_PRIV_OUT", 5), 1);
    EXPECT_EQ(dff.set_parameter("m_priv_out_status", 5), 1);
    EXPECT_EQ(dff.set_parameter("M_COUNTER", 5), 1);
    run_steps(dff, {{{H, L, L, H}, {0.0, 1.0}}});
}

TEST_F(Dff, TwoInstancesKeepSeparateState) {
    sdlm::element other(sdlm::testing::test_library(), "dff");
    initialize(dff);
    run_steps(dff, {{{H, H, H, H}, {1.0, 0.0}}});
    run_steps(other, {{{H, H, H, H}, {int32_max, 0.0}}});
    run_steps(dff, {{{H, L, L, H}, {1.0, 0.0}}});
}

}  // namespace
}  // namespace sdlm::model_tests
