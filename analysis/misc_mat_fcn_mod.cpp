/*
 * Provides rotation algebra for triads stored as matrix columns, plus a few numerical helpers,
 * with no state kept between calls. The quaternion routines form a chain: m2q and q2av turn the
 * relative rotation of two triads into an axis and an angle, and rotation_matrix rebuilds a matrix
 * from a chosen fraction of that angle, which gives mean and interpolated triads. The three-angle
 * routines share the factor order R1 R2 R3, so t_matrix, its inverse m2ea_xyz and the derivative
 * routines must change together.
 */
#include "misc_mat_fcn_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "COMMON_LIB/constants.h"

#include "model/modules/utils.h"

namespace misc_mat_fcn_mod {

void m2q(const mat33& r, quaternion& q) {
    // q(1) is the scalar part. The divisor s is four times the component computed from the square
    // root, and the branches choose that component so that s stays well away from zero: a positive
    // trace gives s > 2.
    const double t = r(1, 1) + r(2, 2) + r(3, 3);
    if (t > 0.0) {
        const double s = 2.0 * std::sqrt(t + 1.0);
        q(1) = 0.25 * s;
        q(2) = (r(3, 2) - r(2, 3)) / s;
        q(3) = (r(1, 3) - r(3, 1)) / s;
        q(4) = (r(2, 1) - r(1, 2)) / s;
    } else if (r(1, 1) > r(2, 2) && r(1, 1) > r(3, 3)) {
        // A half turn about axis 1 has the diagonal (1, -1, -1) and trace -1. Here s = 2 * sqrt(4)
        // = 4, which gives q = (0, 1, 0, 0), where the first formula would divide by zero.
        const double s = 2.0 * std::sqrt(1.0 + r(1, 1) - r(2, 2) - r(3, 3));
        q(1) = (r(3, 2) - r(2, 3)) / s;
        q(2) = 0.25 * s;
        q(3) = (r(1, 2) + r(2, 1)) / s;
        q(4) = (r(1, 3) + r(3, 1)) / s;
    } else if (r(2, 2) > r(3, 3)) {
        const double s = 2.0 * std::sqrt(1.0 + r(2, 2) - r(1, 1) - r(3, 3));
        q(1) = (r(1, 3) - r(3, 1)) / s;
        q(2) = (r(1, 2) + r(2, 1)) / s;
        q(3) = 0.25 * s;
        q(4) = (r(2, 3) + r(3, 2)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r(3, 3) - r(1, 1) - r(2, 2));
        q(1) = (r(2, 1) - r(1, 2)) / s;
        q(2) = (r(1, 3) + r(3, 1)) / s;
        q(3) = (r(2, 3) + r(3, 2)) / s;
        q(4) = 0.25 * s;
    }
}

void q2av(quaternion& q, vec3& v, double& angle) {
    const double norm = std::sqrt(q(1) * q(1) + q(2) * q(2) + q(3) * q(3) + q(4) * q(4));
    // The caller's quaternion is normalised in place, so it must not be zero.
    for (int k = 1; k <= 4; ++k) q(k) = q(k) / norm;
    // The angle lies between 0 and 2 pi; a negative scalar part gives more than pi.
    angle = 2.0 * std::acos(q(1));
    const double s = std::sqrt(1.0 - q(1) * q(1));
    // The threshold is the single-precision 1e-20 widened to double.
    constexpr double tiny = static_cast<double>(1.0e-20f);
    // s is the sine of half the angle. Without a rotation the axis is undefined, so the vector
    // part is passed on undivided; at angle zero rotation_matrix gives the identity for any finite
    // axis.
    if (s < tiny) {
        v(1) = q(2);
        v(2) = q(3);
        v(3) = q(4);
    } else {
        v(1) = q(2) / s;
        v(2) = q(3) / s;
        v(3) = q(4) / s;
    }
}

mat33 rot3_matrix(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    mat33 r;
    // The entries not assigned rely on a new mat33 being zero.
    r(1, 1) = c;
    r(1, 2) = -s;
    r(2, 1) = s;
    r(2, 2) = c;
    r(3, 3) = 1.0;
    return r;
}

mat33 rotation_matrix(const vec3& p, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    mat33 r;
    // This is Rodrigues' formula. p must have unit length, as it is not normalised here and the
    // result would otherwise not be a rotation. For p = (0, 0, 1) it reduces to rot3_matrix.
    r(1, 1) = c + (1.0 - c) * p(1) * p(1);
    r(2, 2) = c + (1.0 - c) * p(2) * p(2);
    r(3, 3) = c + (1.0 - c) * p(3) * p(3);
    r(1, 2) = (1.0 - c) * p(1) * p(2) - s * p(3);
    r(2, 1) = (1.0 - c) * p(1) * p(2) + s * p(3);
    r(1, 3) = (1.0 - c) * p(1) * p(3) + s * p(2);
    r(3, 1) = (1.0 - c) * p(1) * p(3) - s * p(2);
    r(2, 3) = (1.0 - c) * p(2) * p(3) - s * p(1);
    r(3, 2) = (1.0 - c) * p(2) * p(3) + s * p(1);
    return r;
}

void chord_system(const vec3& t, double twist, mat33& e) {
    // Second axis (0, y, z) perpendicular to t and to axis 1.
    double y = 1.0;
    double z = 0.0;
    if (t(2) != 0.0) {
        // Perpendicular to t means y * t(2) + z * t(3) = 0. For t(2) = 0.1 and t(3) = 0.2, r = 2
        // gives y = 2 and z = -1, and 0.2 - 0.2 = 0. Putting the sign into z keeps y from becoming
        // negative, so the axis does not flip when t(2) changes sign.
        const double r = t(3) / t(2);
        y = std::abs(r);
        z = r > 0.0 ? -1.0 : 1.0;
    }
    const double len2 = std::sqrt(y * y + z * z);
    const vec3 e2{0.0, y / len2, z / len2};
    // The order e2 x t makes (e1, e2, t) right-handed. The twist then turns e1 and e2 about t,
    // which leaves t itself unchanged as the third column.
    const vec3 e1 = utils::vec_norm(utils::crossprod(e2, t));
    const mat33 rot = rotation_matrix(t, twist);
    const vec3 r1 = utils::matmul(rot, e1);
    const vec3 r2 = utils::matmul(rot, e2);
    for (int k = 1; k <= 3; ++k) {
        e(k, 1) = r1(k);
        e(k, 2) = r2(k);
        e(k, 3) = t(k);
    }
}

int ij2k(int i, int j) {
    // Packed index of a symmetric matrix that stores one triangle, with indices from one: (2, 3)
    // and (3, 2) both give 2 + 3 * 2 / 2 = 5, and a 3 x 3 matrix uses 1 to 6.
    const int m = std::max(i, j);
    return std::min(i, j) + m * (m - 1) / 2;
}

void normalize_motion(farray<std::complex<double>, 2>& u, int m, int n, double& amplitude) {
    amplitude = 0.0;
    if (m < 1 || n < 1) return;
    // The reference is the entry of largest magnitude in column n, the first one on a tie.
    int iref = 1;
    for (int i = 2; i <= m; ++i)
        if (std::abs(u(i, n)) > std::abs(u(iref, n))) iref = i;
    const std::complex<double> zref = u(iref, n);
    amplitude = std::abs(zref);
    // A mode without motion at the reference node cannot be scaled to it.
    if (amplitude == 0.0) return;
    // Magnitude and phase of the reference are taken before the loop, because the loop overwrites
    // that entry too. The result is u divided by the reference value, which itself becomes 1.
    const double phiref = std::atan2(zref.imag(), zref.real());
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) {
            const double phi = std::atan2(u(i, j).imag(), u(i, j).real());
            const double ratio = std::abs(u(i, j)) / amplitude;
            u(i, j) = std::complex<double>(ratio * std::cos(phi - phiref), ratio * std::sin(phi - phiref));
        }
}

