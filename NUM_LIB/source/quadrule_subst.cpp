#include "quadrule_subst.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "d1mach.h"
#include "farray.h"
#include "ffmt.h"
#include "units.h"
#include "vec1.h"

namespace quadrule_subst {

namespace {

// One tabulated rule: its order and its points and weights (1..n).
struct held_rule {
    int n;
    const double* x;
    const double* w;
};

#include "quadrule_subst_tables.inc"

using vec1 = numlib::vec1<double>;
using cvec1 = numlib::vec1<const double>;

template <std::size_t N>
const held_rule* find_rule(const held_rule (&rules)[N], int n) {
    for (const held_rule& r : rules)
        if (r.n == n) return &r;
    return nullptr;
}

void copy_rule(const held_rule& r, double* xtab, double* weight) {
    for (int i = 0; i < r.n; ++i) {
        xtab[i] = r.x[i];
        weight[i] = r.w[i];
    }
}

// A rule routine asked for an order it cannot serve: the lines go to
// standard output and the process ends as failed. Returning would leave the
// caller with points and weights that were never written.
[[noreturn]] void fatal_stop(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) units::write_line(units::stdout_unit, l);
    units::flush(units::stdout_unit);
    std::exit(1);
}

constexpr double newton_eps = std::numeric_limits<double>::epsilon();  // 2^-52
constexpr int newton_max_steps = 10;

// The three-term recurrence of monic orthogonal polynomials at x, from the
// value first of the degree-1 polynomial: p2 the polynomial of degree NORDER,
// dp2 its derivative, p1 the polynomial of degree NORDER - 1.
void three_term(double& p2, double& dp2, double& p1, double x, double first, int norder,
                const double* b, const double* c) {
    cvec1 bb{b}, cc{c};
    p1 = 1.0;
    double dp1 = 0.0;
    p2 = first;
    dp2 = 1.0;
    for (int i = 2; i <= norder; ++i) {
        const double p0 = p1;
        const double dp0 = dp1;
        p1 = p2;
        dp1 = dp2;
        p2 = (x - bb(i)) * p1 - cc(i) * p0;
        dp2 = (x - bb(i)) * dp1 + p1 - cc(i) * dp0;
    }
}

// Newton polishing of the root estimate x, at most 10 steps; dp2 and p1 are
// those of the last evaluation. `recur(p2, dp2, p1, x)` evaluates the
// recurrence of the rule.
template <class Recur>
void newton(double& x, double& dp2, double& p1, Recur recur) {
    for (int step = 1; step <= newton_max_steps; ++step) {
        double p2 = 0.0;
        recur(p2, dp2, p1, x);
        const double d = p2 / dp2;
        x = x - d;
        if (std::fabs(d) <= newton_eps * (std::fabs(x) + 1.0)) return;
    }
}

}  // namespace

void legendre_set(int norder, double* xtab, double* weight) {
    if (const held_rule* r = find_rule(legendre_rules, norder)) {
        copy_rule(*r, xtab, weight);
        return;
    }
    fatal_stop({" ", "LEGENDRE_SET - Fatal error!", "  Illegal value of NORDER = " + ffmt::i(norder, 6),
                "  Legal values are 1 to 20, 32 or 64."});
}

void cheb_tc_set(int norder, double* xtab, double* weight) {
    if (norder < 2) {
        fatal_stop({" ", "CHEB_TC_SET - Fatal error!", "  NORDER must be at least 2.",
                    "  The input value was NORDER = " + ffmt::i(norder, 6)});
    }
    const int n = norder;
    const double pi = d_pi();
    vec1 x{xtab}, w{weight};
    for (int i = 1; i <= n; ++i) x(i) = std::cos(static_cast<double>(i - 1) * pi / static_cast<double>(n - 1));
    w(1) = pi / static_cast<double>(2 * n - 2);
    for (int i = 2; i <= n - 1; ++i) w(i) = pi / static_cast<double>(n - 1);
    w(n) = pi / static_cast<double>(2 * n - 2);
}

void cheb_u_set(int norder, double* xtab, double* weight) {
    const int n = norder;
    const double pi = d_pi();
    vec1 x{xtab}, w{weight};
    for (int i = 1; i <= n; ++i) {
        const double theta = static_cast<double>(i) * pi / static_cast<double>(n + 1);
        x(i) = std::cos(theta);
        const double s = std::sin(theta);
        w(i) = pi * (s * s) / static_cast<double>(n + 1);
    }
}

