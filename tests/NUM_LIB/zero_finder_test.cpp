// Zero of a function in a bracketing interval: DZBREN and the search under it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dfzero.h"
#include "imsl.h"
#include "imsl_ne.h"

namespace {

// A function that counts and records its evaluations.
struct counted {
    double (*g)(double);
    // Arguments in call order, stored before the argument is overwritten, so tests can check the
    // start-up points as well as the count.
    std::vector<double> points;
    // The returned function holds a pointer to this object, which must therefore stay in place and
    // outlive the search.
    dfzero_function fn() {
        return [this](double& x) {
            points.push_back(x);
            const double v = g(x);
            x = 1.0e30;  // nothing done to the argument may reach the interval
            return v;
        };
    }
};

double sq_minus_two(double x) { return x * x - 2.0; }
double shifted(double x) { return x - 1.5; }
double minus_one(double x) { return x - 1.0; }
// Never below 1, its value at x = 1, so both ends of [0, 3] give positive values (2 and 5).
double no_sign_change(double x) { return (x - 1.0) * (x - 1.0) + 1.0; }
// Changes sign across x = 0.7 without a zero there: about -1.43 at 0 and 0.77 at 2.
double pole(double x) { return 1.0 / (x - 0.7); }
double sq_plus_one(double x) { return x * x + 1.0; }

struct zcase {
    const char* what;
    double (*g)(double);
    // The ends may come in either order; one row passes 2 and then 1.
    double a, b, errabs, errrel;
    int maxfn;
    int code;
};

TEST(Dzbren, StatusOfEveryOutcome) {
    const std::vector<zcase> cases{
        {"no sign change, enough evaluations", no_sign_change, 0.0, 3.0, 0.0, 1e-10, 100, 4},
        {"no sign change, evaluations exhausted", no_sign_change, 0.0, 3.0, 0.0, 1e-10, 20, 5},
        {"closes on a pole", pole, 0.0, 2.0, 0.0, 1e-10, 100, 3},
        {"minimum at zero, relative tolerance only", sq_plus_one, -1.0, 2.0, 0.0, 1e-10, 100, 5},
        {"minimum at zero, absolute tolerance", sq_plus_one, -1.0, 2.0, 1e-6, 1e-10, 100, 4},
        {"simple root", sq_minus_two, 1.0, 2.0, 0.0, 1e-10, 20, 0},
        {"simple root, ends swapped", sq_minus_two, 2.0, 1.0, 0.0, 1e-10, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        counted f{c.g, {}};
        // The search moves both ends in place, so each case works on copies.
        double a = c.a, b = c.b;
        // No case expects -77, so a status left by the preceding case cannot pass for this one.
        imsl_error_transfer_ = -77;
        imsl_ne::dzbren(f.fn(), c.errabs, c.errrel, a, b, c.maxfn);
        EXPECT_EQ(imsl::iercd(), c.code);
        // The work is bounded by MAXFN (or the start-up).
        EXPECT_LE(static_cast<int>(f.points.size()), std::max(c.maxfn, 3));
        // B is always the end of smaller |f|.
        EXPECT_LE(std::abs(c.g(b)), std::abs(c.g(a)));
    }
}

TEST(Dzbren, FindsTheSquareRootOfTwoToTheTolerance) {
    // 3 - a0 gives the other end, so [1, 2] is searched in both directions with the same midpoint.
    for (double a0 : {1.0, 2.0}) {
        double a = a0, b = 3.0 - a0;
        counted f{sq_minus_two, {}};
        imsl_ne::dzbren(f.fn(), 0.0, 1e-10, a, b, 20);
        ASSERT_EQ(imsl::iercd(), 0);
        const double r = std::sqrt(2.0);
        EXPECT_LE(std::min(a, b), r);
        EXPECT_GE(std::max(a, b), r);
        // The final interval may be twice the relative tolerance wide: 1e-10 on each side of its
        // middle.
        EXPECT_LE(std::abs(a - b), 2e-10 * std::abs(b));
        EXPECT_NEAR(b, r, 2e-10 * r);
        // The first evaluation is at the midpoint.
        EXPECT_EQ(f.points.front(), 1.5);
    }
}

TEST(Dzbren, ExactZeroAtTheMidpointStopsAtOnce) {
    counted f{shifted, {}};
    double a = 1.0, b = 2.0;
    imsl_ne::dzbren(f.fn(), 0.0, 1e-10, a, b, 20);
    // f(1.5) = 0 and f(1) = -0.5: the zero becomes B as the end of smaller |f|, and the other end
    // stays in A.
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(b, 1.5);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(f.points, (std::vector<double>{1.5, 1.0}));
}

TEST(Dzbren, EqualEndsCollapseBeforeTheZeroTest) {
    counted f{minus_one, {}};
    double a = 1.0, b = 1.0;
    imsl_ne::dzbren(f.fn(), 0.0, 1e-10, a, b, 20);
    // Status 4 although f(1) is exactly 0: an interval of no width is judged by its missing sign
    // change.
    EXPECT_EQ(imsl::iercd(), 4);
    EXPECT_EQ(f.points.size(), 2u);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 1.0);
}

TEST(Dzbren, TwoEvaluationsAllowNoIteration) {
    counted f{sq_minus_two, {}};
    double a = 1.0, b = 2.0;
    imsl_ne::dzbren(f.fn(), 0.0, 1e-10, a, b, 2);
    EXPECT_EQ(imsl::iercd(), 5);
    EXPECT_EQ(f.points.size(), 2u);
    // f(1.5) = 0.25 and f(1) = -1 already bracket the root, so the midpoint has replaced 2 and,
    // being smaller in |f|, is B.
    EXPECT_EQ(b, 1.5);
    EXPECT_EQ(a, 1.0);
}

TEST(Dfzero, GuessOutsideTheIntervalIsReplacedByTheSecondEnd) {
    // 1 and 2 are the ends themselves: a guess must lie strictly inside to be used.
    for (double r : {5.0, 1.0, 2.0, -3.0}) {
        SCOPED_TRACE(r);
        counted f{sq_minus_two, {}};
        double b = 1.0, c = 2.0;
        int iflag = -1;
        dfzero_(f.fn(), b, c, r, 1e-10, 0.0, 50, iflag);
        EXPECT_EQ(iflag, 0);
        ASSERT_GE(f.points.size(), 2u);
        EXPECT_EQ(f.points[0], 2.0);
        EXPECT_EQ(f.points[1], 1.0);
        EXPECT_NEAR(b, std::sqrt(2.0), 1e-9);
        EXPECT_LE(std::abs(sq_minus_two(b)), std::abs(sq_minus_two(c)));
    }
}

TEST(Dfzero, ToleranceNeverFallsBelowTwiceTheMachineSpacing) {
    // A zero relative tolerance and a negative absolute one: the interval
    // closes to about 2**-51 relative, not further.
    counted f{sq_minus_two, {}};
    double b = 1.0, c = 2.0;
    int iflag = -1;
    dfzero_(f.fn(), b, c, 1.5, 0.0, -1.0, 200, iflag);
    EXPECT_EQ(iflag, 0);
    EXPECT_LE(std::abs(b - c), 4.0 * std::ldexp(1.0, -51) * std::abs(b) + 1e-300);
    // Doubles near 1.414 are about 2.2e-16 apart, so B may miss the rounded root by one step but
    // not by two.
    EXPECT_NEAR(b, std::sqrt(2.0), 4e-16);
    EXPECT_LT(f.points.size(), 200u);
}

}  // namespace
