// Gauss-Jacobi and generalised Gauss-Laguerre rules computed by recurrence.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quadrule_subst.h"

namespace {

// Nodes and weights are paired by index: w[i] belongs to x[i], so reordering one vector means
// reordering the other.
struct rule {
    std::vector<double> x, w;
};

// The vectors get their n elements before the call, because the routine writes through raw
// pointers and cannot grow them. n must not be negative here: it would convert to a huge unsigned
// size.
rule jacobi(int n, double a, double b) {
    rule r{std::vector<double>(n), std::vector<double>(n)};
    quadrule_subst::jacobi_com(n, r.x.data(), r.w.data(), a, b);
    return r;
}
rule laguerre(int n, double a) {
    rule r{std::vector<double>(n), std::vector<double>(n)};
    quadrule_subst::laguerre_com(n, r.x.data(), r.w.data(), a);
    return r;
}

// The integral of (1 - x)^a (1 + x)^(b + k) over [-1, 1]:
// 2^(a+b+k+1) Gamma(a+1) Gamma(b+k+1) / Gamma(a+b+k+2).
double jacobi_moment(double a, double b, int k) {
    // Working with logarithms turns the gamma quotient into a sum. lgamma gives log|Gamma|, so the
    // sign is right only while both exponents stay above -1. For a = b = 0, k = 1 this is 4 * 1 *
    // 1 / 2 = 2, the integral of 1 + x.
    return std::exp2(a + b + k + 1) *
           std::exp(std::lgamma(a + 1) + std::lgamma(b + k + 1) - std::lgamma(a + b + k + 2));
}

struct shape {
    double a, b;
};
// Every exponent is above -1, without which the weight has no finite integral. The sums a + b
// include 0, -1 and a value below -1.
const shape shapes[] = {{0.0, 0.0},  {1.0, 0.0},  {0.0, 1.0},  {0.5, -0.5}, {-0.5, -0.5},
                        {-0.25, -0.75}, {2.5, 2.5}, {-0.7, 3.0}, {3.0, 1.5}, {-0.9, -0.3}};

TEST(GaussJacobi, OnePointRuleIsTheClosedForm) {
    for (const shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "a " << s.a << " b " << s.b);
        const rule r = jacobi(1, s.a, s.b);
        // A single node must sit at the mean of the weight function and carry its whole mass. For
        // a = 1, b = 0 the node is -1/3.
        EXPECT_NEAR(r.x[0], (s.b - s.a) / (s.a + s.b + 2), 1e-15);
        EXPECT_NEAR(r.w[0] / jacobi_moment(s.a, s.b, 0), 1.0, 1e-14);
    }
    const rule legendre1 = jacobi(1, 0.0, 0.0);
    EXPECT_EQ(legendre1.x[0], 0.0);
    EXPECT_NEAR(legendre1.w[0], 2.0, 1e-15);
}

TEST(GaussJacobi, IsExactUpToDegree2nMinus1AndAscending) {
    for (const shape& s : shapes) {
        for (int n : {2, 3, 4, 5, 8, 12, 20}) {
            SCOPED_TRACE(testing::Message() << "a " << s.a << " b " << s.b << " n " << n);
            const rule r = jacobi(n, s.a, s.b);
            for (int i = 0; i + 1 < n; ++i) EXPECT_LT(r.x[i], r.x[i + 1]);
            EXPECT_GT(r.x[0], -1.0);
            EXPECT_LT(r.x[n - 1], 1.0);
            // Powers of 1 + x span the same polynomials as powers of x, but their moments are
            // positive. Odd powers of x would integrate to 0 for equal exponents, leaving nothing
            // to divide by.
            for (int k = 0; k <= 2 * n - 1; ++k) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i) sum += r.w[i] * std::pow(1.0 + r.x[i], k);
                EXPECT_NEAR(sum / jacobi_moment(s.a, s.b, k), 1.0, 1e-12) << "degree " << k;
            }
        }
    }
}

