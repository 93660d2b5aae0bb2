// Polynomial interpolation, the least-squares fit, B-spline curve points and
// the smooth link of the noise code, against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "model/aeroload/aeroload_noise/interpolate_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

using noise_test::filled;
using noise_test::vec;
namespace im = interpolate_mod;

namespace {

double poly(const std::vector<double>& c, double t) {
    double s = 0.0;
    for (std::size_t k = c.size(); k-- > 0;) s = s * t + c[k];
    return s;
}

// A known polynomial and the times at which it is sampled. The times must be distinct and at least
// as many as the coefficients, otherwise the samples do not fix the polynomial and neither routine
// could give it back.
struct poly_case {
    std::vector<double> coef;   // ascending powers
    std::vector<double> times;  // sample times
};

// Shared by the interpolation and least-squares tests. The first case has more points than its
// degree needs, the last two have unsorted times, and the last also has a sample at time 0.
const std::vector<poly_case> poly_cases = {
    {{1.5, -2.0}, {0.5, 1.0, 2.0, 3.5}},
    {{2.0, -1.0, 0.5, -0.25}, {0.5, 1.0, 2.0, 3.5}},
    {{-1.0, 0.0, 3.0, 1.0}, {-2.0, -0.5, 1.0, 1.5, 4.0, 2.5}},
    {{0.3, 1.1, -0.7, 0.2}, {3.0, 1.0, 0.0, 2.0, 5.0}},
};

}  // namespace

// ---- Neville interpolation ---------------------------------------------------------

TEST(NoisePolynomialInterpolation, StartingPointAndErrorEstimate) {
    // 42 is a marker: with one point there is no correction to compute, so dy must come back
    // unwritten, and y is the constant 7 even far away at 100.
    double y = 0.0, dy = 42.0;
    im::polint(1, vec({3}), vec({7}), 100.0, y, dy);
    EXPECT_EQ(y, 7.0);
    EXPECT_EQ(dy, 42.0);
    // Two points: the line 1 + 2x, the estimate measured from the nearer point.
    im::polint(2, vec({0, 2}), vec({1, 5}), 0.5, y, dy);
    EXPECT_EQ(y, 2.0);
    // The estimate is the last correction: starting from the value 1 at time 0, reaching 2 takes
    // +1. At 1.75 the start is the 5 at time 2, so reaching 4.5 takes -0.5.
    EXPECT_EQ(dy, 1.0);
    im::polint(2, vec({0, 2}), vec({1, 5}), 1.75, y, dy);
    EXPECT_EQ(y, 4.5);
    EXPECT_EQ(dy, -0.5);
    // Equally close to both: the lower index starts.
    im::polint(2, vec({0, 2}), vec({1, 5}), 1.0, y, dy);
    EXPECT_EQ(y, 3.0);
    // The sign shows which point started: 3 - 1 = 2 from the first point, where the second would
    // give 3 - 5 = -2.
    EXPECT_EQ(dy, 2.0);
    // On a point: that point starts, and the polynomial passes through it.
    im::polint(3, vec({0, 1, 3}), vec({4, -2, 9}), 3.0, y, dy);
    EXPECT_NEAR(y, 9.0, 1e-14);
}

TEST(NoisePolynomialInterpolation, PolynomialsRecoveredWithTheirCoefficients) {
    for (const poly_case& c : poly_cases) {
        const int n = static_cast<int>(c.times.size());
        farray<double, 1> t, v, coef;
        t.allocate(n);
        v.allocate(n);
        coef.allocate(n);
        // An element the routine leaves unwritten stays NaN and fails the comparison below,
        // whatever the tolerance.
        coef.fill(std::numeric_limits<double>::quiet_NaN());
        for (int i = 1; i <= n; ++i) {
            t(i) = c.times[i - 1];
            v(i) = poly(c.coef, t(i));
        }
        // Time -1.0 lies outside the samples of all cases but the third, so extrapolation is
        // covered too.
        for (double x : {-1.0, 0.25, 1.7, 3.0}) {
            double y = 0.0, dy = 0.0;
            im::polint(n, t, v, x, y, dy);
            EXPECT_NEAR(y, poly(c.coef, x), 1e-12) << x;
        }
        // One coefficient comes back per point, the constant in coef(1). Powers above the true
        // degree must vanish: the first case has four points on a line, so coef(3) and coef(4) are
        // expected to be 0.
        im::calc_interp_poly_coef(n, t, v, coef);
        for (int j = 1; j <= n; ++j)
            EXPECT_NEAR(coef(j), j <= static_cast<int>(c.coef.size()) ? c.coef[j - 1] : 0.0, 1e-11) << j;
    }
}

