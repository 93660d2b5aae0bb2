#include "model_structural_matrices_mod.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl_qd.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_section_matrices_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/point_store_mod.h"
#include "model/modules/esys.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_structural_matrices_mod {

double om = 0.0;

namespace {

// Section inertia blocks of a blade pair (overwritten by every pair).
mat33 mb_ij, gb_ij, sb_ij;

// Set while setup_blade_newton_stiffness works: only the collective blade
// block of tk and tkelas and the steady internal force are assembled.
bool stiffness_pass = false;

// How a DOF moves a section point: through the substructure frame, through
// the elements of the chain before the point's element, or as one of that
// element's own DOFs.
enum dof_kind { frame_dof, chain_dof, own_dof };

// First-derivative fields of one DOF at a section point: of the frame's
// origin and orientation (dr0, dt0) and of the point's position and section
// orientation inside the frame (dr1, dt1); for an own DOF its place 1 to 6
// among the element's DOFs and the derivative of the section rotation.
struct dof_fields {
    dof_kind kind = frame_dof;
    int position = 0;
    vec3 dr0;
    mat33 dt0;
    vec3 dr1;
    mat33 dt1;
    mat33 dtsect;
};

// The inertia of the pairs of blade DOFs first .. first + nb - 1 at one
// Gauss point of a blade, as dense products of their section fields:
// v the fields (9 x nb), gv the fields under the three weights I, B1, A1
// (9 x 3 nb), p = v^T gv the integrals of every pair under the three weights
// side by side (nb x 3 nb), pose the pose terms of the pairs (nb x nb, upper
// triangle), g and z the weights of the point.
struct blade_pair_products {
    int first = 0;
    int nb = 0;
    std::vector<double> v, gv, p, pose;
    // The frame DOFs frame_first .. first - 1 with the blade DOFs: rows the
    // rows of every frame DOF (6 nf x 9), frame = rows v (6 nf x nb), entry
    // (6 (i - frame_first) + e, j) the block e of the pair (i, j).
    int frame_first = 0;
    int nf = 0;
    std::vector<double> rows, frame;
    double frame_block(int e, int i, int j) const {
        return frame[static_cast<std::size_t>(6 * (i - frame_first) + e - 1) +
                     static_cast<std::size_t>(6 * nf) * static_cast<std::size_t>(j - first)];
    }
    double g[9 * 27] = {};
    double z[9] = {};
    double& pose_of(int i, int j) { return pose[static_cast<std::size_t>((i - first) + nb * (j - first))]; }
    double pose_term(int i, int j) const { return pose[static_cast<std::size_t>((i - first) + nb * (j - first))]; }
    double integral(int weight, int i, int j) const {
        return p[static_cast<std::size_t>((i - first) + nb * ((j - first) + nb * weight))];
    }
};
blade_pair_products blade_pairs;

// Adds the blocks of a pair of blade DOFs (i, j), i <= j, of one point to
// tm, tc and tk of the point at each multi-blade component, with their
// transposed entries.
void add_blade_pair_blocks(double w, double om, int i, int j, const mat33& mb_ij, const mat33& gb_ij,
                           const mat33& sb_ij, t_opstate_mat& op) {
    auto& tm = op.tm;
    auto& tc = op.tc;
    auto& tk = op.tk;
    const int n = model_data::substructure(3).ndofs;
    const int nk = system_data::nblades3;
    for (int k = 1; k <= nk; ++k) {
        const int r = i + (k - 1) * n;
        const int c = j + (k - 1) * n;
        tm(r, c) += w * mb_ij(k, k);
        tc(r, c) += w * gb_ij(k, k) * om;
        tk(r, c) += w * sb_ij(k, k) * om * om;
        if (i != j) {
            tm(c, r) += w * mb_ij(k, k);
            tc(c, r) -= w * gb_ij(k, k) * om;
            tk(c, r) += w * sb_ij(k, k) * om * om;
        }
    }
    // Cosine-sine coupling. The damping takes the transformation's 2 om M
    // between the blocks, +om M in the cosine rows and -om M in the sine
    // rows. The stiffness takes the blade's Coriolis damping G times the rotor
    // speed, as every rotating-frame velocity term: +om G in the cosine rows at
    // the sine columns and -om G in the sine rows at the cosine columns; G is
    // skew, so the entry of the pair (j, i) has the opposite sign of (i, j).
    const double g = w * gb_ij(2, 3) * om;
    const double s = w * sb_ij(2, 3) * om * om;
    tc(i + n, j + 2 * n) += g;
    tk(i + n, j + 2 * n) += s;
    tc(i + 2 * n, j + n) -= g;
    tk(i + 2 * n, j + n) -= s;
    if (i != j) {
        tc(j + 2 * n, i + n) -= g;
        tk(j + 2 * n, i + n) += s;
        tc(j + n, i + 2 * n) += g;
        tk(j + n, i + 2 * n) -= s;
    }
}

// The section fields of the blade DOFs and their integrals under the three
// weights, for every pair at once.
template <class Fields>
void start_blade_pair_products(const model_section_matrices_mod::blade_point_weights& point, int first, int last,
                               Fields field, blade_pair_products& b) {
    b.first = first;
    b.nb = last - first + 1;
    const int nb = b.nb;
    const auto size = static_cast<std::size_t>(nb);
    b.v.resize(9 * size);
    b.gv.resize(27 * size);
    b.p.resize(3 * size * size);
    b.pose.assign(size * size, 0.0);
    for (int k = first; k <= last; ++k) {
        const dof_fields& f = field(k);
        double* col = b.v.data() + 9 * static_cast<std::size_t>(k - first);
        for (int r = 1; r <= 3; ++r) {
            col[r - 1] = f.dr1(r);
            col[r + 2] = f.dt1(r, 1);
            col[r + 5] = f.dt1(r, 2);
        }
    }
    model_section_matrices_mod::blade_pair_field_weights(point, b.g);
    model_section_matrices_mod::blade_pair_pose_weight(point, b.z);
    const int nine = 9;
    const double one = 1.0, zero = 0.0;
    // The centrifugal stiffness of the collective block needs the weight A1 only.
    const int w_first = stiffness_pass ? 2 : 0;
    const int cols = (3 - w_first) * nb;
    const std::size_t gv_first = 9 * size * static_cast<std::size_t>(w_first);
    for (int w = w_first; w < 3; ++w)
        dgemm_("N", "N", &nine, &nb, &nine, &one, b.g + 81 * w, &nine, b.v.data(), &nine, &zero,
               b.gv.data() + 9 * size * static_cast<std::size_t>(w), &nine);
    dgemm_("T", "N", &nb, &cols, &nine, &one, b.v.data(), &nine, b.gv.data() + gv_first, &nine, &zero,
           b.p.data() + size * size * static_cast<std::size_t>(w_first), &nb);
}

// The blocks of every frame DOF with every blade DOF of the point, from the
// frame DOFs' rows and the blade DOFs' fields (after start_blade_pair_products).
template <class Fields>
void start_frame_blade_products(const model_section_matrices_mod::blade_point_weights& point, int frame_first,
                                Fields field, section_kine_type& a, blade_pair_products& b) {
    b.frame_first = frame_first;
    b.nf = b.first - frame_first;
    if (b.nf < 1 || b.nb < 1) return;
    const int m = 6 * b.nf;
    b.rows.resize(static_cast<std::size_t>(m) * 9);
    b.frame.resize(static_cast<std::size_t>(m) * static_cast<std::size_t>(b.nb));
    for (int i = frame_first; i < b.first; ++i) {
        a.dr0dxi = field(i).dr0;
        a.dt0dxi = field(i).dt0;
        model_section_matrices_mod::blade_frame_pair_rows(a, point, b.rows.data() + 6 * (i - frame_first), m);
    }
    const int nine = 9;
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &m, &b.nb, &nine, &one, b.rows.data(), &m, b.v.data(), &nine, &zero, b.frame.data(), &m);
}

