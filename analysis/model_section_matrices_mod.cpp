#include "model_section_matrices_mod.h"

#include <array>
#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"

namespace model_section_matrices_mod {

namespace {

using misc_mat_fcn_mod::dotproduct;
using utils::matmul;
using utils::transpose;

vec3 vadd(const vec3& x, const vec3& y) { return vec3{x(1) + y(1), x(2) + y(2), x(3) + y(3)}; }
mat33 add(const mat33& x, const mat33& y) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r(i, j) = x(i, j) + y(i, j);
    return r;
}
mat33 sub(const mat33& x, const mat33& y) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r(i, j) = x(i, j) - y(i, j);
    return r;
}
mat33 scale(double f, const mat33& x) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r(i, j) = f * x(i, j);
    return r;
}
// p^T x q.
mat33 sandwich(const mat33& p, const mat33& x, const mat33& q) { return matmul(matmul(transpose(p), x), q); }
vec3 column(const mat33& m, int k) { return vec3{m(1, k), m(2, k), m(3, k)}; }

// Mass moments of a section about its point: mu, its first moments over mu
// (x_cg, y_cg), its second moments over mu (ri_y^2 about the x extent, ri_x^2
// about the y extent) and the product moment P over mu.
struct section_moments {
    double mu = 0.0;
    double x_cg = 0.0;
    double y_cg = 0.0;
    double xx = 0.0;  // integral of x^2 over mu: ri_y^2
    double yy = 0.0;  // integral of y^2 over mu: ri_x^2
    double xy = 0.0;  // integral of x y over mu
};

section_moments moments(const element_data_type& e) {
    section_moments s;
    s.mu = e.mass_per_length;
    s.x_cg = e.x_cg;
    s.y_cg = e.y_cg;
    s.xx = e.ri_y * e.ri_y;
    s.yy = e.ri_x * e.ri_x;
    s.xy = 0.5 * (s.xx - s.yy) * std::tan(2.0 * e.inertia_axis_angle);
    return s;
}

// Shared products of two motion fields of the material points s:
// f0 + F s and g0 + G s: C = f0.g0, R(k) = F(:,k).g0 + G(:,k).f0,
// T(k,l) = F(:,k).G(:,l).
struct field_products {
    double c = 0.0;
    vec3 r;
    mat33 t;
};

field_products products(const vec3& f0, const mat33& f, const vec3& g0, const mat33& g) {
    field_products p;
    p.c = dotproduct(f0, g0);
    for (int k = 1; k <= 3; ++k) p.r(k) = dotproduct(column(f, k), g0) + dotproduct(column(g, k), f0);
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) p.t(k, l) = dotproduct(column(f, k), column(g, l));
    return p;
}

// Motion fields of the pair, by the kinds: kind 1 moves the substructure
// frame, kind 2 the section inside it; two DOFs of kind 2 leave out the
// frame's rotation, which cancels in the products.
field_products pair_products(const section_kine_type& a, int kind_i, int kind_j) {
    vec3 f0, g0;
    mat33 f, g;
    if (kind_i != 1 && kind_j != 1) return products(a.dr1dxi, a.dt1dxi, a.dr1dxj, a.dt1dxj);
    if (kind_i == 1) {
        const vec3 d = matmul(a.dt0dxi, a.r1);
        for (int k = 1; k <= 3; ++k) f0(k) = a.dr0dxi(k) + d(k);
        f = matmul(a.dt0dxi, a.t1);
    } else {
        f0 = matmul(a.t0, a.dr1dxi);
        f = matmul(a.t0, a.dt1dxi);
    }
    if (kind_j == 1) {
        const vec3 d = matmul(a.dt0dxj, a.r1);
        for (int k = 1; k <= 3; ++k) g0(k) = a.dr0dxj(k) + d(k);
        g = matmul(a.dt0dxj, a.t1);
    } else {
        g0 = matmul(a.t0, a.dr1dxj);
        g = matmul(a.t0, a.dt1dxj);
    }
    return products(f0, f, g0, g);
}

