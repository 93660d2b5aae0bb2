// Point distributions, quadrature on tables and the vector geometry of the
// noise models.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/geometry_mod.h"
#include "model/aeroload/aeroload_noise/integrate_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

using noise_test::vec;

namespace dpm = distribute_points_mod;
namespace im = integrate_mod;
namespace gm = geometry_mod;

namespace {

// Every entry starts at -12345.0, so a test can tell an entry the routine wrote from one it left
// alone, such as k(3) after a two-point distribution.
farray<double, 1> table(int n) {
    farray<double, 1> a;
    a.allocate(n);
    a = -12345.0;
    return a;
}

// Strict growth over the 1-based entries from..to, both ends read. The negated comparison makes a
// NaN entry fail as well, since a comparison with NaN is false.
bool increasing(const farray<double, 1>& k, int from, int to) {
    for (int i = from; i < to; ++i)
        if (!(k(i + 1) > k(i))) return false;
    return true;
}

}  // namespace

TEST(NoisePointDistributions, ElementarySpacings) {
    auto k = table(3);
    dpm::lin_distribute(2, 1.5, 4.0, k);
    EXPECT_EQ(k(1), 1.5);
    EXPECT_EQ(k(2), (4.0 - 1.5) + 1.5);
    EXPECT_EQ(k(3), -12345.0);

    dpm::quad_distribute(3, 0.0, 1.0, k, 6.0);
    EXPECT_EQ(k(1), 0.0);
    // With h = 1/2 and crowding factor c = 6 the point is (h^2 (c - 1) + h) / c = 1.75 / 6, about
    // 0.292. It lies below the even spacing's 0.5 because the points crowd at the start.
    EXPECT_DOUBLE_EQ(k(2), (0.25 * 5.0 + 0.5) / 6.0);
    EXPECT_NEAR(k(3), 1.0, 1e-15);

    dpm::exp_distribute(3, 1.0, 100.0, k);
    EXPECT_NEAR(k(1), 1.0, 1e-15);
    // The middle of three geometric points is the geometric mean of the ends, sqrt(1 * 100) = 10.
    EXPECT_NEAR(k(2), 10.0, 1e-13);
    EXPECT_NEAR(k(3), 100.0, 1e-12);

    // The mirrored forms: crowded at the far end, the same geometric points.
    auto q = table(50), qi = table(50), e = table(50), ei = table(50);
    dpm::quad_distribute(50, 0.0, 1.0, q, 6.0);
    dpm::quad_inv_distribute(50, 0.0, 1.0, qi, 6.0);
    EXPECT_EQ(qi(50), 1.0);
    for (int i = 1; i <= 50; ++i) EXPECT_NEAR(qi(i), 1.0 - q(51 - i), 1e-15);
    // Last step over first: ((2 - h)(c - 1) + 1) / (h (c - 1) + 1), h = 1/(n - 1); 11 in the limit.
    const double h = 1.0 / 49.0;
    // For n = 50 the ratio is 534 / 54, about 9.89. Both steps are differences of neighbouring
    // table values, so rounding weighs more here and the tolerance is wider than for the points
    // themselves.
    EXPECT_NEAR((q(50) - q(49)) / (q(2) - q(1)), ((2.0 - h) * 5.0 + 1.0) / (h * 5.0 + 1.0), 1e-11);
    dpm::exp_distribute(50, 2.0, 300.0, e);
    dpm::exp_inv_distribute(50, 2.0, 300.0, ei);
    for (int i = 1; i <= 50; ++i) EXPECT_NEAR(ei(i), e(i), 1e-13 * e(i));
    for (int i = 1; i < 49; ++i) EXPECT_NEAR(e(i + 1) / e(i), std::pow(150.0, 1.0 / 49.0), 1e-13);

    // One point divides zero by zero; no points write nothing.
    auto one = table(2);
    dpm::lin_distribute(1, 1.0, 2.0, one);
    EXPECT_TRUE(std::isnan(one(1)));
    EXPECT_EQ(one(2), -12345.0);
    auto none = table(2);
    dpm::exp_distribute(0, 1.0, 2.0, none);
    dpm::quad_distribute(-3, 1.0, 2.0, none, 2.0);
    EXPECT_EQ(none(1), -12345.0);
}

