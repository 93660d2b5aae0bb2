/*
 * Fills abscissa tables from even, quadratic and geometric segments. The public routines choose
 * point counts and break points, and the segment helpers write into the caller's ktab from a given
 * position. Where a segment starts on the position at which the previous one ended, the break
 * point is written twice but counted once. Each basic segment divides by its point count minus
 * one, so it needs at least two points.
 */
#include "model/aeroload/aeroload_noise/distribute_points_mod.h"

#include <cmath>

namespace distribute_points_mod {

namespace {

// Segments written into ktab from position `first` on.
void lin_seg(int n, double x1, double x2, farray<double, 1>& k, int first) {
    for (int i = 1; i <= n; ++i)
        k(first + i - 1) = (static_cast<double>(i - 1) * (x2 - x1)) / static_cast<double>(n - 1) + x1;
}

void quad_seg(int n, double x1, double x2, farray<double, 1>& k, int first, double c) {
    for (int i = 1; i <= n; ++i) {
        // t runs from 0 to 1 and c must not be 0. c = 1 gives even spacing, a larger c crowds
        // points towards x1: c = 3 with three points from 0 to 1 gives 0, 1/3, 1.
        const double t = static_cast<double>(i - 1) / static_cast<double>(n - 1);
        k(first + i - 1) = ((t * t * (c - 1.0) + t) * (x2 - x1)) / c + x1;
    }
}

// The quadratic table from x2 to x1, stored in reverse order.
void quad_inv_seg(int n, double x1, double x2, farray<double, 1>& k, int first, double c) {
    for (int i = 1; i <= n; ++i) {
        // Counting j down makes the table still run from x1 to x2, but crowded towards x2 for c >
        // 1: the same case gives 0, 2/3, 1.
        const int j = n + 1 - i;
        const double t = static_cast<double>(j - 1) / static_cast<double>(n - 1);
        k(first + i - 1) = ((t * t * (c - 1.0) + t) * (x1 - x2)) / c + x2;
    }
}

void exp_seg(int n, double x1, double x2, farray<double, 1>& k, int first) {
    // Both ends must be positive for the logarithms. Neighbours keep a constant ratio: three
    // points from 1 to 100 are 1, 10, 100.
    const double l1 = std::log(x1);
    const double l2 = std::log(x2);
    for (int i = 1; i <= n; ++i)
        k(first + i - 1) = std::exp(((l2 - l1) * static_cast<double>(i - 1)) / static_cast<double>(n - 1) + l1);
}

void exp_inv_seg(int n, double x1, double x2, farray<double, 1>& k, int first) {
    // Swapped ends and a falling j cancel out, so the points match exp_seg up to rounding.
    const double l1 = std::log(x2);
    const double l2 = std::log(x1);
    for (int i = 1; i <= n; ++i) {
        const int j = n + 1 - i;
        k(first + i - 1) = std::exp(((l2 - l1) * static_cast<double>(j - 1)) / static_cast<double>(n - 1) + l1);
    }
}

void exp_centered_seg(int n, double x1, double x2, double x3, farray<double, 1>& k, int first, double c) {
    // Six tenths of the intervals go to the geometric part, multiplied before the integer
    // division. For n = 11, m = 6: five points up to x2, then seven from position 5 to 11. Only x2
    // and x3 need be positive.
    const int m = (6 * (n - 1)) / 10;
    quad_inv_seg(n - m, x1, x2, k, first, c);
    exp_seg(m + 1, x2, x3, k, first + n - m - 1);
}

// Point at the fraction r of the logarithmic distance from a to b.
double log_fraction(double a, double b, double r) { return std::exp((std::log(b) - std::log(a)) * r + std::log(a)); }

}  // namespace

void lin_distribute(int n, double x1, double x2, farray<double, 1>& ktab) { lin_seg(n, x1, x2, ktab, 1); }

void quad_distribute(int n, double x1, double x2, farray<double, 1>& ktab, double c) {
    quad_seg(n, x1, x2, ktab, 1, c);
}

void quad_inv_distribute(int n, double x1, double x2, farray<double, 1>& ktab, double c) {
    quad_inv_seg(n, x1, x2, ktab, 1, c);
}

void exp_distribute(int n, double x1, double x2, farray<double, 1>& ktab) { exp_seg(n, x1, x2, ktab, 1); }

void exp_inv_distribute(int n, double x1, double x2, farray<double, 1>& ktab) { exp_inv_seg(n, x1, x2, ktab, 1); }

void lin_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab) {
    // An odd interval goes to the first segment: n = 10 gives h = 4, six points, then five from
    // position 6.
    const int h = (n - 1) / 2;
    lin_seg(n - h, x1, x2, ktab, 1);
    lin_seg(h + 1, x2, x3, ktab, n - h);
}

