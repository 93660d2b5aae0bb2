// Rotation conventions, vector helpers, periodic wraps, binary arrays and
// linear interpolation shared by the whole aeroelastic model.
//
// Euler parameters are four doubles with the scalar part first: a rotation by
// theta about the unit axis k is (cos(theta/2), sin(theta/2)*k). A rotation
// matrix maps coordinates in its frame to reference coordinates; its columns
// are the frame's axes. Angles are in radians.
#pragma once

#include <cmath>
#include <span>
#include <string_view>

#include "utils/utils/farray.h"

namespace utils {

using vec4 = fixed_array<double, 4>;

// ---- Euler parameters and rotation matrices --------------------------------

// Rotation matrix of Euler parameters e.
void camat(const vec4& e, mat33& a);
// Euler parameters of a rotation matrix (not normalised; sign by branch).
void amat2euler(const mat33& a, vec4& e);
// The same after each column of a copy of A is scaled to unit length.
void amat2euler_scale(const mat33& a, vec4& e);
// r: rotation p followed by rotation q, both about reference axes (A(q)*A(p)).
void sumrot(const vec4& p, const vec4& q, vec4& r);
// r: rotation q given in the frame of p, applied after p (A(p)*A(q)).
void sumrotrel(const vec4& p, const vec4& q, vec4& r);
// Euler parameters of Rx(phi3)*Ry(phi2)*Rz(phi1).
void ev2ep(const vec3& phi, vec4& e);
// A = Rz(phi1)*Ry(phi2)*Rx(phi3).
void ev2amat(const vec3& phi, mat33& a);
// A = Rz(phi3)*Ry(phi2)*Rx(phi1).
void ev2amat_2(const vec3& phi, mat33& a);
// phi1 = atan(a21/a22), phi2 = asin(-a31), phi3 = atan(a32/a33).
void amat2ev(const mat33& a, vec3& phi);
// phi1 = atan(a32/a33), phi2 = asin(-a31), phi3 = atan(a21/a22).
void amat2ev_2(const mat33& a, vec3& phi);
// Euler parameters of an axis-angle set (k1, k2, k3, theta); the axis is not normalised.
void eaa2ep(const vec4& kt, vec4& e);
// Axis and angle (k1, k2, k3, theta) of Euler parameters; e itself is normalised.
void ep2eaa(vec4& e, vec4& kt);
// Rotation matrix of a rotation vector rho = theta*k (inline below: the
// load transfer turns every load point and the constraints every node by it).
inline void rot2amat(const vec3& rho, mat33& a);
// w rotated about the unit axis k by theta.
vec3 rotate(const vec3& w, const vec3& k, double theta);
// Each column of M rotated about k by theta.
mat33 rotate_mat(const mat33& m, const vec3& k, double theta);
// The 3x3 identity.
inline mat33 imat3() {
    mat33 a;
    for (int i = 1; i <= 3; ++i) a(i, i) = 1.0;
    return a;
}
// (Rz(a1)*Rx(a2)*Ry(a3)*Rx(a4)*Rz(a5)) transposed: reference coordinates into
// the coordinates of the frame reached by the five rotations.
mat33 trans_gb(double a1, double a2, double a3, double a4, double a5);
// Products with rotation matrices: x*y (each entry summed from zero in the
// order of k), a*v and a^T*v, and the transpose of a (the inverse of a
// rotation). In a*v and a^T*v, a is a 3x3 matrix in any 1-based two-index
// container (mat33, a 3x3 farray, a view), and each entry is the three
// products added in the order of k.
// They are compiled into every caller: the structural matrices and the
// aerodynamic sections call them in their innermost loops.
[[gnu::always_inline]] inline mat33 matmul(const mat33& x, const mat33& y) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= 3; ++k) sum += x(i, k) * y(k, j);
            r(i, j) = sum;
        }
    return r;
}
template <class M>
[[gnu::always_inline]] inline vec3 matmul(const M& a, const vec3& v) {
    vec3 w;
    for (int i = 1; i <= 3; ++i) w(i) = a(i, 1) * v(1) + a(i, 2) * v(2) + a(i, 3) * v(3);
    return w;
}
template <class M>
[[gnu::always_inline]] inline vec3 matmul_t(const M& a, const vec3& v) {
    vec3 w;
    for (int i = 1; i <= 3; ++i) w(i) = a(1, i) * v(1) + a(2, i) * v(2) + a(3, i) * v(3);
    return w;
}
[[gnu::always_inline]] inline mat33 transpose(const mat33& a) {
    mat33 t;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) t(i, j) = a(j, i);
    return t;
}