void hermite_set(int norder, double* xtab, double* weight) {
    if (norder == 1) {
        // The single weight is the square root of the library's pi, one unit
        // in the last place below the double nearest to sqrt(pi).
        xtab[0] = 0.0;
        weight[0] = std::sqrt(d_pi());
        return;
    }
    if (norder >= 1 && norder <= 64) {
        if (const held_rule* r = find_rule(hermite_rules, norder)) {
            copy_rule(*r, xtab, weight);
            return;
        }
    }
    fatal_stop({" ", "HERMITE_SET - Fatal error!", "  Illegal value of NORDER = " + ffmt::i(norder, 6),
                "  Legal values are 1 to 20,", "  30, 32, 40, 50, 60 and 64."});
}

void jacobi_recur(double& p2, double& dp2, double& p1, double x, int norder, double alpha,
                  double beta, const double* b, const double* c) {
    three_term(p2, dp2, p1, x, x + (alpha - beta) / (alpha + beta + 2.0), norder, b, c);
}

void laguerre_recur(double& p2, double& dp2, double& p1, double x, int norder, double alpha,
                    const double* b, const double* c) {
    three_term(p2, dp2, p1, x, x - alpha - 1.0, norder, b, c);
}

void jacobi_root(double& x, int norder, double alpha, double beta, double& dp2, double& p1,
                 const double* b, const double* c) {
    newton(x, dp2, p1, [&](double& p2, double& dp, double& q, double at) {
        jacobi_recur(p2, dp, q, at, norder, alpha, beta, b, c);
    });
}

void laguerre_root(double& x, int norder, double alpha, double& dp2, double& p1, const double* b,
                   const double* c) {
    newton(x, dp2, p1, [&](double& p2, double& dp, double& q, double at) {
        laguerre_recur(p2, dp, q, at, norder, alpha, b, c);
    });
}

void jacobi_com(int norder, double* xtab, double* weight, double alpha, double beta) {
    const int n = norder;
    if (n < 1) return;
    farray<double, 1> bvec, cvec;
    bvec.allocate(n);
    cvec.allocate(n);
    const double ab = alpha + beta;

    for (int i = 1; i <= n; ++i) {
        const double di = i;
        if (ab == 0.0 || beta - alpha == 0.0) {
            bvec(i) = 0.0;
        } else {
            bvec(i) = ab * (beta - alpha) / ((ab + 2.0 * di) * (ab + 2.0 * di - 2.0));
        }
        if (i == 1) {
            cvec(i) = 0.0;
        } else if (i == 2 && ab + 1.0 == 0.0) {
            // alpha + beta = -1 (the Chebyshev weight among them): the factor
            // alpha + beta + 1 stands above and below the fraction and is
            // cancelled, where it would otherwise give 0/0.
            cvec(i) = 4.0 * (alpha + 1.0) * (beta + 1.0) / ((ab + 3.0) * ((ab + 2.0) * (ab + 2.0)));
        } else {
            const double t = ab + 2.0 * di - 2.0;
            cvec(i) = 4.0 * (di - 1.0) * (alpha + di - 1.0) * (beta + di - 1.0) * (ab + di - 1.0) /
                      ((ab + 2.0 * di - 1.0) * (t * t) * (ab + 2.0 * di - 3.0));
        }
    }

    // Integral of the weight function times the product of the couplings.
    const double delta = std::exp(std::lgamma(alpha + 1.0) + std::lgamma(beta + 1.0) - std::lgamma(ab + 2.0));
    double cc = delta * std::exp2(ab + 1.0);
    for (int i = 2; i <= n; ++i) cc *= cvec(i);

    // Roots from the largest down, each started from an estimate built from
    // the roots already found.
    vec1 xt{xtab}, wt{weight};
    const double dn = n;
    for (int i = 1; i <= n; ++i) {
        double x = 0.0;
        if (i == 1) {
            const double an = alpha / dn;
            const double bn = beta / dn;
            const double r1 = (1.0 + alpha) * (2.78 / (4.0 + dn * dn) + 0.768 * an / dn);
            const double r2 = 1.0 + 1.48 * an + 0.96 * bn + 0.452 * an * an + 0.83 * an * bn;
            x = (r2 - r1) / r2;
        } else if (i == 2) {
            const double r1 = (4.1 + alpha) / ((1.0 + alpha) * (1.0 + 0.156 * alpha));
            const double r2 = 1.0 + 0.06 * (dn - 8.0) * (1.0 + 0.12 * alpha) / dn;
            const double r3 = 1.0 + 0.012 * beta * (1.0 + 0.25 * std::fabs(alpha)) / dn;
            x = xt(1) - r1 * r2 * r3 * (1.0 - xt(1));
        } else if (i == 3) {
            const double r1 = (1.67 + 0.28 * alpha) / (1.0 + 0.37 * alpha);
            const double r2 = 1.0 + 0.22 * (dn - 8.0) / dn;
            const double r3 = 1.0 + 8.0 * beta / ((6.28 + beta) * dn * dn);
            x = xt(2) - r1 * r2 * r3 * (xt(1) - xt(2));
        } else if (i < n - 1) {
            x = 3.0 * xt(i - 1) - 3.0 * xt(i - 2) + xt(i - 3);
        } else if (i == n - 1) {
            const double r1 = (1.0 + 0.235 * beta) / (0.766 + 0.119 * beta);
            const double r2 = 1.0 / (1.0 + 0.639 * (dn - 4.0) / (1.0 + 0.71 * (dn - 4.0)));
            const double r3 = 1.0 / (1.0 + 20.0 * alpha / ((7.5 + alpha) * dn * dn));
            x = xt(i - 1) + r1 * r2 * r3 * (xt(i - 1) - xt(i - 2));
        } else {
            const double r1 = (1.0 + 0.37 * beta) / (1.67 + 0.28 * beta);
            const double r2 = 1.0 / (1.0 + 0.22 * (dn - 8.0) / dn);
            const double r3 = 1.0 / (1.0 + 8.0 * alpha / ((6.28 + alpha) * dn * dn));
            x = xt(i - 1) + r1 * r2 * r3 * (xt(i - 1) - xt(i - 2));
        }
        double dp2 = 0.0;
        double p1 = 0.0;
        jacobi_root(x, n, alpha, beta, dp2, p1, bvec.data(), cvec.data());
        xt(i) = x;
        wt(i) = cc / (dp2 * p1);
    }

    // Ascending nodes, each weight staying with its node.
    dvec_reverse(n, xtab);
    dvec_reverse(n, weight);
}

