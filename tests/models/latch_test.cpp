// latch through the built library: inputs data, enable;
// output Q.
#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

// Checks a transparent latch: while enable is high the output follows the data level as 0 or 1,
// and while it is low the stored value is written again. A table row is one call, and state
// carries over between rows. Initialize clears the stored value to 0; without it the constructor's
// 2147483647 is written until the first enabled call.
class Latch : public ::testing::Test {
protected:
    sdlm::element latch{sdlm::testing::test_library(), "latch"};
};

TEST_F(Latch, FollowsWhileEnabledAndHoldsOtherwise) {
    initialize(latch);
    //               data enable     Q
    run_steps(latch, {
                         {{0.7, H}, {1.0}},
                         {{0.2, H}, {0.0}},
                         {{H, H}, {1.0}},
                         {{H, L}, {1.0}},  // the enable falls while the data is high
                         {{L, L}, {1.0}},
                         {{0.9, L}, {1.0}},
                         {{L, L}, {1.0}},
                         {{L, H}, {0.0}},
                         {{H, L}, {0.0}},
                         {{H, 0.4999}, {0.0}},
                         {{H, 0.5}, {1.0}},  // an enable of exactly 0.5 is high
                         {{L, nan_value}, {1.0}},  // a NaN enable is low
                         {{nan_value, H}, {0.0}},  // a NaN data is low
                         {{0.5, infinity}, {1.0}},
                         {{L, -infinity}, {1.0}},
                         {{0.4999, H}, {0.0}},
                     });
}

TEST_F(Latch, WithoutInitializeTheConstructorStateIsWritten) {
    run_steps(latch, {
                         {{H, L}, {int32_max}},
                         {{L, L}, {int32_max}},
                         {{H, H}, {1.0}},
                         {{L, L}, {1.0}},
                     });
}

TEST_F(Latch, AfterInitializeTheEnableLowGivesZero) {
    initialize(latch);
    run_steps(latch, {{{H, L}, {0.0}}, {{H, L}, {0.0}}});
}

// A 1 is latched first, without initialize, so the 0 afterwards must come from initialize.
TEST_F(Latch, InitializeResetsTheState) {
    run_steps(latch, {{{H, H}, {1.0}}});
    initialize(latch);
    run_steps(latch, {{{H, L}, {0.0}}});
}

// The stored integer is written as it is while enable is low, so the output reveals the
// conversion: -3.9 must give -3, where rounding down would give -4.
TEST_F(Latch, PrivateOutTruncatesTowardZero) {
    initialize(latch);
    EXPECT_EQ(latch.set_parameter("M_PRIV_OUT", 3.9), 0);
    run_steps(latch, {{{H, L}, {3.0}}, {{L, L}, {3.0}}});
    EXPECT_EQ(latch.set_parameter("M_PRIV_OUT", -3.9), 0);
    run_steps(latch, {{{H, L}, {-3.0}}});
    EXPECT_EQ(latch.set_parameter("M_PRIV_OUT", 0.99), 0);
    run_steps(latch, {{{H, L}, {0.0}}});
    EXPECT_EQ(latch.set_parameter("M_PRIV_OUT", 1.0), 0);
    run_steps(latch, {{{L, L}, {1.0}}, {{L, H}, {0.0}}});  // enabled: the data wins
}

// Status 1 answers a name the element does not have. Names are case-sensitive, and a refused set
// must not touch the stored value, so the output is still 0.
TEST_F(Latch, PrivateOutStatusIsNotALatchName) {
    initialize(latch);
    EXPECT_EQ(latch.set_parameter("M_PRIV_OUT_STATUS", 1), 1);
    EXPECT_EQ(latch.set_parameter("M_PRIV_CLK_STATUS", 1), 1);
    EXPECT_EQ(latch.set_parameter("m_priv_out", 1), 1);
    run_steps(latch, {{{H, L}, {0.0}}});  // nothing changed
}

}  // namespace
}  // namespace sdlm::model_tests
