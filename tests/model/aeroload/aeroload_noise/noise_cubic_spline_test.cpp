// Natural cubic spline of the noise tools: second derivatives against a hand
// solution, the spline through its knots, the extrapolation band and the
// stops, and the array form equal to the point form bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/aeroload/aeroload_noise/spline_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace sp = spline_mod;
using noise_test::filled;
using noise_test::vec;

TEST(NoiseCubicSpline, SecondDerivativesAndKnots) {
    // Knots 0, 1, 2 with values 0, 1, 0: 4 Y2(2) = 6 ((0 - 1) - (1 - 0)), Y2(2) = -3.
    auto y2 = filled(3, 9.0);
    sp::spline_init(3, vec({0.0, 1.0, 2.0}), vec({0.0, 1.0, 0.0}), y2);
    EXPECT_EQ(y2(1), 0.0);
    EXPECT_EQ(y2(2), -3.0);
    EXPECT_EQ(y2(3), 0.0);
    // Uneven knots: the spline passes through them; the slope is continuous.
    const auto x = vec({0.0, 0.5, 1.7, 2.0, 3.1});
    const auto y = vec({1.0, -2.0, 0.5, 0.25, 4.0});
    auto s2 = filled(5, 0.0);
    sp::spline_init(5, x, y, s2);
    for (int j = 1; j <= 5; ++j) {
        double v = 0.0;
        sp::spline_interp(5, x, y, s2, x(j), v, 0);
        EXPECT_NEAR(v, y(j), 1e-14);
    }
    for (int j = 2; j <= 4; ++j) {
        double left = 0.0, right = 0.0;
        sp::spline_interp(5, x, y, s2, x(j) - 1e-9, left, 1);
        sp::spline_interp(5, x, y, s2, x(j) + 1e-9, right, 1);
        EXPECT_NEAR(left, right, 1e-6);
    }
    // The tridiagonal rows hold: h(j-1) Y2(j-1) + 2 (h(j-1) + h(j)) Y2(j) + h(j) Y2(j+1) = 6 (slope diff).
    for (int j = 2; j <= 4; ++j) {
        const double hl = x(j) - x(j - 1), hr = x(j + 1) - x(j);
        EXPECT_NEAR(hl * s2(j - 1) + 2.0 * (hl + hr) * s2(j) + hr * s2(j + 1),
                    6.0 * ((y(j + 1) - y(j)) / hr - (y(j) - y(j - 1)) / hl), 1e-12);
    }
}

TEST(NoiseCubicSpline, TwoPointsAreALineUpToTheLimits) {
    const auto x = vec({0.0, 1.0});
    const auto y = vec({1.0, 3.0});
    auto y2 = filled(2, 5.0);
    sp::spline_init(2, x, y, y2);
    EXPECT_EQ(y2(1), 0.0);
    EXPECT_EQ(y2(2), 0.0);
    for (double p : {-2.0, 0.0, 0.25, 1.0, 3.0}) {
        double v = 0.0, d = 0.0;
        sp::spline_interp(2, x, y, y2, p, v, 0);
        sp::spline_interp(2, x, y, y2, p, d, 1);
        EXPECT_NEAR(v, 1.0 + 2.0 * p, 1e-14) << p;
        EXPECT_NEAR(d, 2.0, 1e-14);
    }
}

// Beyond the last knot the spline goes on as its last cubic up to
// 3 X(n) - 2 X(n-1), one more span than the data's last interval: with knots
// 0, 1, 2 that is 4. On [1, 2] the spline with S(1) = 1, S(2) = 0, S''(1) = -3,
// S''(2) = 0 is -(2 - x)^3 / 2 + 1.5 (2 - x), which is 1 at x = 4.
TEST(NoiseCubicSpline, UpperExtrapolationLimit) {
    const auto x = vec({0.0, 1.0, 2.0});
    const auto y = vec({0.0, 1.0, 0.0});
    auto y2 = filled(3, 0.0);
    sp::spline_init(3, x, y, y2);
    double v = 0.0, d = 0.0;
    sp::spline_interp(3, x, y, y2, 4.0, v, 0);
    sp::spline_interp(3, x, y, y2, 4.0, d, 1);
    EXPECT_NEAR(v, 1.0, 1e-14);
    EXPECT_NEAR(d, 4.5, 1e-14);  // S' = 1.5 (2 - x)^2 - 1.5
    auto yp = filled(2, 0.0);
    sp::spline_interp_array(3, x, y, y2, 2, vec({1.0, 4.0}), yp, 0);
    EXPECT_NEAR(yp(2), 1.0, 1e-14);
}

