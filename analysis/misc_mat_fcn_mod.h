// Rotation helpers of the analysis: rotation matrix to quaternion, and
// quaternion to rotation angle and axis.
#pragma once

#include "utils/utils/farray.h"

namespace misc_mat_fcn_mod {

using quaternion = fixed_array<double, 4>;  // scalar part first

// Quaternion q of the rotation matrix r (columns: the rotated axes).
void m2q(const mat33& r, quaternion& q);
// Normalises q in place, then gives the rotation angle [rad] and the unit
// axis v; for a rotation of angle 0 the axis is the vector part as it is.
void q2av(quaternion& q, vec3& v, double& angle);

}  // namespace misc_mat_fcn_mod