// Q b and the first two columns of Q W, each entry added in the order of the
// index it sums over (as the 3 x 3 products do).
section_weighted_field weighted_field(const mat33& q, const vec3& b, const mat33& w) {
    section_weighted_field f;
    for (int i = 1; i <= 3; ++i) {
        f.qb[i - 1] = q(i, 1) * b(1) + q(i, 2) * b(2) + q(i, 3) * b(3);
        double s1 = 0.0, s2 = 0.0;
        for (int k = 1; k <= 3; ++k) {
            s1 += q(i, k) * w(k, 1);
            s2 += q(i, k) * w(k, 2);
        }
        f.qw1[i - 1] = s1;
        f.qw2[i - 1] = s2;
    }
    return f;
}

// Q^T a.
void weighted_left(const mat33& q, const vec3& a, double* qta) {
    for (int i = 1; i <= 3; ++i) qta[i - 1] = q(1, i) * a(1) + q(2, i) * a(2) + q(3, i) * a(3);
}

// Section integral of u(s)^T Q w(s) with u = a + U s, w = b + W s over a
// section s = (x, y, 0) of the given moments, from Q b and Q W (f) and
// Q^T a (qta). Only the first two columns of U and W reach the section.
double integral(const section_moments& s, const vec3& a, const mat33& u, const section_weighted_field& f,
                const double* qta, const mat33& w) {
    auto dot = [](double x1, double x2, double x3, const double* y) { return x1 * y[0] + x2 * y[1] + x3 * y[2]; };
    const double c = dot(a(1), a(2), a(3), f.qb);
    const double r1 = dot(u(1, 1), u(2, 1), u(3, 1), f.qb) + dot(w(1, 1), w(2, 1), w(3, 1), qta);
    const double r2 = dot(u(1, 2), u(2, 2), u(3, 2), f.qb) + dot(w(1, 2), w(2, 2), w(3, 2), qta);
    const double t11 = dot(u(1, 1), u(2, 1), u(3, 1), f.qw1);
    const double t12 = dot(u(1, 1), u(2, 1), u(3, 1), f.qw2);
    const double t21 = dot(u(1, 2), u(2, 2), u(3, 2), f.qw1);
    const double t22 = dot(u(1, 2), u(2, 2), u(3, 2), f.qw2);
    return s.mu * (c + s.x_cg * r1 + s.y_cg * r2 + s.xx * t11 + s.yy * t22 + s.xy * (t12 + t21));
}

double integral(const section_moments& s, const vec3& a, const mat33& u, const mat33& q, const vec3& b,
                const mat33& w) {
    double qta[3];
    weighted_left(q, a, qta);
    return integral(s, a, u, weighted_field(q, b, w), qta, w);
}

// The weights of the blade terms of two blade DOFs, in the order of
// blade_dof_weights: I, B1, A1.
const mat33& blade_weight(int k) {
    static const mat33 e = constants::i_3;
    return k == 0 ? e : (k == 1 ? constants::b1 : constants::a1);
}

void beam_model_warning() {
    logging::log_info_c("Warning: beam model can only be 0 (original) or 1 (FPM). Using original.");
}

// Index of the term K(i, j), i <= j, in the upper triangle stored by rows.
int fpm_index(int i, int j) {
    int k = 0;
    for (int r = 1; r < i; ++r) k += 7 - r;
    return k + j - i + 1;
}

}  // namespace

// ---------------------------------------------------------------- stiffness

void potential_energy_mat(const element_data_type& elem, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym) {
    if (elem.beam_model == 0.0) {
        potential_energy_mat_ucpl(elem, kmat_sym1, kmat_sym2, kmat_asym);
    } else if (elem.beam_model == 1.0) {
        potential_energy_mat_cpl(elem, kmat_sym1, kmat_sym2, kmat_asym);
    } else {
        beam_model_warning();
        potential_energy_mat_ucpl(elem, kmat_sym1, kmat_sym2, kmat_asym);
    }
}