TEST(NoisePolynomialInterpolation, CoefficientEdges) {
    // The value -9 marks elements that must stay untouched; a single point may write coef(1) only.
    auto coef = filled(3, -9.0);
    im::calc_interp_poly_coef(1, vec({2.5}), vec({4}), coef);
    EXPECT_EQ(coef(1), 4.0);
    EXPECT_EQ(coef(2), -9.0);
    // No points: nothing written.
    im::calc_interp_poly_coef(0, farray<double, 1>(), farray<double, 1>(), coef);
    EXPECT_EQ(coef(1), 4.0);
    // A point at time zero gives the constant and is dropped first.
    im::calc_interp_poly_coef(3, vec({1, 0, 2}), vec({0, 5, 0}), coef);
    // The parabola through (1, 0), (0, 5) and (2, 0) is 2.5 (t - 1)(t - 2) = 5 - 7.5 t + 2.5 t^2.
    EXPECT_NEAR(coef(1), 5.0, 1e-14);
    EXPECT_NEAR(coef(2), -7.5, 1e-13);
    EXPECT_NEAR(coef(3), 2.5, 1e-13);
}

TEST(NoisePolynomialInterpolationDeath, EqualAbscissaeStop) {
    const std::vector<std::string> lines = {" !!", " !! Failure in subroutine 'POLINT' ", " !! Two time levels are identical",
                                            " !!! STOP COMPUTING !!!"};
    double y = 0.0, dy = 0.0;
    // The equal times are the first and the last, so a check of neighbours alone would not find
    // them.
    EXPECT_NOISE_STOP(im::polint(3, vec({0, 1, 0}), vec({1, 2, 3}), 0.4, y, dy), (lines));
    auto coef = filled(3, 0.0);
    // The coefficient routine stops with the same lines, which name POLINT, since it relies on
    // that interpolation.
    EXPECT_NOISE_STOP(im::calc_interp_poly_coef(3, vec({1, 2, 2}), vec({1, 2, 3}), coef), (lines));
}

// ---- Least squares ---------------------------------------------------------------

TEST(NoiseLeastSquaresFit, LinesCubicsAndTheMean) {
    farray<double, 1> c0;
    // The fit counts its coefficients from 0, so the index is the power of t, unlike the
    // interpolation coefficients, which start at 1.
    c0.allocate(bnd{0, 0});
    im::calc_lsq_poly_coef(4, vec({0, 1, 5, 7}), vec({1, 2, 4, 9}), 0, c0);
    // Degree 0 reduces the fit to the mean: (1 + 2 + 4 + 9) / 4 = 4.
    EXPECT_EQ(c0(0), 4.0);
    for (const poly_case& c : poly_cases) {
        const int ndeg = static_cast<int>(c.coef.size()) - 1;
        const int n = static_cast<int>(c.times.size());
        farray<double, 1> t, v, coef;
        t.allocate(n);
        v.allocate(n);
        coef.allocate(bnd{0, ndeg});
        for (int i = 1; i <= n; ++i) {
            t(i) = c.times[i - 1];
            v(i) = poly(c.coef, t(i));
        }
        // The degree asked for is the true one, so the residual is zero and the fit must return
        // the polynomial itself even with more samples than coefficients.
        im::calc_lsq_poly_coef(n, t, v, ndeg, coef);
        for (int p = 0; p <= ndeg; ++p) EXPECT_NEAR(coef(p), c.coef[p], 1e-9) << p;
    }
    // A noisy line: the slope and intercept of the normal equations by hand.
    farray<double, 1> line;
    line.allocate(bnd{0, 1});
    im::calc_lsq_poly_coef(3, vec({0, 1, 2}), vec({0, 2, 1}), 1, line);
    // Both means are 1, so the slope is ((-1)(-1) + 0 + 0) / (1 + 0 + 1) = 0.5 and the intercept 1
    // - 0.5 * 1 = 0.5.
    EXPECT_NEAR(line(0), 0.5, 1e-15);
    EXPECT_NEAR(line(1), 0.5, 1e-15);
}

