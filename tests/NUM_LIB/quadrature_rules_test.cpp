// Tabulated Gauss-Legendre and Gauss-Hermite rules, the Chebyshev rules and
// the weight-code dispatcher DGQRUL.
#include "quadrule_subst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "d1mach.h"
#include "imsl.h"
#include "imsl_qd.h"
#include "quadrature_support.h"

namespace {

using quadtest::quad;

// The orders legendre_set accepts, as its error text lists them. The tests loop over this list in
// the test process itself, so an order without a rule would end the whole run.
const int legendre_orders[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                               13, 14, 15, 16, 17, 18, 19, 20, 32, 64};
// The orders hermite_set accepts. Order 30 is the dividing line for the tolerances below: up to it
// the figures are held to full double precision, above it to about twelve digits.
const int hermite_orders[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 30, 32, 40, 50, 60, 64};

// Node x[i] belongs to weight w[i]; both vectors have the length of the order, which
// expect_symmetric_ascending reads back from x.size().
struct rule {
    std::vector<double> x, w;
};

// The vectors get their full length first, because legendre_set receives bare pointers and cannot
// grow them.
rule legendre(int n) {
    rule r{std::vector<double>(n), std::vector<double>(n)};
    quadrule_subst::legendre_set(n, r.x.data(), r.w.data());
    return r;
}
rule hermite(int n) {
    rule r{std::vector<double>(n), std::vector<double>(n)};
    quadrule_subst::hermite_set(n, r.x.data(), r.w.data());
    return r;
}

// Ascending, mirrored bit for bit, +0.0 in the middle of an odd order,
// positive weights.
void expect_symmetric_ascending(const rule& r) {
    const int n = static_cast<int>(r.x.size());
    for (int i = 0; i + 1 < n; ++i) EXPECT_LT(r.x[i], r.x[i + 1]) << "node " << i + 1;
    for (int i = 0; i < n; ++i) {
        // The loop covers the whole range, so in an odd order the middle node is compared with its
        // own negative, which holds only for a zero of either sign.
        EXPECT_EQ(r.x[n - 1 - i], -r.x[i]) << "node " << i + 1;
        EXPECT_EQ(r.w[n - 1 - i], r.w[i]) << "weight " << i + 1;
        EXPECT_GT(r.w[i], 0.0);
    }
    if (n % 2 == 1) {
        EXPECT_EQ(r.x[n / 2], 0.0);
        // -0.0 == 0.0 is true, so the sign of the middle zero needs a check of its own.
        EXPECT_FALSE(std::signbit(r.x[n / 2]));
    }
}

// ---------------------------------------------------------------- Legendre

TEST(GaussLegendre, TellingValues) {
    const rule r1 = legendre(1);
    EXPECT_EQ(r1.x[0], 0.0);
    // A one-point rule must integrate the constant 1 over [-1, 1], so its weight is the interval's
    // length.
    EXPECT_EQ(r1.w[0], 2.0);

    const rule r2 = legendre(2);
    EXPECT_EQ(r2.x, (std::vector<double>{-0.5773502691896257, 0.5773502691896257}));
    EXPECT_EQ(r2.w, (std::vector<double>{1.0, 1.0}));

    const rule r3 = legendre(3);
    EXPECT_EQ(r3.x, (std::vector<double>{-0.7745966692414834, 0.0, 0.7745966692414834}));
    EXPECT_EQ(r3.w, (std::vector<double>{0.5555555555555556, 0.8888888888888888, 0.5555555555555556}));

    const rule r4 = legendre(4);
    EXPECT_EQ(r4.x, (std::vector<double>{-0.8611363115940526, -0.33998104358485626, 0.33998104358485626,
                                         0.8611363115940526}));
    EXPECT_EQ(r4.w, (std::vector<double>{0.34785484513745385, 0.6521451548625461, 0.6521451548625461,
                                         0.34785484513745385}));

    const rule r20 = legendre(20);
    EXPECT_EQ(r20.x[0], -0.9931285991850949);
    EXPECT_EQ(r20.w[0], 0.017614007139152118);
    const rule r32 = legendre(32);
    EXPECT_EQ(r32.x[0], -0.9972638618494816);
    EXPECT_EQ(r32.w[0], 0.007018610009470096);
    const rule r64 = legendre(64);
    EXPECT_EQ(r64.x[0], -0.9993050417357722);
    EXPECT_EQ(r64.w[0], 0.001783280721696433);
    // Index n/2 of an even order is the first positive node, so order 64 is sampled at its outer
    // end and next to the centre.
    EXPECT_EQ(r64.x[32], 0.024350292663424433);
    EXPECT_EQ(r64.w[32], 0.048690957009139724);
}

// Each tabulated node is the starting point of a Newton iteration in 113-bit arithmetic, and the
// refined node and its weight, rounded to double, must give back the table. Two equal entries
// would converge to the same root unnoticed; the strict ordering checked first excludes that, so
// the n entries stand for n different roots.
TEST(GaussLegendre, EveryFigureIsTheDoubleNearestTheExactValue) {
    for (int n : legendre_orders) {
        SCOPED_TRACE(n);
        const rule r = legendre(n);
        expect_symmetric_ascending(r);
        for (int i = 0; i < n; ++i) {
            quad x, w;
            quadtest::legendre_node(n, r.x[i], x, w);
            EXPECT_EQ(r.x[i], static_cast<double>(x)) << "node " << i + 1;
            EXPECT_EQ(r.w[i], static_cast<double>(w)) << "weight " << i + 1;
        }
    }
}

// An n-point Gauss rule is exact up to degree 2n - 1, so the loop over k stops there; one degree
// more would fail for low orders.
TEST(GaussLegendre, IntegratesPolynomialsUpToDegree2nMinus1) {
    for (int n : legendre_orders) {
        SCOPED_TRACE(n);
        const rule r = legendre(n);
        double sum = 0.0;
        for (double w : r.w) sum += w;
        EXPECT_NEAR(sum, 2.0, 1e-14);
        // Moments of [0, 1] through x = (1 + t)/2: the integral of x^k is 1/(k+1).
        for (int k = 0; k <= 2 * n - 1; ++k) {
            double s = 0.0;
            // Shifting to [0, 1] keeps the odd powers from cancelling by symmetry. For n = 2 and k
            // = 3 the points are 0.2113 and 0.7887, their cubes add up to 0.5, and half of that is
            // 0.25 = 1/4.
            for (int i = 0; i < n; ++i) s += 0.5 * r.w[i] * std::pow(0.5 * (1.0 + r.x[i]), k);
            // Multiplying by k + 1 scales every exact moment to 1, so one tolerance serves as a
            // relative one for all degrees.
            EXPECT_NEAR(s * (k + 1), 1.0, 1e-13) << "degree " << k;
        }
    }
}

TEST(GaussLegendre, WritesOnlyTheFirstNElements) {
    // The buffers are two elements longer than the order and filled with 9.0, so a write past the
    // fourth element shows.
    std::vector<double> x(6, 9.0), w(6, 9.0);
    quadrule_subst::legendre_set(4, x.data(), w.data());
    EXPECT_EQ(x[4], 9.0);
    EXPECT_EQ(x[5], 9.0);
    EXPECT_EQ(w[4], 9.0);
    EXPECT_EQ(w[5], 9.0);
}

TEST(GaussLegendreDeathTest, OrderWithoutARuleWritesItsLinesAndFails) {
    struct row {
        int n;
        const char* field;
    };
    // The field is six characters wide: 1234567 has seven digits and comes out as asterisks. 21,
    // 33 and 65 are each one past a legal order.
    const row rows[] = {{21, "    21"}, {33, "    33"}, {65, "    65"}, {0, "     0"}, {-1, "    -1"},
                        {1234567, "******"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<double> x(8), w(8);
        // The call runs in a child process, so its exit does not end the loop. The text is matched
        // from start to end, and extra output fails as well.
        QUAD_EXPECT_STOP(quadrule_subst::legendre_set(r.n, x.data(), w.data()),
                         std::string(" \nLEGENDRE_SET - Fatal error!\n  Illegal value of NORDER = ") + r.field +
                             "\n  Legal values are 1 to 20, 32 or 64.\n");
    }
}

// ----------------------------------------------------------------- Hermite

TEST(GaussHermite, OrderOneWeightIsTheRootOfTheLibrarysPi) {
    const rule r = hermite(1);
    EXPECT_EQ(r.x[0], 0.0);
    EXPECT_FALSE(std::signbit(r.x[0]));
    EXPECT_EQ(r.w[0], 1.7724538509055159);
    // d_pi() lies just below pi, and the root of that double rounds to 1.7724538509055159, whereas
    // the root of pi itself rounds to the next double up.
    EXPECT_EQ(r.w[0], std::sqrt(d_pi()));
    // One unit in the last place below the double nearest sqrt(pi).
    EXPECT_EQ(std::nextafter(r.w[0], 2.0), 1.772453850905516);
}

TEST(GaussHermite, TellingValues) {
    struct row {
        int n;
        // x1 and w1 are the first node and weight, xm and wm those at index n/2: the zero node of
        // an odd order, the smallest positive node of an even one. Order 4 has index 2, which is
        // 0.5246.
        double x1, w1, xm, wm;
    };
    const row rows[] = {
        {2, -0.7071067811865476, 0.886226925452758, 0.7071067811865476, 0.886226925452758},
        {3, -1.224744871391589, 0.29540897515091935, 0.0, 1.1816359006036774},
        {4, -1.6506801238857844, 0.08131283544724517, 0.5246476232752904, 0.8049140900055128},
        {17, -4.871345193674403, 4.5805789307986336e-11, 0.0, 0.5309179376248636},
        {20, -5.387480890011233, 2.2293936455341513e-13, 0.24534070830090124, 0.4622436696006101},
        {30, -6.863345293529892, 2.9082547001312263e-21, 0.20112857654887148, 0.38639488954181384},
        {32, -7.12581390983, 7.31067642736e-23, 0.194840741569, 0.375238352592},
        {40, -8.09876113925, 2.59104371384e-29, 0.174537214598, 0.338643277425},
        {50, -9.18240695813, 1.83379404857e-37, 0.156302546889, 0.305085129203},
        {60, -10.1591092462, 1.10958724796e-45, 0.142801238703, 0.279853117522},
        {64, -10.5261231680, 5.53570653584e-49, 0.138302244987, 0.27137742494},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.n);
        const rule r = hermite(t.n);
        EXPECT_EQ(r.x[0], t.x1);
        EXPECT_EQ(r.w[0], t.w1);
        EXPECT_EQ(r.x[t.n / 2], t.xm);
        EXPECT_EQ(r.w[t.n / 2], t.wm);
    }
    // Order 4 in full, mirrored entries included.
    const rule r4 = hermite(4);
    EXPECT_EQ(r4.x, (std::vector<double>{-1.6506801238857844, -0.5246476232752904, 0.5246476232752904,
                                         1.6506801238857844}));
    EXPECT_EQ(r4.w, (std::vector<double>{0.08131283544724517, 0.8049140900055128, 0.8049140900055128,
                                         0.08131283544724517}));
}

TEST(GaussHermite, FiguresAgreeWithTheExactRule) {
    for (int n : hermite_orders) {
        // The weight of order 1 is one unit in the last place below the nearest double, so the
        // exact comparison for orders up to 30 would reject it; it has its own test above.
        if (n == 1) continue;
        SCOPED_TRACE(n);
        const rule r = hermite(n);
        expect_symmetric_ascending(r);
        for (int i = 0; i < n; ++i) {
            quad x, w;
            quadtest::hermite_node(n, r.x[i], x, w);
            if (n <= 30) {
                // The double nearest to the exact value.
                EXPECT_EQ(r.x[i], static_cast<double>(x)) << "node " << i + 1;
                EXPECT_EQ(r.w[i], static_cast<double>(w)) << "weight " << i + 1;
            } else {
                // Nodes: the nearest 12-significant-digit decimal; weights
                // within the accuracy of the established 12-digit tables.
                if (r.x[i] != 0.0) {
                    // The unit is that of the twelfth significant digit. For 0.194840741569 the
                    // floor of the logarithm is -1, giving 1e-12; for 10.5261231680 it is 1,
                    // giving 1e-10. A zero node is passed over, since its logarithm is minus
                    // infinity.
                    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(r.x[i]))) - 11.0);
                    EXPECT_LE(std::fabs(static_cast<double>(quad(r.x[i]) - x)), 0.5 * unit * (1.0 + 1e-9))
                        << "node " << i + 1;
                }
                // The error is taken relative to the weight: outer weights go down to about
                // 5.5e-49, where an absolute tolerance would accept any tiny number.
                EXPECT_LE(std::fabs(static_cast<double>((quad(r.w[i]) - w) / w)), 2.5e-10) << "weight " << i + 1;
            }
        }
    }
}