TEST(NoisePointDistributions, CompositeSegmentsShareTheirBreakPoints) {
    // lin_distribute_2, n = 4: points 1..3 to x2, 3..4 to x3.
    auto k = table(4);
    dpm::lin_distribute_2(4, 0.0, 2.0, 5.0, k);
    EXPECT_EQ(k(1), 0.0);
    EXPECT_EQ(k(2), 1.0);
    EXPECT_EQ(k(3), 2.0);
    EXPECT_EQ(k(4), 5.0);

    // quad_center_distribute: n = 10 puts x2 at 6, n = 11 at 7.
    for (int n : {10, 11}) {
        auto q = table(n);
        dpm::quad_center_distribute(n, 1.0, 2.0, 3.0, q, 6.0);
        // Integer division puts the centre past the middle: for n = 10 it is 10 - 5 + 1 = 6, for n
        // = 11 it is 11 - 5 + 1 = 7.
        const int at = n - n / 2 + 1;
        EXPECT_EQ(q(at), 2.0) << n;
        EXPECT_EQ(q(1), 1.0);
        EXPECT_NEAR(q(n), 3.0, 1e-15);
        EXPECT_TRUE(increasing(q, 1, n));
        // Crowded at x2 from both sides.
        EXPECT_LT(q(at) - q(at - 1), q(2) - q(1));
        EXPECT_LT(q(at + 1) - q(at), q(n) - q(n - 1));
    }

    // exp_distribute_centered, n = 11: x2 at 5, geometric after it.
    auto c = table(11);
    dpm::exp_distribute_centered(11, 1.0, 2.0, 50.0, c, 6.0);
    // The check is exact, so the expected value takes the same way through log and exp; that round
    // trip need not return 2.0 to the last bit.
    EXPECT_EQ(c(5), std::exp(std::log(2.0)));
    EXPECT_NEAR(c(11), 50.0, 1e-13);
    // Points 5 to 11 span six intervals and a factor of 50 / 2 = 25, so neighbours differ by
    // 25^(1/6), about 1.71.
    for (int i = 5; i < 10; ++i) EXPECT_NEAR(c(i + 1) / c(i), std::pow(25.0, 1.0 / 6.0), 1e-13);

    // exp_distribute_centered_2, n = 21: x2 at 5, x4 at 15.
    auto c2 = table(21);
    dpm::exp_distribute_centered_2(21, 1.0, 2.0, 3.0, 10.0, 100.0, c2, 6.0);
    EXPECT_NEAR(c2(5), 2.0, 1e-15);
    EXPECT_EQ(c2(15), std::exp(std::log(10.0)));
    EXPECT_NEAR(c2(21), 100.0, 1e-12);
    EXPECT_TRUE(increasing(c2, 1, 21));

    // exp_distribute_centered_3, n = 11: x3 at 8.
    auto c3 = table(11);
    dpm::exp_distribute_centered_3(11, 1.0, 2.0, 10.0, 1000.0, c3, 2.0);
    EXPECT_EQ(c3(8), std::exp(std::log(10.0)));
    EXPECT_NEAR(c3(11), 1000.0, 1e-10);
    EXPECT_TRUE(increasing(c3, 1, 11));

    // exp_distribute_refined, n = 9: xm twice, at 3 and 4.
    auto r = table(9);
    dpm::exp_distribute_refined(9, 1.0, 1e5, r, 2.0, 0.2);
    // The last argument, 0.2, is a share of the logarithmic range: from 1 to 1e5 it gives xm =
    // (1e5)^0.2 = 10. As xm is stored twice, strict growth is not asked of this table.
    EXPECT_NEAR(r(3), 10.0, 1e-13);
    EXPECT_NEAR(r(4), 10.0, 1e-13);
    EXPECT_NEAR(r(9), 1e5, 1e-9);

    // exp_distribute_centered_refined, n = 35: x2 at 11, xm at 22.
    auto cr = table(35);
    dpm::exp_distribute_centered_refined(35, 0.01, 1.0, 1e5, cr, 2.0, 6.0, 0.2);
    EXPECT_NEAR(cr(1), 0.01, 1e-17);
    EXPECT_EQ(cr(11), 1.0);
    // Here the share 0.2 counts from the centre x2 = 1 and not from the first point 0.01, so xm is
    // again 1 * (1e5)^0.2 = 10.
    EXPECT_EQ(cr(22), std::exp(std::log(10.0)));
    EXPECT_NEAR(cr(35), 1e5, 1e-9);
    EXPECT_TRUE(increasing(cr, 1, 35));

    // The mirrored two-segment quadratic table is the reversed forward one.
    auto f = table(9), b = table(9);
    dpm::quad_distribute_2(9, 5.0, 3.0, 1.0, f, 3.0);
    dpm::quad_inv_distribute_2(9, 1.0, 3.0, 5.0, b, 3.0);
    // The forward table runs down from 5 to 1 and the mirrored one up from 1 to 5. Index i maps to
    // 10 - i, which leaves the shared break point 5 in place, and the values must agree bit for
    // bit.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(b(i), f(10 - i));
    EXPECT_EQ(b(5), 3.0);  // x2 at h + 1 = 5

    auto e2 = table(7);
    dpm::exp_distribute_2(7, 1.0, 10.0, 1000.0, e2);
    EXPECT_NEAR(e2(4), 10.0, 1e-13);
    EXPECT_NEAR(e2(7), 1000.0, 1e-10);
}

