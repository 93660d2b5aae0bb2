// Rotation and triad helpers of the analysis: rotation matrices, the chord
// triad of a direction, rotation matrix to quaternion and quaternion to
// rotation angle and axis, and the packed index of a symmetric pair.
#pragma once

#include <complex>
#include <functional>

#include "utils/utils/farray.h"

namespace misc_mat_fcn_mod {

using quaternion = fixed_array<double, 4>;  // scalar part first

// Quaternion q of the rotation matrix r (columns: the rotated axes).
void m2q(const mat33& r, quaternion& q);
// Normalises q in place, then gives the rotation angle [rad] and the unit
// axis v; for a rotation of angle 0 the axis is the vector part as it is.
void q2av(quaternion& q, vec3& v, double& angle);

// a(1) b(1) + a(2) b(2) + a(3) b(3), summed in that order.
// Inline: it sits in the innermost loops of the structural matrices.
inline double dotproduct(const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }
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
// Divides the motion u (m components x n nodes) by its component of largest
// modulus at the last node (the first of equal ones); amplitude is that
// modulus. A motion whose reference is zero stays as it is (amplitude 0).
void normalize_motion(farray<std::complex<double>, 2>& u, int m, int n, double& amplitude);

// Elementary rotations and the derivatives of the rotation matrix
// T(x) = R1(x(1)) R2(x(2)) R3(x(3)) of three rotation parameters.

// Rotation about axis 1 by angle [rad]: ((1, 0, 0), (0, c, -s), (0, s, c)) by rows.
mat33 rot1_matrix(double angle);
// Rotation about axis 2 by angle [rad]: ((c, 0, s), (0, 1, 0), (-s, 0, c)) by rows.
mat33 rot2_matrix(double angle);
// dt = sum over k of dx(k) dT/dx(k) at x.
void dt_dx_matrix(mat33& dt, const vec3& x, const vec3& dx);
// ddt = sum over k and m of dxi(k) dxj(m) d2T/dx(k)dx(m) at x.
void ddt_dxidxj_matrix(mat33& ddt, const vec3& x, const vec3& dxi, const vec3& dxj);

// ---- Rotation parameters, linearised angles and mean element triads ---------

// Rotation matrix of the rotation parameters x: R1(x1) R2(x2) R3(x3), the
// elementary rotations about axes 1, 2 and 3 in this order.
mat33 t_matrix(const vec3& x);
// Rotation parameters of m, the inverse of t_matrix for |x2| < pi/2:
// (atan2(-m(2,3), m(3,3)), asin(m(1,3)), atan2(-m(1,2), m(1,1))), with m(1,3)
// clamped to [-1, 1].
void m2ea_xyz(const mat33& m, vec3& angles);
// One of the products of the columns of b with the columns of a: k = 1
// b(:,3).a(:,2), k = 2 b(:,3).a(:,1), any other k b(:,2).a(:,1).
double linear_euler_angle(const mat33& a, const mat33& b, int k);
// Small rotation, in the axes of the triad b, of the first-order triad
// change a = b [theta]x: (b(:,3).a(:,2), -b(:,3).a(:,1), b(:,2).a(:,1)).
vec3 linear_euler_angles(const mat33& a, const mat33& b);
// ((a.b) / (a.a)) a: the part of b along a.
vec3 projection_vector(const vec3& a, const vec3& b);
// Each column of e divided by its length.
void normalize_e(mat33& e);
// Element triad e half-way between the node triads t1 and t2 around the
// axis the caller has put in column 3 of e: t1 turned by half the rotation
// from t1 to t2 (by its quaternion, whose sign is taken as it comes), its
// axes 1 and 2 made normal to column 3 (axis 2 also to the new axis 1) and
// all three columns scaled to unit length.
void mean_element_system_from_triads(const mat33& t1, const mat33& t2, mat33& e);

// ---- Interpolation of triads ------------------------------------------------

// The triad t1 turned through the fraction f of the rotation that carries t1
// into t2, about that rotation's fixed axis, each column scaled to unit
// length: f = 0 gives t1, f = 1 gives t2.
mat33 interpolated_triad(const mat33& t1, const mat33& t2, double f);

// ---- Minimiser, complex inner products, phase unwrapping, Coleman matrix ----

// Abscissa of a minimum of f on [ax, bx] by golden-section search with
// parabolic interpolation; tol is the absolute part of the tolerance. The
// sequence of evaluations is fixed: callers may read the state that the last
// evaluation of f left, which need not be at the returned point.
double fmin(double ax, double bx, const std::function<double(double&)>& f, double tol);
// conj(vl)^T a vr over m rows and n columns.
std::complex<double> weighted_vector_norm(int m, int n, const farray<std::complex<double>, 1>& vl,
                                          const farray<double, 2>& a, const farray<std::complex<double>, 1>& vr);
// Re(conj(vl)^T vr) as a complex number with imaginary part 0.
std::complex<double> vector_norm(int n, const farray<std::complex<double>, 1>& vl,
                                 const farray<std::complex<double>, 1>& vr);
// Replaces z(k) by (modulus, phase) with the phase unwrapped along k: a jump
// beyond max(tolerance, pi) is taken back by one turn. n below 1 leaves z
// untouched.
void unwrap(int n, farray<std::complex<double>, 1>& z, double tolerance);
// Multi-blade coordinate matrix of nb blades, blade 1 at azimuth psi0:
// columns collective, cosine and sine per harmonic, alternating for even nb.
void setup_coleman_matrix(int nb, double psi0, farray<double, 2>& mcoleman);

}  // namespace misc_mat_fcn_mod
