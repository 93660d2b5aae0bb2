#include "imsl_fvn.h"

#include <cmath>

#include "farray.h"

namespace imsl_fvn {
namespace {

inline double& co_at(double* co, int r, int i) { return co[(r - 1) + 4 * (i - 1)]; }
inline double co_at(const double* co, int r, int i) { return co[(r - 1) + 4 * (i - 1)]; }

// The interval of x: the first one below the table, the last one above it,
// else the one whose left breakpoint is the last not above x. A spline of a
// single point has only its first column to offer.
int interval(double x, int nintv, const double* br) {
    if (nintv < 1) return 1;
    if (x <= br[0]) return 1;
    if (x >= br[nintv]) return nintv;
    for (int k = 2; k <= nintv; ++k) {
        if (x < br[k - 1]) return k - 1;
    }
    // Only an x that compares with nothing (not a number) gets here.
    return nintv;
}

}  // namespace

void fvn_d_akima(const int& n, const double* x, const double* y, double* br, double* co) {
    for (int i = 1; i <= n; ++i) br[i - 1] = x[i - 1];

    farray<double, 1> var;
    farray<double, 1> z;
    var.allocate(n + 3);
    z.allocate(n);

    // Slopes of the data segments, VAR(k + 2) for segment k.
    for (int i = 1; i <= n - 1; ++i) var(i + 2) = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);

    // Two slopes extrapolated beyond each end; the right end first.
    if (n >= 1) {
        var(n + 2) = 2.0 * var(n + 1) - var(n);
        var(n + 3) = 2.0 * var(n + 2) - var(n + 1);
        var(2) = 2.0 * var(3) - var(4);
        var(1) = 2.0 * var(2) - var(3);
    }

    // Slope at each point: the segment slopes left and right of it, weighted
    // by the change of slope on the other side.
    for (int i = 1; i <= n; ++i) {
        const double w1 = std::abs(var(i + 3) - var(i + 2));
        const double w2 = std::abs(var(i + 1) - var(i));
        if (w1 + w2 == 0.0) {
            z(i) = (var(i + 2) + var(i + 1)) * 0.5;
        } else {
            z(i) = (w1 * var(i + 1) + w2 * var(i + 2)) / (w1 + w2);
        }
    }

    for (int i = 1; i <= n - 1; ++i) {
        const double h = x[i] - x[i - 1];
        const double m = var(i + 2);
        co_at(co, 1, i) = y[i - 1];
        co_at(co, 2, i) = z(i);
        co_at(co, 3, i) = (3.0 * m - 2.0 * z(i) - z(i + 1)) / h;
        co_at(co, 4, i) = (z(i) + z(i + 1) - 2.0 * m) / (h * h);
    }
    if (n >= 1) {
        co_at(co, 1, n) = y[n - 1];
        co_at(co, 2, n) = z(n);
        co_at(co, 3, n) = 0.0;
        co_at(co, 4, n) = 0.0;
    }
}

double fvn_d_spline_eval(const double& x, const int& nintv, const double* br, const double* co) {
    const int i = interval(x, nintv, br);
    const double d = x - br[i - 1];
    const double d3 = d * d * d;
    return ((co_at(co, 1, i) + co_at(co, 2, i) * d) + co_at(co, 3, i) * d * d) + co_at(co, 4, i) * d3;
}

double fvn_d_spline_deriv(const double& x, const int& nintv, const double* br, const double* co) {
    const int i = interval(x, nintv, br);
    const double d = x - br[i - 1];
    return (co_at(co, 2, i) + 2.0 * co_at(co, 3, i) * d) + 3.0 * co_at(co, 4, i) * d * d;
}

}  // namespace imsl_fvn