// ---- Elementary rotations and derivatives of R1(x1) R2(x2) R3(x3) ----

namespace {

// Derivative of the given order (0, 1 or 2) of the elementary rotation about
// axis by angle: the cosine and sine entries follow their derivatives, the
// fixed 1 on the axis drops out of every derivative.
mat33 elementary_rotation(int axis, double angle, int order) {
    const double c0 = std::cos(angle);
    const double s0 = std::sin(angle);
    double c = c0, s = s0, one = 1.0;
    if (order == 1) {
        c = -s0;
        s = c0;
        one = 0.0;
    } else if (order == 2) {
        c = -c0;
        s = -s0;
        one = 0.0;
    }
    // Indices of the plane turned by the rotation, p before q in the
    // right-handed order: axis 1 turns (2, 3), axis 2 turns (3, 1), axis 3 (1, 2).
    const int p = axis % 3 + 1;
    const int q = p % 3 + 1;
    mat33 r;
    r(axis, axis) = one;
    r(p, p) = c;
    r(q, q) = c;
    r(p, q) = -s;
    r(q, p) = s;
    return r;
}

// Product of the three elementary factors, each differentiated orders(k) times.
mat33 t_factor_product(const vec3& x, const int (&orders)[3]) {
    // An entry of orders must be 0, 1 or 2, since elementary_rotation treats other values as 0.
    return utils::matmul(utils::matmul(elementary_rotation(1, x(1), orders[0]), elementary_rotation(2, x(2), orders[1])),
                         elementary_rotation(3, x(3), orders[2]));
}

}  // namespace

