// Complex arithmetic, error function, Fresnel integrals and Bessel functions
// of the noise source models, against textbook values, the standard library
// and their identities.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace sim = special_integrals_mod;
using cx = std::complex<double>;

namespace {
constexpr double pi = 3.141592653589793;
}

TEST(NoiseComplexArithmetic, FormulasAndBranchCut) {
    const cx a(1.5, -2.0), b(-0.5, 3.0);
    // The parts are 5.25 and 5.5, and they and the partial products are exact in binary, so
    // equality can be asked for here. The quotient and the inverse below are rounded and are
    // checked by multiplying back.
    EXPECT_EQ(sim::cxprod(a, b), cx(1.5 * -0.5 - (-2.0) * 3.0, 1.5 * 3.0 + (-2.0) * -0.5));
    const cx q = sim::cxdiv(a, b);
    const cx back = sim::cxprod(q, b);
    EXPECT_NEAR(back.real(), a.real(), 1e-15);
    EXPECT_NEAR(back.imag(), a.imag(), 1e-15);
    const cx inv = sim::cxprod(sim::cxinv(b), b);
    EXPECT_NEAR(inv.real(), 1.0, 1e-15);
    EXPECT_NEAR(inv.imag(), 0.0, 1e-15);
    EXPECT_EQ(sim::cxpow2(a), sim::cxprod(a, a));
    // Square root: principal branch, the sign of a zero imaginary part picks the side.
    const cx r1 = sim::cxsqrt(cx(-4.0, 0.0));
    // The root has modulus 2 and half the angle of -4, pi / 2. The cosine of the rounded pi / 2 is
    // about 6e-17 and not 0, so the real part is a tiny positive number that callers must not
    // compare with zero.
    EXPECT_EQ(r1.real(), 2.0 * std::cos(pi / 2));
    EXPECT_GT(r1.real(), 1e-16);
    EXPECT_EQ(r1.imag(), 2.0);
    // A negative zero puts the number on the lower side of the cut, where the angle is -pi, and
    // the imaginary part of the root changes from 2 to -2.
    const cx r2 = sim::cxsqrt(cx(-4.0, -0.0));
    EXPECT_NEAR(r2.real(), 1.2e-16, 1e-17);
    EXPECT_EQ(r2.imag(), -2.0);
    EXPECT_EQ(sim::cxsqrt(cx(0.0, 0.0)), cx(0.0, 0.0));
    const cx r3 = sim::cxsqrt(cx(0.0, 1.0));
    EXPECT_NEAR(r3.real(), std::sqrt(2.0) / 2, 2e-16);
    EXPECT_NEAR(r3.imag(), std::sqrt(2.0) / 2, 2e-16);
    // The four numbers lie in different quadrants or far from unit size. Squaring must give the
    // number back, and the real part of the root must not be negative, which fixes the branch.
    for (const cx z : {cx(3.0, 4.0), cx(-2.0, 0.5), cx(-1.0, -7.0), cx(1e-3, -2e3)}) {
        const cx s = sim::cxsqrt(z);
        const cx sq = sim::cxpow2(s);
        EXPECT_GE(s.real(), 0.0);
        EXPECT_NEAR(sq.real(), z.real(), 1e-12 * std::abs(z));
        EXPECT_NEAR(sq.imag(), z.imag(), 1e-12 * std::abs(z));
    }
    // IEEE results of a zero divisor.
    const cx d0 = sim::cxdiv(cx(1.0, 0.0), cx(0.0, 0.0));
    EXPECT_TRUE(std::isnan(d0.real()) && std::isnan(d0.imag()));
    const cx i0 = sim::cxinv(cx(0.0, 0.0));
    EXPECT_TRUE(std::isnan(i0.real()) && std::isnan(i0.imag()));
    // sinc: exactly 1 up to |x| = 1e-8.
    EXPECT_EQ(sim::sincard(1e-8), 1.0);
    EXPECT_EQ(sim::sincard(-1e-8), 1.0);
    EXPECT_EQ(sim::sincard(0.0), 1.0);
    EXPECT_EQ(sim::sincard(2e-8), std::sin(2e-8) / 2e-8);
    EXPECT_NEAR(sim::sincard(pi), 0.0, 1e-16);
}

