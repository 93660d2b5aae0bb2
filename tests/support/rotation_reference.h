// Rotation matrices and 3x3 products written out, as reference values for the
// tests of the rotation conventions and of the readers that apply them.
#pragma once

#include <cmath>

#include "utils/utils/farray.h"

namespace test_support {

// Rotation by t (rad) about frame axis 1, 2 or 3: the columns are the turned
// axes.
inline mat33 axis_rotation(int axis, double t) {
    mat33 a{};
    const int i = axis % 3 + 1, j = (axis + 1) % 3 + 1;  // the two other axes, in cyclic order
    a(axis, axis) = 1.0;
    a(i, i) = std::cos(t), a(i, j) = -std::sin(t);
    a(j, i) = std::sin(t), a(j, j) = std::cos(t);
    return a;
}
inline mat33 rx(double t) { return axis_rotation(1, t); }
inline mat33 ry(double t) { return axis_rotation(2, t); }
inline mat33 rz(double t) { return axis_rotation(3, t); }

// a*b, each entry summed from zero in the order of k.
inline mat33 mul(const mat33& a, const mat33& b) {
    mat33 c{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) c(i, j) += a(i, k) * b(k, j);
    return c;
}

}  // namespace test_support