void potential_energy_mat_ucpl(const element_data_type& e, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym) {
    kmat_sym1.fill(0.0);
    kmat_sym2.fill(0.0);
    kmat_asym.fill(0.0);
    const double gax = e.k_x * e.g_mod * e.area;
    const double gay = e.k_y * e.g_mod * e.area;
    kmat_sym1(1, 1) = gax;
    kmat_sym1(2, 2) = gay;
    kmat_sym1(3, 3) = e.e_mod * e.area;
    kmat_sym1(4, 4) = e.e_mod * e.i_x;
    kmat_sym1(5, 5) = e.e_mod * e.i_y;
    kmat_sym1(6, 6) = e.g_mod * e.i_z;
    kmat_sym2(4, 4) = gay;
    kmat_sym2(5, 5) = gax;
    kmat_asym(2, 4) = gay;
    kmat_asym(1, 5) = -gax;
}

void potential_energy_mat_cpl(const element_data_type& e, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym) {
    kmat_sym1.fill(0.0);
    kmat_sym2.fill(0.0);
    kmat_asym.fill(0.0);
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j) {
            const double k = e.stiffness_fpm(fpm_index(i, j));
            kmat_sym1(i, j) = k;
            kmat_sym1(j, i) = k;
        }
    kmat_sym2(4, 4) = kmat_sym1(2, 2);
    kmat_sym2(5, 5) = kmat_sym1(1, 1);
    kmat_sym2(4, 5) = -kmat_sym1(1, 2);
    kmat_sym2(5, 4) = -kmat_sym1(1, 2);
    for (int r = 1; r <= 6; ++r) {
        kmat_asym(r, 4) = kmat_sym1(r, 2);
        kmat_asym(r, 5) = -kmat_sym1(r, 1);
    }
}

// -------------------------------------------- inertia, substructures 1 and 2

void sect_inertia_mat_ground_fixed_body(const section_kine_type& a, const element_data_type& elem, double& m_ij,
                                        int kind_i, int kind_j) {
    const section_moments s = moments(elem);
    const field_products p = pair_products(a, kind_i, kind_j);
    m_ij = s.mu * (p.c + s.x_cg * p.r(1) + s.y_cg * p.r(2) + s.xx * p.t(1, 1) + s.yy * p.t(2, 2) +
                   s.xy * (p.t(1, 2) + p.t(2, 1)));
}

void mass_inertia_mat_ground_fixed_body(const section_kine_type& a, const mass_data_type& mass, double& m_ij,
                                        int kind_i, int kind_j) {
    const field_products p = pair_products(a, kind_i, kind_j);
    const double m = mass.mass;
    const vec3& o = mass.position;
    const double ixx = mass.inertia(1), iyy = mass.inertia(2), izz = mass.inertia(3);
    // Second moments of the mass about the section point, the integral of
    // s_k s_l over the mass with s = offset + place about the mass centre:
    // M o(k) o(l) plus the second moments about the mass centre. The tensor is
    // symmetric, so each product of inertia and each offset product enters
    // above and below the diagonal; without the offset products a mass offset
    // along two axes gives an indefinite mass matrix.
    mat33 w;
    w(1, 1) = m * o(1) * o(1) + 0.5 * (-ixx + iyy + izz);
    w(2, 2) = m * o(2) * o(2) + 0.5 * (ixx - iyy + izz);
    w(3, 3) = m * o(3) * o(3) + 0.5 * (ixx + iyy - izz);
    w(1, 2) = w(2, 1) = m * o(1) * o(2) - mass.inertia(4);
    w(1, 3) = w(3, 1) = m * o(1) * o(3) - mass.inertia(5);
    w(2, 3) = w(3, 2) = m * o(2) * o(3) - mass.inertia(6);
    double sum = 0.0;
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) sum += w(k, l) * p.t(k, l);
    m_ij = m * p.c + m * (o(1) * p.r(1) + o(2) * p.r(2) + o(3) * p.r(3)) + sum;
}

