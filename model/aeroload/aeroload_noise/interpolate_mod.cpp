/*
 * Evaluates tabulated functions by cubic splines and straight segments, finds polynomial
 * coefficients, and adds two time series of different length. A spline takes two steps:
 * spline_init or spline_yp_init turns the table into second derivatives y2, and the spline_interp
 * routines then read x, y and that y2 together, so y2 must be rebuilt whenever the table changes.
 * Single-point and array routines share the same segment formulas and differ in how they find the
 * interval. adding_two_ts builds on the spline routines and leaves its result in two namespace
 * arrays.
 */
#include "model/aeroload/aeroload_noise/interpolate_mod.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace interpolate_mod {

// Result of adding_two_ts: sample times here, summed values in the array below, both of length
// nout. The caller must release both before the next merge, which stops if either is still
// allocated.
farray<double, 1> time_in_add2ts;
farray<double, 1> data_in_add2ts;

namespace {

// The double nearest to 1/6, used as a factor.
constexpr double c6 = 1.0 / 6.0;

std::string e14(double x) { return ffmt::e(x, 14, 7); }
std::string i4(int v) { return ffmt::i(v, 4); }

// A table needs two points for an interval; fewer stop the run.
void require_two_knots(int n, const char* routine) {
    if (n >= 2) return;
    noise_annex_mod::stop_computing({"!!! Number of table points N =" + i4(n) + " must be at least 2",
                                     std::string("!!! in subroutine '") + routine + "' ", "!!! STOP COMPUTING !!!"});
}

// True when xp lies outside [x(1), x(n)] and beyond the extrapolation band of
// two end intervals on that side (a limit itself is accepted).
bool beyond_band(int n, const farray<double, 1>& x, double xp) {
    // The band is two end-interval widths: with x(1) = 0 and x(2) = 1 the lower limit is 3*0 - 2*1
    // = -2, so -1.5 is accepted and -2.5 refused. A NaN fails both comparisons here and therefore
    // returns false.
    if (!(xp < x(1) || xp > x(n))) return false;
    const double lower = 3.0 * x(1) - 2.0 * x(2);
    const double upper = 3.0 * x(n) - 2.0 * x(n - 1);
    return xp < lower || xp > upper;
}

// Same test for an ascending set of abscissae: triggered by the smallest or
// largest of them, decided on the first and the last.
bool array_beyond_band(int n, const farray<double, 1>& x, int np, const farray<double, 1>& xp) {
    // Reads xp(1) at once, so np must be at least 1; both array routines return earlier for an
    // empty set.
    double smin = xp(1), smax = xp(1);
    for (int i = 2; i <= np; ++i) {
        if (xp(i) < smin) smin = xp(i);
        if (xp(i) > smax) smax = xp(i);
    }
    if (!(smin < x(1) || smax > x(n))) return false;
    const double lower = 3.0 * x(1) - 2.0 * x(2);
    const double upper = 3.0 * x(n) - 2.0 * x(n - 1);
    return xp(1) < lower || xp(np) > upper;
}

// Interval of one abscissa: the extended end segment outside the table, else
// the first interval from 1 on whose end points enclose it; 0 when none does.
int search_interval(int n, const farray<double, 1>& x, double xp) {
    if (xp < x(1)) return 1;
    if (xp > x(n)) return n - 1;
    // The product is zero at either end point, so an abscissa on an interior knot belongs to the
    // interval on its left: for knots 0, 1, 2 and xp = 1 the result is 1. This decides which slope
    // linear_interp reports at a knot.
    for (int i = 1; i <= n - 1; ++i)
        if ((xp - x(i)) * (x(i + 1) - xp) >= 0.0) return i;
    return 0;
}

// Interval of the next abscissa of an ascending set, walking forward from
// interval r; the walk stops at the last interval, and an abscissa it cannot
// place there is taken on the interval where it stands.
int walk_interval(int n, const farray<double, 1>& x, double t, int& r) {
    for (;;) {
        // The current interval is tried first, so several abscissae in one interval cost one test
        // each. The two tests for outside points return an end interval without moving r.
        if ((t - x(r)) * (x(r + 1) - t) >= 0.0) return r;
        if (t < x(1)) return 1;
        if (t > x(n)) return n - 1;
        if (r >= n - 1) return r;
        ++r;
    }
}

// Width of interval k and the weights of its end points at t (negative or
// above 1 outside the interval), with their squares.
struct segment_weights {
    double h, a, b, a2, b2;
};

segment_weights weights_at(const farray<double, 1>& x, int k, double t) {
    segment_weights w;
    // With end points 1 and 3 and t = 1.5, h is 2, a is 0.75 and b is 0.25. The weights add up to
    // 1 inside and outside the interval, and h must not be zero.
    w.h = x(k + 1) - x(k);
    w.a = (x(k + 1) - t) / w.h;
    w.b = (t - x(k)) / w.h;
    w.a2 = w.a * w.a;
    w.b2 = w.b * w.b;
    return w;
}

double spline_value(const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2, int k,
                    double t) {
    const segment_weights w = weights_at(x, k, t);
    // The first part is the straight line between the knots; the second adds the curvature. Its
    // factors a^3 - a and b^3 - b vanish at both knots, so the curve passes through the table
    // values whatever y2 holds. Outside the table the same cubic simply continues.
    return (y(k) * w.a + y(k + 1) * w.b) +
           ((w.a * (w.a2 - 1.0)) * y2(k) + (w.b * (w.b2 - 1.0)) * y2(k + 1)) * (w.h * w.h) * c6;
}

double spline_slope(const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2, int k,
                    double t) {
    const segment_weights w = weights_at(x, k, t);
    // Derivative of spline_value with respect to t, using da/dt = -1/h and db/dt = 1/h. The two
    // expressions must be changed together to stay consistent.
    return (y(k + 1) - y(k)) / w.h + (-((3.0 * w.a2 - 1.0) * y2(k)) + (3.0 * w.b2 - 1.0) * y2(k + 1)) * w.h * c6;
}

double linear_value(const farray<double, 1>& x, const farray<double, 1>& y, int k, double t) {
    return y(k) + ((t - x(k)) * (y(k + 1) - y(k))) / (x(k + 1) - x(k));
}

double linear_slope(const farray<double, 1>& x, const farray<double, 1>& y, int k) {
    // Constant over the segment, so the slope jumps at knots and needs no abscissa.
    return (y(k + 1) - y(k)) / (x(k + 1) - x(k));
}

[[noreturn]] void stop_spline_outside(double xp, double x1, double xn) {
    noise_annex_mod::stop_computing({"!!! XP =" + e14(xp), "!!! outside of the interpolated data interval:",
                                     "!!! [" + e14(x1) + ";" + e14(xn) + "]", "!!! in subroutine 'SPLINE_INTERP' ",
                                     "!!! STOP COMPUTING !!!"});
}

[[noreturn]] void stop_linear_too_far(double xp, double x1, double xn) {
    noise_annex_mod::stop_computing({"!!! XP =" + e14(xp) + " too far outside of ",
                                     "!!! the interval [" + e14(x1) + ";" + e14(xn) + "]",
                                     "!!! in subroutine 'LINEAR_INTERP'", "!!! STOP COMPUTING !!!"});
}

}  // namespace

