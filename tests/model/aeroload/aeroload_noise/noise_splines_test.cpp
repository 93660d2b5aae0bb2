// Cubic splines and linear interpolation of the noise code: worked second
// derivatives, cubics reproduced from their end slopes, the extrapolation
// band, the interval walk and the stop messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/aeroload/aeroload_noise/interpolate_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

using noise_test::filled;
using noise_test::vec;
namespace im = interpolate_mod;

namespace {

// Used to prefill outputs: an element the code fails to write stays not a number and fails
// EXPECT_EQ and EXPECT_NEAR alike. Passed as an input, it exposes a read that should not happen.
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// Compares exactly, so it suits only results that carry no rounding. The size check is fatal to
// keep want[i - 1] in range, but it leaves only this helper; the calling test goes on.
void expect_values(const farray<double, 1>& a, std::vector<double> want) {
    ASSERT_EQ(a.size(), static_cast<int>(want.size()));
    for (int i = 1; i <= a.size(); ++i) EXPECT_EQ(a(i), want[i - 1]) << "element " << i;
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------

TEST(NoiseSplineSetUp, NaturalSplineWorkedValues) {
    // With unit spacing the middle equation is 4 y2(2) = 6 * ((0-1) - (1-0)) = -12, hence -3. The
    // natural ends are zero.
    auto y2 = filled(3, qnan);
    im::spline_init(3, vec({0, 1, 2}), vec({0, 1, 0}), y2);
    expect_values(y2, {0, -3, 0});
    // y2 still holds the -3 of the first call, so the zeros have to be written anew.
    im::spline_init(3, vec({0, 1, 2}), vec({0, 1, 2}), y2);
    expect_values(y2, {0, 0, 0});
    // Interior right-hand sides -12 and 12 give (0, -4, 4, 0) exactly; the
    // already differenced left neighbour (12 - (-6) = 18) would not.
    auto y4 = filled(4, qnan);
    // The system is 4a + b = -12 and a + 4b = 12, solved by a = -4 and b = 4.
    im::spline_init(4, vec({0, 1, 2, 3}), vec({0, 1, 0, 1}), y4);
    expect_values(y4, {0, -4, 4, 0});
    // Two knots: the straight line, whatever the abscissae.
    auto y2b = filled(2, qnan);
    // Both abscissae are 1, so any division by the interval width would spoil the zeros.
    im::spline_init(2, vec({1, 1}), vec({3, 7}), y2b);
    expect_values(y2b, {0, 0});
}

// The middle interval has zero width, so its slope (2-1)/0 is infinite and the elimination carries
// it on as not a number. Even the ends, zero in a regular natural spline, are expected to be lost,
// and no stop is raised.
TEST(NoiseSplineSetUp, EqualAbscissaeGiveNotANumberSilently) {
    auto y2 = filled(4, 0.0);
    im::spline_init(4, vec({0, 1, 1, 2}), vec({0, 1, 2, 3}), y2);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isnan(y2(i))) << i;
}

TEST(NoiseSplineSetUp, GivenEndSlopes) {
    auto y2 = filled(3, qnan);
    // Flags false: natural ends; slopes that are not given are never read.
    im::spline_yp_init(3, vec({0, 1, 2}), vec({0, 1, 0}), qnan, false, qnan, false, y2);
    // The natural ends must match those of spline_init, but here within a rounding tolerance and
    // not exactly.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(y2(i), std::vector<double>({0, -3, 0})[i - 1], 1e-15);
    auto y4 = filled(4, qnan);
    im::spline_yp_init(4, vec({0, 1, 2, 3}), vec({0, 1, 0, 1}), qnan, false, qnan, false, y4);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(y4(i), std::vector<double>({0, -4, 4, 0})[i - 1], 1e-15);
    // The parabola y = x^2 - x through (0, 0) and (1, 0) with slopes -1 and 1.
    auto y2p = filled(2, qnan);
    // The slope 2x - 1 is -1 and 1 at the knots and the second derivative is 2 throughout, so two
    // knots with both slopes fix the curve.
    im::spline_yp_init(2, vec({0, 1}), vec({0, 0}), -1.0, true, 1.0, true, y2p);
    expect_values(y2p, {2, 2});
    im::spline_yp_init(2, vec({0, 1}), vec({0, 1}), 1.0, true, 1.0, true, y2p);
    expect_values(y2p, {0, 0});
    // y = x^3 with its end slopes: y'' = 6x at the knots.
    im::spline_yp_init(4, vec({0, 1, 2, 3}), vec({0, 1, 8, 27}), 0.0, true, 27.0, true, y4);
    // Knot i lies at x = i - 1, and the end slopes passed are 3x^2 at 0 and 3, that is 0 and 27.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(y4(i), 6.0 * (i - 1), 1e-13);
}

// The count argument decides, not the array size: N 0 stops although the arrays hold one element.
TEST(NoiseSplineSetUpDeath, FewerThanTwoKnotsStop) {
    auto y2 = filled(1, 0.0);
    EXPECT_NOISE_STOP(im::spline_init(1, vec({0}), vec({0}), y2),
                      {"!!! Number of table points N =   1 must be at least 2", "!!! in subroutine 'SPLINE_INIT' ",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::spline_yp_init(0, vec({0}), vec({0}), 0.0, true, 0.0, true, y2),
                      {"!!! Number of table points N =   0 must be at least 2",
                       "!!! in subroutine 'SPLINE_YP_INIT' ", "!!! STOP COMPUTING !!!"});
}

// ---- A cubic from its end slopes ---------------------------------------------------

struct cubic_case {
    // Coefficients of c0 + c1 t + c2 t^2 + c3 t^3. The knots must increase and number at least
    // two, since the test uses the first and last intervals.
    double c0, c1, c2, c3;
    std::vector<double> knots;
};

class NoiseSplineCubic : public ::testing::TestWithParam<cubic_case> {};

// A cubic meets every condition of the spline with its own end slopes, and those conditions have
// one solution, so the spline must equal the cubic on each interval. The end intervals continue
// the same cubic, which makes the extrapolated points comparable too.
TEST_P(NoiseSplineCubic, ValuesAndSlopesBetweenTheKnots) {
    const cubic_case& k = GetParam();
    auto p = [&](double t) { return ((k.c3 * t + k.c2) * t + k.c1) * t + k.c0; };
    // The derivative of p in nested form; it supplies both the end slopes and the expected slopes.
    auto dp = [&](double t) { return (3.0 * k.c3 * t + 2.0 * k.c2) * t + k.c1; };
    const int n = static_cast<int>(k.knots.size());
    farray<double, 1> x, y, y2;
    x.allocate(n);
    y.allocate(n);
    y2.allocate(n);
    for (int i = 1; i <= n; ++i) {
        x(i) = k.knots[i - 1];
        y(i) = p(x(i));
    }
    im::spline_yp_init(n, x, y, dp(x(1)), true, dp(x(n)), true, y2);
    // Abscissae between and on the knots, and in both extrapolation bands.
    std::vector<double> ts;
    // The accepted band reaches two end intervals beyond the table, so one and a half stays inside
    // it. Knots 0 to 3 give -1.5 to 4.5.
    const double lo = x(1) - 1.5 * (x(2) - x(1)), hi = x(n) + 1.5 * (x(n) - x(n - 1));
    for (int j = 0; j <= 40; ++j) ts.push_back(lo + (hi - lo) * j / 40.0);
    farray<double, 1> xp, v, s;
    xp.allocate(41);
    v.allocate(41);
    s.allocate(41);
    for (int j = 1; j <= 41; ++j) xp(j) = ts[j - 1];
    // The last argument picks the result: 0 gives values, 1 gives slopes. Both calls walk the same
    // abscissae.
    im::spline_interp_array(n, x, y, y2, 41, xp, v, 0);
    im::spline_interp_array(n, x, y, y2, 41, xp, s, 1);
    // The tolerance grows with the size of the cubic at the far ends, where extrapolated values
    // can be large; the 1 keeps it above zero when both vanish.
    const double scale = 1.0 + std::abs(p(lo)) + std::abs(p(hi));
    for (int j = 1; j <= 41; ++j) {
        EXPECT_NEAR(v(j), p(xp(j)), 1e-12 * scale) << xp(j);
        EXPECT_NEAR(s(j), dp(xp(j)), 1e-11 * scale) << xp(j);
        // The scalar procedure gives the same numbers.
        double vs = 0.0, ss = 0.0;
        im::spline_interp(n, x, y, y2, xp(j), vs, 0);
        im::spline_interp(n, x, y, y2, xp(j), ss, 1);
        // Exact equality, so a change to the order of arithmetic in only one of the two procedures
        // can break this check.
        EXPECT_EQ(vs, v(j));
        EXPECT_EQ(ss, s(j));
    }
}

// The cases are a pure cubic on even knots, a full cubic on uneven knots, a line on the minimum of
// two knots, and neighbouring intervals as unequal as 0.05 and 1.45.
INSTANTIATE_TEST_SUITE_P(Cubics, NoiseSplineCubic,
                         ::testing::Values(cubic_case{0, 0, 0, 1, {0, 1, 2, 3}},
                                           cubic_case{3, 1, -2, 0.5, {-1, 0, 0.5, 2, 3}},
                                           cubic_case{-1, 2, 0, 0, {0, 2}},
                                           cubic_case{0.25, -3, 1.5, -0.75, {1, 1.1, 1.7, 2.0, 2.05, 3.5}}));

// ---- Evaluation ----------------------------------------------------------------

TEST(NoiseSplineEvaluation, KnotsReproducedExactly) {
    // On a knot one linear weight is 1 and the other 0, and the curvature terms, which go with w^3
    // - w, vanish. That is why exact equality can be asked for even though y2 carries rounding.
    const auto x = vec({-1, 0.3, 0.5, 2, 4}), y = vec({2, -1, 0.7, 3, 3.5});
    auto y2 = filled(5, 0.0);
    im::spline_init(5, x, y, y2);
    auto v = filled(5, qnan);
    im::spline_interp_array(5, x, y, y2, 5, x, v, 0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(v(i), y(i));
        double s = qnan;
        im::spline_interp(5, x, y, y2, x(i), s, 0);
        EXPECT_EQ(s, y(i));
    }
}

TEST(NoiseSplineEvaluation, TwoKnotsGiveTheLineAndItsSlope) {
    const auto x = vec({1, 3}), y = vec({2, 6});
    auto y2 = filled(2, qnan);
    im::spline_init(2, x, y, y2);
    // Inside and in both bands (limits -3 and 7).
    for (double t : {-3.0, -1.0, 1.0, 2.2, 3.0, 5.5, 7.0}) {
        double v = 0.0, s = 0.0;
        im::spline_interp(2, x, y, y2, t, v, 0);
        im::spline_interp(2, x, y, y2, t, s, 1);
        EXPECT_NEAR(v, 2.0 * t, 1e-14) << t;
        // The slope is (6-2)/(3-1), free of rounding, and with zero curvature it does not depend
        // on t.
        EXPECT_EQ(s, 2.0) << t;
    }
}

TEST(NoiseSplineEvaluation, InteriorKnotTakesTheIntervalOnItsLeft) {
    // Curvature only at the middle knot: the slope jumps there from 2 to -2.
    const auto x = vec({0, 1, 2}), y = vec({0, 0, 0}), y2 = vec({0, 6, 0});
    double s = 0.0;
    // On the left interval the slope at its right end is h/6 * (0 + 2*6) = 2; the right interval
    // would give -h/6 * (2*6 + 0) = -2.
    im::spline_interp(3, x, y, y2, 1.0, s, 1);
    EXPECT_NEAR(s, 2.0, 1e-15);
    auto out = filled(2, qnan);
    im::spline_interp_array(3, x, y, y2, 2, vec({0.5, 1.0}), out, 1);
    EXPECT_NEAR(out(2), 2.0, 1e-15);
    // A point on the knot after the walk has passed it stays on the right interval.
    auto out4 = filled(4, qnan);
    // The list is out of order in the middle yet accepted, as its first and last values increase.
    // At 1.5 the weight is 0.5 and the slope -(3*0.25 - 1)/6 * 6 = 0.25.
    im::spline_interp_array(3, x, y, y2, 4, vec({0.5, 1.5, 1.0, 2.0}), out4, 1);
    EXPECT_NEAR(out4(2), 0.25, 1e-16);
    EXPECT_NEAR(out4(3), -2.0, 1e-15);
}

TEST(NoiseSplineEvaluation, BandLimitsAcceptedAndWalkStaysInTheTable) {
    const auto x = vec({0, 1, 2, 3}), y = vec({1, 3, 5, 7});
    auto y2 = filled(4, 0.0);
    im::spline_init(4, x, y, y2);
    // Limits 3 x(1) - 2 x(2) = -2 and 3 x(n) - 2 x(n-1) = 5: the line 2x + 1.
    auto v = filled(3, qnan);
    im::spline_interp_array(4, x, y, y2, 3, vec({-2, 1.5, 5}), v, 0);
    EXPECT_NEAR(v(1), -3.0, 1e-14);
    EXPECT_NEAR(v(2), 4.0, 1e-14);
    EXPECT_NEAR(v(3), 11.0, 1e-14);
    double s = 0.0;
    im::spline_interp(4, x, y, y2, -2.0, s, 0);
    EXPECT_NEAR(s, -3.0, 1e-14);
    // Abscissae the walk cannot place (not a number, or behind it) are taken
    // on the interval where it stands, the last one; nothing past x(n) is read.
    im::spline_interp_array(4, x, y, y2, 3, vec({0.5, qnan, 2.5}), v, 0);
    EXPECT_NEAR(v(1), 2.0, 1e-14);
    EXPECT_TRUE(std::isnan(v(2)));
    // The value not a number leaves the walk on [2, 3], which is the right interval for 2.5: 2*2.5
    // + 1 = 6.
    EXPECT_NEAR(v(3), 6.0, 1e-14);
    im::spline_interp_array(4, x, y, y2, 3, vec({2.5, 0.5, 2.8}), v, 0);
    // Here 0.5 is evaluated from the interval [2, 3]. The data lie on one line, so the
    // extrapolated value is still 2*0.5 + 1 = 2; curved data would give another number.
    EXPECT_NEAR(v(2), 2.0, 1e-14);
    EXPECT_NEAR(v(3), 6.6, 1e-14);
    // No abscissae: nothing is read or written, the order is not examined.
    farray<double, 1> none, out;
    // Both arrays are unallocated and 7 is not a valid order, so touching either would show. The
    // table itself is still examined when the count is zero, as a death test below requires.
    im::spline_interp_array(4, x, y, y2, 0, none, out, 7);
}

TEST(NoiseSplineEvaluationDeath, TableOrderAndOutsideMessages) {
    const auto x = vec({0, 1, 2, 3}), y = vec({1, 3, 5, 7}), y2 = vec({0, 0, 0, 0});
    double v = 0.0;
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, -2.0000001, v, 0),
                      {"!!! XP =-0.2000000E+01", "!!! outside of the interpolated data interval:",
                       "!!! [ 0.0000000E+00; 0.3000000E+01]", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // The upper limit is 3*3 - 2*2 = 5. The message prints the knot range 0 to 3, not the wider
    // accepted band.
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, 5.5, v, 0),
                      {"!!! XP = 0.5500000E+01", "!!! outside of the interpolated data interval:",
                       "!!! [ 0.0000000E+00; 0.3000000E+01]", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // The outside message comes before the order message.
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, 9.0, v, 3),
                      {"!!! XP = 0.9000000E+01", "!!! outside of the interpolated data interval:",
                       "!!! [ 0.0000000E+00; 0.3000000E+01]", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // The same bad order as above, but with a point inside the table, so the order check is
    // reached.
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, 1.0, v, 3),
                      {"!!! Spline order =   3 must be 0 or 1", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // The number needs six characters and its field has four, so the field is filled with stars,
    // as in Fortran output.
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, 1.0, v, -12345),
                      {"!!! Spline order =**** must be 0 or 1", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // A table out of order, even with xp between its ends; the scalar text
    // ends with a blank.
    EXPECT_NOISE_STOP(im::spline_interp(3, vec({2, 1, 0}), vec({0, 0, 0}), vec({0, 0, 0}), 1.0, v, 0),
                      {"!!! X-array should be increasing ", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // Comparisons with a value that is not a number are false, so the range check has to ask
    // whether xp is inside; asking whether it is below or above the limits would let it through.
    // Within an array such a value is accepted.
    EXPECT_NOISE_STOP(im::spline_interp(4, x, y, y2, qnan, v, 0),
                      {"!!! XP =           NaN", "!!! outside of the interpolated data interval:",
                       "!!! [ 0.0000000E+00; 0.3000000E+01]", "!!! in subroutine 'SPLINE_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::spline_interp(1, x, y, y2, 0.0, v, 0),
                      {"!!! Number of table points N =   1 must be at least 2",
                       "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
}

TEST(NoiseSplineEvaluationDeath, ArrayMessages) {
    const auto x = vec({0, 1, 2, 3}), y = vec({1, 3, 5, 7}), y2 = vec({0, 0, 0, 0});
    auto out = filled(2, 0.0);
    // The abscissae to interpolate at run backwards here, while the table is in order; both faults
    // share one message.
    EXPECT_NOISE_STOP(im::spline_interp_array(4, x, y, y2, 2, vec({2, 1}), out, 0),
                      {"!!! X-array should be increasing", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                       "!!! STOP COMPUTING !!!"});
    // A decreasing table stops the call even with no abscissae to evaluate.
    EXPECT_NOISE_STOP(im::spline_interp_array(4, vec({3, 2, 1, 0}), y, y2, 0, farray<double, 1>(), out, 0),
                      {"!!! X-array should be increasing", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                       "!!! STOP COMPUTING !!!"});
    // The message prints the first and last abscissa without telling which is outside; here it is
    // 5.5, above the limit 5, while 0.5 is in range.
    EXPECT_NOISE_STOP(im::spline_interp_array(4, x, y, y2, 2, vec({0.5, 5.5}), out, 0),
                      {"!!! One of XP interpolating values: XP= 0.5000000E+00 or XP= 0.5500000E+01",
                       "!!! too far outside of the interpolated data interval:", "!!! [ 0.0000000E+00; 0.3000000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::spline_interp_array(4, x, y, y2, 2, vec({0.5, 1.5}), out, 2),
                      {"!!! Spline order =   2 must be 0 or 1", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                       "!!! STOP COMPUTING !!!"});
}

// ---- Linear interpolation ------------------------------------------------------

TEST(NoiseLinearInterpolation, ValuesSlopesAndBand) {
    // The three intervals have slopes 2, -0.5 and 4, so picking a wrong neighbour shows in the
    // slope even at a knot, where both neighbours give the same value.
    const auto x = vec({0, 1, 3, 4}), y = vec({1, 3, 2, 6});
    struct pt {
        double xp, value, slope;
    };
    // Limits -2 and 6; an interior point takes the interval on its left.
    for (const pt& c : {pt{-2, -3, 2}, pt{0, 1, 2}, pt{0.5, 2, 2}, pt{1, 3, 2}, pt{2, 2.5, -0.5}, pt{3, 2, -0.5},
                        pt{4, 6, 4}, pt{6, 14, 4}}) {
        // Exact comparison works because the inputs and results are whole numbers or halves. At
        // the band limits the end lines give 1 - 2*2 = -3 and 6 + 2*4 = 14.
        double v = 0.0, s = 0.0;
        im::linear_interp(4, x, y, c.xp, v, 0);
        im::linear_interp(4, x, y, c.xp, s, 1);
        EXPECT_EQ(v, c.value) << c.xp;
        EXPECT_EQ(s, c.slope) << c.xp;
    }
    auto v = filled(5, qnan), s = filled(5, qnan);
    const auto xp = vec({-1, 0.5, 1, 3.5, 5});
    im::linear_interp_array(4, x, y, 5, xp, v, 0);
    im::linear_interp_array(4, x, y, 5, xp, s, 1);
    expect_values(v, {-1, 2, 3, 4, 10});
    expect_values(s, {2, 2, 2, 4, 4});
    // The walk never passes the last interval.
    im::linear_interp_array(4, x, y, 3, vec({3.5, qnan, 3.8}), v, 0);
    EXPECT_TRUE(std::isnan(v(2)));
    // The value in the middle must not move the walk off [3, 4], where 3.8 gives 2 + 0.8*4 = 5.2.
    EXPECT_NEAR(v(3), 5.2, 1e-15);
}

// The expected texts differ in their trailing blanks: for 'LINEAR_INTERP' the table order and
// point count messages have one, the range and interpolation order messages do not.
TEST(NoiseLinearInterpolationDeath, Messages) {
    const auto x = vec({0, 1, 3, 4}), y = vec({1, 3, 2, 6});
    double v = 0.0;
    auto out = filled(2, 0.0);
    EXPECT_NOISE_STOP(im::linear_interp(2, vec({1, 0}), y, 0.5, v, 0),
                      {"!!! Input array should be increasing !!!", "!!! in subroutine 'LINEAR_INTERP' ",
                       "!!! STOP COMPUTING !!!"});
    // Order 7 is invalid as well, but the range message comes first; the next case brings the
    // point inside to reach the order message.
    EXPECT_NOISE_STOP(im::linear_interp(4, x, y, 6.25, v, 7),
                      {"!!! XP = 0.6250000E+01 too far outside of ", "!!! the interval [ 0.0000000E+00; 0.4000000E+01]",
                       "!!! in subroutine 'LINEAR_INTERP'", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::linear_interp(4, x, y, 2.0, v, 7),
                      {"!!! Interpolation order =   7 must be 0 or 1", "!!! in subroutine 'LINEAR_INTERP'",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::linear_interp_array(4, x, y, 2, vec({3, 2}), out, 0),
                      {"!!! Arrays should be increasing !!!", "!!! in subroutine 'LINEAR_INTERP_ARRAY'",
                       "!!! STOP COMPUTING !!!"});
    // The lower limit is 3*0 - 2*1 = -2, so -2.5 is refused although the last abscissa lies in the
    // table.
    EXPECT_NOISE_STOP(im::linear_interp_array(4, x, y, 2, vec({-2.5, 1}), out, 0),
                      {"!!! One of XP values: XP=-0.2500000E+01 or XP= 0.1000000E+01",
                       "!!! too far outside of the interval:", "!!! [ 0.0000000E+00; 0.4000000E+01]",
                       "!!! in subroutine 'LINEAR_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::linear_interp_array(4, x, y, 2, vec({1, 2}), out, -1),
                      {"!!! Interpolation order =  -1 must be 0 or 1", "!!! in subroutine 'LINEAR_INTERP_ARRAY'",
                       "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(im::linear_interp(1, x, y, 0.0, v, 0),
                      {"!!! Number of table points N =   1 must be at least 2",
                       "!!! in subroutine 'LINEAR_INTERP' ", "!!! STOP COMPUTING !!!"});
}