TEST(GaussJacobi, EqualExponentsGiveASymmetricRule) {
    const rule l2 = jacobi(2, 0.0, 0.0);
    EXPECT_NEAR(l2.x[0], -1.0 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(l2.x[1], 1.0 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(l2.w[0], 1.0, 1e-15);
    EXPECT_NEAR(l2.w[1], 1.0, 1e-15);
    for (double a : {0.0, 1.5, -0.5}) {
        const rule r = jacobi(7, a, a);
        for (int i = 0; i < 7; ++i) {
            // With seven points, i = 3 compares the middle node with its own negative, which
            // forces it to 0 within half the tolerance.
            EXPECT_NEAR(r.x[i], -r.x[6 - i], 1e-15);
            EXPECT_NEAR(r.w[i], r.w[6 - i], 1e-12 * r.w[i]);
        }
    }
}

TEST(GaussJacobi, ChebyshevWeightGivesTheGaussChebyshevRule) {
    // alpha = beta = -1/2: nodes cos((2i - 1) pi / (2n)), every weight pi/n.
    for (int n : {2, 3, 6, 11}) {
        SCOPED_TRACE(n);
        const rule r = jacobi(n, -0.5, -0.5);
        for (int i = 1; i <= n; ++i) {
            // The cosine falls as i grows while the nodes ascend, hence the index n - i. For n =
            // 2, i = 1 gives cos(pi/4) = 0.707, stored in x[1].
            EXPECT_NEAR(r.x[n - i], std::cos((2 * i - 1) * std::numbers::pi / (2 * n)), 1e-15);
            EXPECT_NEAR(r.w[n - i], std::numbers::pi / n, 1e-13);
        }
    }
}

TEST(GaussJacobi, WeightsFollowTheirNodesWhenTheExponentsDiffer) {
    // Weight (1 + x)^3 puts the heavy weights near x = 1, at the end of the
    // ascending nodes.
    const rule r = jacobi(5, 0.0, 3.0);
    EXPECT_GT(r.w[4], r.w[0]);
    // Swapping the exponents mirrors the weight function about 0, so node i matches node 4 - i
    // with its sign changed, and the weights must be mirrored with the nodes.
    const rule m = jacobi(5, 3.0, 0.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(m.x[i], -r.x[4 - i], 1e-14);
        EXPECT_NEAR(m.w[i], r.w[4 - i], 1e-12 * r.w[4 - i]);
    }
}

TEST(GaussLaguerre, OnePointRuleIsTheClosedForm) {
    for (double a : {0.0, 2.0, -0.5, 1.25}) {
        SCOPED_TRACE(a);
        const rule r = laguerre(1, a);
        // The mean of x^a exp(-x) is Gamma(a + 2) / Gamma(a + 1) = a + 1, so a = 1.25 puts the
        // node at 2.25.
        EXPECT_NEAR(r.x[0], a + 1.0, 1e-14);
        EXPECT_NEAR(r.w[0] / std::tgamma(a + 1.0), 1.0, 1e-14);
    }
}

TEST(GaussLaguerre, IsExactUpToDegree2nMinus1AndAscending) {
    // The integral of x^(a+k) exp(-x) over (0, inf) is Gamma(a + k + 1).
    for (double a : {0.0, 1.0, -0.5, 2.5, -0.9}) {
        for (int n : {2, 3, 5, 8, 12, 16}) {
            SCOPED_TRACE(testing::Message() << "a " << a << " n " << n);
            const rule r = laguerre(n, a);
            EXPECT_GT(r.x[0], 0.0);
            for (int i = 0; i + 1 < n; ++i) EXPECT_LT(r.x[i], r.x[i + 1]);
            for (int k = 0; k <= 2 * n - 1; ++k) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i) sum += r.w[i] * std::pow(r.x[i], k);
                // The quotient makes the tolerance relative, which is needed because the moments
                // grow beyond 1e37 for n = 16.
                EXPECT_NEAR(sum / std::tgamma(a + k + 1.0), 1.0, 1e-11) << "degree " << k;
            }
        }
    }
    // The classical two-point rule: nodes 2 -+ sqrt(2), weights (2 +- sqrt(2))/4.
    const rule c = laguerre(2, 0.0);
    EXPECT_NEAR(c.x[0], 2.0 - std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(c.x[1], 2.0 + std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(c.w[0], (2.0 + std::sqrt(2.0)) / 4.0, 1e-15);
    EXPECT_NEAR(c.w[1], (2.0 - std::sqrt(2.0)) / 4.0, 1e-15);
}

TEST(GaussJacobiLaguerre, NoPointsWriteNothing) {
    for (int n : {0, -3}) {
        // The routines are called directly because the helpers above size their vectors by n. The
        // 9.0 entries reveal any write.
        std::vector<double> x(2, 9.0), w(2, 9.0);
        quadrule_subst::jacobi_com(n, x.data(), w.data(), 0.5, 0.5);
        quadrule_subst::laguerre_com(n, x.data(), w.data(), 0.5);
        EXPECT_EQ(x, std::vector<double>(2, 9.0));
        EXPECT_EQ(w, std::vector<double>(2, 9.0));
    }
}

TEST(GaussJacobiLaguerre, RecurrenceAndHelpers) {
    // Monic Laguerre polynomial of degree 2 for a = 0: x^2 - 4x + 2.
    const double b[2] = {1.0, 3.0};  // a + 2i - 1
    // The leading 0 removes the term before degree 0 from the recurrence.
    const double c[2] = {0.0, 1.0};  // (i - 1)(a + i - 1)
    double p2 = 0.0, dp2 = 0.0, p1 = 0.0;
    // At x = 3 the recurrence gives p1 = 3 - 1 = 2, then p2 = (3 - 3) * 2 - 1 * 1 = -1, with
    // derivative 2. These small integers are exact in a double, so equality is tested.
    quadrule_subst::laguerre_recur(p2, dp2, p1, 3.0, 2, 0.0, b, c);
    EXPECT_EQ(p2, 9.0 - 12.0 + 2.0);
    EXPECT_EQ(dp2, 2.0 * 3.0 - 4.0);
    EXPECT_EQ(p1, 3.0 - 1.0);

    double x = 0.5;
    // x is both the starting guess and the result: 0.5 moves to the nearby smaller root, about
    // 0.586.
    quadrule_subst::laguerre_root(x, 2, 0.0, dp2, p1, b, c);
    EXPECT_NEAR(x, 2.0 - std::sqrt(2.0), 1e-15);

    double v[5] = {1, 2, 3, 4, 5};
    quadrule_subst::dvec_reverse(5, v);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{5, 4, 3, 2, 1}));
    // This starts from the already reversed 5 4 3 2 1. An even length has no middle element, and
    // the fifth entry lies outside the range and must stay 1.
    quadrule_subst::dvec_reverse(4, v);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{2, 3, 4, 5, 1}));
    double s = 1.0, t = 2.0;
    quadrule_subst::d_swap(s, t);
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(t, 1.0);
}

}  // namespace