// The pose term of the blade pair (i, j), i <= j, from its second derivatives.
void set_blade_pair_pose(int i, int j, const vec3& ddr, const mat33& ddt, blade_pair_products& b) {
    const double* z = b.z;
    double c = 0.0;
    for (int r = 1; r <= 3; ++r) c += ddr(r) * z[r - 1] + ddt(r, 1) * z[r + 2] + ddt(r, 2) * z[r + 5];
    b.pose_of(i, j) = c;
}

// The inertia of the section points of substructure 3 summed over its
// Gauss points before it enters tm, tc and tk: the blocks of the blade pairs
// (m, g and c = A1 integral + pose term, upper triangles), of the frame DOFs
// with the blade DOFs and the weights of the pairs of frame DOFs, whose
// first-derivative fields (those of the substructure frame) are the same at
// every point. setup_structural_matrices_3b keeps the sums open over its
// loops; a single call of setup_structural_matrix adds its point at once.
struct blade_sums_type {
    bool open = false;    // summing over the points of setup_structural_matrices_3b
    bool active = false;  // holds points not yet added
    int f = 0;            // first DOF of substructure 3
    int n = 0;            // its DOF count
    int lo = 0;           // first frame DOF
    int hi = 0;           // largest blade DOF of the points
    bool frame_pairs = false;
    std::vector<double> m, g, c;  // (i - f) + n (j - f), i <= j
    std::vector<double> frame;    // 6 (i - lo) + e - 1 + 6 nf (j - f)
    double gm[144] = {};          // weights of the frame pairs, mass and gyroscopic
    double gg[144] = {};
    int nf() const { return f - lo; }
    std::size_t at(int i, int j) const {
        return static_cast<std::size_t>(i - f) + static_cast<std::size_t>(n) * static_cast<std::size_t>(j - f);
    }
};
blade_sums_type blade_sums;

void start_blade_sums(int lo) {
    auto& b = blade_sums;
    if (b.active) return;
    const auto& sub = model_data::substructure(3);
    b.f = sub.idof_first;
    b.n = sub.ndofs;
    b.lo = std::min(lo, b.f);
    b.hi = b.f - 1;
    b.frame_pairs = false;
    const auto nn = static_cast<std::size_t>(std::max(0, b.n)) * static_cast<std::size_t>(std::max(0, b.n));
    b.m.assign(nn, 0.0);
    b.g.assign(nn, 0.0);
    b.c.assign(nn, 0.0);
    b.frame.assign(static_cast<std::size_t>(6 * b.nf()) * static_cast<std::size_t>(std::max(0, b.n)), 0.0);
    std::fill(std::begin(b.gm), std::end(b.gm), 0.0);
    std::fill(std::begin(b.gg), std::end(b.gg), 0.0);
    b.active = true;
}

// The weights of the pairs of frame DOFs at a point: the blocks of
// sect_inertia_mat_rotating_3bladed_body for two frame DOFs are bilinear in
// their fields u = (dr0, dt0 by columns), m_ij = u_i^T Gm u_j, and likewise
// the gyroscopic one; w Gm and w Gg are added to the sums.
void add_frame_pair_weights(double w, const section_kine_type& point, const element_data_type& elem) {
    section_kine_type a = point;
    auto set_unit = [](vec3& dr, mat33& dt, int p) {
        dr.fill(0.0);
        dt.fill(0.0);
        if (p < 3)
            dr(p + 1) = 1.0;
        else
            dt((p - 3) % 3 + 1, (p - 3) / 3 + 1) = 1.0;
    };
    mat33 mb, gb, sb;
    for (int q = 0; q < 12; ++q) {
        set_unit(a.dr0dxj, a.dt0dxj, q);
        for (int p = 0; p < 12; ++p) {
            set_unit(a.dr0dxi, a.dt0dxi, p);
            model_section_matrices_mod::sect_inertia_mat_rotating_3bladed_body(a, elem, mb, gb, sb, 1, 1);
            blade_sums.gm[p + 12 * q] += w * mb(1, 1);
            blade_sums.gg[p + 12 * q] += w * gb(1, 1);
        }
    }
    blade_sums.frame_pairs = true;
}

