/*
 * Computes sample statistics, filters 3-vectors in time and interpolates between known values in
 * one, two or three dimensions. The routines keep nothing between calls: a filter's past lives in
 * the record the caller passes, so each signal needs its own record, and newstep tells the filter
 * that the previous time step is finished. deriv, intpol4 and intpol4_3poly are the parts from
 * which intpol4_vol_cart_3poly builds its result.
 */
#include "model/windturb/windturb_tools.h"

#include <cmath>

#include "imsl_ls.h"
#include "model/general/global_vars.h"
#include "model/modules/utils.h"

namespace windturb_tools {

// ---- Statistics and filters ---------------------------------------------------------

void meanvarstdev(std::span<const double> xdata, double& mean, double& var, double& stdev) {
    // Two passes: the mean first, then the squared deviations over n - 1. The samples 1, 2, 3, 4
    // give a mean of 2.5, squares summing to 5 and var = 5/3. At least two samples are needed; a
    // single one gives 0/0 for var.
    const int n = static_cast<int>(xdata.size());
    double sum = 0.0;
    for (double x : xdata) sum += x;
    mean = sum / n;
    double sq = 0.0;
    for (double x : xdata) sq += (x - mean) * (x - mean);
    var = sq / (n - 1);
    stdev = std::sqrt(var);
}

void meanvarstdev4(std::span<const float> xdata, float& mean, float& var, float& stdev) {
    const int n = static_cast<int>(xdata.size());
    double sum = 0.0;
    for (float x : xdata) sum += static_cast<double>(x);
    mean = static_cast<float>(sum / n);
    double sq = 0.0;
    for (float x : xdata) {
        // The deviation from the already rounded mean is formed and squared in single precision;
        // the running sum is in double so that long series keep their digits.
        const float d = x - mean;
        const float d2 = d * d;
        sq += static_cast<double>(d2);
    }
    var = static_cast<float>(sq / (n - 1));
    stdev = std::sqrt(var);
}

double squaresum(std::span<const double> xdata) {
    double s = 0.0;
    for (double x : xdata) s += x * x;
    return s;
}

vec3_r4 firstorderfilt2_vec3(bool newstep, double dt, filter1_vec3_type& filt, const vec3_r4& x) {
    // The record starts with first = false, so the caller has to set it before the first sample.
    // That call should come with newstep, which copies the seeded old values into the prev ones;
    // the output then equals the input.
    if (filt.first) {
        filt.x_old = x;
        filt.y_old = x;
        filt.first = false;
    }
    // Repeated calls within one time step all start from the same prev values; only a new step
    // takes over the last result.
    if (newstep) {
        filt.x_prev = filt.x_old;
        filt.y_prev = filt.y_old;
    }
    vec3_r4 y = x;
    const vec3_r4 diff{x(1) - filt.y_prev(1), x(2) - filt.y_prev(2), x(3) - filt.y_prev(3)};
    // An input within 1e-10 of the previous output is returned unchanged.
    if (utils::vec_length_r4(std::span<const float>(diff.data(), 3)) >= 1.0e-10f) {
        for (int i = 1; i <= 3; ++i) {
            const float s = x(i) + filt.x_prev(i) - filt.y_prev(i);
            // Trapezoidal rule for tau * dy/dt + y = x. With tau = 1, dt = 0.1, zero history and x
            // = 1 this gives 0.1 / 2.1 = 0.048.
            y(i) = static_cast<float>((dt * static_cast<double>(s) + 2.0 * filt.tau * static_cast<double>(filt.y_prev(i))) /
                                      (dt + 2.0 * filt.tau));
        }
    }
    filt.x_old = x;
    filt.y_old = y;
    return y;
}

vec3_r4 secondorderfilt_vec3(bool newstep, double dt, filter2_vec3_type& filt, const vec3_r4& x) {
    if (filt.first) {
        filt.y = x;
        filt.y_work = x;
        filt.y_prev = x;
        filt.y_prev2 = x;
        filt.first = false;
    }
    // y_work still holds the y_prev of the step just finished, so it becomes the value two steps
    // back. Calls without newstep leave both history values alone and can be repeated.
    if (newstep) {
        filt.y_prev2 = filt.y_work;
        filt.y_prev = filt.y;
    }
    filt.y_work = filt.y_prev;
    // Undamped angular frequency times the time step. The scheme is explicit and, with positive
    // damping, stable only while w stays below 2, that is dt < 1 / (pi * freq).
    const double w = 2.0 * filt.freq * global_vars::global.pi * dt;
    vec3_r4 y;
    for (int i = 1; i <= 3; ++i) {
        const float dx = x(i) - filt.y_prev(i);
        const float two_y = 2.0f * filt.y_prev(i);
        // Central differences for y'' + 2 zeta w0 y' + w0^2 y = w0^2 x, with y taken at the
        // previous step. From rest with w = 0.5, zeta = 0.8 and x = 1 the result is 0.25 / 1.4 =
        // 0.179.
        y(i) = static_cast<float>((w * w * static_cast<double>(dx) + static_cast<double>(two_y) +
                                   (filt.zeta * w - 1.0) * static_cast<double>(filt.y_prev2(i))) /
                                  (filt.zeta * w + 1.0));
    }
    filt.y = y;
    return y;
}

// ---- Interpolation kernels -------------------------------------------------------------

double intpol(double x, double x1, double x2, double y1, double y2) {
    // Outside x1..x2 the line is extended, not clamped. x1 and x2 must differ.
    return (x - x2) / (x1 - x2) * y1 + (x - x1) / (x2 - x1) * y2;
}

float intpol4(float x, float x1, float x2, float y1, float y2) {
    return (x - x2) / (x1 - x2) * y1 + (x - x1) / (x2 - x1) * y2;
}

// Central difference: a lies h before the point and b lies h after it.
float deriv(float a, float b, float h) { return (b - a) / (2.0f * h); }

double intpol_area_degenerate_f2(double x, double y, double x1, double y1, double dx, double dy, double f1, double f2,
                                 double f3, double f4) {
    const double a = dx * dy;
    // The area is signed, so a cell with exactly one negative side also ends here.
    if (a < 1.0e-6) return f2;
    const double p = x - x1, pp = x1 + dx - x, q = y - y1, qq = y1 + dy - y;
    // Each corner is weighted by the area of the rectangle opposite to it. In a unit cell at
    // (0.25, 0.5) the weights are 0.375 for f1 and f4 and 0.125 for f2 and f3.
    return (p * q * f3 + q * pp * f4 + pp * qq * f1 + p * qq * f2) / a;
}

float intpol84_area(double x, double y, double x1, double y1, double dx, double dy, float f1, float f2, float f3,
                    float f4) {
    const double a = dx * dy;
    if (a == 0.0) return f2;
    const double p = x - x1, pp = x1 + dx - x, q = y - y1, qq = y1 + dy - y;
    return static_cast<float>((p * q * static_cast<double>(f3) + q * pp * static_cast<double>(f4) +
                               pp * qq * static_cast<double>(f1) + p * qq * static_cast<double>(f2)) /
                              a);
}

double trilinear_intpol_unit_cart(double u, double v, double w, double c000, double c001, double c011, double c010,
                                  double c100, double c101, double c111, double c110) {
    // The digits of a corner name are its u, v and w positions. u is eliminated first, then v,
    // then w. The arguments come in the order 00, 01, 11, 10 of v and w, not in counting order.
    const double a = c000 * (1.0 - u) + c100 * u;
    const double b = c001 * (1.0 - u) + c101 * u;
    const double c = c010 * (1.0 - u) + c110 * u;
    const double d = c011 * (1.0 - u) + c111 * u;
    return (a * (1.0 - v) + c * v) * (1.0 - w) + (b * (1.0 - v) + d * v) * w;
}

vec3 trilinear_intpol_unit_cart_vec(double u, double v, double w, const vec3& c000, const vec3& c001,
                                    const vec3& c011, const vec3& c010, const vec3& c100, const vec3& c101,
                                    const vec3& c111, const vec3& c110) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) {
        const double c00 = c000(i) * (1.0 - u) + c100(i) * u;
        const double c01 = c001(i) * (1.0 - u) + c101(i) * u;
        const double c10 = c010(i) * (1.0 - u) + c110(i) * u;
        const double c11 = c011(i) * (1.0 - u) + c111(i) * u;
        const double c0 = c00 * (1.0 - v) + c10 * v;
        const double c1 = c01 * (1.0 - v) + c11 * v;
        r(i) = c0 * (1.0 - w) + c1 * w;
    }
    return r;
}