TEST(GaussHermite, WeightsSumToRootPiAndGiveTheSecondMoment) {
    const double rootpi = 1.7724538509055160;
    for (int n : hermite_orders) {
        SCOPED_TRACE(n);
        const rule r = hermite(n);
        double s0 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i) {
            s0 += r.w[i];
            s2 += r.w[i] * r.x[i] * r.x[i];
        }
        // The sum for order 1 is one unit in the last place, 2.2e-16, off rootpi, which the
        // tighter tolerance still admits.
        const double tol = n <= 30 ? 1e-15 : 1e-11;
        EXPECT_NEAR(s0, rootpi, tol);
        // With its single node at zero, order 1 gives a second moment of 0 instead of sqrt(pi)/2;
        // it is exact only up to degree 1.
        if (n >= 2) {
            EXPECT_NEAR(s2, 0.5 * rootpi, tol);
        }
    }
}

TEST(GaussHermite, IntegratesPolynomialsUpToDegree2nMinus1) {
    // The integral of x^(2k) exp(-x^2) is Gamma(k + 1/2).
    for (int n : hermite_orders) {
        SCOPED_TRACE(n);
        const rule r = hermite(n);
        // Only even powers are tried, as the odd ones cancel through the mirrored nodes. The
        // highest is therefore 2n - 2: order 2 covers degrees 0 and 2, the latter giving 2 *
        // 0.8862 * 0.5 = 0.8862 = Gamma(1.5).
        for (int k = 0; 2 * k <= 2 * n - 1; ++k) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += r.w[i] * std::pow(r.x[i], 2 * k);
            const double exact = std::tgamma(k + 0.5);
            // Raising a node to the power 2k multiplies its relative error by about 2k, so the
            // twelve-digit orders need far more room at high degrees.
            const double tol = n <= 30 ? 1e-13 : 4e-9;
            EXPECT_NEAR(s / exact, 1.0, tol) << "degree " << 2 * k;
        }
    }
}

