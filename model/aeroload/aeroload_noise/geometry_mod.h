// Rotations, frame changes, products and projections of 3-vectors and 3x3
// matrices for the turbulence and blade-section frames of the noise models.
// Angles in radians; rotations are right-handed.
#pragma once

#include <complex>

#include "utils/utils/farray.h"

namespace geometry_mod {

using cmat33 = fixed_array<std::complex<double>, 3, 3>;
using vec2 = fixed_array<double, 2>;

// out = R(theta, u) v, u any non-zero axis.
void rotate_vct_around_axis(double theta, const vec3& u, const vec3& v, vec3& out);
// p turned about the axis u through o.
void rotate_pt_around_oaxis(double theta, const vec3& o, const vec3& u, const vec3& p, vec3& out);
// Each column of mat turned about u.
void rotate_mat_around_axis(double theta, const vec3& u, const mat33& mat, mat33& mout);
// out = M v
void rotate_vector(const mat33& m, const vec3& v, vec3& out);
// out = M A M^T
void rotate_matrix(const mat33& m, const mat33& a, mat33& out);
void rotate_matrix_cx(const mat33& m, const cmat33& a, cmat33& out);
// out = M^T v
void chgcoord_vector(const mat33& m, const vec3& v, vec3& out);
// out = M^T A M
void chgcoord_matrix(const mat33& m, const mat33& a, mat33& out);
void chgcoord_matrix_cx(const mat33& m, const cmat33& a, cmat33& out);
// Coordinates of p in the frame of origin o and axes the columns of newref.
void transform_pt_to_newref(const vec3& p, const vec3& o, const mat33& newref, vec3& pt_out);
void vect_prod(const vec3& a, const vec3& b, vec3& out);
double scal_prod(const vec3& a, const vec3& b);
double scal_prod_2d(const vec2& a, const vec2& b);
double vect_norm(const vec3& a);
double vect_norm_2d(const vec2& a);
// v projected onto the plane normal to w.
void vect_project_in_plane(const vec3& w, const vec3& v, vec3& out);

}  // namespace geometry_mod