// Adds the point's products of the blade pairs and of the frame DOFs with
// the blade DOFs (after start_blade_pair_products and
// start_frame_blade_products) to the sums, weighted by w.
void add_point_to_blade_sums(double w, const blade_pair_products& b) {
    auto& s = blade_sums;
    const int last = b.first + b.nb - 1;
    s.hi = std::max(s.hi, last);
    for (int j = b.first; j <= last; ++j)
        for (int i = b.first; i <= j; ++i) {
            const std::size_t k = s.at(i, j);
            s.c[k] += w * (b.integral(2, i, j) + b.pose_term(i, j));
            if (stiffness_pass) continue;
            s.m[k] += w * b.integral(0, i, j);
            s.g[k] += w * b.integral(1, i, j);
        }
    if (stiffness_pass || b.nf < 1 || b.nb < 1) return;
    const std::size_t rows = static_cast<std::size_t>(6 * b.nf);
    const std::size_t ld = static_cast<std::size_t>(6 * s.nf());
    const std::size_t off = static_cast<std::size_t>(6 * (b.frame_first - s.lo));
    for (int j = b.first; j <= last; ++j) {
        const double* src = b.frame.data() + rows * static_cast<std::size_t>(j - b.first);
        double* dst = s.frame.data() + off + ld * static_cast<std::size_t>(j - s.f);
        for (std::size_t r = 0; r < rows; ++r) dst[r] += w * src[r];
    }
}

// Adds the sums of the blade pair (row, col) to tm, tc and tk: an entry
// below the diagonal of a block takes the pair's transposed term; the
// cosine-sine coupling is skew in the damping and in the blade Coriolis part of the stiffness.
void add_blade_pair_sums(double om, int row, int col, t_opstate_mat& op) {
    const auto& s = blade_sums;
    auto& tm = op.tm;
    auto& tc = op.tc;
    auto& tk = op.tk;
    const int n = s.n;
    const int nk = system_data::nblades3;
    const double cs = system_data::coleman_sym_factor;
    const std::size_t k0 = s.at(std::min(row, col), std::max(row, col));
    const double c = s.c[k0];
    if (stiffness_pass) {
        tk(row, col) += (-cs * c) * om * om;
        return;
    }
    const bool upper = row <= col;
    const double m = s.m[k0];
    const double g = s.g[k0];
    for (int k = 1; k <= nk; ++k) {
        const double mb = k == 1 ? cs * m : 0.5 * cs * m;
        const double gb = k == 1 ? 2.0 * cs * g : cs * g;
        const double sb = k == 1 ? -cs * c : -0.5 * cs * (c + m);
        const int r = row + (k - 1) * n;
        const int cc = col + (k - 1) * n;
        tm(r, cc) += mb;
        if (upper)
            tc(r, cc) += gb * om;
        else
            tc(r, cc) -= gb * om;
        tk(r, cc) += sb * om * om;
    }
    // Cosine-sine coupling: +om M and -om M in the damping, +om G and -om G
    // in the stiffness, G the skew Coriolis damping of the pair (the entry
    // below the diagonal takes the opposite sign, as in tc above).
    const double gx = (cs * m) * om;
    const double sx = (upper ? 1.0 : -1.0) * (cs * g) * om * om;
    tc(row + n, col + 2 * n) += gx;
    tk(row + n, col + 2 * n) += sx;
    tc(row + 2 * n, col + n) -= gx;
    tk(row + 2 * n, col + n) -= sx;
}

// Adds the sums of the pairs of the blade DOFs `dofs` among themselves to
// tm, tc and tk and clears them: the element damping reads the element's
// block as it stands after the element.
void flush_blade_pairs_of(double om, const std::vector<int>& dofs, t_opstate_mat& op) {
    auto& s = blade_sums;
    if (!s.active) return;
    for (int i : dofs)
        for (int j : dofs) {
            if (i < s.f || j < s.f || i > s.hi || j > s.hi || i > j) continue;
            add_blade_pair_sums(om, i, j, op);
            if (i != j) add_blade_pair_sums(om, j, i, op);
            const std::size_t k = s.at(i, j);
            s.m[k] = 0.0;
            s.g[k] = 0.0;
            s.c[k] = 0.0;
        }
}

// Adds the sums to tm, tc and tk of the point, as the point-by-point
// additions did.
void flush_blade_sums(double om, t_opstate_mat& op) {
    auto& s = blade_sums;
    if (!s.active) return;
    s.active = false;
    auto& tm = op.tm;
    auto& tc = op.tc;
    const int n = s.n;
    const int nk = system_data::nblades3;
    for (int col = s.f; col <= s.hi; ++col)
        for (int row = s.f; row <= s.hi; ++row) add_blade_pair_sums(om, row, col, op);
    if (stiffness_pass) return;
    const int nf = s.nf();
    const std::size_t ld = static_cast<std::size_t>(6 * nf);
    for (int j = s.f; j <= s.hi; ++j)
        for (int i = s.lo; i < s.f; ++i)
            for (int k = 1; k <= nk; ++k) {
                const double* blk = s.frame.data() + static_cast<std::size_t>(6 * (i - s.lo)) +
                                    ld * static_cast<std::size_t>(j - s.f);
                const double mb = blk[k - 1];
                const double gb = blk[3 + k - 1];
                const int c = j + (k - 1) * n;
                tm(i, c) += mb;
                tc(i, c) += gb * om;
                if (i != c) {
                    tm(c, i) += mb;
                    tc(c, i) -= gb * om;
                }
            }
    if (!s.frame_pairs || nf < 1) return;
    // The fields u of the frame DOFs (12 x nf) and the pairs u_i^T G u_j.
    const auto& sub = model_data::substructure(3);
    std::vector<double> u(12 * static_cast<std::size_t>(nf)), gu(12 * static_cast<std::size_t>(nf));
    for (int i = s.lo; i < s.f; ++i) {
        const auto& d = sub.first_derivative(i);
        double* ui = u.data() + 12 * static_cast<std::size_t>(i - s.lo);
        for (int r = 1; r <= 3; ++r) ui[r - 1] = d.position(r);
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 3; ++r) ui[3 + (r - 1) + 3 * (c - 1)] = d.rotation(r, c);
    }
    std::vector<double> pm(static_cast<std::size_t>(nf) * static_cast<std::size_t>(nf));
    std::vector<double> pg(pm.size());
    const int twelve = 12;
    const double one = 1.0, zero = 0.0;
    for (int which = 0; which < 2; ++which) {
        const double* g = which == 0 ? s.gm : s.gg;
        double* out = which == 0 ? pm.data() : pg.data();
        dgemm_("N", "N", &twelve, &nf, &twelve, &one, g, &twelve, u.data(), &twelve, &zero, gu.data(), &twelve);
        dgemm_("T", "N", &nf, &nf, &twelve, &one, u.data(), &twelve, gu.data(), &twelve, &zero, out, &nf);
    }
    for (int j = s.lo; j < s.f; ++j)
        for (int i = s.lo; i <= j; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - s.lo) + static_cast<std::size_t>(nf) * static_cast<std::size_t>(j - s.lo);
            const double m = pm[k];
            const double g = pg[k];
            tm(i, j) += m;
            tc(i, j) += g * om;
            if (i != j) {
                tm(j, i) += m;
                tc(j, i) -= g * om;
            }
        }
}

}  // namespace