mat33 rot1_matrix(double angle) { return elementary_rotation(1, angle, 0); }

mat33 rot2_matrix(double angle) { return elementary_rotation(2, angle, 0); }

void dt_dx_matrix(mat33& dt, const vec3& x, const vec3& dx) {
    dt.fill(0.0);
    // Chain rule: the change of T along dx is the sum of dx(k) times the derivative by angle k, in
    // which one factor is differentiated and two are not.
    for (int k = 1; k <= 3; ++k) {
        int orders[3] = {0, 0, 0};
        orders[k - 1] = 1;
        const mat33 d = t_factor_product(x, orders);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) dt(i, j) += dx(k) * d(i, j);
    }
}

void ddt_dxidxj_matrix(mat33& ddt, const vec3& x, const vec3& dxi, const vec3& dxj) {
    ddt.fill(0.0);
    for (int k = 1; k <= 3; ++k)
        for (int m = 1; m <= 3; ++m) {
            int orders[3] = {0, 0, 0};
            // Adding instead of assigning covers both cases: k = m = 2 gives the orders (0, 2, 0),
            // k = 1 with m = 3 gives (1, 0, 1).
            orders[k - 1] += 1;
            orders[m - 1] += 1;
            const mat33 d = t_factor_product(x, orders);
            const double f = dxi(k) * dxj(m);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) ddt(i, j) += f * d(i, j);
        }
}

// ---- Rotation parameters, linearised angles and mean element triads ---------

mat33 t_matrix(const vec3& x) {
    const double c1 = std::cos(x(1)), s1 = std::sin(x(1));
    const double c2 = std::cos(x(2)), s2 = std::sin(x(2));
    const double c3 = std::cos(x(3)), s3 = std::sin(x(3));
    mat33 t;
    t(1, 1) = c2 * c3;
    t(2, 1) = c1 * s3 + s1 * s2 * c3;
    t(3, 1) = s1 * s3 - c1 * s2 * c3;
    t(1, 2) = -c2 * s3;
    t(2, 2) = c1 * c3 - s1 * s2 * s3;
    t(3, 2) = s1 * c3 + c1 * s2 * s3;
    t(1, 3) = s2;
    t(2, 3) = -s1 * c2;
    t(3, 3) = c1 * c2;
    return t;
}

void m2ea_xyz(const mat33& m, vec3& angles) {
    // Reads the entries as t_matrix builds them: m(1, 3) is the sine of angle 2, and its cosine
    // cancels in both quotients. This recovers angle 2 between -pi/2 and pi/2; at those ends both
    // atan2 calls lose their arguments and angles 1 and 3 cannot be told apart.
    angles(1) = std::atan2(-m(2, 3), m(3, 3));
    // Rounding can put m(1, 3) of a rotation just beyond +-1.
    angles(2) = std::asin(std::clamp(m(1, 3), -1.0, 1.0));
    angles(3) = std::atan2(-m(1, 2), m(1, 1));
}

double linear_euler_angle(const mat33& a, const mat33& b, int k) {
    // Column ca of a against column cb of b.
    int ca = 1, cb = 2;
    if (k == 1) {
        ca = 2;
        cb = 3;
    } else if (k == 2) {
        cb = 3;
    }
    return b(1, cb) * a(1, ca) + b(2, cb) * a(2, ca) + b(3, cb) * a(3, ca);
}

vec3 linear_euler_angles(const mat33& a, const mat33& b) {
    // To first order these are the angles that turn b into a. With b the identity and a small turn
    // about axis 2, the first column of a has a third component of minus the angle, hence the sign
    // change for k = 2.
    return vec3{linear_euler_angle(a, b, 1), -linear_euler_angle(a, b, 2), linear_euler_angle(a, b, 3)};
}

vec3 projection_vector(const vec3& a, const vec3& b) {
    // Dividing by the squared length of a lets a have any length except zero.
    const double f = dotproduct(a, b) / dotproduct(a, a);
    return vec3{f * a(1), f * a(2), f * a(3)};
}

