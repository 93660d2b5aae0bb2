// Adaptive Gauss-Kronrod integration: DQDAGS and the rules and loop beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "imsl.h"
#include "imsl_qd.h"
#include "quadpack_subst.h"
#include "quadrature_support.h"

namespace {

using quadpack_subst::integrand;

// DQDAGS with a count of the integrand's evaluations and the points used.
struct counted {
    int calls = 0;
    std::vector<double> points;
};

struct outcome {
    double result = -1.0;
    double errest = -1.0;
    int code = -1;
};

outcome dqdags(const std::function<double(double)>& f, double a, double b, double errabs, double errrel,
               counted* c = nullptr) {
    outcome o;
    imsl_error_transfer_ = -99;
    imsl_qd::dqdags(
        [&](double x) {
            if (c) {
                ++c->calls;
                c->points.push_back(x);
            }
            return f(x);
        },
        a, b, errabs, errrel, o.result, o.errest);
    o.code = imsl::iercd();
    return o;
}

TEST(Dqdags, SquareOnTheUnitIntervalIsExactAtTheFirstEstimate) {
    counted c;
    const outcome o = dqdags([](double x) { return x * x; }, 0.0, 1.0, 1e-4, 1e-4, &c);
    EXPECT_EQ(o.code, 0);
    EXPECT_NEAR(o.result, 1.0 / 3.0, 2e-16);
    EXPECT_GE(o.errest, 0.0);
    EXPECT_LT(o.errest, 1e-14);
    EXPECT_EQ(c.calls, 21);
}

TEST(Dqdags, TakesIntegrandsWithTheirArgumentByReference) {
    // An integrand of the routine style, which may even write its argument.
    struct fn {
        static double square(double& x) {
            const double v = x * x;
            x = 99.0;
            return v;
        }
        static double cube(const double& x) { return x * x * x; }
    };
    double result = 0.0, errest = 0.0;
    imsl_qd::dqdags(fn::square, 0.0, 1.0, 1e-4, 1e-4, result, errest);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_NEAR(result, 1.0 / 3.0, 2e-16);
    imsl_qd::dqdags(fn::cube, 0.0, 2.0, 1e-4, 1e-4, result, errest);
    EXPECT_NEAR(result, 4.0, 1e-15);
}

TEST(Dqdags, KnownIntegrals) {
    struct row {
        const char* name;
        double (*f)(double);
        double a, b, tol, exact;
    };
    const row rows[] = {
        {"exp", [](double x) { return std::exp(x); }, 0.0, 1.0, 1e-12, std::numbers::e - 1.0},
        {"sin", [](double x) { return std::sin(x); }, 0.0, std::numbers::pi, 1e-12, 2.0},
        {"runge", [](double x) { return 1.0 / (1.0 + 25.0 * x * x); }, -1.0, 1.0, 1e-12, 0.4 * std::atan(5.0)},
        {"sqrt", [](double x) { return std::sqrt(x); }, 0.0, 1.0, 1e-10, 2.0 / 3.0},
        {"inverse sqrt", [](double x) { return 1.0 / std::sqrt(x); }, 0.0, 1.0, 1e-4, 2.0},
        {"log", [](double x) { return std::log(x); }, 0.0, 1.0, 1e-8, -1.0},
        {"kink", [](double x) { return std::fabs(x - 1.0 / 3.0); }, 0.0, 1.0, 1e-10, 5.0 / 18.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        counted c;
        const outcome o = dqdags(r.f, r.a, r.b, r.tol, r.tol, &c);
        EXPECT_EQ(o.code, 0);
        EXPECT_NEAR(o.result, r.exact, std::max(r.tol, r.tol * std::fabs(r.exact)));
        EXPECT_LE(std::fabs(o.result - r.exact), std::max(o.errest, 1e-15));
        // The end points are never evaluated.
        for (double x : c.points) {
            EXPECT_NE(x, r.a);
            EXPECT_NE(x, r.b);
        }
        EXPECT_EQ(c.calls % 21, 0);
        EXPECT_EQ((c.calls / 21) % 2, 1);  // first estimate plus two rules per bisection
    }
}

TEST(Dqdags, EmptyAndReversedIntervals) {
    counted c;
    const outcome same = dqdags([](double x) { return std::exp(x); }, 0.5, 0.5, 1e-4, 1e-4, &c);
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(same.result, 0.0);
    EXPECT_EQ(same.errest, 0.0);
    EXPECT_EQ(c.calls, 21);

    const outcome fwd = dqdags([](double x) { return std::sqrt(x); }, 0.0, 1.0, 1e-8, 1e-8);
    const outcome rev = dqdags([](double x) { return std::sqrt(x); }, 1.0, 0.0, 1e-8, 1e-8);
    EXPECT_EQ(rev.code, 0);
    EXPECT_NEAR(rev.result, -2.0 / 3.0, 1e-8);
    EXPECT_NEAR(rev.result, -fwd.result, 1e-15);
    EXPECT_GE(rev.errest, 0.0);

    counted z;
    const outcome zero = dqdags([](double) { return 0.0; }, -2.0, 3.0, 1e-4, 1e-4, &z);
    EXPECT_EQ(zero.code, 0);
    EXPECT_EQ(zero.result, 0.0);
    EXPECT_EQ(zero.errest, 0.0);
    EXPECT_EQ(z.calls, 21);
}

TEST(Dqdags, TolerancesThatCannotBeMetGiveCodeSixWithoutEvaluation) {
    counted c;
    const outcome bad = dqdags([](double x) { return x; }, 0.0, 1.0, 0.0, 1e-15, &c);
    EXPECT_EQ(bad.code, 6);
    EXPECT_EQ(bad.result, 0.0);
    EXPECT_EQ(bad.errest, 0.0);
    EXPECT_EQ(c.calls, 0);
    // The bound is max(50 eps, 5e-29) = 1.1102230246251565e-14.
    EXPECT_EQ(dqdags([](double x) { return x; }, 0.0, 1.0, -1.0, 1.1102230246251565e-14).code, 0);
    EXPECT_EQ(dqdags([](double x) { return x; }, 0.0, 1.0, -1.0, std::nextafter(1.1102230246251565e-14, 0.0)).code,
              6);
    const outcome ok = dqdags([](double x) { return x; }, 0.0, 1.0, 0.0, 1e-13);
    EXPECT_EQ(ok.code, 0);
    EXPECT_NEAR(ok.result, 0.5, 1e-15);
}

TEST(Dqdags, NonIntegrableSingularities) {
    // Inside the interval: the subinterval around 0.3 becomes too small to halve.
    const outcome inside = dqdags([](double x) { return 1.0 / std::fabs(x - 0.3); }, 0.0, 1.0, 1e-4, 1e-4);
    EXPECT_EQ(inside.code, 3);
    // At the end point the smallness test is relative to the end point 0 and
    // never met: the 1000 subintervals run out.
    const outcome at_end = dqdags([](double x) { return 1.0 / x; }, 0.0, 1.0, 1e-4, 1e-4);
    EXPECT_EQ(at_end.code, 1);
    EXPECT_GT(at_end.result, 10.0);
}

TEST(Dqdags, RoundOffNoiseIsReported) {
    // A smooth integrand with relative noise of 1e-9 and a request for
    // 1e-14: bisection stops reducing the error estimates. This shows only
    // that the noise ends in code 2; the threshold of the halving count is
    // pinned by RoundOffCountStopsAtItsSixthStep.
    auto noisy = [](double x) {
        std::uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        u ^= u >> 33;
        u *= 0xff51afd7ed558ccdULL;
        u ^= u >> 33;
        const double r = static_cast<double>(u >> 11) * 0x1p-53 - 0.5;
        return std::exp(x) * (1.0 + 2e-9 * r);
    };
    const outcome o = dqdags(noisy, 0.0, 1.0, 0.0, 1e-13);
    EXPECT_EQ(o.code, 2);
    EXPECT_NEAR(o.result, std::numbers::e - 1.0, 1e-8);
}

// The round-off count of the bisection pins its threshold of six. The step
// 1 | 2 at x = 0.5 has a true error on [0, 1] only; its two halves are
// constant, and the error estimate of a constant piece is the round-off floor
// 50*eps*|area|, which halves with the piece while its area is exact. From
// the second bisection on, every halving gives halves whose areas agree with
// the whole and whose floors add up to its floor: one count per step. The
// requested 1e-20 is below every floor, so nothing else stops the loop. The
// counts reach 5 at subinterval 7 and the loop goes on; they reach 6 at
// subinterval 8 and the loop stops there with code 2 (a threshold of 5 or 7
// would stop at 7 or 9).
TEST(Dqag, RoundOffCountStopsAtItsSixthStep) {
    std::vector<int> iwork(50);
    std::vector<double> work(200);
    double result = 0, abserr = 0;
    int neval = -1, ier = -1, last = -1;
    quadpack_subst::dqag([](double x) { return x < 0.5 ? 1.0 : 2.0; }, 0.0, 1.0, 1e-20, 0.0, 2, result, abserr, neval,
                         ier, 50, 200, last, iwork.data(), work.data());
    EXPECT_EQ(ier, 2);
    EXPECT_EQ(last, 8);
    EXPECT_NEAR(result, 1.5, 1e-14);
    // One limit short of the sixth count: the limit is reported instead.
    quadpack_subst::dqag([](double x) { return x < 0.5 ? 1.0 : 2.0; }, 0.0, 1.0, 1e-20, 0.0, 2, result, abserr, neval,
                         ier, 7, 28, last, iwork.data(), work.data());
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(last, 7);
}

TEST(Dqag, EvaluationCountMatchesTheCallsForEveryRule) {
    std::vector<int> iwork(50);
    std::vector<double> work(200);
    for (int key = 0; key <= 7; ++key) {
        SCOPED_TRACE(key);
        const int rule = key < 1 ? 1 : (key > 6 ? 6 : key);
        const int points = rule == 1 ? 15 : 10 * rule + 1;
        int calls = 0;
        double result = 0, abserr = 0;
        int neval = -1, ier = -1, last = -1;
        quadpack_subst::dqag(
            [&](double x) {
                ++calls;
                return std::sqrt(x);
            },
            0.0, 1.0, 1e-7, 0.0, key, result, abserr, neval, ier, 50, 200, last, iwork.data(), work.data());
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(neval, calls);
        EXPECT_EQ(neval, points * (2 * (last - 1) + 1));
        EXPECT_NEAR(result, 2.0 / 3.0, 1e-7);
    }
}

TEST(Dqag, RefusesTooLittleWorkSpace) {
    std::vector<int> iwork(10);
    std::vector<double> work(40);
    int calls = 0;
    double result = 7, abserr = 7;
    int neval = 7, ier = 7, last = 7;
    auto f = [&](double x) {
        ++calls;
        return x;
    };
    quadpack_subst::dqag(f, 0.0, 1.0, 1e-4, 1e-4, 2, result, abserr, neval, ier, 10, 39, last, iwork.data(),
                         work.data());
    EXPECT_EQ(ier, 6);
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(abserr, 0.0);
    EXPECT_EQ(neval, 0);
    EXPECT_EQ(last, 0);
    quadpack_subst::dqag(f, 0.0, 1.0, 1e-4, 1e-4, 2, result, abserr, neval, ier, 0, 40, last, iwork.data(),
                         work.data());
    EXPECT_EQ(ier, 6);
    EXPECT_EQ(calls, 0);
    // One subinterval allowed and not enough: code 1 with the first estimate.
    quadpack_subst::dqag([](double x) { return std::sqrt(x); }, 0.0, 1.0, 1e-12, 0.0, 2, result, abserr, neval, ier, 1,
                         4, last, iwork.data(), work.data());
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(last, 1);
    EXPECT_NEAR(result, 2.0 / 3.0, 1e-3);
}

// ------------------------------------------------------------------ rules

using rule_fn = void (*)(const integrand&, double, double, double&, double&, double&, double&);
struct rule_case {
    rule_fn fn;
    int gauss;  // points of the embedded Gauss rule
};
const rule_case rules[] = {{quadpack_subst::dqk15, 7},  {quadpack_subst::dqk21, 10}, {quadpack_subst::dqk31, 15},
                           {quadpack_subst::dqk41, 20}, {quadpack_subst::dqk51, 25}, {quadpack_subst::dqk61, 30}};

TEST(KronrodRules, AreExactUpToDegree3nPlus1) {
    for (const rule_case& rc : rules) {
        SCOPED_TRACE(2 * rc.gauss + 1);
        for (int k = 0; k <= 3 * rc.gauss + 1; ++k) {
            double result, abserr, resabs, resasc;
            rc.fn([k](double x) { return std::pow(x, k); }, 0.0, 1.0, result, abserr, resabs, resasc);
            EXPECT_NEAR(result * (k + 1), 1.0, 5e-15) << "degree " << k;
            EXPECT_NEAR(resabs * (k + 1), 1.0, 5e-15) << "degree " << k;
        }
    }
}

TEST(KronrodRules, ErrorEstimateOfTheEmbeddedGaussRule) {
    // Up to degree 2n-1 the Gauss and Kronrod sums agree and the estimate is
    // the round-off floor 50 eps |integral| (wrong Gauss weights would show
    // here); for an oscillating integrand the estimate covers the true error.
    for (const rule_case& rc : rules) {
        SCOPED_TRACE(2 * rc.gauss + 1);
        const int n = rc.gauss;
        double result, abserr, resabs, resasc;
        for (int k = 0; k <= 2 * n - 1; ++k) {
            rc.fn([k](double x) { return std::pow(x, k); }, 0.0, 1.0, result, abserr, resabs, resasc);
            EXPECT_LE(abserr, 50.0 * 0x1p-52 * resabs * (1 + 1e-12)) << "degree " << k;
        }
        rc.fn([](double x) { return std::cos(20.0 * x); }, -1.0, 1.0, result, abserr, resabs, resasc);
        EXPECT_GE(abserr, std::fabs(result - std::sin(20.0) / 10.0));
    }
}

TEST(KronrodRules, GaussAbscissaeAreTheGaussLegendreNodes) {
    // On [-1, 1] the rule evaluates at the table abscissae themselves: first
    // the centre, then the Gauss pairs from the outermost inwards, left
    // before right, then the Kronrod-only pairs.
    for (const rule_case& rc : rules) {
        const int n = rc.gauss;
        SCOPED_TRACE(2 * n + 1);
        std::vector<double> pts;
        double result, abserr, resabs, resasc;
        rc.fn(
            [&](double x) {
                pts.push_back(x);
                return 1.0;
            },
            -1.0, 1.0, result, abserr, resabs, resasc);
        ASSERT_EQ(static_cast<int>(pts.size()), 2 * n + 1);
        EXPECT_EQ(pts[0], 0.0);
        EXPECT_NEAR(result, 2.0, 4e-16);
        const int pairs = n / 2;
        for (int j = 0; j < n; ++j) {
            const double left = pts[1 + 2 * j], right = pts[2 + 2 * j];
            EXPECT_EQ(left, -right);
            EXPECT_LT(left, 0.0);
            if (j != 0 && j != pairs) {
                EXPECT_GT(left, pts[2 * j - 1]);  // moving inwards
            }
        }
        for (int j = 0; j < pairs; ++j) {
            const double g = pts[2 + 2 * j];
            quadtest::quad x, w;
            quadtest::legendre_node(n, g, x, w);
            EXPECT_EQ(g, static_cast<double>(x)) << "Gauss abscissa " << j + 1;
        }
        // Kronrod-only abscissae interlace with the Gauss ones.
        std::set<double> all(pts.begin(), pts.end());
        EXPECT_EQ(static_cast<int>(all.size()), 2 * n + 1);
        std::set<double> gauss;
        for (int j = 0; j < pairs; ++j) gauss.insert(pts[2 + 2 * j]);
        if (n % 2 == 1) gauss.insert(0.0);
        bool last_gauss = true;  // the outermost abscissa is a Kronrod one
        for (auto it = all.rbegin(); it != all.rend() && *it > 0.0; ++it) {
            const bool g = gauss.count(*it) > 0;
            EXPECT_NE(g, last_gauss) << *it;
            last_gauss = g;
        }
    }
}

TEST(KronrodRules, TwentyOnePointRuleHoldsThePublishedFigures) {
    // The abscissae and Kronrod weights of the 21-point rule as published with
    // the rule (33 digits), read as doubles. On [-1, 1] the rule evaluates at
    // -XGK(j) and +XGK(j) themselves, and an integrand that is 1 at one
    // abscissa and 0 elsewhere gives that abscissa's weight as the result.
    const double xgk[11] = {0.995657163025808080735527280689003, 0.973906528517171720077964012084452,
                            0.930157491355708226001207180059508, 0.865063366688984510732096688423493,
                            0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
                            0.562757134668604683339000099272694, 0.433395394129247190799265943165784,
                            0.294392862701460198131126603103866, 0.148874338981631210884826001129720,
                            0.0};
    const double wgk[11] = {0.011694638867371874278064396062192, 0.032558162307964727478818972459390,
                            0.054755896574351996031381300244580, 0.075039674810919952767043140916190,
                            0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
                            0.123491976262065851077958109831074, 0.134709217311473325928054001771707,
                            0.142775938577060080797094273138717, 0.147739104901338491374841515972068,
                            0.149445554002916905664936468389821};
    std::vector<double> pts;
    double result, abserr, resabs, resasc;
    quadpack_subst::dqk21(
        [&](double x) {
            pts.push_back(x);
            return 0.0;
        },
        -1.0, 1.0, result, abserr, resabs, resasc);
    ASSERT_EQ(pts.size(), 21u);
    EXPECT_EQ(pts[0], xgk[10]);
    for (int j = 1; j <= 5; ++j) {
        // Gauss abscissae XGK(2j), then the Kronrod-only ones XGK(2j - 1).
        EXPECT_EQ(pts[2 * j - 1], -xgk[2 * j - 1]) << j;
        EXPECT_EQ(pts[2 * j], xgk[2 * j - 1]) << j;
        EXPECT_EQ(pts[9 + 2 * j], -xgk[2 * j - 2]) << j;
        EXPECT_EQ(pts[10 + 2 * j], xgk[2 * j - 2]) << j;
    }
    for (int k = 0; k < 11; ++k) {
        quadpack_subst::dqk21([&](double x) { return x == xgk[k] ? 1.0 : 0.0; }, -1.0, 1.0, result, abserr,
                              resabs, resasc);
        EXPECT_EQ(result, wgk[k]) << "weight " << k + 1;
    }
}

// ----------------------------------------------------------------- dqpsrt

TEST(Dqpsrt, KeepsTheListByDecreasingErrorWithTiesAbove) {
    struct row {
        const char* what;
        std::vector<double> elist;   // errors of subintervals 1..last
        std::vector<int> iord_in;    // order before the bisection (last-1 entries)
        int maxerr;                  // the subinterval just halved
        std::vector<int> iord_out;   // expected order
    };
    const row rows[] = {
        // Halved subinterval 1 (0.5) and new 3 (0.2) below subinterval 2 (1.0).
        {"both below", {0.5, 1.0, 0.2}, {1, 2}, 1, {2, 1, 3}},
        {"both above", {3.0, 1.0, 2.0}, {1, 2}, 1, {1, 3, 2}},
        {"tie goes above", {1.0, 1.0, 0.1}, {1, 2}, 1, {1, 2, 3}},
        {"new one ties above", {2.0, 1.0, 1.0}, {1, 2}, 1, {1, 3, 2}},
        {"in the middle", {0.6, 0.55, 0.5, 0.7, 0.2}, {4, 1, 3}, 2, {4, 1, 2, 3, 5}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const int last = static_cast<int>(r.elist.size());
        std::vector<int> iord(10, 0);
        // Before the call the halved subinterval heads the list.
        iord[0] = r.maxerr;
        for (int i = 0, k = 1; i < static_cast<int>(r.iord_in.size()); ++i)
            if (r.iord_in[i] != r.maxerr) iord[k++] = r.iord_in[i];
        int maxerr = r.maxerr, nrmax = 1;
        double ermax = -1.0;
        quadpack_subst::dqpsrt(10, last, maxerr, ermax, r.elist.data(), iord.data(), nrmax);
        EXPECT_EQ(std::vector<int>(iord.begin(), iord.begin() + last), r.iord_out);
        EXPECT_EQ(maxerr, r.iord_out[0]);
        EXPECT_EQ(ermax, r.elist[r.iord_out[0] - 1]);
    }
}

}  // namespace