// ---------------------------------------------------- inertia of one pair

void setup_structural_matrix_sub(double w, int itype, double om, int isub, const element_data_type* elem,
                                 const mass_data_type* kmass, const section_kine_type& a, int i, int j, int kind_i,
                                 int kind_j, int iop) {
    namespace sm = model_section_matrices_mod;
    if (itype != 1 && itype != 2) return;
    auto& op = system_data::opstate_mat(iop);
    auto& tm = op.tm;
    auto& tc = op.tc;
    double m_ij = 0.0, g_ij = 0.0;
    switch (isub) {
        case 1:
            if (itype == 1)
                sm::sect_inertia_mat_ground_fixed_body(a, *elem, m_ij, kind_i, kind_j);
            else
                sm::mass_inertia_mat_ground_fixed_body(a, *kmass, m_ij, kind_i, kind_j);
            tm(i, j) += w * m_ij;
            if (i != j) tm(j, i) += w * m_ij;
            return;
        case 2:
            if (itype == 1)
                sm::sect_inertia_mat_rotating_axissym_body(a, *elem, m_ij, g_ij, kind_i, kind_j);
            else
                sm::mass_inertia_mat_rotating_axissym_body(a, *kmass, m_ij, g_ij, kind_i, kind_j);
            tm(i, j) += w * m_ij;
            tc(i, j) += w * g_ij * om;
            if (i != j) {
                tm(j, i) += w * m_ij;
                tc(j, i) -= w * g_ij * om;
            }
            return;
        case 3:
            break;
        default:
            return;
    }
    // Rotating three-bladed substructure; a concentrated mass there adds nothing.
    if (itype == 1) {
        sm::sect_inertia_mat_rotating_3bladed_body(a, *elem, mb_ij, gb_ij, sb_ij, kind_i, kind_j);
    } else {
        mb_ij.fill(0.0);
        gb_ij.fill(0.0);
        sb_ij.fill(0.0);
    }
    const int n = model_data::substructure(3).ndofs;
    const int nk = system_data::nblades3;
    if (kind_i == 1 && kind_j == 1) {
        tm(i, j) += w * mb_ij(1, 1);
        tc(i, j) += w * gb_ij(1, 1) * om;
        if (i != j) {
            tm(j, i) += w * mb_ij(1, 1);
            tc(j, i) -= w * gb_ij(1, 1) * om;
        }
    } else if (kind_i == 1) {
        for (int k = 1; k <= nk; ++k) {
            const int c = j + (k - 1) * n;
            tm(i, c) += w * mb_ij(1, k);
            tc(i, c) += w * gb_ij(1, k) * om;
            if (i != c) {
                tm(c, i) += w * mb_ij(1, k);
                tc(c, i) -= w * gb_ij(1, k) * om;
            }
        }
    } else if (kind_j != 1) {
        add_blade_pair_blocks(w, om, i, j, mb_ij, gb_ij, sb_ij, op);
    }
}

// ------------------------------------------------------- elastic part

void setup_potential_part(double w, const mat66& tsb, int isub, const element_data_type& elem, double xi,
                          const vec9& x0, int iop) {
    namespace sf = model_shape_functions_mod;
    fixed_array<double, 3> coleman_factor;
    if (isub == 3) {
        coleman_factor(1) = system_data::coleman_sym_factor;
        coleman_factor(2) = system_data::coleman_sym_factor * system_data::coleman_assym_factor;
        coleman_factor(3) = coleman_factor(2);
    } else {
        coleman_factor(1) = 1.0;
    }
    const sf::mat69 n_shape = sf::n_shape_fcn(elem, xi);
    const sf::mat69 n_dshape = sf::n_dshape_dz_fcn(elem, xi);
    mat66 n66, dn66;
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) {
            n66(r, c) = n_shape(r, c + 3);
            dn66(r, c) = n_dshape(r, c + 3);
        }
    mat66 k1, k2, ka;
    model_section_matrices_mod::potential_energy_mat(elem, k1, k2, ka);

    // p^T k q of 6 x 6 matrices.
    auto triple = [](const mat66& p, const mat66& k, const mat66& q) {
        mat66 kq, r;
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += k(i, l) * q(l, j);
                kq(i, j) = s;
            }
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += p(l, i) * kq(l, j);
                r(i, j) = s;
            }
        return r;
    };
    const mat66 tmp_sym1 = triple(dn66, k1, dn66);
    const mat66 tmp_sym2 = triple(n66, k2, n66);
    const mat66 tmp_asym = triple(dn66, ka, n66);
    mat66 sum;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) sum(i, j) = tmp_sym1(i, j) + tmp_sym2(i, j) + tmp_asym(i, j) + tmp_asym(j, i);
    const mat66 k66 = triple(tsb, sum, tsb);

    fixed_array<double, 6> force;
    if (isub == 3) {
        // Steady strains over all nine element DOFs; the shear-centre
        // transformation acts on the resulting force only.
        fixed_array<double, 6> e, de;
        for (int r = 1; r <= 6; ++r) {
            double s = 0.0, ds = 0.0;
            for (int c = 1; c <= 9; ++c) {
                s += n_shape(r, c) * x0(c);
                ds += n_dshape(r, c) * x0(c);
            }
            e(r) = s;
            de(r) = ds;
        }
        auto mv = [](const mat66& m, const fixed_array<double, 6>& v, bool transposed) {
            fixed_array<double, 6> r;
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += (transposed ? m(l, i) : m(i, l)) * v(l);
                r(i) = s;
            }
            return r;
        };
        fixed_array<double, 6> vs, va;
        const auto s1 = mv(dn66, mv(k1, de, false), true);
        const auto s2 = mv(n66, mv(k2, e, false), true);
        const auto a1 = mv(dn66, mv(ka, e, false), true);
        const auto a2 = mv(n66, mv(ka, de, true), true);
        for (int r = 1; r <= 6; ++r) {
            vs(r) = s1(r) + s2(r);
            va(r) = a1(r) + a2(r);
        }
        const auto tvs = mv(tsb, vs, true);
        const auto tva = mv(tsb, va, true);
        for (int r = 1; r <= 6; ++r) force(r) = tvs(r) + tva(r);
    }

    const auto& sub = model_data::substructure(isub);
    const int n = sub.ndofs;
    const int mbc_last = stiffness_pass ? 0 : sub.nextra_copies;
    auto& tkelas = system_data::opstate_mat(iop).tkelas;
    const auto& a = elem.idof_global;
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j)
            for (int g = 0; g <= mbc_last; ++g)
                tkelas(a(j) + g * n, a(i) + g * n) += coleman_factor(g + 1) * w * k66(j, i);
        if (isub == 3) system_data::fint0(a(i)) -= w * force(i);
    }
}