TEST(GaussHermiteDeathTest, OrderWithoutARuleWritesItsLinesAndFails) {
    struct row {
        int n;
        const char* field;
    };
    // 29 and 31 enclose the legal order 30, and 63 and 65 the legal 64, so a range check in place
    // of the list would fail. -123456 overflows the six columns because the sign counts.
    const row rows[] = {{0, "     0"},  {-1, "    -1"},  {21, "    21"},  {29, "    29"},          {31, "    31"},
                        {63, "    63"}, {65, "    65"}, {100, "   100"}, {-123456, "******"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<double> x(8), w(8);
        QUAD_EXPECT_STOP(quadrule_subst::hermite_set(r.n, x.data(), w.data()),
                         std::string(" \nHERMITE_SET - Fatal error!\n  Illegal value of NORDER = ") + r.field +
                             "\n  Legal values are 1 to 20,\n  30, 32, 40, 50, 60 and 64.\n");
    }
}

// --------------------------------------------------------------- Chebyshev

TEST(ChebyshevLobatto, ClosedForms) {
    const double pi = d_pi();
    std::vector<double> x(3), w(3);
    quadrule_subst::cheb_tc_set(2, x.data(), w.data());
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], -1.0);
    EXPECT_EQ(w[0], pi / 2);
    EXPECT_EQ(w[1], pi / 2);

    quadrule_subst::cheb_tc_set(3, x.data(), w.data());
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], std::cos(pi / 2));  // about 6.1e-17, as computed
    // The middle node is kept as the computed cosine, since the double for pi/2 is not exactly
    // pi/2. Replacing it by a true zero would break this check.
    EXPECT_NE(x[1], 0.0);
    EXPECT_EQ(x[2], -1.0);
    // End points carry half the weight of inner ones: pi/4 + pi/2 + pi/4 = pi, the integral of the
    // Chebyshev weight itself.
    EXPECT_EQ(w[0], pi / 4);
    EXPECT_EQ(w[1], pi / 2);
    EXPECT_EQ(w[2], pi / 4);
}