// ---- Cubic splines -------------------------------------------------------------

void spline_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& y2) {
    require_two_knots(n, "SPLINE_INIT");
    // Row i of the system: a(i) y2(i-1) + b(i) y2(i) + c(i) y2(i+1) = r(i).
    farray<double, 1> a, b, c, r, ta, tb;
    a.allocate(n);
    b.allocate(n);
    c.allocate(n);
    r.allocate(n);
    ta.allocate(n);
    tb.allocate(n);
    // Until the ends are set below, c holds the interval widths, which serve both as divisors for
    // the slopes and as off-diagonal entries.
    for (int i = 1; i <= n - 1; ++i) c(i) = x(i + 1) - x(i);
    for (int i = 1; i <= n - 1; ++i) r(i) = ((y(i + 1) - y(i)) * 6.0) / c(i);
    // Differences of the slopes times six; downwards, so that each uses the
    // undifferenced value of its left neighbour.
    for (int i = n - 1; i >= 2; --i) r(i) = r(i) - r(i - 1);
    // Must run before c(1) is cleared, because a(2) takes the first interval's width from it.
    for (int i = 2; i <= n - 1; ++i) a(i) = c(i - 1);
    for (int i = 2; i <= n - 1; ++i) b(i) = (c(i) + a(i)) * 2.0;
    // Natural ends: zero curvature at the first and the last knot.
    b(1) = 1.0;
    // The end rows reduce to y2 = 0. With two knots no inner row exists, all curvatures are zero
    // and the spline is the straight line.
    b(n) = 1.0;
    a(1) = 0.0;
    c(n) = 0.0;
    r(1) = 0.0;
    c(1) = 0.0;
    r(n) = 0.0;
    a(n) = 0.0;
    ta(1) = c(1) / b(1);
    tb(1) = r(1) / b(1);
    // Forward elimination: ta and tb hold each row's upper entry and right side after division by
    // its pivot. For knots 0, 1, 2 with values 0, 1, 0, row 2 has a = 1, b = 4 and r = -12, so
    // tb(2) = -3 and, as y2(3) is 0, y2(2) = -3.
    for (int i = 2; i <= n; ++i) {
        const double d = b(i) - ta(i - 1) * a(i);
        ta(i) = c(i) / d;
        tb(i) = (r(i) - tb(i - 1) * a(i)) / d;
    }
    y2(n) = (r(n) - a(n) * tb(n - 1)) / (b(n) - a(n) * ta(n - 1));
    // Runs downwards because each curvature needs the final one on its right.
    for (int i = n - 1; i >= 1; --i) y2(i) = tb(i) - ta(i) * y2(i + 1);
}