double intpol_vol_cart(double x, double y, double z, double x1, double y1, double z1, double dx, double dy, double dz,
                       double f1, double f2, double f3, double f4, double f5, double f6, double f7, double f8) {
    const double v = dx * dy * dz;
    if (std::abs(v) == 0.0) return f1;
    // f1 to f4 lie at x1 with (y, z) running (low, low), (low, high), (high, high), (high, low);
    // f5 to f8 repeat this at x1 + dx. The absolute values allow negative sides, but the point
    // must lie in the cell: outside it the weights add up to more than 1.
    const double a = x - x1, aa = x1 + dx - x, b = y - y1, bb = y1 + dy - y, c = z - z1, cc = z1 + dz - z;
    return (f1 * std::abs(aa * bb * cc) + f2 * std::abs(aa * bb * c) + f3 * std::abs(aa * b * c) +
            f4 * std::abs(aa * b * cc) + f5 * std::abs(a * bb * cc) + f6 * std::abs(a * bb * c) +
            f7 * std::abs(a * b * c) + f8 * std::abs(a * b * cc)) /
           std::abs(v);
}

double intpol_vol_pol(double x, double& theta, double r, double x1, double& theta1, double r1, double dx,
                      double dtheta, double dr, double f1, double f2, double f3, double f4, double f5, double f6,
                      double f7, double f8) {
    const double pi = global_vars::global.pi;
    // Moves a cell that crosses 2 pi away from the seam. With theta1 = 6.2, dtheta = 0.2 and theta
    // = 0.05, theta1 becomes 3.058 and theta first -3.092, then 3.192, which is inside the cell
    // again. The caller's variables change too.
    if (theta1 + dtheta > 6.283185307179586) {
        theta1 = theta1 - 3.141592653589793;
        theta = theta - 3.141592653589793;
        if (theta < 0.0) theta += 2.0 * pi;
    }
    const double theta2 = theta1 + dtheta, r2 = r1 + dr, x2 = x1 + dx;
    const double v = 0.5 * dx * (r2 * r2 - r1 * r1) * dtheta;
    if (v == 0.0) return f1;
    const double g = theta2 - theta, gg = theta - theta1;
    // Weights use squared radii, matching the volume of a ring sector, so the result is linear in
    // r^2 and not in r. f1 to f4 lie at x1 with (theta, r) running (low, low), (low, high), (high,
    // high), (high, low).
    const double rr = r2 * r2 - r * r, rrr = r * r - r1 * r1;
    const double h = 0.5 * (x2 - x), hh = 0.5 * (x - x1);
    return (f1 * g * rr * h + f2 * g * rrr * h + f3 * gg * rrr * h + f4 * gg * rr * h + f5 * g * rr * hh +
            f6 * g * rrr * hh + f7 * gg * rrr * hh + f8 * gg * rr * hh) /
           v;
}