void normalize_e(mat33& e) {
    for (int j = 1; j <= 3; ++j) {
        // Lengths are corrected but not the angles between columns; a column must not be zero.
        const double len = std::sqrt(e(1, j) * e(1, j) + e(2, j) * e(2, j) + e(3, j) * e(3, j));
        for (int i = 1; i <= 3; ++i) e(i, j) = e(i, j) / len;
    }
}

void mean_element_system_from_triads(const mat33& t1, const mat33& t2, mat33& e) {
    // dr turns t1 into t2, so half its angle applied to t1 gives the triad midway between them.
    const mat33 dr = utils::matmul(t2, utils::transpose(t1));
    quaternion q;
    m2q(dr, q);
    vec3 v;
    double angle = 0.0;
    q2av(q, v, angle);
    const mat33 mean = utils::matmul(rotation_matrix(v, 0.5 * angle), t1);
    // The third column of e is an input as well: it fixes the direction of axis 3, and the mean
    // triad supplies just the orientation about it.
    const vec3 e3{e(1, 3), e(2, 3), e(3, 3)};
    const vec3 m1{mean(1, 1), mean(2, 1), mean(3, 1)};
    const vec3 m2{mean(1, 2), mean(2, 2), mean(3, 2)};
    const vec3 p31 = projection_vector(e3, m1);
    vec3 e1;
    for (int i = 1; i <= 3; ++i) e1(i) = m1(i) - p31(i);
    const vec3 p32 = projection_vector(e3, m2);
    const vec3 p12 = projection_vector(e1, m2);
    // Gram-Schmidt: e1 is already perpendicular to e3, so removing the parts of m2 along both
    // leaves the second axis perpendicular to the two. Lengths are set at the end, e3 included.
    for (int i = 1; i <= 3; ++i) {
        e(i, 1) = e1(i);
        e(i, 2) = m2(i) - p32(i) - p12(i);
    }
    normalize_e(e);
}

// ---- Interpolation of triads ------------------------------------------------

mat33 interpolated_triad(const mat33& t1, const mat33& t2, double f) {
    // Relative rotation t2 t1^T as an axis and an angle through its quaternion.
    const mat33 rel = utils::matmul(t2, utils::transpose(t1));
    quaternion q;
    m2q(rel, q);
    vec3 axis;
    double angle = 0.0;
    q2av(q, axis, angle);
    // Two equal triads: rounding may put the scalar part a hair above one.
    if (!std::isfinite(angle)) angle = 0.0;
    // f = 0 gives t1 and f = 1 gives t2; with 40 degrees between them, f = 0.25 turns t1 by 10
    // degrees. Normalising removes the drift in length from rounding.
    mat33 t = utils::matmul(rotation_matrix(axis, f * angle), t1);
    normalize_e(t);
    return t;
}

// ---- Minimiser, complex inner products, phase unwrapping, Coleman matrix ----

double fmin(double ax, double bx, const std::function<double(double&)>& f, double tol) {
    // Brent's minimisation without derivatives, returning the position and not the value. [a, b]
    // brackets the minimum, x is the best point so far, w the second best and v the one before w;
    // c is the golden-section fraction (3 - sqrt 5) / 2.
    const double c = 0.3819660112501051;
    const double eps = 0.0001220703125;
    const double tol3 = tol / 3.0;
    double a = ax;
    double b = bx;
    double v = a + c * (b - a);
    double w = v;
    double x = v;
    double e = 0.0;
    double d = 0.0;
    double fx = f(x);
    double fv = fx;
    double fw = fx;
    for (;;) {
        const double xm = 0.5 * (a + b);
        const double tol1 = eps * std::abs(x) + tol3;
        const double t2 = 2.0 * tol1;
        // Equivalent to both ends of the bracket lying within t2 of x.
        if (std::abs(x - xm) <= t2 - 0.5 * (b - a)) return x;
        double p = 0.0;
        double q = 0.0;
        double r = 0.0;
        if (std::abs(e) > tol1) {
            // Fits a parabola through x, w and v. Its minimum lies at x + p / q, with q made
            // non-negative and the sign moved into p; r keeps the step before last.
            r = (x - w) * (fx - fv);
            q = (x - v) * (fx - fw);
            p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::abs(q);
            r = e;
            e = d;
        }
        double u = 0.0;
        // The parabola is rejected if its step is not below half the step before last or would
        // leave the bracket. A golden-section step into the larger part follows. In the first pass
        // p, q and r are zero, so this branch is taken and p / q is not evaluated.
        if (std::abs(p) >= std::abs(0.5 * q * r) || p <= q * (a - x) || p >= q * (b - x)) {
            e = x >= xm ? a - x : b - x;
            d = c * e;
        } else {
            d = p / q;
            u = x + d;
            // Close to an end of the bracket, the smallest step towards the middle is taken
            // instead.
            if (u - a < t2 || b - u < t2) d = x >= xm ? -tol1 : tol1;
        }
        // Points nearer to x than tol1 would not give a usable difference in f.
        if (std::abs(d) >= tol1)
            u = x + d;
        else
            u = d > 0.0 ? x + tol1 : x - tol1;
        // f gets its argument by reference; if it changes u, the changed value is used from here
        // on.
        double fu = f(u);
        // The worse of u and x becomes an end of the bracket. With equal values this block and the
        // next both act, leaving the interval between u and x.
        if (fu >= fx) {
            if (u < x)
                a = u;
            else
                b = u;
        }
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
            continue;
        }
        // u is worse than x but can still serve as second or third best point for the next
        // parabola.
        if (fu <= fw || w == x) {
            v = w;
            fv = fw;
            w = u;
            fw = fu;
        } else if (fu <= fv || v == x || v == w) {
            v = u;
            fv = fu;
        }
    }
}

