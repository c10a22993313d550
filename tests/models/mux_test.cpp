// tbmux and tbdmux through the built library.
#include "model_steps.hpp"

namespace sdlm::model_tests {
namespace {

// Every case on a new instance and on one instance in sequence (no state),
// with and without initialize/finalize around them.
void check_cases(const char* type, const std::vector<step>& cases) {
    for (const step& c : cases) {
        sdlm::element fresh(sdlm::testing::test_library(), type);
        EXPECT_TRUE(run_step(fresh, c)) << type << " alone";
    }
    sdlm::element shared(sdlm::testing::test_library(), type);
    run_steps(shared, cases);
    initialize(shared);
    run_steps(shared, cases);
    EXPECT_EQ(shared.finalize(), 0);
    run_steps(shared, cases);
    // Backwards, so that every case follows a different one.
    run_steps(shared, std::vector<step>(cases.rbegin(), cases.rend()));
}

// tbmux: inputs D0, D1, S; output Y = S ? D1 : D0.

TEST(Tbmux, TruthTable) {
    check_cases("tbmux", {
                             //  D0 D1 S      Y
                             {{L, L, L}, {0.0}},
                             {{L, L, H}, {0.0}},
                             {{L, H, L}, {0.0}},
                             {{L, H, H}, {1.0}},
                             {{H, L, L}, {1.0}},
                             {{H, L, H}, {0.0}},
                             {{H, H, L}, {1.0}},
                             {{H, H, H}, {1.0}},
                         });
}

TEST(Tbmux, BoundaryValues) {
    check_cases("tbmux", {
                             {{0.5, 0.5, 0.5}, {1.0}},  // all high, D1 selected
                             {{1.0, 0.0, 1.0}, {0.0}},  // S high: D1 (low) wins
                             {{1.0, 0.0, 0.49}, {1.0}},  // S low: D0 passed
                             {{0.4999, 0.5, 0.4999}, {0.0}},
                             {{0.4999, 0.5, 0.5}, {1.0}},
                             {{0.5, 0.4999, 0.4999}, {1.0}},
                             {{0.5, 0.4999, 0.5}, {0.0}},
                             {{0.7, 0.3, 0.5}, {0.0}},  // never the input value itself
                             {{0.7, 0.3, 0.2}, {1.0}},
                             {{dbl_max, -dbl_max, infinity}, {0.0}},
                             {{dbl_max, -dbl_max, -infinity}, {1.0}},
                             {{-infinity, infinity, 2.0}, {1.0}},
                             {{-infinity, infinity, -2.0}, {0.0}},
                             {{4.9e-324, 1.0, -0.0}, {0.0}},
                             {{-0.0, 1e300, 1e300}, {1.0}},
                         });
}

TEST(Tbmux, NaNInputs) {
    check_cases("tbmux", {
                             {{H, L, nan_value}, {1.0}},  // a NaN select selects D0
                             {{L, H, nan_value}, {0.0}},
                             {{nan_value, H, nan_value}, {0.0}},
                             {{nan_value, H, L}, {0.0}},  // a NaN data is low
                             {{nan_value, H, H}, {1.0}},
                             {{H, nan_value, H}, {0.0}},
                             {{H, nan_value, L}, {1.0}},
                             {{nan_value, nan_value, nan_value}, {0.0}},
                         });
}

// tbdmux: inputs D, S; outputs Y0 = D or S, Y1 = D or not S.

TEST(Tbdmux, TruthTable) {
    check_cases("tbdmux", {
                              //  D  S      Y0   Y1
                              {{L, L}, {0.0, 1.0}},
                              {{L, H}, {1.0, 0.0}},
                              {{H, L}, {1.0, 1.0}},
                              {{H, H}, {1.0, 1.0}},
                          });
}

TEST(Tbdmux, BoundaryValues) {
    check_cases("tbdmux", {
                              {{0.49, 0.5}, {1.0, 0.0}},  // data low, select high
                              {{0.4999, 0.4999}, {0.0, 1.0}},
                              {{0.5, 0.4999}, {1.0, 1.0}},
                              {{0.5, 0.5}, {1.0, 1.0}},
                              {{0.3, 0.7}, {1.0, 0.0}},
                              {{-infinity, infinity}, {1.0, 0.0}},
                              {{-dbl_max, -dbl_max}, {0.0, 1.0}},
                              {{infinity, -infinity}, {1.0, 1.0}},
                              {{-0.0, 4.9e-324}, {0.0, 1.0}},
                          });
}

TEST(Tbdmux, NaNInputs) {
    check_cases("tbdmux", {
                              {{nan_value, L}, {0.0, 1.0}},  // a NaN data is low
                              {{nan_value, H}, {1.0, 0.0}},
                              {{L, nan_value}, {0.0, 1.0}},  // a NaN select selects output 0
                              {{H, nan_value}, {1.0, 1.0}},
                              {{nan_value, nan_value}, {0.0, 1.0}},
                          });
}

}  // namespace
}  // namespace sdlm::model_tests
