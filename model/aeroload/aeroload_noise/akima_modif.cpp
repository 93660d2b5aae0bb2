/*
 * Builds a piecewise cubic through tabulated points and evaluates its value or slope. akima_init
 * checks the abscissae, lets boundary_conditions add three extrapolated points at each end, then
 * blends at each data point the slopes of six local cubics, favouring those with little curvature
 * and near neighbours. The slopes t go back to the caller, who hands them with the same n, x and y
 * to akima_interp or akima_array_interp, so akima_init has to run first. Both evaluators share one
 * interval search and one Hermite formula, and no results are kept between calls.
 */
#include "model/aeroload/aeroload_noise/akima_modif.h"

#include <algorithm>
#include <cmath>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace akima_modif {

namespace {

// Parabola through three points, in powers of x.
double parabola(double a, double ya, double b, double yb, double c, double yc, double x) {
    // Lagrange weights, regrouped below into powers of x; the three abscissae must differ. For
    // (0,0), (1,1), (2,4) they are 0, -1 and 2, which gives a2 = 1, a1 = 0, a0 = 0, that is x
    // squared.
    const double ca = ya / ((a - b) * (a - c));
    const double cb = yb / ((b - a) * (b - c));
    const double cc = yc / ((c - a) * (c - b));
    const double a2 = ca + cb + cc;
    const double a1 = -(b + c) * ca - (a + c) * cb - (a + b) * cc;
    const double a0 = b * c * ca + a * c * cb + a * b * cc;
    return a1 * x + a0 + a2 * x * x;
}

// Value or slope of the Hermite cubic of the interval holding p; outside
// the abscissae the end value or 0, with `outside` set.
double evaluate(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& t, double p,
                bool deriv, bool& outside) {
    outside = false;
    if (p < x(1) || p > x(n)) {
        outside = true;
        if (deriv) return 0.0;
        return p < x(1) ? y(1) : y(n);
    }
    // The first interval whose right end lies beyond p; the last one for X(n).
    int i = n - 1;
    // A p equal to an inner abscissa falls in the interval that starts there, so dx is 0 and the
    // stored y or t comes back unchanged.
    for (int j = 2; j <= n; ++j)
        if (x(j) > p) {
            i = j - 1;
            break;
        }
    const double h = x(i + 1) - x(i);
    const double dx = p - x(i);
    const double m = (y(i + 1) - y(i)) / h;
    // c and d make the cubic meet the value and slope at the right end. With h = 1, y from 0 to 1
    // and both slopes 0, m = 1, c = 3 and d = -2, so dx = 1 gives 3 - 2 = 1.
    const double c = (3.0 * m - 2.0 * t(i) - t(i + 1)) / h;
    const double d = (t(i + 1) + t(i) - 2.0 * m) / (h * h);
    if (deriv) return (t(i) + 2.0 * c * dx) + 3.0 * d * (dx * dx);
    return ((y(i) + t(i) * dx) + c * (dx * dx)) + d * (dx * dx * dx);
}

}  // namespace

void boundary_conditions(int n, farray<double, 1>& xaug, farray<double, 1>& yaug, const farray<double, 1>& x,
                         const farray<double, 1>& y) {
    // The end spacings are mirrored outwards, which keeps xaug strictly increasing. Abscissae
    // starting 0, 1, 2 get -4, -2, -1 in front.
    xaug(1) = 3.0 * x(1) - 2.0 * x(3);
    xaug(2) = 2.0 * x(1) - x(3);
    xaug(3) = 2.0 * x(1) - x(2);
    for (int m = 1; m <= 3; ++m) yaug(m) = parabola(x(1), y(1), x(2), y(2), x(3), y(3), xaug(m));
    xaug(n + 4) = 2.0 * x(n) - x(n - 1);
    xaug(n + 5) = 2.0 * x(n) - x(n - 2);
    xaug(n + 6) = 3.0 * x(n) - 2.0 * x(n - 2);
    for (int m = n + 4; m <= n + 6; ++m)
        yaug(m) = parabola(x(n - 2), y(n - 2), x(n - 1), y(n - 1), x(n), y(n), xaug(m));
    for (int j = 1; j <= n; ++j) {
        xaug(j + 3) = x(j);
        yaug(j + 3) = y(j);
    }
}

