#include "misc_mat_fcn_mod.h"

#include <algorithm>
#include <cmath>

#include "model/modules/utils.h"

namespace misc_mat_fcn_mod {

void m2q(const mat33& r, quaternion& q) {
    const double t = r(1, 1) + r(2, 2) + r(3, 3);
    if (t > 0.0) {
        const double s = 2.0 * std::sqrt(t + 1.0);
        q(1) = 0.25 * s;
        q(2) = (r(3, 2) - r(2, 3)) / s;
        q(3) = (r(1, 3) - r(3, 1)) / s;
        q(4) = (r(2, 1) - r(1, 2)) / s;
    } else if (r(1, 1) > r(2, 2) && r(1, 1) > r(3, 3)) {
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
    for (int k = 1; k <= 4; ++k) q(k) = q(k) / norm;
    angle = 2.0 * std::acos(q(1));
    const double s = std::sqrt(1.0 - q(1) * q(1));
    // The threshold is the single-precision 1e-20 widened to double.
    constexpr double tiny = static_cast<double>(1.0e-20f);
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

double dotproduct(const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

mat33 rot3_matrix(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    mat33 r;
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
        const double r = t(3) / t(2);
        y = std::abs(r);
        z = r > 0.0 ? -1.0 : 1.0;
    }
    const double len2 = std::sqrt(y * y + z * z);
    const vec3 e2{0.0, y / len2, z / len2};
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
    const int m = std::max(i, j);
    return std::min(i, j) + m * (m - 1) / 2;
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
    return utils::matmul(utils::matmul(elementary_rotation(1, x(1), orders[0]), elementary_rotation(2, x(2), orders[1])),
                         elementary_rotation(3, x(3), orders[2]));
}

}  // namespace

mat33 rot1_matrix(double angle) { return elementary_rotation(1, angle, 0); }

mat33 rot2_matrix(double angle) { return elementary_rotation(2, angle, 0); }

void dt_dx_matrix(mat33& dt, const vec3& x, const vec3& dx) {
    dt.fill(0.0);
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
            orders[k - 1] += 1;
            orders[m - 1] += 1;
            const mat33 d = t_factor_product(x, orders);
            const double f = dxi(k) * dxj(m);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) ddt(i, j) += f * d(i, j);
        }
}

}  // namespace misc_mat_fcn_mod
