#include "misc_mat_fcn_mod.h"

#include <cmath>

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

}  // namespace misc_mat_fcn_mod