TEST(ChebyshevLobatto, IntegratesUpToDegree2nMinus3AgainstTheChebyshevWeight) {
    // The integral of x^(2k) / sqrt(1 - x^2) over [-1, 1] is pi (2k)! / (4^k k!^2).
    for (int n = 2; n <= 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> x(n), w(n);
        quadrule_subst::cheb_tc_set(n, x.data(), w.data());
        // These nodes descend from 1 to -1, the reverse of the Legendre and Hermite tables.
        for (int i = 0; i + 1 < n; ++i) EXPECT_GT(x[i], x[i + 1]);
        // Fixing both end points costs two degrees against a Gauss rule. Order 3 reaches degree 2,
        // where the ends give pi/4 + pi/4 = pi/2, as the formula does for k = 1.
        for (int k = 0; 2 * k <= 2 * n - 3; ++k) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += w[i] * std::pow(x[i], 2 * k);
            const double exact = std::numbers::pi * std::tgamma(2 * k + 1) / (std::pow(4.0, k) * std::pow(std::tgamma(k + 1), 2));
            EXPECT_NEAR(s, exact, 1e-14) << "degree " << 2 * k;
        }
    }
}

TEST(ChebyshevLobattoDeathTest, OrderBelowTwoWritesItsLinesAndFails) {
    std::vector<double> x(2), w(2);
    QUAD_EXPECT_STOP(quadrule_subst::cheb_tc_set(1, x.data(), w.data()),
                     " \nCHEB_TC_SET - Fatal error!\n  NORDER must be at least 2.\n"
                     "  The input value was NORDER =      1\n");
}