// ------------------------------------------------------ external systems

void trans_esys_matrix_to_qm2(const mat66& m, const mat33& amat, mat66& result) {
    mat33 amat_transpose;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) amat_transpose(i, j) = amat(j, i);
    for (int bj = 0; bj <= 1; ++bj)
        for (int bi = 0; bi <= 1; ++bi) {
            mat33 temp_mat;
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    double s = 0.0;
                    for (int l = 1; l <= 3; ++l) s += amat(i, l) * m(3 * bi + l, 3 * bj + j);
                    temp_mat(i, j) = s;
                }
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    double s = 0.0;
                    for (int l = 1; l <= 3; ++l) s += temp_mat(i, l) * amat_transpose(l, j);
                    result(3 * bi + i, 3 * bj + j) = s;
                }
        }
}

namespace {

// Frame of a block: s(p) s(q) m(p, q) with s = (-1, 1, -1, -1, 1, -1) for the
// analysis frame; the coupling rows (or columns) of an external system get
// the sign of their attachment side.
double attachment_sign(int p) {
    const int k = p > 3 ? p - 3 : p;
    return constants::tmat_tarvik2_to_qm2(k, k);
}

// The external systems on the attachment DOFs 1 to 6 and their internal DOFs
// after the structural ones, into tm, tc and tkelas of the point.
void add_external_systems(t_opstate_mat& op) {
    if (esys::nesys == 0) return;
    int placed = 0;
    mat66 m6, esys_meff, esys_ceff, esys_keff;
    for (int e = 1; e <= esys::nesys; ++e) {
        esys_type& ext_sys = esys::esyss(e);
        const int ndof = ext_sys.ndof;
        auto fits = [ndof](const farray<double, 2>& x) {
            return x.allocated() && x.size(1) >= ndof && x.size(2) >= ndof;
        };
        if (ndof < 6 || !fits(ext_sys.meff) || !fits(ext_sys.ceff) || !fits(ext_sys.keff)) {
            logging::log_info_c("Error: external system " + ext_sys.name +
                                " has fewer than 6 degrees of freedom or no matrices of its size;"
                                " it cannot join the structural matrices.");
            quenmarglobals::error_flag = true;
            return;
        }
        esys::esys_update(ext_sys, 0.0);
        struct target {
            const farray<double, 2>& src;
            mat66& block;
            farray<double, 2>& dst;
        };
        target targets[3] = {{ext_sys.meff, esys_meff, op.tm}, {ext_sys.ceff, esys_ceff, op.tc},
                             {ext_sys.keff, esys_keff, op.tkelas}};
        for (auto& t : targets) {
            for (int c = 1; c <= 6; ++c)
                for (int r = 1; r <= 6; ++r) m6(r, c) = t.src(r, c);
            trans_esys_matrix_to_qm2(m6, constants::tmat_tarvik2_to_qm2, t.block);
            for (int c = 1; c <= 6; ++c)
                for (int r = 1; r <= 6; ++r) t.dst(r, c) += t.block(r, c);
        }
        if (ndof > 6) {
            const int n = ndof - 6;
            const int first = system_data::ndofs3 + placed + 1;
            for (auto& t : targets)
                for (int k = 0; k < n; ++k)
                    for (int r = 1; r <= 6; ++r) t.dst(r, first + k) = attachment_sign(r) * t.src(r, 7 + k);
            for (auto& t : targets)
                for (int c = 1; c <= 6; ++c)
                    for (int k = 0; k < n; ++k) t.dst(first + k, c) = t.src(7 + k, c) * attachment_sign(c);
            for (auto& t : targets)
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) t.dst(first + i, first + j) = t.src(7 + i, 7 + j);
            placed += n;
        }
    }
}

// Hydrodynamic added mass of the ground-fixed bodies: L^T H L on the body's
// nodal DOFs, L the body's linear motion matrix at the point.
void add_hydrodynamic_mass(int isub_first, int iop, farray<double, 2>& tm) {
    for (int isub = isub_first; isub <= 1; ++isub) {
        auto& sub = model_data::substructure(isub);
        for (int ibody = 1; ibody <= sub.nbodies; ++ibody) {
            const auto& body = sub.body_data(ibody);
            if (!body.has_mhyd) continue;
            model_kinematics_mod::create_linear_body_motion_matrix(isub, iop, ibody);
            const auto& l = sub.opstate(iop).body_kine(ibody).linear_motion_mat_full;
            const auto& h = body.mhyd_mat;
            farray<double, 2> w1, w2;
            w1.allocate(l.size(2), h.size(2));
            w2.allocate(l.size(2), l.size(2));
            for (int k = 1; k <= l.size(1); ++k)
                for (int j = 1; j <= h.size(2); ++j)
                    for (int i = 1; i <= l.size(2); ++i) w1(i, j) += l(k, i) * h(k, j);
            for (int k = 1; k <= h.size(2); ++k)
                for (int j = 1; j <= l.size(2); ++j)
                    for (int i = 1; i <= w1.size(1); ++i) w2(i, j) += w1(i, k) * l(k, j);
            const int r0 = body.idof_first + body.nbear;
            const int n = body.idof_last - r0 + 1;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) tm(r0 + i, r0 + j) += w2(1 + i, 1 + j);
        }
    }
}