TEST(NoiseQuadrature, SimpsonPerIntervalIsExactForCubics) {
    const auto x = vec({0.0, 1.0, 3.0});
    const auto y = vec({0.0, 1.0, 9.0});
    // Simpson takes a second table with the integrand at the middle of each interval, so it has
    // one entry fewer than the nodes. Here x^2 gives 0.5^2 = 0.25 and 2^2 = 4.
    const auto y1 = vec({0.25, 4.0});
    double r = -1.0;
    im::simpson_integrate(3, x, y, y1, r);
    // The interval 0..1 gives (0 + 4 * 0.25 + 1) / 6 = 1/3 and 1..3 gives 2 * (1 + 4 * 4 + 9) / 6
    // = 26/3, together 9.
    EXPECT_NEAR(r, 9.0, 1e-14);
    EXPECT_NEAR(im::simpson_integrate_fct(3, x, y, y1), 9.0, 1e-14);
    // x^3 on an uneven table: exact.
    const auto xc = vec({-1.0, 0.5, 2.0, 2.25});
    farray<double, 1> yc, yc1;
    yc.allocate(4);
    yc1.allocate(3);
    for (int i = 1; i <= 4; ++i) yc(i) = std::pow(xc(i), 3);
    for (int i = 1; i <= 3; ++i) yc1(i) = std::pow((xc(i) + xc(i + 1)) / 2.0, 3);
    im::simpson_integrate(4, xc, yc, yc1, r);
    // Simpson's error depends on the fourth derivative, which is zero for a cubic, so uneven
    // intervals cost no accuracy. The reference is x^4 / 4 between -1 and 2.25.
    EXPECT_NEAR(r, (std::pow(2.25, 4) - 1.0) / 4.0, 1e-13);
    // Complex: real and imaginary parts integrated alike.
    farray<std::complex<double>, 1> z, z1;
    z.allocate(4);
    z1.allocate(3);
    for (int i = 1; i <= 4; ++i) z(i) = {yc(i), -2.0 * yc(i)};
    for (int i = 1; i <= 3; ++i) z1(i) = {yc1(i), -2.0 * yc1(i)};
    std::complex<double> rc;
    im::simpson_integrate_cx(4, xc, z, z1, rc);
    EXPECT_NEAR(rc.real(), r, 1e-14);
    EXPECT_NEAR(rc.imag(), -2.0 * r, 1e-13);
    // No interval: zero.
    for (int n : {1, 0, -2}) {
        im::simpson_integrate(n, x, y, y1, r);
        // On the first pass r still holds the cubic's integral, about 6.16, so the routine has to
        // write the zero itself.
        EXPECT_EQ(r, 0.0);
        im::trapez_integrate(n, x, y, r);
        EXPECT_EQ(r, 0.0);
    }
}

TEST(NoiseQuadrature, Trapezoid) {
    const auto x = vec({0.0, 2.0});
    const auto y = vec({1.0, 3.0});
    double r = 0;
    im::trapez_integrate(2, x, y, r);
    EXPECT_EQ(r, 4.0);
    farray<std::complex<double>, 1> z;
    z.allocate(2);
    z(1) = {1.0, 2.0};
    z(2) = {3.0, -4.0};
    std::complex<double> rc;
    im::trapez_integrate_cx(2, x, z, rc);
    // The parts are integrated separately over the width 2: 2 * (1 + 3) / 2 = 4 and 2 * (2 - 4) /
    // 2 = -2.
    EXPECT_EQ(rc, std::complex<double>(4.0, -2.0));
}