float intpol4_3poly(float x, float x1, float x2, float f1, float f2, float d1, float d2) {
    // Rows (x1^3, x1^2, x1, 1), (x2^3, x2^2, x2, 1), (3x1^2, 2x1, 1, 0), (3x2^2, 2x2, 1, 0), by columns.
    const float a[16] = {x1 * x1 * x1, x2 * x2 * x2, 3.0f * x1 * x1, 3.0f * x2 * x2,
                         x1 * x1,      x2 * x2,      2.0f * x1,      2.0f * x2,
                         x1,           x2,           1.0f,           1.0f,
                         1.0f,         1.0f,         0.0f,           0.0f};
    const float b[4] = {f1, f2, d1, d2};
    float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Solves for the coefficients, highest power first. Equal x1 and x2 would make the matrix
    // singular. From 0 to 1 with values 0 and 1 and zero slopes they are -2, 3, 0, 0, giving 0.156
    // at x = 0.25.
    imsl_ls::lslrg(4, a, 4, b, 1, s);
    return ((s[0] * x * x * x + s[1] * x * x) + s[2] * x) + s[3];
}

float intpol4_vol_cart_3poly(float x, float y, float z, float x1, float y1, float z1, float hx, float hy, float hz,
                             const farray<float, 2>& f) {
    // Corner edges A = 1, B = 2, C = 3, D = 4 and, per edge, its neighbour
    // towards decreasing and towards increasing y and z.
    constexpr int y_minus[5] = {0, 2, 7, 8, 3};
    constexpr int y_plus[5] = {0, 12, 1, 4, 11};
    constexpr int z_minus[5] = {0, 4, 3, 9, 10};
    constexpr int z_plus[5] = {0, 5, 6, 2, 1};
    // Index 0 is padding so that the subscripts match the numbering of f.
    float dfdx[3][5], dfdy[3][5], dfdz[3][5];
    for (int i = 1; i <= 2; ++i)
        for (int m = 1; m <= 4; ++m) {
            // x-planes 0 and 3 serve only these slopes; the cell itself lies between planes 1 and
            // 2.
            dfdx[i][m] = deriv(f(i - 1, m), f(i + 1, m), hx);
            dfdy[i][m] = deriv(f(i, y_minus[m]), f(i, y_plus[m]), hy);
            dfdz[i][m] = deriv(f(i, z_minus[m]), f(i, z_plus[m]), hz);
        }
    float f_zint[5], dfdx_zint[5], dfdy_zint[5], f_zyint[3], dfdx_zyint[3];
    // The cell extends from y1 and z1 downwards, so the lower ends come first in the calls below.
    const float zl = z1 - hz, yl = y1 - hy;
    for (int i = 1; i <= 2; ++i) {
        // A (at z1) with D (at z1 - hz); B (at z1) with C (at z1 - hz).
        f_zint[i] = intpol4_3poly(z, zl, z1, f(i, 4), f(i, 1), dfdz[i][4], dfdz[i][1]);
        dfdy_zint[i] = intpol4(z, zl, z1, dfdy[i][4], dfdy[i][1]);
        dfdx_zint[i] = intpol4(z, zl, z1, dfdx[i][4], dfdx[i][1]);
        f_zint[i + 2] = intpol4_3poly(z, zl, z1, f(i, 3), f(i, 2), dfdz[i][3], dfdz[i][2]);
        dfdy_zint[i + 2] = intpol4(z, zl, z1, dfdy[i][3], dfdy[i][2]);
        dfdx_zint[i + 2] = intpol4(z, zl, z1, dfdx[i][3], dfdx[i][2]);
        f_zyint[i] = intpol4_3poly(y, yl, y1, f_zint[i + 2], f_zint[i], dfdy_zint[i + 2], dfdy_zint[i]);
        dfdx_zyint[i] = intpol4(y, yl, y1, dfdx_zint[i + 2], dfdx_zint[i]);
    }
    return intpol4_3poly(x, x1, x1 + hx, f_zyint[1], f_zyint[2], dfdx_zyint[1], dfdx_zyint[2]);
}

}  // namespace windturb_tools