// ---- Binary arrays, averages and interpolation ------------------------------

// Status of read_array.
constexpr int read_array_ok = 0;
constexpr int read_array_size_mismatch = 1;  // the file holds another shape; A unchanged
constexpr int read_array_open_failed = 2;    // no such file, or it cannot be opened; A unchanged
constexpr int read_array_short_file = 3;     // the file ends before its columns; A unchanged

// Reads a binary array file (int32 nr, int32 nc, then nr*nc doubles column by
// column, little-endian) into a(1..nr*nc) when its stored dimensions are nr
// and nc. Returns read_array_ok or the failure; on failure A keeps its values.
int read_array(int nr, int nc, double* a, std::string_view filename);
int read_array(int nr, int nc, farray<double, 2>& a, std::string_view filename);
int read_array(int nr, int nc, farray<double, 1>& a, std::string_view filename);

// Writes A in the binary array layout to a scratch file that is removed when
// closed; returns 0 or the I/O status.
int write_array(int nr, int nc, const double* a);
// Writes A in the binary array layout to the named file; returns 0 or the I/O status.
int write_array(int nr, int nc, const double* a, std::string_view filename);

// Sum of the elements from 0 in index order, divided by their number.
double average(std::span<const double> v);
// Value at x of the straight line through (x1, y1) and (x2, y2); y1 when the
// two points are closer than 1e-7. Inline: the section tables call it per
// entry.
inline double intpol(double x, double x1, double x2, double y1, double y2) {
    if (std::abs(x1 - x2) < 1.0e-7) return y1;
    return ((x - x2) / (x1 - x2)) * y1 + ((x - x1) / (x2 - x1)) * y2;
}
// intpol element by element; as many elements as f0.
farray<double, 1> intpol_v(double x, double x1, double x2, std::span<const double> f0, std::span<const double> f1);

// ---- Vector helpers and angle wraps ------------------------------------------

// The small ones are inline, for the per-section and per-point loops.
[[gnu::always_inline]] inline vec3 crossprod(const vec3& a, const vec3& b) {
    return vec3{a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}
// M such that M*b = w x b.
[[gnu::always_inline]] inline void asym(const vec3& w, mat33& m) {
    m(1, 1) = 0.0;
    m(1, 2) = -w(3);
    m(1, 3) = w(2);
    m(2, 1) = w(3);
    m(2, 2) = 0.0;
    m(2, 3) = -w(1);
    m(3, 1) = -w(2);
    m(3, 2) = w(1);
    m(3, 3) = 0.0;
}
inline mat33 asymmat(const vec3& w) {
    mat33 m;
    asym(w, m);
    return m;
}
inline void rot2amat(const vec3& rho, mat33& a) {
    const double theta = std::sqrt(rho(1) * rho(1) + rho(2) * rho(2) + rho(3) * rho(3));
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    a = 0.0;
    for (int i = 1; i <= 3; ++i) a(i, i) = c;
    if (theta > 1.0e-14) {
        const vec3 k{rho(1) / theta, rho(2) / theta, rho(3) / theta};
        mat33 n;
        asym(k, n);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) a(i, j) = a(i, j) + s * n(i, j) + (1.0 - c) * k(i) * k(j);
    }
}
// Euclidean length of the first n elements of v (BLAS ddot).
double length(int n, const double* v);
double vec_length(std::span<const double> vec);
inline double vec3_length(const vec3& w) { return std::sqrt(w(1) * w(1) + w(2) * w(2) + w(3) * w(3)); }
float vec_length_r4(std::span<const float> vec);
// vec / |vec| when |vec| > 1e-9, else zeros.
farray<double, 1> vec_norm(std::span<const double> vec);
vec4 vec_norm(const vec4& vec);
vec3 vec_norm(const vec3& vec);
// Length of a x (c - b): distance of point c from the line through b with direction a.
double distance(const vec3& a, const vec3& b, const vec3& c);
// Two unit vectors u, w normal to the axis k with (u, w, k) right-handed; k is
// normalised. An axis not longer than 1e-9 has no plane: the run ends with an
// input error.
void get_two_plane_vectors(vec3& k, vec3& u, vec3& w);
// x wrapped into the period [a, b).
double modulus_r_rea(double x, double a, double b);
// i wrapped into the closed range [a, b].
int modulus_r_int(int i, int a, int b);
// Angle wrapped into (-pi, pi], with the pi of the global run state.
double mod_pi(double x);

}  // namespace utils