void sect_inertia_mat_rotating_axissym_body(const section_kine_type& a, const element_data_type& elem, double& m_ij,
                                            double& g_ij, int kind_i, int kind_j) {
    const section_moments s = moments(elem);
    const field_products p = pair_products(a, kind_i, kind_j);
    // The shaft section is taken symmetric: no centre-of-gravity terms, and
    // 2 ri_x^2 as its polar moment.
    m_ij = s.mu * (p.c + s.xx * p.t(1, 1) + s.yy * p.t(2, 2) + s.xy * (p.t(1, 2) + p.t(2, 1)));
    g_ij = 2.0 * s.mu * elem.ri_x * elem.ri_x * (p.t(2, 1) - p.t(1, 2));
}

void mass_inertia_mat_rotating_axissym_body(const section_kine_type& a, const mass_data_type& mass, double& m_ij,
                                            double& g_ij, int kind_i, int kind_j) {
    const field_products p = pair_products(a, kind_i, kind_j);
    // A mass symmetric about the shaft axis z: x^2 and y^2 each half of I_zz,
    // z^2 the rest of I_xx.
    const double ixx = mass.inertia(1), izz = mass.inertia(3);
    m_ij = mass.mass * p.c + 0.5 * izz * (p.t(1, 1) + p.t(2, 2)) + (ixx - 0.5 * izz) * p.t(3, 3);
    g_ij = izz * (p.t(2, 1) - p.t(1, 2));
}

// ------------------------------------------------- inertia, blade sections

void sect_inertia_mat_rotating_3bladed_body(const section_kine_type& a, const element_data_type& elem, mat33& mb_ij,
                                            mat33& gb_ij, mat33& sb_ij, int kind_i, int kind_j) {
    mb_ij.fill(0.0);
    gb_ij.fill(0.0);
    sb_ij.fill(0.0);
    if (kind_i > kind_j) return;
    const section_moments s = moments(elem);
    const double n = system_data::coleman_sym_factor;
    const double h = system_data::coleman_assym_factor;
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const mat33 e = constants::i_3;
    const mat33 zero;
    if (kind_i == 1 && kind_j == 1) {
        // Two frame DOFs: blade sums over the azimuth of the motions of the
        // three blades' points.
        const mat33 tx = matmul(transpose(a.dt0dxi), a.dt0dxj);
        const mat33 tw = add(sandwich(a1, tx, a1), sandwich(b1, tx, b1));
        mb_ij(1, 1) = n * (integral(s, a.dr0dxi, zero, e, a.dr0dxj, zero) +
                           integral(s, a.dr0dxi, zero, matmul(a.dt0dxj, a0), a.r1, a.t1) +
                           integral(s, a.r1, a.t1, matmul(transpose(a0), transpose(a.dt0dxi)), a.dr0dxj, zero) +
                           integral(s, a.r1, a.t1, sandwich(a0, tx, a0), a.r1, a.t1)) +
                      n * h * integral(s, a.r1, a.t1, tw, a.r1, a.t1);
        gb_ij(1, 1) = n * integral(s, a.r1, a.t1, sub(sandwich(a1, tx, b1), sandwich(b1, tx, a1)), a.r1, a.t1);
        return;
    }
    if (kind_i == 1) {
        // Frame DOF I and blade DOF J.
        const mat33 y = matmul(transpose(a.dt0dxi), a.t0);
        const auto& dr = a.dr1dxj;
        const auto& dt = a.dt1dxj;
        mb_ij(1, 1) = n * (integral(s, a.dr0dxi, zero, matmul(a.t0, a0), dr, dt) +
                           integral(s, a.r1, a.t1, sandwich(a0, y, a0), dr, dt)) +
                      n * h * integral(s, a.r1, a.t1, add(sandwich(a1, y, a1), sandwich(b1, y, b1)), dr, dt);
        mb_ij(1, 2) = n * h *
                      (integral(s, a.dr0dxi, zero, matmul(a.t0, a1), dr, dt) +
                       integral(s, a.r1, a.t1, add(sandwich(a0, y, a1), sandwich(a1, y, a0)), dr, dt));
        mb_ij(1, 3) = n * h *
                      (integral(s, a.dr0dxi, zero, matmul(a.t0, b1), dr, dt) +
                       integral(s, a.r1, a.t1, add(sandwich(a0, y, b1), sandwich(b1, y, a0)), dr, dt));
        const mat33 w = sandwich(a1, y, b1);
        gb_ij(1, 1) = n * (integral(s, a.r1, a.t1, w, dr, dt) + integral(s, dr, dt, w, a.r1, a.t1));
        gb_ij(1, 2) = -n * integral(s, a.r1, a.t1, sandwich(b1, y, a0), dr, dt);
        gb_ij(1, 3) = n * integral(s, a.r1, a.t1, sandwich(a1, y, a0), dr, dt);
        return;
    }
    // Two blade DOFs.
    sect_inertia_mat_blade_pair(a, blade_point_weights_of(a, elem), blade_dof_weights_of(a.dr1dxi, a.dt1dxi),
                                blade_dof_weights_of(a.dr1dxj, a.dt1dxj), mb_ij, gb_ij, sb_ij);
}

