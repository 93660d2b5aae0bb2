// Frequency sweep of the open-loop response: a one-state system against its
// closed form, and a singular i omega I - A.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/compute_transfer_fcn_mod.h"
#include "tests/support/test_files.h"

namespace {

using zc = std::complex<double>;
using mat = farray<double, 2>;

mat filled(int m, int n, double v) {
    mat a;
    a.allocate(m, n);
    a.fill(v);
    return a;
}

TEST(TransferFunction, OneStateMatchesItsClosedFormOnTheDefaultGrid) {
    // x' = -a x + b u + bv v, y = c x + d u + dv v.
    const double a = 0.8, b = 2.0, bv = -0.5, c = 3.0, d = 0.1, dv = 0.2;
    farray<zc, 3> yvec;
    const double maxfreq = 4.0 * constants::pi;
    ASSERT_TRUE(compute_transfer_fcn_mod::frequency_sweep(50, maxfreq, filled(1, 1, -a), filled(1, 1, b),
                                                          filled(1, 3, bv), filled(1, 1, c), filled(1, 1, d),
                                                          filled(1, 3, dv), yvec));
    ASSERT_EQ(yvec.size(1), 50);
    ASSERT_EQ(yvec.size(3), 4);
    EXPECT_NEAR((1 * maxfreq / 50) * 0.5 / constants::pi, 0.04, 1e-7);
    for (int k = 1; k <= 50; ++k) {
        const double w = k * maxfreq / 50;
        const zc gu = c * b / zc(a, w) + d;
        const zc gv = c * bv / zc(a, w) + dv;
        EXPECT_NEAR(std::abs(yvec(k, 1, 1) - gu), 0.0, 1e-12) << k;
        for (int m = 2; m <= 4; ++m) EXPECT_NEAR(std::abs(yvec(k, 1, m) - gv), 0.0, 1e-12) << k;
    }
    EXPECT_EQ(quenmarglobals::iprog, 50);
}

TEST(TransferFunction, SingularMatrixEndsTheSweepWithTheFactorisationLine) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    quenmarglobals::error_flag = false;
    farray<zc, 3> yvec;
    // An undamped oscillator of 1 rad/s: i omega I - A is singular at the
    // first frequency of the grid, omega_1 = 1.
    mat amat = filled(2, 2, 0.0);
    amat(1, 2) = 1.0;
    amat(2, 1) = -1.0;
    EXPECT_FALSE(compute_transfer_fcn_mod::frequency_sweep(2, 2.0, amat, filled(2, 1, 1.0), filled(2, 3, 0.0),
                                                           filled(1, 2, 1.0), filled(1, 1, 0.0), filled(1, 3, 0.0),
                                                           yvec));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(" error with routine dlftcg, ier = "));
}

}  // namespace