TEST(NoiseErrorFunction, RealErfOnBothBranches) {
    // Starts away from the expected 0, so a routine that returned without writing its result would
    // fail.
    double e = 1.0;
    sim::calc_re_erf(0.0, e);
    EXPECT_EQ(e, 0.0);
    sim::calc_re_erf(3.5, e);
    EXPECT_NEAR(e, 0.9999992569, 5e-11);
    for (double x : {1e-6, 0.1, 0.5, 1.0, 2.0, 3.0, 3.49, 3.5, 4.0, 6.0, 30.0}) {
        double p = 0, m = 0;
        sim::calc_re_erf(x, p);
        sim::calc_re_erf(-x, m);
        // Exact equality: a change of sign in x may change nothing but the sign of the result, not
        // even the last bit.
        EXPECT_EQ(m, -p) << x;
        // From 3.4 upwards the agreement asked for drops from 2e-15 to 1e-11.
        EXPECT_NEAR(p, std::erf(x), x < 3.4 ? 2e-15 : 1e-11) << x;
    }
}

TEST(NoiseErrorFunction, ComplexErfOnTheRealAxisAndItsSymmetry) {
    cx e;
    sim::calc_cx_erf(cx(0.0, 0.0), e);
    EXPECT_EQ(e, cx(0.0, 0.0));
    for (double x : {0.01, 0.3, 1.0, 2.0, 3.0, 5.0, 5.8, 6.5, 10.0}) {
        double r = 0;
        sim::calc_re_erf(x, r);
        sim::calc_cx_erf(cx(x, 0.0), e);
        EXPECT_NEAR(e.real(), std::erf(x), 1e-14) << x;
        // The real routine is allowed larger errors around 3.5, so it is no reference for the
        // complex one between 3.4 and 4. No value in the list falls there now; the condition
        // protects one added later.
        if (x < 3.4 || x > 4.0) {
            EXPECT_NEAR(e.real(), r, 1e-14) << x;
        }
        EXPECT_EQ(e.imag(), 0.0);
    }
    // erf(-z) = -erf(z), erf(conj z) = conj erf(z) off the axis.
    for (const cx z : {cx(0.5, 0.7), cx(2.0, -1.0), cx(4.0, 4.5), cx(0.3, 6.0)}) {
        cx p, m, c;
        sim::calc_cx_erf(z, p);
        sim::calc_cx_erf(-z, m);
        sim::calc_cx_erf(std::conj(z), c);
        // Oddness holds to the bit, whereas the conjugate is compared with a tolerance relative to
        // |erf(z)|, since that value can be large off the real axis.
        EXPECT_EQ(m, -p);
        EXPECT_NEAR(c.real(), p.real(), 1e-14 * std::abs(p));
        EXPECT_NEAR(c.imag(), -p.imag(), 1e-14 * std::abs(p));
    }
    // On the imaginary axis erf(iy) = i erfi(y) = i 2/sqrt(pi) sum y^(2k+1)/(k! (2k+1)).
    const double y = 0.8;
    double s = 0.0, t = y;
    // Before each step t holds y^(2k+1) / k!, so the next one needs only the factor y * y / (k +
    // 1): 0.8, then 0.512, and so on. Forty terms are far more than a double can resolve at y =
    // 0.8.
    for (int k = 0; k < 40; ++k) {
        s += t / (2 * k + 1);
        t *= y * y / (k + 1);
    }
    sim::calc_cx_erf(cx(0.0, y), e);
    EXPECT_NEAR(e.imag(), 2.0 / std::sqrt(pi) * s, 1e-15);
    EXPECT_NEAR(e.real(), 0.0, 1e-16);
}

