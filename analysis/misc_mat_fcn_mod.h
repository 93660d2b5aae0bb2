// Rotation and triad helpers of the analysis: rotation matrices, the chord
// triad of a direction, rotation matrix to quaternion and quaternion to
// rotation angle and axis, and the packed index of a symmetric pair.
#pragma once

#include "utils/utils/farray.h"

namespace misc_mat_fcn_mod {

using quaternion = fixed_array<double, 4>;  // scalar part first

// Quaternion q of the rotation matrix r (columns: the rotated axes).
void m2q(const mat33& r, quaternion& q);
// Normalises q in place, then gives the rotation angle [rad] and the unit
// axis v; for a rotation of angle 0 the axis is the vector part as it is.
void q2av(quaternion& q, vec3& v, double& angle);

// a(1) b(1) + a(2) b(2) + a(3) b(3), summed in that order.
double dotproduct(const vec3& a, const vec3& b);
// Rotation about axis 3 by angle [rad]: ((c, -s, 0), (s, c, 0), (0, 0, 1)) by rows.
mat33 rot3_matrix(double angle);
// Rotation by angle about the axis p (counter-clockwise seen from its tip):
// c I + (1 - c) p p^T + s [p]x. The axis is used as given, not normalised.
mat33 rotation_matrix(const vec3& p, double angle);
// Chord triad e (columns) of the span direction t: column 3 is t as given,
// column 2 is perpendicular to t and to axis 1, column 1 the normalised cross
// product of columns 2 and 3; then columns 1 and 2 are turned about t by twist.
void chord_system(const vec3& t, double twist, mat33& e);
// Packed index of the pair (i, j) of a symmetric matrix, counted column by
// column over i <= j: min(i, j) + m (m - 1) / 2 with m = max(i, j).
int ij2k(int i, int j);

// ---- Interpolation of triads ------------------------------------------------

// The triad t1 turned through the fraction f of the rotation that carries t1
// into t2, about that rotation's fixed axis, each column scaled to unit
// length: f = 0 gives t1, f = 1 gives t2.
mat33 interpolated_triad(const mat33& t1, const mat33& t2, double f);

}  // namespace misc_mat_fcn_mod
