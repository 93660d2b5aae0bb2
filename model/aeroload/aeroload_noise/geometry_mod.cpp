/*
 * Rotates vectors, points and 3x3 matrices and changes their frame, with small product and
 * projection helpers beside them. The axis rotations build a matrix and apply it through a shared
 * matrix-vector product, while the matrix forms chain two triple-loop products through a local
 * work matrix. Frame changes use the transpose as the inverse, so their matrix must be
 * orthonormal.
 */
#include "model/aeroload/aeroload_noise/geometry_mod.h"

#include <cmath>

namespace geometry_mod {

namespace {

// Rodrigues' rotation matrix about the axis u.
mat33 rotation(double theta, const vec3& u) {
    // A zero axis would divide by zero here and fill the matrix with NaN. As a check of the sign,
    // theta = pi/2 about (0, 0, 1) gives r(2,1) = 1 and r(1,2) = -1, which turns x into y.
    const double un = std::sqrt((u(1) * u(1) + u(2) * u(2)) + u(3) * u(3));
    const double n1 = u(1) / un, n2 = u(2) / un, n3 = u(3) / un;
    const double c = std::cos(theta), s = std::sin(theta), k = 1.0 - c;
    mat33 r;
    r(1, 1) = k * n1 * n1 + c;
    r(1, 2) = k * n1 * n2 - s * n3;
    r(1, 3) = k * n1 * n3 + s * n2;
    r(2, 1) = k * n1 * n2 + s * n3;
    r(2, 2) = k * n2 * n2 + c;
    r(2, 3) = k * n2 * n3 - s * n1;
    r(3, 1) = k * n1 * n3 - s * n2;
    r(3, 2) = k * n2 * n3 + s * n1;
    r(3, 3) = k * n3 * n3 + c;
    return r;
}

// out = A B, with A or B transposed on request.
template <class TA, class TB, class TO>
void product(const TA& a, bool ta, const TB& b, bool tb, TO& out) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // The sum has the element type of the output, so a real matrix can multiply a complex
            // one. out is written while a and b are still being read, so it must be a different
            // object from both.
            typename TO::value_type s{};
            for (int k = 1; k <= 3; ++k) s += (ta ? a(k, i) : a(i, k)) * (tb ? b(j, k) : b(k, j));
            out(i, j) = s;
        }
}

// out must not be the same object as v, whose components are read again for each row.
void mat_vec(const mat33& m, bool transpose, const vec3& v, vec3& out) {
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int k = 1; k <= 3; ++k) s += (transpose ? m(k, i) : m(i, k)) * v(k);
        out(i) = s;
    }
}

}  // namespace

void rotate_vct_around_axis(double theta, const vec3& u, const vec3& v, vec3& out) {
    mat_vec(rotation(theta, u), false, v, out);
}

void rotate_pt_around_oaxis(double theta, const vec3& o, const vec3& u, const vec3& p, vec3& out) {
    vec3 d;
    for (int i = 1; i <= 3; ++i) d(i) = p(i) - o(i);
    mat_vec(rotation(theta, u), false, d, out);
    for (int i = 1; i <= 3; ++i) out(i) = out(i) + o(i);
}

void rotate_mat_around_axis(double theta, const vec3& u, const mat33& mat, mat33& mout) {
    const mat33 r = rotation(theta, u);
    for (int j = 1; j <= 3; ++j) {
        vec3 col, rc;
        for (int i = 1; i <= 3; ++i) col(i) = mat(i, j);
        mat_vec(r, false, col, rc);
        for (int i = 1; i <= 3; ++i) mout(i, j) = rc(i);
    }
}

void rotate_vector(const mat33& m, const vec3& v, vec3& out) { mat_vec(m, false, v, out); }

void rotate_matrix(const mat33& m, const mat33& a, mat33& out) {
    // Forms A M^T first. Because w holds it, out may be the same object as a, but not as m.
    mat33 w;
    product(a, false, m, true, w);
    product(m, false, w, false, out);
}

void rotate_matrix_cx(const mat33& m, const cmat33& a, cmat33& out) {
    cmat33 w;
    product(a, false, m, true, w);
    product(m, false, w, false, out);
}

void chgcoord_vector(const mat33& m, const vec3& v, vec3& out) { mat_vec(m, true, v, out); }

void chgcoord_matrix(const mat33& m, const mat33& a, mat33& out) {
    mat33 w;
    product(a, false, m, false, w);
    product(m, true, w, false, out);
}

void chgcoord_matrix_cx(const mat33& m, const cmat33& a, cmat33& out) {
    cmat33 w;
    product(a, false, m, false, w);
    product(m, true, w, false, out);
}

void transform_pt_to_newref(const vec3& p, const vec3& o, const mat33& newref, vec3& pt_out) {
    vec3 d;
    for (int i = 1; i <= 3; ++i) d(i) = p(i) - o(i);
    // The rows of the transpose are the axes of the new frame, so each result is the component of
    // d along one axis.
    mat_vec(newref, true, d, pt_out);
}

void vect_prod(const vec3& a, const vec3& b, vec3& out) {
    out(1) = a(2) * b(3) - a(3) * b(2);
    out(2) = a(3) * b(1) - a(1) * b(3);
    out(3) = a(1) * b(2) - a(2) * b(1);
}

double scal_prod(const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

double scal_prod_2d(const vec2& a, const vec2& b) { return a(1) * b(1) + a(2) * b(2); }

double vect_norm(const vec3& a) { return std::sqrt(a(1) * a(1) + a(2) * a(2) + a(3) * a(3)); }

double vect_norm_2d(const vec2& a) { return std::sqrt(a(1) * a(1) + a(2) * a(2)); }

void vect_project_in_plane(const vec3& w, const vec3& v, vec3& out) {
    // w needs a non-zero length. For w = (0, 0, 2) and v = (1, 2, 3), wh is (0, 0, 1), d is 3 and
    // the result is (1, 2, 0).
    const double wn = std::sqrt((w(1) * w(1) + w(2) * w(2)) + w(3) * w(3));
    vec3 wh;
    for (int i = 1; i <= 3; ++i) wh(i) = w(i) / wn;
    const double d = scal_prod(v, wh);
    for (int i = 1; i <= 3; ++i) out(i) = v(i) - wh(i) * d;
}

}  // namespace geometry_mod