// The structural damping reference of the current mode is at point 0.
bool damping_reference_available() {
    return system_data::blade_only ? system_data::rayleigh_damp_blade_only_calculated
                                   : system_data::rayleigh_damp_calculated;
}

// Inertia on the diagonal of tm at a global DOF; 0 for an index outside it.
// The structural damping of the blades acts on their velocities in the
// rotating frame. With the blade coordinate q = a0 + a1 cos psi + b1 sin psi
// and psi growing at the rotor speed om, that velocity is
// a0' + (a1' + om b1) cos psi + (b1' - om a1) sin psi: the damping C of the
// cosine and sine blocks adds om C between them in the stiffness, +om C in the
// cosine rows at the sine columns and -om C in the sine rows at the cosine
// columns. Without it the backward and forward whirl of a blade mode would be
// damped unequally, as if the blade damping acted in the fixed frame.
void add_rotating_damping_coupling(t_opstate_mat& op) {
    const auto& s3 = model_data::substructure(3);
    const int n = s3.ndofs;
    if (om == 0.0 || n < 1) return;
    const int first = s3.idof_first;
    const int last = first + n - 1;
    for (int j = first; j <= last; ++j)
        for (int i = first; i <= last; ++i) {
            op.tk(i + n, j + 2 * n) += om * op.tcelas(i + n, j + n);
            op.tk(i + 2 * n, j + n) -= om * op.tcelas(i + 2 * n, j + 2 * n);
        }
}

double diagonal_inertia(const farray<double, 2>& tm, int d) {
    if (d < 1 || d > tm.size(1)) return 0.0;
    return tm(d, d);
}

}  // namespace

std::string timing_line(double ms) { return "Time used in setting up structural matrices:" + ffmt::f(ms, 12, 5) + " ms"; }

std::string rotor_inertia_line(double inertia) { return "Total rotor inertia " + ffmt::e(inertia, 10, 5) + " kg*m*m"; }

