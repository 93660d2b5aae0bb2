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
    mat33 t = utils::matmul(rotation_matrix(axis, f * angle), t1);
    for (int k = 1; k <= 3; ++k) {
        const double len = std::sqrt(t(1, k) * t(1, k) + t(2, k) * t(2, k) + t(3, k) * t(3, k));
        for (int i = 1; i <= 3; ++i) t(i, k) = t(i, k) / len;
    }
    return t;
}

}  // namespace misc_mat_fcn_mod