void exp_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab) {
    const int h = (n - 1) / 2;
    exp_seg(n - h, x1, x2, ktab, 1);
    exp_seg(h + 1, x2, x3, ktab, n - h);
}

void quad_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c) {
    const int h = (n - 1) / 2;
    quad_seg(n - h, x1, x2, ktab, 1, c);
    quad_seg(h + 1, x2, x3, ktab, n - h, c);
}

void quad_inv_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c) {
    // The table of quad_distribute_2 from x3 down to x1, stored in reverse order.
    farray<double, 1> w;
    w.allocate(n);
    // Passing the ends reversed crowds points towards x3 and x2 for c > 1; the loop then restores
    // the order from x1 to x3.
    quad_distribute_2(n, x3, x2, x1, w, c);
    for (int i = 1; i <= n; ++i) ktab(i) = w(n + 1 - i);
}

void quad_center_distribute(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c) {
    // With c > 1 both segments crowd towards x2. For n = 10, six points end at position 6 and five
    // start there.
    const int m = n / 2;
    quad_inv_seg(n - m + 1, x1, x2, ktab, 1, c);
    quad_seg(m, x2, x3, ktab, n - m + 1, c);
}

void exp_distribute_centered(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c) {
    exp_centered_seg(n, x1, x2, x3, ktab, 1, c);
}

void exp_distribute_centered_2(int n, double x1, double x2, double x3, double x4, double x5,
                               farray<double, 1>& ktab, double c) {
    // For n = 11, m = 3 and h = 5, so the segments cover positions 1 to 3, 3 to 8 and 8 to 11.
    const int m = (3 * (n - 1)) / 10;
    const int h = (n - 1) / 2;
    quad_inv_seg(n - m - h, x1, x2, ktab, 1, c);
    exp_centered_seg(h + 1, x2, x3, x4, ktab, n - m - h, c);
    exp_seg(m + 1, x4, x5, ktab, n - m);
}

void exp_distribute_centered_3(int n, double x1, double x2, double x3, double x4, farray<double, 1>& ktab,
                               double c) {
    // Here m is a point count, not an interval count: n = 11 gives eight points up to x3 and four
    // from position 8.
    const int m = (8 * (n - 1)) / 10;
    exp_centered_seg(m, x1, x2, x3, ktab, 1, c);
    exp_seg(n - m + 1, x3, x4, ktab, m);
}

void exp_distribute_refined(int n, double x1, double x2, farray<double, 1>& ktab, double c, double r) {
    const int t = n / 3;
    // Both ends must be positive; r = 0.5 between 1 and 100 puts xm at 10.
    const double xm = log_fraction(x1, x2, r);
    quad_seg(t, x1, xm, ktab, 1, c);
    exp_seg(n - t, xm, x2, ktab, t + 1);
}

void exp_distribute_centered_refined(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c1,
                                     double c2, double r) {
    // For n = 10, t = 3 and the segments cover positions 1 to 3, 3 to 6 and 6 to 10. c1 sets the
    // crowding below x2, c2 the crowding above it.
    const int t = (n - 1) / 3;
    const double xm = log_fraction(x2, x3, r);
    quad_inv_seg(t, x1, x2, ktab, 1, c1);
    quad_seg(t + 1, x2, xm, ktab, t, c2);
    exp_seg(n - 2 * t + 1, xm, x3, ktab, 2 * t);
}

}  // namespace distribute_points_mod
