/*
 * Solves for the second derivatives once, then evaluates the cubic of a single interval for each
 * point asked. spline_init fills y2, and both interpolation routines take it together with the
 * same x and y; they pick an interval, and segment_value turns its two end points into a value or
 * a slope. Indices start at 1, nothing is kept between calls, and input that fails a check goes to
 * stop_computing.
 */
#include "model/aeroload/aeroload_noise/spline_mod.h"

#include <string>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace spline_mod {

namespace {

constexpr double c6 = 0.16666666666666666;

// a and b weight the left and right point and add up to 1. At xp = x(k) they are 1 and 0, both
// cubic terms vanish and the result is y(k), so neighbouring intervals meet. Outside the interval
// one weight turns negative and the same cubic carries on, which gives the extrapolation. h must
// not be zero, so neighbouring x values have to differ.
double segment_value(const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2, int k, double xp,
             int order) {
    const double h = x(k + 1) - x(k);
    const double a = (x(k + 1) - xp) / h;
    const double b = (xp - x(k)) / h;
    if (order == 0) return (a * y(k) + b * y(k + 1)) + ((a * (a * a - 1.0)) * y2(k) + (b * (b * b - 1.0)) * y2(k + 1)) * (h * h) * c6;
    // Derivative of the value formula, using da/dx = -1/h and db/dx = 1/h.
    return (y(k + 1) - y(k)) / h + ((3.0 * (b * b) - 1.0) * y2(k + 1) - (3.0 * (a * a) - 1.0) * y2(k)) * h * c6;
}

void check_order(int order, const std::string& routine) {
    if (order != 0 && order != 1)
        noise_annex_mod::stop_computing({"!!! Spline order =" + ffmt::i(order, 4) + " must be 0 or 1",
                                         "!!! in subroutine '" + routine + "' ", "!!! STOP COMPUTING !!!"});
}

}  // namespace

// y2 must already have room for n entries, and n must be at least 2. With n = 2 the inner loops do
// nothing and y2 is zero, which gives a straight line.
void spline_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& y2) {
    farray<double, 1> c, a, b, r, ta, tb;
    c.allocate(n);
    a.allocate(n);
    b.allocate(n);
    r.allocate(n);
    ta.allocate(n);
    tb.allocate(n);
    for (int j = 1; j <= n - 1; ++j) c(j) = x(j + 1) - x(j);
    for (int j = 1; j <= n - 1; ++j) r(j) = (6.0 * (y(j + 1) - y(j))) / c(j);
    // Runs downwards so that r(j - 1) still holds the plain slope term when it is subtracted.
    for (int j = n - 1; j >= 2; --j) r(j) = r(j) - r(j - 1);
    for (int j = 2; j <= n - 1; ++j) {
        a(j) = c(j - 1);
        b(j) = 2.0 * (a(j) + c(j));
    }
    // The first and last rows reduce to y2 = 0, the natural end condition.
    b(1) = 1.0;
    b(n) = 1.0;
    a(1) = 0.0;
    c(n) = 0.0;
    r(1) = 0.0;
    c(1) = 0.0;
    r(n) = 0.0;
    a(n) = 0.0;
    ta(1) = c(1) / b(1);
    tb(1) = r(1) / b(1);
    // Forward elimination: y2(i) becomes tb(i) - ta(i) * y2(i + 1), which the last loop resolves
    // backwards. For increasing x the diagonal outweighs its neighbours, so m stays positive and
    // no pivoting is needed.
    for (int i = 2; i <= n - 1; ++i) {
        const double m = b(i) - a(i) * ta(i - 1);
        ta(i) = c(i) / m;
        tb(i) = (r(i) - a(i) * tb(i - 1)) / m;
    }
    y2(n) = (r(n) - a(n) * tb(n - 1)) / (b(n) - a(n) * ta(n - 1));
    for (int i = n - 1; i >= 1; --i) y2(i) = tb(i) - ta(i) * y2(i + 1);
}

void spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                   double xp, double& yval, int order) {
    const std::string me = "SPLINE_INTERP";
    if (x(1) > x(n))
        noise_annex_mod::stop_computing(
            {"!!! X-array should be increasing ", "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    auto out_of_range = [&] {
        noise_annex_mod::stop_computing({"!!! XP =" + ffmt::e(xp, 14, 7),
                                         "!!! outside of the interval [" + ffmt::e(x(1), 14, 7) + ";" +
                                             ffmt::e(x(n), 14, 7) + "]",
                                         "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    };
    // 3 x(1) - 2 x(2) lies two first intervals below x(1): with x(1) = 0 and x(2) = 1, points down
    // to -2 are accepted.
    if ((x(1) > xp || xp > x(n)) && (3.0 * x(1) - 2.0 * x(2) > xp || xp > 3.0 * x(n) - 2.0 * x(n - 1)))
        out_of_range();
    int klo = 0;
    if (x(1) > xp) {
        klo = 1;
    } else if (xp > x(n)) {
        klo = n - 1;
    } else {
        // The product is not negative when xp lies between two points or on one of them. A NaN
        // fails every comparison, leaves klo at 0 and is reported as out of range.
        for (int k = 1; k <= n - 1; ++k)
            if ((xp - x(k)) * (x(k + 1) - xp) >= 0.0) {
                klo = k;
                break;
            }
        if (klo == 0) out_of_range();
    }
    check_order(order, me);
    yval = segment_value(x, y, y2, klo, xp, order);
}

void spline_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                         int np, const farray<double, 1>& xp, farray<double, 1>& yp, int order) {
    const auto reversed = [] {
        noise_annex_mod::stop_computing({"!!! X-array should be increasing", "!!! in subroutine 'SPLINE_INTERP_ARRAY' ",
                                         "!!! STOP COMPUTING !!!"});
    };
    if (x(1) > x(n)) reversed();
    if (np < 1) return;
    if (xp(1) > xp(np)) reversed();
    double lo = xp(1), hi = xp(1);
    for (int i = 2; i <= np; ++i) {
        if (xp(i) < lo) lo = xp(i);
        if (xp(i) > hi) hi = xp(i);
    }
    if ((lo < x(1) || hi > x(n)) && (3.0 * x(1) - 2.0 * x(2) > xp(1) || xp(np) > 3.0 * x(n) - 2.0 * x(n - 1)))
        noise_annex_mod::stop_computing({"!!! One of XP values: XP=" + ffmt::e(xp(1), 14, 7) + " or XP=" +
                                             ffmt::e(xp(np), 14, 7),
                                         "!!! too far outside of the interval:",
                                         "!!! [" + ffmt::e(x(1), 14, 7) + ";" + ffmt::e(x(n), 14, 7) + "]",
                                         "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    check_order(order, "SPLINE_INTERP_ARRAY");
    // klo is kept from point to point and only moves forward, so ascending points need one pass
    // over x in total. A point outside the data takes an end interval without moving klo.
    int klo = 1;
    for (int i = 1; i <= np; ++i) {
        const double p = xp(i);
        int k = klo;
        while (true) {
            if ((p - x(klo)) * (x(klo + 1) - p) >= 0.0) {
                k = klo;
                break;
            }
            if (x(1) > p) {
                k = 1;
                break;
            }
            if (p > x(n)) {
                k = n - 1;
                break;
            }
            // The bracket moves forward, but never past the last interval.
            if (klo >= n - 1) {
                k = n - 1;
                break;
            }
            ++klo;
        }
        yp(i) = segment_value(x, y, y2, k, p, order);
    }
}

}  // namespace spline_mod