void spline_yp_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, double yp_first,
                    bool yp_first_given, double yp_last, bool yp_last_given, farray<double, 1>& y2) {
    require_two_knots(n, "SPLINE_YP_INIT");
    // y2 holds the elimination multipliers until the back substitution.
    farray<double, 1> u;
    u.allocate(n);
    // A given end slope fixes the first row as y2(1) = -0.5 * y2(2) + u(1); without one, both
    // terms are zero and the end is natural. The value of yp_first is ignored unless its flag is
    // set, and the last knot works the same way.
    if (yp_first_given) {
        const double h = x(2) - x(1);
        y2(1) = -0.5;
        u(1) = (3.0 / h) * ((y(2) - y(1)) / h - yp_first);
    } else {
        y2(1) = 0.0;
        u(1) = 0.0;
    }
    for (int k = 2; k <= n - 1; ++k) {
        // Share of the left interval in the two around knot k, 0.5 for equal steps. Elimination
        // leaves the relation y2(k) = multiplier * y2(k+1) + u(k), the multiplier being stored in
        // y2(k) itself.
        const double s = (x(k) - x(k - 1)) / (x(k + 1) - x(k - 1));
        const double p = s * y2(k - 1) + 2.0;
        y2(k) = (s - 1.0) / p;
        u(k) = ((((y(k + 1) - y(k)) / (x(k + 1) - x(k)) - (y(k) - y(k - 1)) / (x(k) - x(k - 1))) * 6.0) /
                    (x(k + 1) - x(k - 1)) -
                s * u(k - 1)) /
               p;
    }
    // Zero q and v give zero curvature at the last knot, which is the natural end.
    double q = 0.0, v = 0.0;
    if (yp_last_given) {
        const double h = x(n) - x(n - 1);
        q = 0.5;
        v = (3.0 / h) * (yp_last - (y(n) - y(n - 1)) / h);
    }
    y2(n) = (v - q * u(n - 1)) / (q * y2(n - 1) + 1.0);
    // On the right, y2(k) is still the multiplier while y2(k+1) is already the final curvature, so
    // the descending order is essential.
    for (int k = n - 1; k >= 1; --k) y2(k) = y2(k) * y2(k + 1) + u(k);
}

void spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                   double xp, double& yp, int iorder) {
    require_two_knots(n, "SPLINE_INTERP");
    // Only the two end knots are compared; ascending order in between is up to the caller.
    if (x(1) > x(n))
        noise_annex_mod::stop_computing(
            {"!!! X-array should be increasing ", "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
    if (beyond_band(n, x, xp)) stop_spline_outside(xp, x(1), x(n));
    const int klo = search_interval(n, x, xp);
    // A NaN abscissa passes the band test but fits no interval, so it is stopped here before index
    // 0 can reach the segment formulas.
    if (klo == 0) stop_spline_outside(xp, x(1), x(n));
    if (iorder == 0)
        yp = spline_value(x, y, y2, klo, xp);
    else if (iorder == 1)
        yp = spline_slope(x, y, y2, klo, xp);
    else
        noise_annex_mod::stop_computing({"!!! Spline order =" + i4(iorder) + " must be 0 or 1",
                                         "!!! in subroutine 'SPLINE_INTERP' ", "!!! STOP COMPUTING !!!"});
}

void spline_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y,
                         const farray<double, 1>& y2, int np, const farray<double, 1>& xp, farray<double, 1>& yp,
                         int iorder) {
    require_two_knots(n, "SPLINE_INTERP_ARRAY");
    // Without abscissae only the table's order is examined.
    if ((np >= 1 && xp(1) > xp(np)) || x(1) > x(n))
        noise_annex_mod::stop_computing({"!!! X-array should be increasing",
                                         "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    // Must precede the band test, which reads xp(1) and xp(np).
    if (np < 1) return;
    if (array_beyond_band(n, x, np, xp))
        noise_annex_mod::stop_computing(
            {"!!! One of XP interpolating values: XP=" + e14(xp(1)) + " or XP=" + e14(xp(np)),
             "!!! too far outside of the interpolated data interval:", "!!! [" + e14(x(1)) + ";" + e14(x(n)) + "]",
             "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    const int order = iorder;
    // Carried from one abscissa to the next and only moved forward, so the whole set needs a
    // single pass over the table. That requires xp to ascend throughout, while the check above
    // compares only its first and last values.
    int r = 1;
    for (int i = 1; i <= np; ++i) {
        const int k = walk_interval(n, x, xp(i), r);
        if (order == 0)
            yp(i) = spline_value(x, y, y2, k, xp(i));
        else if (order == 1)
            yp(i) = spline_slope(x, y, y2, k, xp(i));
        else
            noise_annex_mod::stop_computing({"!!! Spline order =" + i4(order) + " must be 0 or 1",
                                             "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    }
}

// ---- Linear interpolation ------------------------------------------------------

void linear_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, double xp, double& yp,
                   int iorder) {
    require_two_knots(n, "LINEAR_INTERP");
    if (x(1) > x(n))
        noise_annex_mod::stop_computing({"!!! Input array should be increasing !!!",
                                         "!!! in subroutine 'LINEAR_INTERP' ", "!!! STOP COMPUTING !!!"});
    // The end segment is extended in a straight line within the band. For points (0, 0) and (1,
    // 2), xp = -1.5 gives 0 + (-1.5 * 2) / 1 = -3, while -2.5 stops the run.
    if (beyond_band(n, x, xp)) stop_linear_too_far(xp, x(1), x(n));
    const int klo = search_interval(n, x, xp);
    if (klo == 0) stop_linear_too_far(xp, x(1), x(n));
    if (iorder == 0)
        yp = linear_value(x, y, klo, xp);
    else if (iorder == 1)
        yp = linear_slope(x, y, klo);
    else
        noise_annex_mod::stop_computing({"!!! Interpolation order =" + i4(iorder) + " must be 0 or 1",
                                         "!!! in subroutine 'LINEAR_INTERP'", "!!! STOP COMPUTING !!!"});
}

void linear_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y, int np,
                         const farray<double, 1>& xp, farray<double, 1>& yp, int iorder) {
    require_two_knots(n, "LINEAR_INTERP_ARRAY");
    if ((np >= 1 && xp(1) > xp(np)) || x(1) > x(n))
        noise_annex_mod::stop_computing({"!!! Arrays should be increasing !!!",
                                         "!!! in subroutine 'LINEAR_INTERP_ARRAY'", "!!! STOP COMPUTING !!!"});
    if (np < 1) return;
    if (array_beyond_band(n, x, np, xp))
        noise_annex_mod::stop_computing({"!!! One of XP values: XP=" + e14(xp(1)) + " or XP=" + e14(xp(np)),
                                         "!!! too far outside of the interval:",
                                         "!!! [" + e14(x(1)) + ";" + e14(x(n)) + "]",
                                         "!!! in subroutine 'LINEAR_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
    const int order = iorder;
    // Same forward walk as in spline_interp_array, with the same need for ascending xp.
    int r = 1;
    for (int i = 1; i <= np; ++i) {
        const int k = walk_interval(n, x, xp(i), r);
        if (order == 0)
            yp(i) = linear_value(x, y, k, xp(i));
        else if (order == 1)
            yp(i) = linear_slope(x, y, k);
        else
            noise_annex_mod::stop_computing({"!!! Interpolation order =" + i4(order) + " must be 0 or 1",
                                             "!!! in subroutine 'LINEAR_INTERP_ARRAY'", "!!! STOP COMPUTING !!!"});
    }
}

// ---- Polynomials ---------------------------------------------------------------

void polint(int n, const farray<double, 1>& xa, const farray<double, 1>& ya, double xint, double& yint,
            double& dy) {
    // With no points, yint and dy keep the caller's values. With one point, yint becomes ya(1) and
    // dy is still not written.
    if (n < 1) return;
    farray<double, 1> c, d;
    c.allocate(n);
    d.allocate(n);
    int ns = 1;
    double dif = std::abs(xint - xa(1));
    for (int i = 1; i <= n; ++i) {
        const double dift = std::abs(xint - xa(i));
        // The strict comparison keeps the earlier point when two are equally near.
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c(i) = ya(i);
        d(i) = ya(i);
    }
    // The estimate starts from the nearest tabulated value; each pass of the loop below then adds
    // one correction that raises the polynomial degree by one.
    yint = ya(ns);
    ns = ns - 1;
    for (int m = 1; m <= n - 1; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            const double ho = xa(i) - xint;
            // Neville's scheme: c and d are the corrections that extend a partial polynomial by a
            // point on one side or the other. For points (1, 3) and (2, 5) at xint = 0, ho = 1, hp
            // = 2 and w = 2, so c(1) = -2 and yint goes from 3 to 1, the value of 1 + 2x at zero.
            const double hp = xa(i + m) - xint;
            const double w = c(i + 1) - d(i);
            double den = ho - hp;
            // ho - hp equals xa(i) - xa(i+m), so a zero means two equal abscissae and the division
            // below would fail.
            if (den == 0.0)
                noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                                 ffmt::line() << "!! Failure in subroutine 'POLINT' ",
                                                 ffmt::line() << "!! Two time levels are identical",
                                                 ffmt::line() << "!!! STOP COMPUTING !!!"});
            den = w / den;
            d(i) = hp * den;
            c(i) = ho * den;
        }
        // Chooses between c and d so that the path through the tableau stays centred on the
        // nearest point. The last dy added serves as an error indication for yint.
        if (2 * ns < n - m) {
            dy = c(ns + 1);
        } else {
            dy = d(ns);
            ns = ns - 1;
        }
        yint = yint + dy;
    }
}

void calc_interp_poly_coef(int n, const farray<double, 1>& timets, const farray<double, 1>& ts,
                           farray<double, 1>& coef) {
    if (n < 1) return;
    // Working copies, because the loop below rewrites and shortens the points while the caller's
    // series must stay intact.
    farray<double, 1> x, y;
    x.allocate(n);
    y.allocate(n);
    for (int i = 1; i <= n; ++i) {
        x(i) = timets(i);
        y(i) = ts(i);
    }
    for (int j = 1; j <= n; ++j) {
        // Each found coefficient uses up one point. The value at time zero of the polynomial
        // through the remaining m points is its constant term, so coef(1) is the constant and
        // coef(j) belongs to power j - 1.
        const int m = n + 1 - j;
        double dy = 0.0;
        polint(m, x, y, 0.0, coef(j), dy);
        // Remove the coefficient: the points then describe (p(t) - coef(j)) / t.
        double xmin = 1.0e38;
        int k = 0;
        // For points (1, 3) and (2, 5) the first pass gives coef(1) = 1 and turns both values into
        // 2; the point at 1 is dropped and the second pass gives coef(2) = 2.
        for (int i = 1; i <= m; ++i) {
            if (std::abs(x(i)) < xmin) {
                xmin = std::abs(x(i));
                k = i;
            }
            // A point at time zero cannot be divided, but it is also the nearest to zero and so
            // the one removed next.
            if (x(i) != 0.0) y(i) = (y(i) - coef(j)) / x(i);
        }
        // Drop the point nearest to zero; when none is below the limit the
        // last point in use falls out of use.
        if (k == 0) continue;
        for (int i = k + 1; i <= m; ++i) {
            y(i - 1) = y(i);
            x(i - 1) = x(i);
        }
    }
}

void calc_lsq_poly_coef(int n, const farray<double, 1>& timets, const farray<double, 1>& ts, int ndeg,
                        farray<double, 1>& coef) {
    if (ndeg < 0) return;
    farray<double, 1> xc, yx, b, a;
    farray<double, 2> c;
    // The matrix reads power sums up to index 2 * ndeg; the other bound keeps the array non-empty
    // for degree 0.
    const int nxc = std::max(ndeg + 2, 2 * ndeg);
    xc.allocate(nxc);
    yx.allocate(ndeg);
    c.allocate(ndeg + 1, ndeg + 1);
    b.allocate(ndeg + 1);
    a.allocate(ndeg + 1);
    // Every power afresh from the time itself.
    auto power = [](double t, int p) { return std::pow(t, p); };
    for (int p = 1; p <= nxc; ++p) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s = s + power(timets(k), p);
        xc(p) = s;
    }
    double sumy = 0.0;
    for (int k = 1; k <= n; ++k) sumy = sumy + ts(k);
    for (int p = 1; p <= ndeg; ++p) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s = s + power(timets(k), p) * ts(k);
        yx(p) = s;
    }
    // Normal equations of the least-squares fit: entry (i, j) is the sum of t^(i+j-2), and its
    // first entry is the sample count. At least ndeg + 1 distinct times are needed, as otherwise
    // the matrix is singular.
    c(1, 1) = static_cast<double>(n);
    for (int j = 1; j <= ndeg; ++j) c(1, j + 1) = xc(j);
    for (int i = 1; i <= ndeg; ++i)
        for (int j = 1; j <= ndeg + 1; ++j) c(i + 1, j) = xc(i + j - 1);
    b(1) = sumy;
    for (int i = 1; i <= ndeg; ++i) b(i + 1) = yx(i);
    // Gaussian elimination without pivoting.
    for (int k = 1; k <= ndeg; ++k) {
        // For times 0, 1, 2 with values 1, 3, 5 and degree 1, the rows are (3, 3 | 9) and (3, 5 |
        // 13). The multiplier 1 leaves (2 | 4), so the slope is 2 and the constant (9 - 3*2) / 3 =
        // 1.
        for (int i = k + 1; i <= ndeg + 1; ++i) {
            const double mult = c(i, k) / c(k, k);
            b(i) = b(i) - mult * b(k);
            // Entries below the diagonal are not cleared, since the back substitution reads only
            // the diagonal and what lies right of it.
            for (int j = k + 1; j <= ndeg + 1; ++j) c(i, j) = c(i, j) - mult * c(k, j);
        }
    }
    a(ndeg + 1) = b(ndeg + 1) / c(ndeg + 1, ndeg + 1);
    for (int i = ndeg; i >= 1; --i) {
        double s = 0.0;
        for (int j = i + 1; j <= ndeg + 1; ++j) s = s + c(i, j) * a(j);
        a(i) = (b(i) - s) / c(i, i);
    }
    // Unlike calc_interp_poly_coef, coef is indexed by the power itself, so the caller's array
    // must include index 0.
    for (int p = 0; p <= ndeg; ++p) coef(p) = a(p + 1);
}

// ---- Curves --------------------------------------------------------------------

void b_spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, int nper, int ni,
                     farray<double, 1>& xi, farray<double, 1>& yi) {
    // Each group of four successive control points gives one segment of nper + 1 points: n = 5 and
    // nper = 4 require ni = 2 * 5 = 10.
    const int nexp = (n - 3) * (nper + 1);
    if (ni != nexp)
        noise_annex_mod::stop_computing({"!!! NI =" + i4(ni), "!!! have to be equal to (NPER+1)*(N-3) =" + i4(nexp),
                                         "!!! when you gave NPER =" + i4(nper) + " and N =" + i4(n),
                                         "!!! in subroutine 'B_SPLINE_INTERP'", "!!! STOP COMPUTING !!!"});
    const double du = 1.0 / static_cast<double>(nper);
    for (int k = 1; k <= n - 3; ++k) {
        double u = 0.0;
        for (int j = 1; j <= nper + 1; ++j) {
            const double u2 = u * u;
            const double u3 = u * u2;
            const double w = 1.0 - u;
            // Uniform cubic B-spline weights, which add up to 6, hence the factor c6. At u = 0
            // they are 1, 4, 1, 0 and at u = 1 they are 0, 1, 4, 1, so segments join, but the
            // curve does not in general pass through its control points.
            const double b0 = (w * w) * w;
            const double b1 = (3.0 * u3 - 6.0 * u2) + 4.0;
            const double b2 = ((-(3.0 * u3) + 3.0 * u2) + 3.0 * u) + 1.0;
            const double b3 = u3;
            // Both ends of a segment are stored, so a joint appears twice: with nper = 4, index 5
            // ends the first segment and index 6 starts the second at the same place.
            const int m = (k - 1) * (nper + 1) + j;
            xi(m) = (((b0 * x(k) + b1 * x(k + 1)) + b2 * x(k + 2)) + b3 * x(k + 3)) * c6;
            yi(m) = (((b0 * y(k) + b1 * y(k + 1)) + b2 * y(k + 2)) + b3 * y(k + 3)) * c6;
            u = u + du;
        }
    }
    noise_annex_mod::stop_computing(
        {ffmt::line() << "!!! Check subroutine 'B_SPLINE_INTERP'...", "!!! STOP COMPUTING !!!"});
}

void smooth_link_t3(int n, const farray<double, 1>& t, farray<double, 1>& f, double t0, double t1, double f0,
                    double f1) {
    for (int i = 1; i <= n; ++i) {
        // Both limits are accepted. t0 must lie below t1, because their difference is the divisor
        // of the scaled time.
        if (t(i) - t0 < 0.0 || t(i) - t1 > 0.0)
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!!",
                 ffmt::line() << "!!! T(" << i << ") =" << t(i) << " should be in the interval:",
                 ffmt::line() << "!!! T0 =" << t0 << " - T1 =" << t1, ffmt::line() << "!!! STOP COMPUTING !!!"});
        const double s = (t(i) - t0) / (t1 - t0);
        const double s2 = s * s;
        const double d = f0 - f1;
        // Equals f0 + (f1 - f0) * (3 s^2 - 2 s^3), which meets f0 and f1 with zero slope at both
        // ends. With f0 = 2, f1 = 6 and s = 0.5, d is -4 and the result is 2 - 1 + 3 = 4.
        f(i) = f0 + ((s * (2.0 * d)) * s2 + ((-d) * 3.0) * s2);
    }
}