TEST(NoiseQuadrature, ConstantStepRule) {
    const auto x5 = vec({0.0, 0.25, 0.5, 0.75, 1.0});
    farray<double, 1> y5;
    y5.allocate(5);
    for (int i = 1; i <= 5; ++i) y5(i) = std::pow(x5(i), 3);
    double r = 0;
    im::order2_dxcst_integrate(5, x5, y5, r);
    // Five points make two pairs of intervals, all covered by Simpson's rule, so the cubic comes
    // out exact.
    EXPECT_NEAR(r, 0.25, 1e-15);
    const auto x4 = vec({0.0, 1.0, 2.0, 3.0});
    const auto y4 = vec({0.0, 1.0, 4.0, 9.0});
    im::order2_dxcst_integrate(4, x4, y4, r);
    // Three intervals cannot all be paired: Simpson covers 0..2 with (0 + 4 * 1 + 4) / 3 = 8/3 and
    // the trapezoid covers 2..3 with (4 + 9) / 2 = 6.5. The sum, about 9.17, is therefore not the
    // exact 9 of x^2.
    EXPECT_NEAR(r, 8.0 / 3.0 + 6.5, 1e-14);
    im::order2_dxcst_integrate(2, x4, y4, r);
    // With a single interval only the trapezoid is left: (0 + 1) / 2 = 0.5.
    EXPECT_EQ(r, 0.5);
    im::order2_dxcst_integrate(1, x4, y4, r);
    EXPECT_EQ(r, 0.0);
    // Decreasing abscissae pass the step test.
    const auto xd = vec({2.1, 1.0, 0.0});
    im::order2_dxcst_integrate(3, xd, y4, r);
    EXPECT_TRUE(std::isfinite(r));
    // No points: zero, nothing read.
    farray<double, 1> empty;
    // A non-zero start shows that the zero comes from the routine and not from the caller.
    r = 7.0;
    im::order2_dxcst_integrate(0, empty, empty, r);
    EXPECT_EQ(r, 0.0);
}

TEST(NoiseQuadratureDeath, ConstantStepRuleRefusesItsBadTables) {
    // The steps are 1.0 and 1.1, so the rule must stop instead of integrating with one step width.
    const auto x = vec({0.0, 1.0, 2.1});
    const auto y = vec({0.0, 1.0, 4.0});
    double r = 0;
    EXPECT_NOISE_STOP(im::order2_dxcst_integrate(3, x, y, r),
                      {" !!", " !! Variable's increment not constant in subroutine 'ORDER2_DXCST_INTEGRATE' ",
                       " !!! STOP COMPUTING !!!"});
    // Negative counts stop the program, whereas 0 and 1 return a zero integral.
    for (int nx : {-1, -2}) {
        const std::string v = (ffmt::line() << "!! NX=" << nx).str();
        EXPECT_NOISE_STOP(im::order2_dxcst_integrate(nx, x, y, r),
                          {" !!", " !! There is a problem with NX in subroutine 'ORDER2_DXCST_INTEGRATE' ", v,
                           " !!! STOP COMPUTING !!!"});
    }
}