TEST(NoiseCubicSpline, ArrayFormEqualsPointForm) {
    const auto x = vec({0.0, 0.5, 1.7, 2.0, 3.1});
    const auto y = vec({1.0, -2.0, 0.5, 0.25, 4.0});
    auto y2 = filled(5, 0.0);
    sp::spline_init(5, x, y, y2);
    const auto xp = vec({-0.6, 0.0, 0.2, 0.5, 0.5, 1.9, 2.0, 3.1, 5.3});
    for (int order : {0, 1}) {
        auto yp = filled(9, 0.0);
        sp::spline_interp_array(5, x, y, y2, 9, xp, yp, order);
        for (int i = 1; i <= 9; ++i) {
            double v = 0.0;
            sp::spline_interp(5, x, y, y2, xp(i), v, order);
            EXPECT_EQ(yp(i), v) << i;
        }
    }
    // A point behind the bracket stays on the last interval, never beyond it.
    auto yq = filled(3, 0.0);
    sp::spline_interp_array(5, x, y, y2, 3, vec({2.5, 0.7, 3.0}), yq, 0);
    double last = 0.0;
    sp::spline_interp(5, x, y, y2, 3.0, last, 0);
    EXPECT_EQ(yq(3), last);
    EXPECT_TRUE(std::isfinite(yq(2)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    sp::spline_interp_array(5, x, y, y2, 3, vec({0.1, nan, 3.0}), yq, 0);
    EXPECT_TRUE(std::isnan(yq(2)));
    // No points: untouched.
    auto keep = vec({7.0});
    sp::spline_interp_array(5, x, y, y2, 0, xp, keep, 0);
    EXPECT_EQ(keep(1), 7.0);
}

TEST(NoiseCubicSplineDeath, RangeOrderAndReversalStops) {
    const auto x = vec({0.0, 1.0, 2.0});
    const auto y = vec({0.0, 1.0, 0.0});
    const auto y2 = vec({0.0, -3.0, 0.0});
    double v = 0.0;
    EXPECT_NOISE_STOP(sp::spline_interp(3, x, y, y2, -2.5, v, 0),
                      {"!!! XP =-0.2500000E+01", "!!! outside of the interval [ 0.0000000E+00; 0.2000000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    // Half a span beyond the upper limit 4 of the knots 0, 1, 2.
    EXPECT_NOISE_STOP(sp::spline_interp(3, x, y, y2, 4.5, v, 0),
                      {"!!! XP = 0.4500000E+01", "!!! outside of the interval [ 0.0000000E+00; 0.2000000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(sp::spline_interp(3, x, y, y2, std::numeric_limits<double>::quiet_NaN(), v, 0),
                      {"!!! XP =           NaN", "!!! outside of the interval [ 0.0000000E+00; 0.2000000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(sp::spline_interp(3, x, y, y2, 0.5, v, 2),
                      {"!!! Spline order =   2 must be 0 or 1", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(sp::spline_interp(3, vec({2.0, 1.0, 0.0}), y, y2, 0.5, v, 0),
                      {"!!! X-array should be increasing ", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    auto yp = filled(2, 0.0);
    EXPECT_NOISE_STOP(sp::spline_interp_array(3, x, y, y2, 2, vec({1.5, 0.5}), yp, 0),
                      {"!!! X-array should be increasing", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(sp::spline_interp_array(3, x, y, y2, 2, vec({1.0, 4.5}), yp, 0),
                      {"!!! One of XP values: XP= 0.1000000E+01 or XP= 0.4500000E+01",
                       "!!! too far outside of the interval:", "!!! [ 0.0000000E+00; 0.2000000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(sp::spline_interp_array(3, x, y, y2, 2, vec({0.5, 1.0}), yp, 5),
                      {"!!! Spline order =   5 must be 0 or 1", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                       "!!! STOP COMPUTING !!!"});
}