// ---- Time series ---------------------------------------------------------------

namespace {

[[noreturn]] void stop_adding(const std::string& what) {
    noise_annex_mod::stop_computing({ffmt::line() << "!!", what, ffmt::line() << "!! in subroutine 'ADDING_TWO_TS' ",
                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Whole part of a non-negative quotient plus one, refused beyond the 32-bit range.
int count_plus_one(double q) {
    // Written as a negated range test so that a NaN is refused too. The strict upper bound leaves
    // room for the added one: 2.3 and 2.0 both give 3.
    if (!(q >= 0.0 && q < static_cast<double>(INT_MAX)))
        stop_adding(ffmt::line() << "!! Number of repetitions or samples beyond the integer range");
    return static_cast<int>(q) + 1;
}

}  // namespace

// The longer series sets the time range, the shorter is repeated periodically until it covers that
// range, and both are splined onto one uniform grid and summed. All checks on counts, steps and
// order come before any repetition is built.
void adding_two_ts(int nt1, const farray<double, 1>& time1, const farray<double, 1>& ts1, int nt2,
                   const farray<double, 1>& time2, const farray<double, 1>& ts2, int& nout) {
    if (time_in_add2ts.allocated() || data_in_add2ts.allocated())
        stop_adding(ffmt::line() << "!! Result of the previous merging not released");
    // Series 1 and 2 as given, series 3 the repeated slave.
    fixed_array<farray<double, 1>, 3> timet, ts;
    fixed_array<int, 3> nl;
    fixed_array<double, 2> period, dt;
    nl(1) = nt1;
    nl(2) = nt2;
    for (int i = 1; i <= 2; ++i)
        if (nl(i) < 2) stop_adding(ffmt::line() << "!! Too few samples in series nb." << i << ": N=" << nl(i));
    for (int i = 1; i <= 2; ++i) {
        const farray<double, 1>& tin = i == 1 ? time1 : time2;
        const farray<double, 1>& vin = i == 1 ? ts1 : ts2;
        timet(i).allocate(nl(i));
        ts(i).allocate(nl(i));
        for (int j = 1; j <= nl(i); ++j) {
            timet(i)(j) = tin(j);
            ts(i)(j) = vin(j);
        }
    }
    for (int i = 1; i <= 2; ++i) period(i) = timet(i)(nl(i)) - timet(i)(1);
    for (int i = 1; i <= 2; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= nl(i) - 1; ++j) sum = sum + (timet(i)(j + 1) - timet(i)(j));
        dt(i) = sum / static_cast<double>(nl(i) - 1);
        // The negated form also rejects NaN times. Both quantities are divisors further down.
        if (!(period(i) > 0.0 && dt(i) > 0.0))
            stop_adding(ffmt::line() << "!! Period or mean time step of series nb." << i << " not positive");
        for (int j = 1; j <= nl(i) - 1; ++j)
            if (!(timet(i)(j + 1) > timet(i)(j)))
                stop_adding(ffmt::line() << "!! Times of series nb." << i << " not increasing");
    }
    // Equal periods make series 2 the reference.
    const int iref = period(2) < period(1) ? 1 : 2;
    const int islave = iref == 1 ? 2 : 1;
    noise_annex_mod::log_lines({"",
                                ffmt::line() << "* Time-series of reference (longest time period) is nb." << iref,
                                ffmt::line() << "* Slave time-series (shortest time period) is nb." << islave});

    const double ps = period(islave);
    const double r_first = timet(iref)(1), r_last = timet(iref)(nl(iref));
    const double s_first = timet(islave)(1), s_last = timet(islave)(nl(islave));
    // Counts the copies needed after and before the original. For a reference from 0 to 10 and a
    // slave from 0 to 3, 7/3 gives 3 copies after and none before, reaching time 12. The added one
    // makes the copies pass the reference's ends, so the slave's spline is not extrapolated.
    const int nrep_after = r_last > s_last ? count_plus_one((r_last - s_last) / ps) : 0;
    const int nrep_before = s_first > r_first ? count_plus_one((s_first - r_first) / ps) : 0;
    const int m = nl(islave);
    // Computed in 64 bits so that the range test sees the true count before it is narrowed. With m
    // = 4 samples and 3 extra copies it is 3 * 4 + 1 = 13, since neighbouring copies share a
    // point.
    const long long n3 = static_cast<long long>(m - 1) * (static_cast<long long>(nrep_before) + nrep_after + 1) + 1;
    if (n3 > INT_MAX) stop_adding(ffmt::line() << "!! Number of repetitions or samples beyond the integer range");
    nl(3) = static_cast<int>(n3);
    timet(3).allocate(nl(3));
    ts(3).allocate(nl(3));
    for (int k = -nrep_before; k <= nrep_after; ++k) {
        // Start index of copy k: with one copy before and m = 4, copies -1, 0 and 1 start at 1, 4
        // and 7.
        const int f = (k + nrep_before) * (m - 1) + 1;
        // The end of one copy falls at the time of the next one's start, so only the last copy
        // writes its final sample. This keeps the times strictly increasing for the spline, and
        // the joint takes the slave's first value.
        const int cnt = k < nrep_after ? m - 1 : m;
        for (int q = 1; q <= cnt; ++q) {
            timet(3)(f + q - 1) = timet(islave)(q) + static_cast<double>(k) * ps;
            ts(3)(f + q - 1) = ts(islave)(q);
        }
    }

    const double dt_min = std::min(dt(1), dt(2));
    // The grid uses the finer of the two mean steps and does not go beyond the reference's last
    // time, apart from rounding: a period of 10 with a step of 3 gives 4 samples at offsets 0, 3,
    // 6 and 9.
    nout = count_plus_one(period(iref) / dt_min);
    time_in_add2ts.allocate(nout);
    data_in_add2ts.allocate(nout);
    for (int j = 1; j <= nout; ++j) {
        // Each time is computed from its index, so rounding errors do not build up along the
        // series.
        time_in_add2ts(j) = static_cast<double>(j - 1) * dt_min + timet(iref)(1);
        data_in_add2ts(j) = 0.0;
    }
    farray<double, 1> tsint, tspl;
    tsint.allocate(nout);
    // Adds the reference and the repeated slave, not the slave as given. The two differ in length,
    // so the curvature array is allocated and released in each pass, while tsint is overwritten.
    for (const int s : {iref, 3}) {
        tspl.allocate(nl(s));
        spline_init(nl(s), timet(s), ts(s), tspl);
        spline_interp_array(nl(s), timet(s), ts(s), tspl, nout, time_in_add2ts, tsint, 0);
        tspl.deallocate();
        for (int j = 1; j <= nout; ++j) data_in_add2ts(j) = data_in_add2ts(j) + tsint(j);
    }
}

}  // namespace interpolate_mod