void derivative_volatility(double& s, double& v, double x1, double x2, double x3, double x4, double y1, double y2,
                           double y3, double y4) {
    // Lagrange weights of the cubic, collected into a3, a2 and a1. The constant term is left out
    // because only derivatives are used.
    const double g1 = y1 / (x1 - x2) / (x1 - x3) / (x1 - x4);
    const double g2 = y2 / (x2 - x1) / (x2 - x3) / (x2 - x4);
    const double g3 = y3 / (x3 - x1) / (x3 - x2) / (x3 - x4);
    const double g4 = y4 / (x4 - x1) / (x4 - x2) / (x4 - x3);
    const double a3 = g1 + g2 + g3 + g4;
    const double a2 = -(x2 + x3 + x4) * g1 - (x1 + x3 + x4) * g2 - (x1 + x2 + x4) * g3 - (x1 + x2 + x3) * g4;
    const double a1 = (x3 * x4 + x2 * x4 + x2 * x3) * g1 + (x3 * x4 + x1 * x4 + x1 * x3) * g2 +
                      (x1 * x4 + x2 * x4 + x1 * x2) * g3 + (x1 * x3 + x2 * x3 + x1 * x2) * g4;
    s = a1 + 2.0 * a2 * x1 + 3.0 * a3 * x1 * x1;
    // The second derivative is linear in x, so its largest magnitude lies at an end of the
    // stencil. The points may come in any order, hence the min and max.
    const double xmin = std::min({x1, x2, x3, x4});
    const double xmax = std::max({x1, x2, x3, x4});
    const double vmin = 6.0 * a3 * xmin + 2.0 * a2;
    const double vmax = 6.0 * a3 * xmax + 2.0 * a2;
    v = std::max(vmin * vmin, vmax * vmax);
}

void distance(double& d, double x0, double xa, double xb, double xc) {
    d = (xa - x0) * (xa - x0) + (xb - x0) * (xb - x0) + (xc - x0) * (xc - x0);
}

void akima_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& t) {
    if (n < 3)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! Too few points to perform spline interpolation",
                                         ffmt::line() << "!! in subroutine \"akima_init\" ",
                                         ffmt::line() << "!!! STOP COMPUTATION !!!"});
    // Every stencil divides by differences of its abscissae.
    for (int j = 2; j <= n; ++j)
        if (!(x(j) > x(j - 1)))
            noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                             ffmt::line() << "!! Abscissae not strictly increasing at point" << j,
                                             ffmt::line() << "!! in subroutine \"akima_init\" ",
                                             ffmt::line() << "!!! STOP COMPUTATION !!!"});
    farray<double, 1> xaug, yaug;
    xaug.allocate(n + 6);
    yaug.allocate(n + 6);
    boundary_conditions(n, xaug, yaug, x, y);
    // Offsets from the node. The leading 0 matters because the slope is taken at the first
    // abscissa passed, and the reach of 3 either way is why each end has three extra points.
    static const int stencil[6][4] = {{0, -1, -2, -3}, {0, -1, 1, -3}, {0, -1, 1, -2},
                                      {0, -1, 1, 2},   {0, -1, 1, 3},  {0, 1, 2, 3}};
    double f[6], v[6], d[6], w[6];
    for (int j = 1; j <= n; ++j) {
        const int i = j + 3;
        for (int k = 0; k < 6; ++k) {
            const int* o = stencil[k];
            derivative_volatility(f[k], v[k], xaug(i + o[0]), xaug(i + o[1]), xaug(i + o[2]), xaug(i + o[3]),
                                  yaug(i + o[0]), yaug(i + o[1]), yaug(i + o[2]), yaug(i + o[3]));
        }
        for (int k = 0; k < 6; ++k) {
            const int* o = stencil[k];
            distance(d[k], xaug(i), xaug(i + o[1]), xaug(i + o[2]), xaug(i + o[3]));
        }
        double wmax = 0.0;
        for (int k = 0; k < 6; ++k) {
            // Data on a straight line can give zero volatility; the tiny term keeps the reciprocal
            // finite, at most 1e200.
            v[k] = v[k] + 1.0e-200;
            w[k] = 1.0 / v[k];
            if (w[k] >= wmax) wmax = w[k];
        }
        double s = 0.0;
        for (int k = 0; k < 6; ++k) {
            // Dividing by wmax brings such huge weights back to ordinary size without changing
            // their ratios. With equal volatilities and unit spacing, offsets -1, 1, 2 weigh 1/6
            // and offsets -1, -2, -3 only 1/14.
            w[k] = w[k] / (d[k] * wmax);
            s += w[k];
        }
        t(j) = 0.0;
        // Dividing by s makes this a weighted mean, so the common scale wmax cancels out.
        for (int k = 0; k < 6; ++k) t(j) = t(j) + (f[k] * w[k]) / s;
    }
}

void akima_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& t,
                  double xval, double& yval, bool deriv) {
    bool outside = false;
    yval = evaluate(n, x, y, t, xval, deriv, outside);
    if (outside)
        noise_annex_mod::log_lines({"!!", "!! WARNING !!",
                                    "!! Interpolation point x=" + ffmt::e(xval, 14, 7) + " out of bounds: [" +
                                        ffmt::e(x(1), 14, 7) + ";" + ffmt::e(x(n), 14, 7) + "]",
                                    "!! in subroutine 'AKIMA_INTERP' "});
}

void akima_array_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& t,
                        int ni, const farray<double, 1>& xi, farray<double, 1>& gi, bool deriv) {
    bool outside = false;
    // Each point is searched afresh from the first interval, so xi needs no order.
    for (int k = 1; k <= ni; ++k) gi(k) = evaluate(n, x, y, t, xi(k), deriv, outside);
}

}  // namespace akima_modif