TEST(ChebyshevSecondKind, ClosedForms) {
    const double pi = d_pi();
    std::vector<double> x(2, 9.0), w(2, 9.0);
    quadrule_subst::cheb_u_set(1, x.data(), w.data());
    EXPECT_EQ(x[0], std::cos(pi / 2));
    EXPECT_DOUBLE_EQ(w[0], pi / 2);

    quadrule_subst::cheb_u_set(2, x.data(), w.data());
    EXPECT_NEAR(x[0], 0.5, 1e-15);
    EXPECT_NEAR(x[1], -0.5, 1e-15);
    EXPECT_NEAR(w[0], pi / 4, 1e-15);
    EXPECT_NEAR(w[1], pi / 4, 1e-15);

    std::vector<double> u(1, 9.0), v(1, 9.0);
    // Order 0 is accepted and leaves the 9.0 markers alone, whereas cheb_tc_set ends the process
    // for orders below 2.
    quadrule_subst::cheb_u_set(0, u.data(), v.data());
    EXPECT_EQ(u[0], 9.0);
    EXPECT_EQ(v[0], 9.0);
}

TEST(ChebyshevSecondKind, IntegratesUpToDegree2nMinus1AgainstItsWeight) {
    // The integral of x^(2k) sqrt(1 - x^2) over [-1, 1] is pi (2k)! / (4^k k! (k+1)! 2).
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> x(n), w(n);
        quadrule_subst::cheb_u_set(n, x.data(), w.data());
        for (int i = 0; i < n; ++i) {
            // The nodes stay strictly inside the interval, unlike the Lobatto rule, which includes
            // both ends.
            EXPECT_LT(std::fabs(x[i]), 1.0);
            if (i + 1 < n) {
                EXPECT_GT(x[i], x[i + 1]);
            }
        }
        for (int k = 0; 2 * k <= 2 * n - 1; ++k) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += w[i] * std::pow(x[i], 2 * k);
            // tgamma(m + 1) stands for m!. For k = 1 this is 2 pi / (4 * 1 * 2 * 2) = pi/8, and
            // order 2 agrees: two nodes at distance 0.5 with weight pi/4 each.
            const double exact =
                std::numbers::pi * std::tgamma(2 * k + 1) / (std::pow(4.0, k) * std::tgamma(k + 1) * std::tgamma(k + 2) * 2.0);
            EXPECT_NEAR(s, exact, 1e-14) << "degree " << 2 * k;
        }
    }
}

// ------------------------------------------------------------------ DGQRUL