TEST(NoiseLeastSquaresFit, SingularFitsGiveNonFiniteCoefficientsAndBadDegreeWritesNothing) {
    farray<double, 1> coef;
    coef.allocate(bnd{0, 1});
    // Two samples at one time leave the slope open: the determinant is 2 * 2 - 2 * 2 = 0. The
    // routine does not stop here, so a caller has to test the result itself.
    im::calc_lsq_poly_coef(2, vec({1, 1}), vec({2, 3}), 1, coef);
    EXPECT_FALSE(std::isfinite(coef(0)));
    EXPECT_FALSE(std::isfinite(coef(1)));
    farray<double, 1> none;
    // The array is not allocated, so the call has to return before it touches any element.
    im::calc_lsq_poly_coef(2, vec({1, 2}), vec({2, 3}), -1, none);
}

// ---- B-spline and smooth link ----------------------------------------------------

namespace {

// Curve points of the B-spline call, checked when the run ends.
farray<double, 1> bs_x, bs_y, bs_xi, bs_yi;
// Kept at namespace scope because the exit handler takes no arguments and cannot reach the locals
// of the test.
std::vector<double> bs_want_x, bs_want_y;

// Runs as an exit handler, since the spline routine ends the process and never returns to a check.
// It is registered after the arrays are constructed, so it runs before they are destroyed. The
// size is compared first to keep the indexing in range, and the verdict goes to stderr, the only
// stream the exit test matches.
void report_curve_points() {
    bool ok = bs_xi.size() == static_cast<int>(bs_want_x.size());
    for (int m = 1; ok && m <= bs_xi.size(); ++m)
        ok = std::abs(bs_xi(m) - bs_want_x[m - 1]) < 1e-14 && std::abs(bs_yi(m) - bs_want_y[m - 1]) < 1e-14;
    std::fputs(ok ? "curve points as expected\n" : "curve points wrong\n", stderr);
}

}  // namespace

TEST(NoiseBSplineDeath, CurvePointsThenTheCheckNote) {
    // Two segments of one step each: the segment ends are
    // (p(k) + 4 p(k+1) + p(k+2)) / 6; the ordinates lie on the line y = 2x + 1.
    bs_x = vec({0, 1, 3, 6, 10});
    bs_y = vec({1, 3, 7, 13, 21});
    bs_xi = filled(4, 0.0);
    bs_yi = filled(4, 0.0);
    // With x = 0, 1, 3, 6, 10 the ends are (0 + 4 + 3) / 6, (1 + 12 + 6) / 6 and (3 + 24 + 10) /
    // 6. Each segment stores both its ends, so the joint 19/6 appears twice and the size is (1 +
    // 1) * (5 - 3) = 4.
    bs_want_x = {7.0 / 6, 19.0 / 6, 19.0 / 6, 37.0 / 6};
    // The weights 1/6, 4/6 and 1/6 sum to 1, so curve points of control points on a line stay on
    // that line.
    for (double x : bs_want_x) bs_want_y.push_back(2.0 * x + 1.0);
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            std::atexit(report_curve_points);
            im::b_spline_interp(5, bs_x, bs_y, 1, 4, bs_xi, bs_yi);
        },
        ::testing::ExitedWithCode(1),
        " !!! Check subroutine 'B_SPLINE_INTERP'\\.\\.\\.\n!!! STOP COMPUTING !!!\n1\ncurve points as expected\n$");
    // Three control points: no segment, the note at once.
    farray<double, 1> none;
    // The required size is (4 + 1) * (3 - 3) = 0, which the unallocated outputs satisfy.
    EXPECT_NOISE_STOP(im::b_spline_interp(3, vec({0, 1, 2}), vec({0, 1, 2}), 4, 0, none, none),
                      {" !!! Check subroutine 'B_SPLINE_INTERP'...", "!!! STOP COMPUTING !!!"});
}