blade_point_weights blade_point_weights_of(const section_kine_type& a, const element_data_type& elem) {
    const section_moments s = moments(elem);
    blade_point_weights p;
    p.mu = s.mu;
    p.x_cg = s.x_cg;
    p.y_cg = s.y_cg;
    p.xx = s.xx;
    p.yy = s.yy;
    p.xy = s.xy;
    p.pose_a1 = weighted_field(constants::a1, a.r1, a.t1);
    return p;
}

blade_dof_weights blade_dof_weights_of(const vec3& dr1, const mat33& dt1) {
    blade_dof_weights d;
    for (int k = 0; k < 3; ++k) {
        d.right[k] = weighted_field(blade_weight(k), dr1, dt1);
        weighted_left(blade_weight(k), dr1, d.left[k]);
    }
    return d;
}

void sect_inertia_mat_blade_pair(const section_kine_type& a, const blade_point_weights& p,
                                 const blade_dof_weights& wi, const blade_dof_weights& wj, mat33& mb_ij,
                                 mat33& gb_ij, mat33& sb_ij) {
    mb_ij.fill(0.0);
    gb_ij.fill(0.0);
    sb_ij.fill(0.0);
    section_moments s;
    s.mu = p.mu;
    s.x_cg = p.x_cg;
    s.y_cg = p.y_cg;
    s.xx = p.xx;
    s.yy = p.yy;
    s.xy = p.xy;
    const double n = system_data::coleman_sym_factor;
    // The reference blade's coefficients in multi-blade coordinates, with the
    // fixed half for the cosine and sine components: weights I, B1 and A1 of
    // the fields of I and J, and A1 of the second derivative with the pose.
    const double m = integral(s, a.dr1dxi, a.dt1dxi, wj.right[0], wi.left[0], a.dt1dxj);
    const double g = integral(s, a.dr1dxi, a.dt1dxi, wj.right[1], wi.left[1], a.dt1dxj);
    double second_a1[3];
    weighted_left(constants::a1, a.ddr1dxidxj, second_a1);
    const double c = integral(s, a.dr1dxi, a.dt1dxi, wj.right[2], wi.left[2], a.dt1dxj) +
                     integral(s, a.ddr1dxidxj, a.ddt1dxidxj, p.pose_a1, second_a1, a.t1);
    mb_ij(1, 1) = n * m;
    mb_ij(2, 2) = 0.5 * n * m;
    mb_ij(3, 3) = 0.5 * n * m;
    gb_ij(1, 1) = 2.0 * n * g;
    gb_ij(2, 2) = n * g;
    gb_ij(3, 3) = n * g;
    gb_ij(2, 3) = n * m;
    sb_ij(1, 1) = -n * c;
    sb_ij(2, 2) = -0.5 * n * (c + m);
    sb_ij(3, 3) = -0.5 * n * (c + m);
    sb_ij(2, 3) = n * g;
}