TEST(Dgqrul, DispatchesByWeightCodeAndClearsTheErrorCode) {
    std::vector<double> x(4), w(4);
    const double none[1] = {0.0};

    // A stale 5 is planted before the call, so reading 0 afterwards shows that dgqrul cleared the
    // code itself.
    imsl_error_transfer_ = 5;
    imsl_qd::dgqrul(1, 1, 0.0, 0.0, 0, none, x.data(), w.data());
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(w[0], 2.0);
    EXPECT_EQ(imsl::iercd(), 0);

    imsl_error_transfer_ = 5;
    imsl_qd::dgqrul(3, 1, 0.0, 0.0, 0, none, x.data(), w.data());
    EXPECT_EQ(x[0], -0.7745966692414834);
    EXPECT_EQ(w[1], 0.8888888888888888);
    EXPECT_EQ(imsl::iercd(), 0);

    imsl_qd::dgqrul(2, 2, 0.0, 0.0, 0, none, x.data(), w.data());
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(w[0], d_pi() / 2);

    imsl_qd::dgqrul(2, 4, 0.0, 0.0, 0, none, x.data(), w.data());
    EXPECT_EQ(x[1], 0.7071067811865476);

    // Code 3 with no points writes nothing and still clears the code.
    imsl_error_transfer_ = 5;
    std::vector<double> u(1, 9.0), v(1, 9.0);
    imsl_qd::dgqrul(0, 3, 0.0, 0.0, 0, none, u.data(), v.data());
    EXPECT_EQ(u[0], 9.0);
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(Dgqrul, JacobiTakesBetaAsTheExponentOfOneMinusX) {
    double x = 0.0, w = 0.0;
    const double none[1] = {0.0};
    // alpha = 1, beta = 0: weight 1 + x, whose one-point rule sits at 1/3.
    imsl_qd::dgqrul(1, 5, 1.0, 0.0, 0, none, &x, &w);
    // The integral of 1 + x over [-1, 1] is 2 and that of x(1 + x) is 2/3; their quotient is the
    // node 1/3. Swapping the two exponents mirrors it to -1/3.
    EXPECT_NEAR(x, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(w, 2.0, 1e-14);
    imsl_qd::dgqrul(1, 5, 0.0, 1.0, 0, none, &x, &w);
    EXPECT_NEAR(x, -1.0 / 3.0, 1e-15);
    EXPECT_NEAR(w, 2.0, 1e-14);
}

TEST(Dgqrul, LaguerreTakesAlphaAndIgnoresBeta) {
    double x = 0.0, w = 0.0, x2 = 0.0, w2 = 0.0;
    const double none[1] = {0.0};
    imsl_qd::dgqrul(1, 6, 2.0, 0.0, 0, none, &x, &w);
    // The weight is x^2 exp(-x): its integral is Gamma(3) = 2, and the node is Gamma(4)/Gamma(3) =
    // 6/2 = 3.
    EXPECT_NEAR(x, 3.0, 1e-14);
    EXPECT_NEAR(w, 2.0, 1e-14);
    imsl_qd::dgqrul(1, 6, 2.0, 7.5, 0, none, &x2, &w2);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(w2, w);
}

TEST(Dgqrul, CodesWithoutARuleReportOneAndWriteNothing) {
    const double none[1] = {0.0};
    // The codes with a rule are 1 to 6, so these lie just outside that range on both sides and
    // further away.
    for (int code : {7, 0, 8, -3}) {
        SCOPED_TRACE(code);
        std::vector<double> x(3, 9.0), w(3, 9.0);
        // Starting from 0 makes the 1 read below the result of this call and not of the previous
        // pass.
        imsl_error_transfer_ = 0;
        imsl_qd::dgqrul(3, code, 0.0, 0.0, 0, none, x.data(), w.data());
        EXPECT_EQ(imsl::iercd(), 1);
        EXPECT_EQ(x, std::vector<double>(3, 9.0));
        EXPECT_EQ(w, std::vector<double>(3, 9.0));
    }
}

TEST(Dgqrul, FixedPointsAreIgnored) {
    const double fixed[2] = {-1.0, 1.0};
    // Every code that has a rule is run twice, first with no fixed points and a null pointer, then
    // with two points; nodes and weights must be identical, not merely close.
    for (int code = 1; code <= 6; ++code) {
        SCOPED_TRACE(code);
        std::vector<double> x1(4), w1(4), x2(4), w2(4);
        imsl_qd::dgqrul(4, code, 0.5, 0.25, 0, nullptr, x1.data(), w1.data());
        imsl_qd::dgqrul(4, code, 0.5, 0.25, 2, fixed, x2.data(), w2.data());
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(w1, w2);
    }
}

TEST(DgqrulDeathTest, AnOrderWithoutALegendreRuleEndsTheProcessLeavingTheCode) {
    std::vector<double> x(21), w(21);
    imsl_error_transfer_ = 0;
    // An unknown weight code comes back as error 1, but an illegal order does not return: the
    // message and the exit are those of legendre_set, reached through code 1.
    QUAD_EXPECT_STOP(imsl_qd::dgqrul(21, 1, 0.0, 0.0, 0, nullptr, x.data(), w.data()),
                     " \nLEGENDRE_SET - Fatal error!\n  Illegal value of NORDER =     21\n"
                     "  Legal values are 1 to 20, 32 or 64.\n");
}

}  // namespace