TEST(NoiseBSplineDeath, WrongOutputSize) {
    farray<double, 1> xi = filled(30, 0.0), yi = filled(30, 0.0);
    const auto x = filled(10, 1.0);
    // (4 + 1) * (10 - 3) = 35 points would overrun the 30 elements, so the stop must come before
    // the curve is written.
    EXPECT_NOISE_STOP(im::b_spline_interp(10, x, x, 4, 30, xi, yi),
                      {"!!! NI =  30", "!!! have to be equal to (NPER+1)*(N-3) =  35",
                       "!!! when you gave NPER =   4 and N =  10", "!!! in subroutine 'B_SPLINE_INTERP'",
                       "!!! STOP COMPUTING !!!"});
}

TEST(NoiseSmoothLink, EndsMidpointAndZeroEndSlopes) {
    const auto t = vec({2, 2.5, 3, 3.5, 4});
    auto f = filled(5, 0.0);
    // The times map to s = (t - 2) / 2 = 0, 1/4, 1/2, 3/4, 1, and the values run from 1 to 5.
    im::smooth_link_t3(5, t, f, 2.0, 4.0, 1.0, 5.0);
    EXPECT_EQ(f(1), 1.0);
    EXPECT_NEAR(f(5), 5.0, 1e-15);
    EXPECT_EQ(f(3), 3.0);
    // 1 + 4 (3 s^2 - 2 s^3) at s = 1/4 and 3/4.
    EXPECT_NEAR(f(2), 1.0 + 4.0 * (3.0 / 16 - 2.0 / 64), 1e-15);
    EXPECT_NEAR(f(4), 1.0 + 4.0 * (27.0 / 16 - 54.0 / 64), 1e-15);
    // Near an end the link departs by about 4 * 3 (h/2)^2 = 3 h^2, so the quotient is about 3e-6,
    // below the bound of 1e-5. A straight link would give 2.
    const double h = 1e-6;
    auto g = filled(2, 0.0);
    im::smooth_link_t3(2, vec({2.0, 2.0 + h}), g, 2.0, 4.0, 1.0, 5.0);
    EXPECT_LT(std::abs((g(2) - g(1)) / h), 1e-5);
    im::smooth_link_t3(2, vec({4.0 - h, 4.0}), g, 2.0, 4.0, 1.0, 5.0);
    EXPECT_LT(std::abs((g(2) - g(1)) / h), 1e-5);
}

TEST(NoiseSmoothLinkDeath, AbscissaOutsideTheInterval) {
    auto f = filled(3, 0.0);
    // The first time equals T0 and passes, as the ends belong to the interval; the message names
    // the second, 4.5.
    EXPECT_NOISE_STOP(im::smooth_link_t3(3, vec({2, 4.5, 3}), f, 2.0, 4.0, 1.0, 5.0),
                      {" !!!",
                       (ffmt::line() << "!!! T(" << 2 << ") =" << 4.5 << " should be in the interval:").str(),
                       (ffmt::line() << "!!! T0 =" << 2.0 << " - T1 =" << 4.0).str(), " !!! STOP COMPUTING !!!"});
    // An interval given backwards accepts nothing.
    EXPECT_NOISE_STOP(im::smooth_link_t3(1, vec({3}), f, 4.0, 2.0, 1.0, 5.0),
                      {" !!!",
                       (ffmt::line() << "!!! T(" << 1 << ") =" << 3.0 << " should be in the interval:").str(),
                       (ffmt::line() << "!!! T0 =" << 4.0 << " - T1 =" << 2.0).str(), " !!! STOP COMPUTING !!!"});
}