std::complex<double> weighted_vector_norm(int m, int n, const farray<std::complex<double>, 1>& vl,
                                          const farray<double, 2>& a, const farray<std::complex<double>, 1>& vr) {
    std::complex<double> result(0.0, 0.0);
    for (int j = 1; j <= n; ++j) {
        std::complex<double> vtmp(0.0, 0.0);
        for (int i = 1; i <= m; ++i) vtmp += vl(i) * a(i, j);
        // As a is real, conjugating the sum conjugates vl alone, so the result is vl^H A vr.
        result += std::conj(vtmp) * vr(j);
    }
    return result;
}

std::complex<double> vector_norm(int n, const farray<std::complex<double>, 1>& vl,
                                 const farray<std::complex<double>, 1>& vr) {
    double s = 0.0;
    // The real part of vl^H vr, with the imaginary part dropped. For vl = vr it is the squared
    // length: 3 + 4i gives 25.
    for (int i = 1; i <= n; ++i) s += vl(i).real() * vr(i).real() + vl(i).imag() * vr(i).imag();
    return {s, 0.0};
}

void unwrap(int n, farray<std::complex<double>, 1>& z, double tolerance) {
    // An empty sequence has no first phase.
    if (n < 1) return;
    // A limit below pi is raised to pi, since smaller steps between neighbours are not wraps.
    const double lim = std::max(tolerance, constants::pi);
    const double twopi = 2.0 * constants::pi;
    double h = std::atan2(z(1).imag(), z(1).real());
    z(1) = std::complex<double>(std::abs(z(1)), h);
    int w = 0;
    for (int k = 2; k <= n; ++k) {
        // w counts the turns added so far and shifts the later phases too. For phases 3.0, -3.0,
        // -2.9 the first step is -6.0, so h becomes 3.283 and w = 1; the third phase becomes 3.383
        // and needs no correction.
        const double o = std::atan2(z(k).imag(), z(k).real()) + w * twopi;
        const double d = o - h;
        if (d < -lim) {
            h = o + twopi;
            ++w;
        } else if (d > lim) {
            h = o - twopi;
            --w;
        } else {
            h = o;
        }
        z(k) = std::complex<double>(std::abs(z(k)), h);
    }
}

void setup_coleman_matrix(int nb, double psi0, farray<double, 2>& mcoleman) {
    for (int i = 1; i <= nb; ++i) mcoleman(i, 1) = 1.0;
    // mcoleman must already be nb x nb. Three blades give the constant, cosine and sine columns;
    // psi0 is the azimuth of the first blade.
    for (int k = 1; k <= (nb - 1) / 2; ++k)
        for (int i = 1; i <= nb; ++i) {
            const double ang = ((i - 1) * 2.0 * constants::pi / nb + psi0) * k;
            mcoleman(i, 2 * k) = std::cos(ang);
            mcoleman(i, 2 * k + 1) = std::sin(ang);
        }
    // An even nb leaves one column free, filled with alternating signs: 1, -1, 1, -1 for nb = 4.
    if (nb % 2 == 0) {
        mcoleman(1, nb) = 1.0;
        for (int i = 2; i <= nb; ++i) mcoleman(i, nb) = -mcoleman(i - 1, nb);
    }
}

}  // namespace misc_mat_fcn_mod