TEST(NoiseGeometry, RotationsAndFrameChanges) {
    const double pi = 3.141592653589793;
    vec3 out;
    // The axis has length 2 on purpose: the routine must normalise it, or the result would not be
    // the unit vector along y that a quarter turn of x about z gives.
    gm::rotate_vct_around_axis(pi / 2, vec3{0.0, 0.0, 2.0}, vec3{1.0, 0.0, 0.0}, out);
    EXPECT_NEAR(out(1), 0.0, 1e-15);
    EXPECT_NEAR(out(2), 1.0, 1e-15);
    EXPECT_NEAR(out(3), 0.0, 1e-15);
    // The first vector is a point on the axis and the second its direction. Relative to (1, 0, 0)
    // the point lies at (1, 0, 0), the half turn makes that (-1, 0, 0), and adding the axis point
    // back gives the origin.
    gm::rotate_pt_around_oaxis(pi, vec3{1.0, 0.0, 0.0}, vec3{0.0, 0.0, 1.0}, vec3{2.0, 0.0, 0.0}, out);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(out(i), 0.0, 1e-15);

    // A frame turned about a skew axis: chgcoord then rotate gives back the input.
    mat33 m, eye;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) eye(i, j) = i == j ? 1.0 : 0.0;
    // Turning the identity yields the rotation matrix itself, which serves as the frame for the
    // round trips below.
    gm::rotate_mat_around_axis(0.7, vec3{1.0, -2.0, 0.5}, eye, m);
    // Orthonormal: M^T M = I.
    mat33 mtm;
    gm::chgcoord_matrix(m, eye, mtm);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(mtm(i, j), i == j ? 1.0 : 0.0, 1e-15);
    const vec3 v{0.3, -1.2, 2.5};
    vec3 w, back;
    gm::chgcoord_vector(m, v, w);
    gm::rotate_vector(m, w, back);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back(i), v(i), 1e-15);
    mat33 a, b, a2;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = i + 10.0 * j;
    gm::chgcoord_matrix(m, a, b);
    gm::rotate_matrix(m, b, a2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a2(i, j), a(i, j), 1e-13);
    // The complex forms act on both parts alike.
    gm::cmat33 ca, cb, ca2;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ca(i, j) = {a(i, j), -a(j, i)};
    // The imaginary part is the negated transpose of the real one, so a routine that mixed the two
    // parts or dropped one would fail the checks below.
    gm::chgcoord_matrix_cx(m, ca, cb);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(cb(i, j).real(), b(i, j), 1e-13);
    gm::rotate_matrix_cx(m, cb, ca2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(ca2(i, j).real(), a(i, j), 1e-13);
            EXPECT_NEAR(ca2(i, j).imag(), -a(j, i), 1e-13);
        }
    // The turned vector keeps its length and its component along the axis.
    const vec3 u{1.0, -2.0, 0.5};
    gm::rotate_vct_around_axis(0.7, u, v, out);
    EXPECT_NEAR(gm::vect_norm(out), gm::vect_norm(v), 1e-14);
    EXPECT_NEAR(gm::scal_prod(out, u), gm::scal_prod(v, u), 1e-14);
    vec3 p;
    // With the identity as frame only the shift of origin remains: (3, 2, 1) - (1, 1, 1) = (2, 1,
    // 0).
    gm::transform_pt_to_newref(vec3{3.0, 2.0, 1.0}, vec3{1.0, 1.0, 1.0}, eye, p);
    EXPECT_EQ(p(1), 2.0);
    EXPECT_EQ(p(2), 1.0);
    EXPECT_EQ(p(3), 0.0);
}

TEST(NoiseGeometry, ProductsNormsAndProjection) {
    vec3 out;
    gm::vect_prod(vec3{1.0, 0.0, 0.0}, vec3{0.0, 1.0, 0.0}, out);
    EXPECT_EQ(out(1), 0.0);
    EXPECT_EQ(out(2), 0.0);
    EXPECT_EQ(out(3), 1.0);
    EXPECT_EQ(gm::scal_prod(vec3{1.0, 2.0, 3.0}, vec3{4.0, -5.0, 6.0}), 12.0);
    EXPECT_EQ(gm::scal_prod_2d(gm::vec2{1.0, 2.0}, gm::vec2{3.0, 4.0}), 11.0);
    // Whole-number cases with whole-number roots, here sqrt(4 + 9 + 36) = 7, allow exact
    // comparison.
    EXPECT_EQ(gm::vect_norm(vec3{2.0, 3.0, 6.0}), 7.0);
    EXPECT_EQ(gm::vect_norm_2d(gm::vec2{3.0, 4.0}), 5.0);
    // The plane is given by its normal, whose length 5 must not matter: only the component along z
    // is removed from (1, 2, 3).
    gm::vect_project_in_plane(vec3{0.0, 0.0, 5.0}, vec3{1.0, 2.0, 3.0}, out);
    EXPECT_EQ(out(1), 1.0);
    EXPECT_EQ(out(2), 2.0);
    EXPECT_EQ(out(3), 0.0);
    gm::vect_project_in_plane(vec3{0.0, 0.0, 0.0}, vec3{1.0, 2.0, 3.0}, out);
    // A zero normal has no direction to normalise. The result is NaN in all three components with
    // no stop, so a caller must rule out this case itself; the zero rotation axis below behaves
    // the same.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(out(i)));
    gm::rotate_vct_around_axis(0.3, vec3{0.0, 0.0, 0.0}, vec3{1.0, 2.0, 3.0}, out);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(out(i)));
}