void setup_structural_matrix(double w, int itype, double om, const mat66& tsb, int isub,
                             const element_data_type& elem, double z, const element_kine_type& ek,
                             const mass_data_type* kmass, section_kine_type& a, const vec9& x0, int iop) {
    namespace mk = model_kinematics_mod;
    const auto nsb_shape = model_shape_functions_mod::nsb_shape_fcn(elem, z);
    const double s = elem.length * z;  // undeformed: the shape functions add the elongation
    mk::deflection_type u0;
    mat33 tsect0;
    mat66 du;
    mk::steady_state_deflection(nsb_shape, s, x0, u0, tsect0, du);
    const vec3 u0_pos{u0(1), u0(2), u0(3)};
    const vec3 u0_rot{u0(4), u0(5), u0(6)};
    const mat33& te = ek.rotation;
    {
        const vec3 d = utils::matmul(te, u0_pos);
        for (int k = 1; k <= 3; ++k) a.r1(k) = ek.position(k) + d(k);
    }
    a.t1 = utils::matmul(te, tsect0);

    const auto& sub = model_data::substructure(isub);
    const int lo = system_data::blade_only ? model_data::substructure(3).idof_first : 1;
    const int hi = elem.idof_global(6);
    const int first_own = elem.idof_global(1);
    auto du_col = [&du](int rows_from, int l) { return vec3{du(rows_from, l), du(rows_from + 1, l), du(rows_from + 2, l)}; };

    // First-derivative fields of every DOF that moves the point, worked out
    // once for the point: frame DOFs move the substructure frame, chain DOFs
    // the element, own DOFs the section on the element (dtsect the
    // derivative of tsect0).
    static std::vector<dof_fields> fields;
    if (hi >= lo && static_cast<int>(fields.size()) < hi - lo + 1) fields.resize(static_cast<std::size_t>(hi - lo + 1));
    auto field = [&](int k) -> dof_fields& { return fields[static_cast<std::size_t>(k - lo)]; };
    for (int k = lo; k <= hi; ++k) {
        dof_fields& f = field(k);
        if (k < sub.idof_first) {
            const auto& d = sub.first_derivative(k);
            f.kind = frame_dof;
            f.dr0 = d.position;
            f.dt0 = d.rotation;
            f.dr1.fill(0.0);
            f.dt1.fill(0.0);
        } else if (k < first_own) {
            const auto& d = ek.first_derivative(k);
            f.kind = chain_dof;
            f.dr0.fill(0.0);
            f.dt0.fill(0.0);
            const vec3 v = utils::matmul(d.rotation, u0_pos);
            for (int c = 1; c <= 3; ++c) f.dr1(c) = d.position(c) + v(c);
            f.dt1 = utils::matmul(d.rotation, tsect0);
        } else {
            const auto& g = model_data::global_dof_data(k);
            f.kind = own_dof;
            f.position = 3 * g.dof_type + g.idir - 6;
            f.dr0.fill(0.0);
            f.dt0.fill(0.0);
            f.dr1 = utils::matmul(te, du_col(1, f.position));
            misc_mat_fcn_mod::dt_dx_matrix(f.dtsect, u0_rot, du_col(4, f.position));
            f.dt1 = utils::matmul(te, f.dtsect);
        }
    }
    // At a Gauss point of a blade the products the pairs of blade DOFs share.
    const bool blade_point = isub == 3 && itype == 1;
    model_section_matrices_mod::blade_point_weights point_weights;
    if (blade_point) {
        point_weights = model_section_matrices_mod::blade_point_weights_of(a, elem);
        start_blade_pair_products(point_weights, std::max(lo, sub.idof_first), hi, field, blade_pairs);
        start_frame_blade_products(point_weights, lo, field, a, blade_pairs);
    }
    auto& op = system_data::opstate_mat(iop);

    mat33 ddtsect0ij;
    if (blade_point) {
        // Pose terms of the pairs of blade DOFs: the pairs of DOFs before the
        // element's own as weighted second derivatives of the element, with
        // the weights of the pose term carried through the section's
        // deflection (u0_pos, tsect0); the pairs with an own DOF from the
        // derivatives of the deflection.
        const double* zw = blade_pairs.z;
        const vec3 zp{zw[0], zw[1], zw[2]};
        mat33 zr;
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 3; ++r)
                zr(r, c) = zw[r - 1] * u0_pos(c) + zw[r + 2] * tsect0(c, 1) + zw[r + 5] * tsect0(c, 2);
        const int bfirst = blade_pairs.first;
        mk::element_second_derivative_weighted(isub, iop, ek, bfirst, std::min(hi, first_own - 1), zp, zr,
                                               blade_pairs.pose.data(), blade_pairs.nb);
        for (int j = std::max(first_own, bfirst); j <= hi; ++j) {
            const dof_fields& fj = field(j);
            for (int i = bfirst; i <= j; ++i) {
                const dof_fields& fi = field(i);
                if (fi.kind == chain_dof) {
                    const auto& d = ek.first_derivative(i);
                    a.ddr1dxidxj = utils::matmul(d.rotation, du_col(1, fj.position));
                    a.ddt1dxidxj = utils::matmul(d.rotation, fj.dtsect);
                } else {
                    misc_mat_fcn_mod::ddt_dxidxj_matrix(ddtsect0ij, u0_rot, du_col(4, fi.position),
                                                        du_col(4, fj.position));
                    a.ddr1dxidxj.fill(0.0);
                    a.ddt1dxidxj = utils::matmul(te, ddtsect0ij);
                }
                set_blade_pair_pose(i, j, a.ddr1dxidxj, a.ddt1dxidxj, blade_pairs);
            }
        }
        // Frame DOFs with each other and with the blade DOFs; the steady
        // inertia force on each blade DOF.
        a.ddr1dxidxj.fill(0.0);
        a.ddt1dxidxj.fill(0.0);
        for (int j = lo; j <= hi; ++j) {
            const dof_fields& fj = field(j);
            a.dr0dxj = fj.dr0;
            a.dt0dxj = fj.dt0;
            a.dr1dxj = fj.dr1;
            a.dt1dxj = fj.dt1;
            if (fj.kind == frame_dof) continue;
            double f_i = 0.0;
            model_section_matrices_mod::sect_inertia_force_rotating_3bladed_body(a, elem, f_i);
            system_data::fint0(j) = system_data::fint0(j) + w * f_i * om * om;
        }
        // The pairs of frame DOFs, the frame DOFs with the blade DOFs and the
        // pairs of blade DOFs: summed over the points, added to tm, tc and tk
        // at the end of setup_structural_matrices_3b (here when called alone).
        start_blade_sums(lo);
        if (lo < bfirst) add_frame_pair_weights(w, a, elem);
        add_point_to_blade_sums(w, blade_pairs);
        if (!blade_sums.open) flush_blade_sums(om, op);
        setup_potential_part(w, tsb, isub, elem, z, x0, iop);
        return;
    }
    for (int j = lo; j <= hi; ++j) {
        const dof_fields& fj = field(j);
        a.dr0dxj = fj.dr0;
        a.dt0dxj = fj.dt0;
        a.dr1dxj = fj.dr1;
        a.dt1dxj = fj.dt1;
        const int kind_j = fj.kind == frame_dof ? 1 : 2;
        for (int i = lo; i <= j; ++i) {
            const dof_fields& fi = field(i);
            a.dr0dxi = fi.dr0;
            a.dt0dxi = fi.dt0;
            a.dr1dxi = fi.dr1;
            a.dt1dxi = fi.dt1;
            const int kind_i = fi.kind == frame_dof ? 1 : 2;
            if (isub == 3) {
                if (fi.kind == frame_dof || fj.kind == frame_dof) {
                    a.ddr1dxidxj.fill(0.0);
                    a.ddt1dxidxj.fill(0.0);
                } else if (fj.kind == chain_dof) {
                    const kine_derivative_type e = mk::element_second_derivative(isub, iop, ek, i, j);
                    const vec3 v = utils::matmul(e.rotation, u0_pos);
                    for (int c = 1; c <= 3; ++c) a.ddr1dxidxj(c) = e.position(c) + v(c);
                    a.ddt1dxidxj = utils::matmul(e.rotation, tsect0);
                } else if (fi.kind == chain_dof) {
                    const auto& d = ek.first_derivative(i);
                    a.ddr1dxidxj = utils::matmul(d.rotation, du_col(1, fj.position));
                    a.ddt1dxidxj = utils::matmul(d.rotation, fj.dtsect);
                } else {
                    misc_mat_fcn_mod::ddt_dxidxj_matrix(ddtsect0ij, u0_rot, du_col(4, fi.position),
                                                        du_col(4, fj.position));
                    a.ddr1dxidxj.fill(0.0);
                    a.ddt1dxidxj = utils::matmul(te, ddtsect0ij);
                }
            }
            setup_structural_matrix_sub(w, itype, om, isub, &elem, kmass, a, i, j, kind_i, kind_j, iop);
        }
        if (isub == 3 && kind_j == 2) {
            // The section fields of J stand as set before the inner loop.
            double f_i = 0.0;
            if (itype == 1) model_section_matrices_mod::sect_inertia_force_rotating_3bladed_body(a, elem, f_i);
            system_data::fint0(j) = system_data::fint0(j) + w * f_i * om * om;
        }
    }
    if (itype == 1) setup_potential_part(w, tsb, isub, elem, z, x0, iop);
}