TEST(NoiseFresnel, RealIntegralsByBothMethods) {
    double c = -1, s = -1;
    sim::calc_fresnel_integral(0.0, c, s);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(s, 0.0);
    // For a tiny argument C(x) is x itself, and S(x), which falls as x cubed, is returned as plain
    // zero.
    sim::calc_fresnel_integral(1e-16, c, s);
    EXPECT_EQ(c, 1e-16);
    EXPECT_EQ(s, 0.0);
    sim::calc_re_fresnel_integral(0.0, c, s);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(s, 0.0);
    // Series at 1.5, continued fraction just above.
    sim::calc_fresnel_integral(1.5, c, s);
    EXPECT_NEAR(c, 0.4452611760, 5e-11);
    EXPECT_NEAR(s, 0.6975049601, 5e-11);
    double c2 = 0, s2 = 0;
    // The next double above 1.5 is only about 2e-16 away, so a larger difference than rounding
    // would be a gap between the two methods.
    sim::calc_fresnel_integral(std::nextafter(1.5, 2.0), c2, s2);
    EXPECT_NEAR(c2, c, 1e-14);
    EXPECT_NEAR(s2, s, 1e-14);
    sim::calc_fresnel_integral(100.0, c, s);
    // For large x the integrals circle 1/2 at a distance of about 1 / (pi x). At 100 the whole
    // offset falls on the sine integral: 0.5 - 0.0031831 = 0.4968169.
    EXPECT_NEAR(c, 0.4999999, 5e-8);
    EXPECT_NEAR(s, 0.4968169, 5e-8);
    // The two families agree on every branch and tend to 1/2; odd functions.
    for (double x : {0.2, 1.0, 1.5, 2.0, 2.49, 2.5, 3.3, 4.49, 4.5, 7.0, 20.0, 1000.0}) {
        double ca = 0, sa = 0, cb = 0, sb = 0, cm = 0, sm = 0;
        sim::calc_fresnel_integral(x, ca, sa);
        sim::calc_re_fresnel_integral(x, cb, sb);
        EXPECT_NEAR(ca, cb, 1e-13) << x;
        EXPECT_NEAR(sa, sb, 1e-13) << x;
        EXPECT_LE(std::abs(ca - 0.5), 1.0 / (pi * x) + 1e-15) << x;
        EXPECT_LE(std::abs(sa - 0.5), 1.0 / (pi * x) + 1e-15) << x;
        sim::calc_fresnel_integral(-x, cm, sm);
        EXPECT_EQ(cm, -ca);
        EXPECT_EQ(sm, -sa);
        sim::calc_re_fresnel_integral(-x, cm, sm);
        EXPECT_EQ(cm, -cb);
        EXPECT_EQ(sm, -sb);
    }
}

TEST(NoiseFresnel, ComplexCombinationsOnThePositiveRealAxis) {
    EXPECT_EQ(sim::ecx_x(0.0), cx(0.0, 0.0));
    // The argument is x, not the Fresnel variable: z = sqrt(2 x / pi), so pi / 2 means z = 1 and
    // the values are C(1) and S(1).
    const cx e = sim::ecx_x(pi / 2);
    EXPECT_NEAR(e.real(), 0.7798934004, 5e-11);
    EXPECT_NEAR(e.imag(), 0.4382591474, 5e-11);
    const cx nan = sim::ecx_x(-1.0);
    EXPECT_TRUE(std::isnan(nan.real()));
    // The largest x, 5, gives z of about 1.78, where the complex series still agrees with the real
    // integrals to 1e-14.
    for (double x : {0.05, 0.5, 1.0, 2.0, pi / 2, 3.0, 5.0}) {
        // Complex Fresnel integrals on the real axis are the real ones.
        const double z = std::sqrt(2.0 * x / pi);
        double c = 0, s = 0;
        sim::calc_fresnel_integral(z, c, s);
        cx f;
        sim::calc_cx_fresnel_integral(cx(z, 0.0), f);
        EXPECT_NEAR(f.real(), c, 1e-14) << x;
        EXPECT_NEAR(f.imag(), s, 1e-14) << x;
        const cx ex = sim::ecx_x(x), ez = sim::ecx_z(cx(x, 0.0));
        EXPECT_NEAR(ez.real(), ex.real(), 1e-14) << x;
        EXPECT_NEAR(ez.imag(), ex.imag(), 1e-14) << x;
        const cx px = sim::phi0sqrti_x(x), pz = sim::phi0sqrti_z(cx(x, 0.0));
        // This is (1 + i) times the conjugate of C + iS written out: (1 + i)(C - iS) = (C + S) +
        // i(C - S).
        EXPECT_EQ(px, cx(ex.real() + ex.imag(), ex.real() - ex.imag()));
        EXPECT_NEAR(pz.real(), px.real(), 2e-14) << x;
        EXPECT_NEAR(pz.imag(), px.imag(), 2e-14) << x;
        const cx es = sim::escxs_z(cx(x, 0.0));
        const cx expected = std::conj(ex) / std::sqrt(x);
        EXPECT_NEAR(es.real(), expected.real(), 1e-13) << x;
        EXPECT_NEAR(es.imag(), expected.imag(), 1e-13) << x;
    }
    // At 4 the complex power series has lost digits to cancellation.
    cx f4;
    sim::calc_cx_fresnel_integral(cx(4.0, 0.0), f4);
    EXPECT_NEAR(f4.real(), 0.4984265, 5e-7);
}