void laguerre_com(int norder, double* xtab, double* weight, double alpha) {
    const int n = norder;
    if (n < 1) return;
    farray<double, 1> bvec, cvec;
    bvec.allocate(n);
    cvec.allocate(n);
    for (int i = 1; i <= n; ++i) {
        const double di = i;
        bvec(i) = alpha + (2.0 * di - 1.0);
        cvec(i) = (di - 1.0) * (alpha + di - 1.0);
    }

    double cc = std::tgamma(alpha + 1.0);
    for (int i = 2; i <= n; ++i) cc *= cvec(i);

    // The first estimate keeps its single-precision constant 0.92.
    const double c092 = static_cast<double>(0.92f);
    vec1 xt{xtab}, wt{weight};
    const double dn = n;
    for (int i = 1; i <= n; ++i) {
        double x = 0.0;
        if (i == 1) {
            x = (1.0 + alpha) * (3.0 + c092 * alpha) / (1.0 + 2.4 * dn + 1.8 * alpha);
        } else if (i == 2) {
            x = xt(1) + (15.0 + 6.25 * alpha) / (1.0 + 0.9 * alpha + 2.5 * dn);
        } else {
            const double k = i - 2;
            const double r1 = (1.0 + 2.55 * k) / (1.9 * k);
            const double r2 = 1.26 * k * alpha / (1.0 + 3.5 * k);
            x = xt(i - 1) + ((r1 + r2) / (1.0 + 0.3 * alpha)) * (xt(i - 1) - xt(i - 2));
        }
        double dp2 = 0.0;
        double p1 = 0.0;
        laguerre_root(x, n, alpha, dp2, p1, bvec.data(), cvec.data());
        xt(i) = x;
        wt(i) = (cc / dp2) / p1;
    }
}

void dvec_reverse(int n, double* a) {
    vec1 v{a};
    for (int i = 1; i <= n / 2; ++i) d_swap(v(i), v(n + 1 - i));
}

void d_swap(double& x, double& y) { std::swap(x, y); }

}  // namespace quadrule_subst