namespace {

// The mass moments S of a section point, scaled by its mass per length.
void scaled_moments(const blade_point_weights& p, double s[3][3]) {
    const double m[3][3] = {{1.0, p.x_cg, p.y_cg}, {p.x_cg, p.xx, p.xy}, {p.y_cg, p.xy, p.yy}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s[r][c] = p.mu * m[r][c];
}

}  // namespace

void blade_pair_field_weights(const blade_point_weights& p, double* g) {
    double s[3][3];
    scaled_moments(p, s);
    for (int k = 0; k < 3; ++k) {
        const mat33& q = blade_weight(k);
        double* gk = g + 81 * k;
        for (int bc = 0; bc < 3; ++bc)
            for (int c = 1; c <= 3; ++c)
                for (int br = 0; br < 3; ++br)
                    for (int r = 1; r <= 3; ++r) gk[(3 * br + r - 1) + 9 * (3 * bc + c - 1)] = s[br][bc] * q(r, c);
    }
}

namespace {

// For a 9-vector u = (a, U column 1, U column 2) the blocks v_q = sum_p s(p, q) u_p.
void moment_blocks(const double s[3][3], const double* u, double v[3][3]) {
    for (int q = 0; q < 3; ++q)
        for (int r = 0; r < 3; ++r) v[q][r] = s[0][q] * u[r] + s[1][q] * u[3 + r] + s[2][q] * u[6 + r];
}

// Adds f times the row u^T (s (x) Q), given the blocks v of u, to row.
void add_field_row(const double v[3][3], const mat33& q, double f, double* row) {
    for (int b = 0; b < 3; ++b)
        for (int c = 1; c <= 3; ++c) row[3 * b + c - 1] += f * (v[b][0] * q(1, c) + v[b][1] * q(2, c) + v[b][2] * q(3, c));
}

}  // namespace

void blade_frame_pair_rows(const section_kine_type& a, const blade_point_weights& p, double* rows, int ld) {
    double s[3][3];
    scaled_moments(p, s);
    const double n = system_data::coleman_sym_factor;
    const double h = system_data::coleman_assym_factor;
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const mat33 y = matmul(transpose(a.dt0dxi), a.t0);
    double pose[9], frame[9] = {};
    for (int r = 1; r <= 3; ++r) {
        pose[r - 1] = a.r1(r);
        pose[r + 2] = a.t1(r, 1);
        pose[r + 5] = a.t1(r, 2);
        frame[r - 1] = a.dr0dxi(r);
    }
    double vp[3][3], vf[3][3];
    moment_blocks(s, pose, vp);
    moment_blocks(s, frame, vf);
    double e[6][9] = {};
    // mb(1, 1): the frame's translation and turn of the point under the
    // collective part, the turn under the cyclic parts.
    add_field_row(vf, matmul(a.t0, a0), n, e[0]);
    add_field_row(vp, sandwich(a0, y, a0), n, e[0]);
    add_field_row(vp, add(sandwich(a1, y, a1), sandwich(b1, y, b1)), n * h, e[0]);
    // mb(1, 2) and mb(1, 3): cosine and sine parts.
    add_field_row(vf, matmul(a.t0, a1), n * h, e[1]);
    add_field_row(vp, add(sandwich(a0, y, a1), sandwich(a1, y, a0)), n * h, e[1]);
    add_field_row(vf, matmul(a.t0, b1), n * h, e[2]);
    add_field_row(vp, add(sandwich(a0, y, b1), sandwich(b1, y, a0)), n * h, e[2]);
    // gb(1, 1): W = A1^T Y B1 with the blade field on either side.
    const mat33 w = sandwich(a1, y, b1);
    add_field_row(vp, w, n, e[3]);
    for (int pb = 0; pb < 3; ++pb)
        for (int r = 1; r <= 3; ++r) {
            double sum = 0.0;
            for (int qb = 0; qb < 3; ++qb)
                for (int c = 1; c <= 3; ++c) sum += s[pb][qb] * w(r, c) * pose[3 * qb + c - 1];
            e[3][3 * pb + r - 1] += n * sum;
        }
    add_field_row(vp, sandwich(b1, y, a0), -n, e[4]);
    add_field_row(vp, sandwich(a1, y, a0), n, e[5]);
    for (int k = 0; k < 9; ++k)
        for (int r = 0; r < 6; ++r) rows[r + static_cast<std::size_t>(ld) * k] = e[r][k];
}

void blade_pair_pose_weight(const blade_point_weights& p, double* z) {
    double s[3][3];
    scaled_moments(p, s);
    const double* pose[3] = {p.pose_a1.qb, p.pose_a1.qw1, p.pose_a1.qw2};
    for (int br = 0; br < 3; ++br)
        for (int r = 0; r < 3; ++r) z[3 * br + r] = s[br][0] * pose[0][r] + s[br][1] * pose[1][r] + s[br][2] * pose[2][r];
}

void sect_inertia_force_rotating_3bladed_body(const section_kine_type& a, const element_data_type& elem, double& f) {
    const mat33& a1 = constants::a1;
    const vec3 p = matmul(a1, a.r1);
    const double c = dotproduct(p, a.dr1dxj);
    const vec3 r = vadd(utils::matmul_t(matmul(a1, a.t1), a.dr1dxj), utils::matmul_t(matmul(a1, a.dt1dxj), a.r1));
    const mat33 t = matmul(transpose(a.dt1dxj), matmul(a1, a.t1));
    const double rx2 = elem.ri_x * elem.ri_x;
    const double ry2 = elem.ri_y * elem.ri_y;
    f = elem.mass_per_length * (c + elem.x_cg * r(1) + elem.y_cg * r(2) + ry2 * t(1, 1) + rx2 * t(2, 2) +
                                0.5 * (ry2 - rx2) * std::tan(2.0 * elem.inertia_axis_angle) * (t(1, 2) + t(2, 1)));
}

// ------------------------------------------------------ aerodynamic terms

void sect_steady_aerodynamic_forces(const section_kine_type& a, const vec3& f0, double m0, double& q0, int kind_i) {
    const double cs = system_data::coleman_sym_factor;
    const double ca = system_data::coleman_assym_factor;
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const vec3 e3 = column(a.t1, 3);
    double q = 0.0;
    if (kind_i == 1) {
        const mat33 tx = matmul(transpose(a.dt0dxi), a.t0);
        const mat33 tw =
            add(scale(cs, sandwich(a0, tx, a0)), scale(cs * ca, add(sandwich(a1, tx, a1), sandwich(b1, tx, b1))));
        const vec3 v1 = utils::matmul_t(matmul(a.t0, a0), a.dr0dxi);
        const vec3 v2 = utils::matmul_t(tw, a.r1);
        vec3 v;
        for (int k = 1; k <= 3; ++k) v(k) = cs * v1(k) + v2(k);
        q = dotproduct(v, f0) + cs * m0 * dotproduct(a.dphidxi, matmul(a0, e3));
    } else {
        q = dotproduct(a.dr1dxi, f0) + m0 * dotproduct(a.dphidxi, e3);
    }
    q0 = system_data::dnblades / cs * q;
}

void sect_aero_force(const section_kine_type& a, int kind_i, const vec3& dfmdxj_a0, const vec3& dfmdxj_a1,
                     const vec3& dfmdxj_b1, mat33& k_ij) {
    const double cs = system_data::coleman_sym_factor;
    const double ca = system_data::coleman_assym_factor;
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const vec3 e3 = column(a.t1, 3);
    k_ij(2, 1) = 0.0;
    k_ij(3, 1) = 0.0;
    k_ij(3, 2) = 0.0;
    if (kind_i == 1) {
        const mat33 tx = matmul(transpose(a.dt0dxi), a.t0);
        const mat33 tw_a0 = add(sandwich(a0, tx, a0), scale(ca, add(sandwich(a1, tx, a1), sandwich(b1, tx, b1))));
        const mat33 tw_a1 = add(sandwich(a0, tx, a1), sandwich(a1, tx, a0));
        const mat33 tw_b1 = add(sandwich(a0, tx, b1), sandwich(b1, tx, a0));
        // Force-and-moment work of one multi-blade part P with weight TW_P.
        auto part = [&](const mat33& p, const mat33& tw, const vec3& d) {
            const vec3 s = vadd(utils::matmul_t(matmul(a.t0, p), a.dr0dxi), utils::matmul_t(tw, a.r1));
            const vec3 rw = utils::matmul_t(a.t1, s);
            return d(1) * rw(1) + d(2) * rw(2) + d(3) * dotproduct(a.dphidxi, matmul(p, e3));
        };
        k_ij(1, 1) = -cs * part(a0, tw_a0, dfmdxj_a0);
        k_ij(1, 2) = -cs * ca * part(a1, tw_a1, dfmdxj_a1);
        k_ij(1, 3) = -cs * ca * part(b1, tw_b1, dfmdxj_b1);
        k_ij(2, 2) = 0.0;
        k_ij(2, 3) = 0.0;
        k_ij(3, 3) = 0.0;
        return;
    }
    const vec3& d = dfmdxj_a0;
    vec3 fs;
    for (int k = 1; k <= 3; ++k) fs(k) = d(1) * a.t1(k, 1) + d(2) * a.t1(k, 2);
    const double k = cs * (dotproduct(fs, a.dr1dxi) + d(3) * dotproduct(a.dphidxi, e3));
    k_ij(1, 1) = -k;
    k_ij(2, 2) = -ca * k;
    k_ij(3, 3) = -ca * k;
    k_ij(1, 2) = 0.0;
    k_ij(1, 3) = 0.0;
    k_ij(2, 3) = 0.0;
}

std::array<mat33, 3> steadyforce_base_weights(const mat33& t0, const mat33& dt0dxi) {
    // The blade sums here are the fixed 3 and 1.5 of the three-bladed rotor.
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const mat33 tx = matmul(transpose(dt0dxi), t0);
    return {add(scale(3.0, sandwich(a0, tx, a0)), scale(1.5, add(sandwich(a1, tx, a1), sandwich(b1, tx, b1)))),
            scale(1.5, add(sandwich(a0, tx, a1), sandwich(a1, tx, a0))),
            scale(1.5, add(sandwich(a0, tx, b1), sandwich(b1, tx, a0)))};
}

void sect_steadyforce_tk(const section_kine_type& a, int kind_i, int kind_j, const vec3& f0, mat33& k_ij) {
    k_ij.fill(0.0);
    if (kind_i == 1) {
        if (kind_j == 1) {
            k_ij(1, 1) = -3.0 * dotproduct(utils::matmul_t(a.t0, a.ddr0dxidxj), f0);
            return;
        }
        const std::array<mat33, 3> w = steadyforce_base_weights(a.t0, a.dt0dxi);
        for (int m = 1; m <= 3; ++m) k_ij(1, m) = -dotproduct(utils::matmul_t(w[m - 1], a.dr1dxj), f0);
    } else if (kind_j == 2) {
        sect_steadyforce_tk_blade_pair(dotproduct(a.ddr1dxidxj, f0), k_ij);
    }
}

void sect_steadyforce_tk_blade_pair(double f0_ddr1, mat33& k_ij) {
    const double k = 3.0 * f0_ddr1;
    k_ij.fill(0.0);
    k_ij(1, 1) = -k;
    k_ij(2, 2) = -0.5 * k;
    k_ij(3, 3) = -0.5 * k;
}

void bearing_moment(const section_kine_type& a, int kind_i, int kind_j, const vec3& mom, mat33& b_ij) {
    const double cs = system_data::coleman_sym_factor;
    const double ca = system_data::coleman_assym_factor;
    b_ij.fill(0.0);
    if (kind_i == 1) {
        if (kind_j == 1) {
            b_ij(1, 1) = dotproduct(a.dphidxi, mom);
            return;
        }
        b_ij(1, 1) = cs * dotproduct(a.dphidxi, matmul(matmul(a.t0, constants::a0), mom));
        b_ij(1, 2) = cs * ca * dotproduct(a.dphidxi, matmul(matmul(a.t0, constants::a1), mom));
        b_ij(1, 3) = cs * ca * dotproduct(a.dphidxi, matmul(matmul(a.t0, constants::b1), mom));
        return;
    }
    const double b = cs * dotproduct(a.dphidxi, mom);
    b_ij(1, 1) = b;
    b_ij(2, 2) = 0.5 * b;
    b_ij(3, 3) = 0.5 * b;
}

}  // namespace model_section_matrices_mod