TEST(NoiseBessel, TinyArgumentSeriesAndZero) {
    farray<double, 1> b;
    b.allocate(3);
    // Receives the number of leading entries computed to full accuracy. It equals the requested
    // count when all went well, is smaller when the highest orders lost accuracy, and is -1 for
    // refused input. Entry b(k) holds order k - 1 + alpha.
    int ncalc = 0;
    sim::rjbesl(1e-5, 0.0, 3, b, ncalc);
    EXPECT_EQ(ncalc, 3);
    // The leading terms give these numbers: 1 - x^2/4, then x/2 (1 - x^2/8), then x^2/8 (1 -
    // x^2/12), with x = 1e-5.
    EXPECT_NEAR(b(1), 0.999999999975, 1e-16);
    EXPECT_NEAR(b(2), 4.9999999999375e-06, 1e-21);
    EXPECT_NEAR(b(3), 1.2499999999895835e-11, 1e-26);
    sim::rjbesl(0.0, 0.0, 3, b, ncalc);
    EXPECT_EQ(ncalc, 3);
    EXPECT_EQ(b(1), 1.0);
    EXPECT_EQ(b(2), 0.0);
    EXPECT_EQ(b(3), 0.0);
}

TEST(NoiseBessel, RecurrenceAndAsymptoticValues) {
    farray<double, 1> b;
    b.allocate(4);
    int ncalc = 0;
    sim::rjbesl(1.0, 0.0, 4, b, ncalc);
    EXPECT_EQ(ncalc, 4);
    const double j1[4] = {0.7651976865579666, 0.44005058574493355, 0.11490348493190049, 0.019563353982668407};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(b(k), j1[k - 1], 2e-16) << k;
    farray<double, 1> b2;
    b2.allocate(2);
    sim::rjbesl(30.0, 0.0, 2, b2, ncalc);
    EXPECT_NEAR(b2(1), -0.0863679836, 5e-11);
    EXPECT_NEAR(b2(2), -0.1187510626, 5e-11);
    // Against the standard library over orders and arguments of every branch.
    for (double x : {0.5, 2.0, 10.0, 25.0, 26.0, 40.0, 150.0, 1000.0}) {
        // Above 25 the request covers orders up to the whole part of x, so 150 asks for orders 0
        // to 150.
        const int nb = x > 25.0 ? static_cast<int>(x) + 1 : 30;
        farray<double, 1> j;
        j.allocate(nb);
        sim::rjbesl(x, 0.0, nb, j, ncalc);
        for (int k = 1; k <= std::min(nb, ncalc); ++k)
            EXPECT_NEAR(j(k), std::cyl_bessel_j(k - 1.0, x), 1e-13 + 1e-12 * std::abs(j(k))) << x << " " << k;
    }
    // Fractional order.
    farray<double, 1> jf;
    jf.allocate(3);
    sim::rjbesl(3.7, 0.25, 3, jf, ncalc);
    // The second argument, 0.25, is added to the whole orders, so entry k has order k - 1 + 0.25 =
    // k - 0.75.
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(jf(k), std::cyl_bessel_j(k - 0.75, 3.7), 1e-14) << k;
}