void setup_structural_matrices_3b(int& iop) {
    auto& op = point_store_mod::point(iop);
    if (op.setup_done) return;
    const float t0 = static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);

    double qxs[3], qws_all[3], dummy_qxfix = 0.0;
    imsl_qd::dgqrul(3, 1, 0.0, 0.0, 0, &dummy_qxfix, qxs, qws_all);
    system_data::fint0.fill(0.0);
    auto& subs = model_data::substructure;
    om = system_data::standstill ? 0.0 : subs(3).opstate(iop).rotor_speed;

    const bool reference = damping_reference_available();
    op.tm.fill(0.0);
    op.tc.fill(0.0);
    if (reference && !stiffness_pass)
        op.tcelas = system_data::opstate_mat(0).tcelas;
    else
        op.tcelas.fill(0.0);
    op.tk.fill(0.0);
    op.tkelas.fill(0.0);

    // Elements and concentrated masses; the frame orientation is carried
    // from one substructure to the next.
    const int isub_first = system_data::blade_only ? 3 : 1;
    section_kine_type a;
    a.t0 = constants::i_3;
    blade_sums.open = true;
    blade_sums.active = false;
    for (int isub = isub_first; isub <= 3; ++isub) {
        auto& sub = subs(isub);
        a.t0 = utils::matmul(a.t0, sub.rotation);
        for (int ibody = 1; ibody <= sub.nbodies; ++ibody) {
            const body_data_type& kbody_data = sub.body_data(ibody);
            for (int ielem = 1; ielem <= kbody_data.nelem; ++ielem) {
                const element_data_type& element_data = kbody_data.element_data(ielem);
                const element_kine_type& element_kine = sub.opstate(iop).body_kine(ibody).element_kine(ielem);
                const vec9 x0 = model_kinematics_mod::steady_state_nodal_dofs(element_kine);
                const mat66 tsb = model_shape_functions_mod::tsb_fcn(element_data);
                for (int g = 0; g < 3; ++g) {
                    const double z = (qxs[g] + 1.0) * 0.5;
                    const double qws = qws_all[g] * 0.5 * element_data.length;
                    setup_structural_matrix(qws, 1, om, tsb, isub, element_data, z, element_kine, nullptr, a, x0, iop);
                }
                if (stiffness_pass) continue;  // a concentrated mass on a blade adds no stiffness
                if (!reference) {
                    if (isub == 3) {
                        std::vector<int> own(6);
                        for (int k = 1; k <= 6; ++k) own[static_cast<std::size_t>(k - 1)] = element_data.idof_global(k);
                        flush_blade_pairs_of(om, own, op);
                    }
                    setup_damping_part(isub, element_data, kbody_data.damping_code, iop);
                }
                for (int m = 1; m <= element_data.nconc; ++m) {
                    const mass_data_type& kmass_data = element_data.mass_data(m);
                    setup_structural_matrix(1.0, 2, om, tsb, isub, element_data, kmass_data.zeta, element_kine,
                                            &kmass_data, a, x0, iop);
                }
            }
        }
    }

    flush_blade_sums(om, op);
    blade_sums.open = false;

    // Spectral damping of the bodies with target decrements: their diagonal
    // block of tcelas is replaced; the blades' cosine and sine blocks get half.
    for (int isub = stiffness_pass ? 4 : isub_first; isub <= 3; ++isub) {
        auto& sub = subs(isub);
        for (int ibody = 1; ibody <= sub.nbodies; ++ibody) {
            auto& body = sub.body_data(ibody);
            if (body.nlog_decrements < 1) continue;
            const int r0 = body.idof_first + body.nbear;
            const int n = body.ndofs - body.nbear;
            if (body.update_spectral_dmp) {
                farray<double, 2> mb, kb;
                mb.allocate(n, n);
                kb.allocate(n, n);
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) {
                        mb(i, j) = op.tm(r0 - 1 + i, r0 - 1 + j);
                        kb(i, j) = op.tkelas(r0 - 1 + i, r0 - 1 + j);
                    }
                spectral_damp(n, mb, kb, body.nlog_decrements, body.log_decrements, body.spectral_dmp_mat);
                body.update_spectral_dmp = false;
            }
            const int nb = subs(3).ndofs;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    const double d = body.spectral_dmp_mat(j, i);
                    op.tcelas(r0 - 1 + j, r0 - 1 + i) = d;
                    if (isub == 3) {
                        op.tcelas(r0 - 1 + j + nb, r0 - 1 + i + nb) = 0.5 * d;
                        op.tcelas(r0 - 1 + j + 2 * nb, r0 - 1 + i + 2 * nb) = 0.5 * d;
                    }
                }
        }
    }

    if (!stiffness_pass)
        for (int j = 1; j <= op.tc.size(2); ++j)
            for (int i = 1; i <= op.tc.size(1); ++i) op.tc(i, j) = op.tc(i, j) + op.tcelas(i, j);
    if (!system_data::blade_only) add_rotating_damping_coupling(op);

    add_hydrodynamic_mass(isub_first, iop, op.tm);
    if (!system_data::blade_only && !op.full_model_done) {
        if (!system_data::groundfixedsubstructure)
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) {
                    op.tc(i, j) = 0.0;
                    op.tk(i, j) = 0.0;
                    op.tkelas(i, j) = 0.0;
                }
        add_external_systems(op);
    }

    if (system_data::verbose > 1) {
        const float t1 = static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);
        logging::log_info_c(timing_line(static_cast<double>(t1 - t0) * 1000.0));
    }

    if (!system_data::blade_only) {
        // The shaft's last DOF (the rotation about its axis at its last node)
        // carries the rotor inertia; the generator DOF, or the shaft's first
        // node when the model names none, the drivetrain inertia.
        const int d = subs(2).idof_last;
        const double rotor = diagonal_inertia(op.tm, d);
        if (system_data::verbose >= 1) logging::log_info_c(rotor_inertia_line(rotor));
        int g = model_data::idof_gen_global;
        if (g < 1) g = subs(2).idof_first + 5;
        auto& op3 = subs(3).opstate(iop);
        op3.generator_inertia = diagonal_inertia(op.tm, g);
        op3.rotor_inertia = rotor;
    }

    if (iop >= 1 && !system_data::blade_only) {
        op.setup_done = true;
        op.full_model_done = true;
    }
}

void setup_blade_newton_stiffness(int iop) {
    bool spectral_pending = false;
    const auto& sub = model_data::substructure(3);
    for (int ibody = 1; ibody <= sub.nbodies; ++ibody) {
        const auto& body = sub.body_data(ibody);
        if (body.nlog_decrements >= 1 && body.update_spectral_dmp) spectral_pending = true;
    }
    stiffness_pass = system_data::blade_only && !spectral_pending;
    setup_structural_matrices_3b(iop);
    stiffness_pass = false;
}

}  // namespace model_structural_matrices_mod