TEST(NoiseBessel, Identities) {
    for (double x : {0.3, 1.0, 7.5, 24.0, 33.0, 200.0}) {
        const int n = 100;
        farray<double, 1> j;
        // Orders 0 to n need n + 1 entries, with order k in j(k + 1). The recurrence below runs to
        // k = 99 at most and then reads j(101), the last entry.
        j.allocate(n + 1);
        sim::bessel_iseries(n, x, j);
        // J0 + 2 sum J(2k) = 1.
        double s = j(1);
        for (int k = 2; k <= n; k += 2) s += 2.0 * j(k + 1);
        // The sum stops at order 100. For x = 200 the orders above that are not small, so the cut
        // sum need not be 1 and is not tested.
        if (x < 50.0) {
            EXPECT_NEAR(s, 1.0, 1e-13) << x;
        }
        // Three-term recurrence.
        for (int k = 1; k < std::min(n, static_cast<int>(x) + 10); ++k)
            EXPECT_NEAR(j(k) + j(k + 2), 2.0 * k / x * j(k + 1), 1e-13) << x << " " << k;
        farray<double, 1> j6;
        j6.allocate(6);
        sim::bessel_iseries(5, x, j6);
        // The single-order function must match the last entry of the series up to the same order,
        // to the bit.
        EXPECT_EQ(sim::bessel_iorder(5, x), j6(6));
    }
    EXPECT_TRUE(std::isnan(sim::bessel_iorder(-1, 1.0)));
}

TEST(NoiseBessel, LossOfAccuracyAndOutOfRange) {
    farray<double, 1> b;
    b.allocate(30);
    int ncalc = 0;
    sim::rjbesl(2.0, 0.0, 30, b, ncalc);
    // A count below the request is no failure: entries 1 to 26, orders 0 to 25, are good and the
    // rest must not be used.
    EXPECT_EQ(ncalc, 26);
    // The tolerance is relative because the values shrink to about 6e-26 at order 25, where an
    // absolute limit would accept anything.
    for (int k = 1; k <= 26; ++k)
        EXPECT_NEAR(b(k), std::cyl_bessel_j(k - 1.0, 2.0), 2e-14 * std::abs(b(k))) << k;

    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // Fills the array with a marker, which shows that a refused call sets the first entry to 0 and
    // leaves the second alone.
    b = 7.0;
    sim::rjbesl(60000.0, 0.0, 3, b, ncalc);
    EXPECT_EQ(ncalc, -1);
    EXPECT_EQ(b(1), 0.0);
    EXPECT_EQ(b(2), 7.0);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], " !! WARNING");
    EXPECT_EQ(lines[2], " !! WARNING");
    EXPECT_EQ(lines[3], (ffmt::line() << "!! X=" << 60000.0 << " ARGUMENT OF BESSEL FCT. LARGER THAN LIMIT=" << 50000.0)
                            .str());
    EXPECT_EQ(lines[4], " !! IN SUBROUTINE 'RJBESL'... CONTINUING ANYWAY...!");
    b = 7.0;
    // With no entries requested there is nothing the routine may write, so even the first one
    // keeps its marker.
    sim::rjbesl(1.0, 0.0, 0, b, ncalc);
    EXPECT_EQ(ncalc, -1);
    EXPECT_EQ(b(1), 7.0);
    // The fractional part of the order must be at least 0 and below 1; both values lie just
    // outside.
    for (double alpha : {-0.1, 1.0}) {
        sim::rjbesl(1.0, alpha, 3, b, ncalc);
        EXPECT_EQ(ncalc, -1);
        EXPECT_EQ(b(1), 0.0);
    }
    sim::rjbesl(-1.0, 0.0, 3, b, ncalc);
    EXPECT_EQ(ncalc, -1);
    // Only the argument that was too large wrote to the log. The other refusals are silent and
    // show up in ncalc alone, so callers have to check it.
    EXPECT_EQ(log.lines().size(), 5u);
}
