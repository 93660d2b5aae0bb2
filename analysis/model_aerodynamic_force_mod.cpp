#include "model_aerodynamic_force_mod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/imsl_qd.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_section_matrices_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_aerodynamic_force_mod {

namespace {

// The blade body: the last body of the rotating three-bladed substructure.
int blade_body() { return model_data::substructure(3).nbodies; }

const body_aero_data_type& blade_aero_data() { return model_data::substructure(3).body_aero_data(blade_body()); }

const aerosec_state_type& section_state(int iop, int i) {
    return model_data::substructure(3).opstate(iop).body_aero_state(blade_body()).aerosec_state(i);
}

const mat33& element_triad(int iop, int ielem) {
    return model_data::substructure(3).opstate(iop).body_kine(blade_body()).element_kine(ielem).rotation;
}

// Place of s among the section positions: 0 below or at the first section,
// n at or above the last, otherwise the first i with s_i < s <= s_(i+1) and
// the fraction f of s in that interval.
int bracket_section(const body_aero_data_type& ad, double s, double& f) {
    const int n = ad.naerosections;
    f = 0.0;
    if (s <= ad.aerosec_data(1).s) return 0;
    if (s >= ad.aerosec_data(n).s) return n;
    for (int i = 1; i <= n - 1; ++i) {
        const double s1 = ad.aerosec_data(i).s;
        const double s2 = ad.aerosec_data(i + 1).s;
        if (s1 < s && s <= s2) {
            f = (s - s1) / (s2 - s1);
            return i;
        }
    }
    return n;
}

}  // namespace

std::string timing_line(std::string_view text, double ms) { return std::string(text) + ffmt::f(ms, 12, 5) + " ms"; }

// ---- Section geometry and loads at a point of the blade ---------------------

vec3 local_ac_pos(int iop, int ielem, double s) {
    const auto& ad = blade_aero_data();
    // A blade without sections carries no aerodynamic loads.
    if (ad.naerosections < 1) return vec3{};
    double f = 0.0;
    const int i = bracket_section(ad, s, f);
    if (i == 0) return ad.aerosec_data(1).offset;
    if (i == ad.naerosections) return ad.aerosec_data(i).offset;
    const auto& sec1 = ad.aerosec_data(i);
    const auto& sec2 = ad.aerosec_data(i + 1);
    const mat33& e1 = element_triad(iop, sec1.ielem);
    const mat33& e2 = element_triad(iop, sec2.ielem);
    const mat33& e = element_triad(iop, ielem);
    const vec3& p1 = sec1.offset;
    // Offset of the outer section in the axes of the inner section's element.
    const vec3 p2 = utils::matmul(utils::matmul(utils::transpose(e1), e2), sec2.offset);
    vec3 p;
    for (int k = 1; k <= 3; ++k) p(k) = p1(k) + (p2(k) - p1(k)) * f;
    return utils::matmul(utils::matmul(utils::transpose(e), e1), p);
}

mat33 interpolated_subloc_chord_system(int iop, double s) {
    const auto& ad = blade_aero_data();
    if (ad.naerosections < 1) return constants::i_3;
    double f = 0.0;
    const int i = bracket_section(ad, s, f);
    if (i == 0) return section_state(iop, 1).rotation;
    if (i == ad.naerosections) return section_state(iop, i).rotation;
    return misc_mat_fcn_mod::interpolated_triad(section_state(iop, i).rotation, section_state(iop, i + 1).rotation, f);
}

vec4 steady_local_force_moment(int iop, double s) {
    const auto& ad = blade_aero_data();
    if (ad.naerosections < 1) return vec4{};
    auto g = [&](int i) {
        const auto& st = section_state(iop, i);
        return vec4{st.force_sub(1), st.force_sub(2), st.force_sub(3), st.moment};
    };
    double f = 0.0;
    const int i = bracket_section(ad, s, f);
    if (i == 0) return g(1);
    if (i == ad.naerosections) return g(i);
    const vec4 g1 = g(i);
    const vec4 g2 = g(i + 1);
    vec4 r;
    for (int k = 1; k <= 4; ++k) r(k) = g1(k) + (g2(k) - g1(k)) * f;
    return r;
}

vec3 force_interpolate(double s, const farray<double, 1>& sbreaks, int n, const farray<double, 2>& values) {
    auto column = [&](int j) { return vec3{values(1, j), values(2, j), values(3, j)}; };
    // No extrapolation: outside the breaks the nearest end column.
    if (s <= sbreaks(1)) return column(1);
    if (s >= sbreaks(n)) return column(n);
    for (int j = 1; j <= n - 1; ++j) {
        const double b1 = sbreaks(j);
        const double b2 = sbreaks(j + 1);
        if (b1 <= s && s <= b2) {
            if (b2 == b1) return column(j);
            const double f = (s - b1) / (b2 - b1);
            vec3 r;
            for (int k = 1; k <= 3; ++k) r(k) = values(k, j) + (values(k, j + 1) - values(k, j)) * f;
            return r;
        }
    }
    return column(n);
}

// ---- Builders of an operational point --------------------------------------

namespace {

using model_kinematics_mod::deflection_type;
using model_kinematics_mod::nodal_dofs_type;

float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

// The timing line of a builder when the verbosity asks for it; the
// difference is taken in single precision.
void log_time_used(std::string_view text, float t0) {
    if (system_data::verbose <= 1) return;
    const float dt = processor_time() - t0;
    logging::log_info_c(timing_line(text, static_cast<double>(dt) * 1000.0));
}

vec3 col(const mat33& m, int k) { return vec3{m(1, k), m(2, k), m(3, k)}; }
// Cross-product matrix of the unit vector e_k (slice k of aux_mats).
mat33 aux_slice(int k) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = constants::aux_mats(i, j, k);
    return m;
}
vec3 add(const vec3& a, const vec3& b) { return vec3{a(1) + b(1), a(2) + b(2), a(3) + b(3)}; }
vec3 scaled(double f, const vec3& a) { return vec3{f * a(1), f * a(2), f * a(3)}; }
vec3 head3(const deflection_type& u, int first) { return vec3{u(first), u(first + 1), u(first + 2)}; }
vec3 du_col(const mat66& du, int first, int c) { return vec3{du(first, c), du(first + 1, c), du(first + 2, c)}; }

// T_SUBSTR: the frame of the three-bladed substructure, the base rotations of
// substructures 1, 2 and 3 multiplied on the right of the identity.
mat33 t_substr() {
    mat33 t = constants::i_3;
    for (int k = 1; k <= 3; ++k) t = utils::matmul(t, model_data::substructure(k).rotation);
    return t;
}

// Gauss-Legendre rule of nq points on [-1, 1].
struct gauss_rule {
    fixed_array<double, 4> qxs;
    fixed_array<double, 4> qws_all;
    int nq = 0;
};
gauss_rule legendre(int nq) {
    gauss_rule r;
    r.nq = nq;
    imsl_qd::dgqrul(nq, 1, 0.0, 0.0, 0, nullptr, r.qxs.data(), r.qws_all.data());
    return r;
}

// Visits the Gauss points of an element cut at its break points:
// point(zeta, s, w) with zeta the normalised position on the element, s the
// curve-length position on the body and w the integration weight [m].
template <class F>
void for_each_gauss_point(const element_data_type& ed, const gauss_rule& rule, F&& point) {
    const double l = ed.length;
    double z0 = 0.0;
    for (int k = 1; k <= ed.naero + 1; ++k) {
        const double z1 = k <= ed.naero ? ed.zbreak(k) / l : 1.0;
        const double dz = z1 - z0;
        for (int g = 1; g <= rule.nq; ++g) {
            const double zeta = (rule.qxs(g) + 1.0) * dz / 2.0 + z0;
            const double s = zeta * l + ed.s_end - l;
            const double w = rule.qws_all(g) * dz / 2.0 * l;
            point(zeta, s, w);
        }
        z0 = z1;
    }
}

// Steady deflection at a point of an element: shape functions, deflection
// with the axial coordinate on the deformed element, rotation and its
// derivatives by the element's own DOFs.
struct point_deflection {
    deflection_type u0;
    mat33 tsect0;
    mat66 du;
};
point_deflection deflection_at(const element_data_type& ed, const nodal_dofs_type& x0, double zeta) {
    point_deflection d;
    const auto nsb = model_shape_functions_mod::nsb_shape_fcn(ed, zeta);
    // The shape functions carry the element's steady elongation x0(6): the
    // axial coordinate is the undeformed one.
    model_kinematics_mod::steady_state_deflection(nsb, ed.length * zeta, x0, d.u0, d.tsect0, d.du);
    return d;
}

// Derivative of the rotation matrix of the point's rotation parameters in
// the direction of own DOF c of the element.
mat33 dtsect(const point_deflection& d, int c) {
    mat33 dt;
    misc_mat_fcn_mod::dt_dx_matrix(dt, head3(d.u0, 4), du_col(d.du, 4, c));
    return dt;
}

// Position 1 to 6 of an element's own DOF among its six.
int own_index(int dof) {
    const auto& g = model_data::global_dof_data(dof);
    return 3 * g.dof_type + g.idir - 6;
}

}  // namespace

void setup_steadyforce_fext(int iop) {
    const float t0 = processor_time();
    const gauss_rule rule = legendre(4);
    auto& sub = model_data::substructure(3);
    auto& op = sub.opstate(iop);
    const int b = sub.nbodies;
    const auto& body = sub.body_data(b);
    system_data::fext0 = 0.0;
    op.thrust = 0.0;
    op.torque = 0.0;
    op.pitch_moment = 0.0;
    op.flap_moment = 0.0;
    op.edge_moment = 0.0;
    section_kine_type a;

    for (int e = 1; e <= body.nelem; ++e) {
        const auto& ed = body.element_data(e);
        const auto& ek = op.body_kine(b).element_kine(e);
        const mat33& te = ek.rotation;
        const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
        for_each_gauss_point(ed, rule, [&](double zeta, double s, double w) {
            const point_deflection d = deflection_at(ed, x0, zeta);
            vec3 v = local_ac_pos(iop, e, s);
            v(3) = 0.0;
            const mat33 e_c = utils::matmul(utils::transpose(te), interpolated_subloc_chord_system(iop, s));
            const vec4 fm0 = steady_local_force_moment(iop, s);
            const vec3 f0{fm0(1), fm0(2), fm0(3)};
            const double m0 = fm0(4);
            const vec3 p = add(utils::matmul(d.tsect0, v), head3(d.u0, 1));
            a.r1 = add(ek.position, utils::matmul(te, p));
            a.t1 = utils::matmul(te, utils::matmul(d.tsect0, e_c));

            // Generalised forces on the DOFs that move the point.
            for (int j = sub.idof_first; j <= ed.idof_global(6); ++j) {
                const auto& g = model_data::global_dof_data(j);
                const bool own = j >= ed.idof_global(1);
                if (own) {
                    const int l = own_index(j);
                    a.dr1dxi = utils::matmul(te, add(du_col(d.du, 1, l), utils::matmul(dtsect(d, l), v)));
                } else {
                    const auto& dj = ek.first_derivative(j);
                    a.dr1dxi = add(dj.position, utils::matmul(dj.rotation, p));
                }
                if (g.dof_type == 3) {
                    const auto& gk =
                        model_data::substructure(g.isub).opstate(iop).body_kine(g.ibody).element_kine(g.ielem);
                    a.dphidxi = own ? scaled(zeta, col(gk.rotation, g.idir)) : col(gk.rotation, g.idir);
                } else {
                    a.dphidxi = vec3{};
                }
                double q = 0.0;
                model_section_matrices_mod::sect_steady_aerodynamic_forces(a, f0, m0, q, 2);
                system_data::fext0(j) += w * q;
            }

            // Moments of the blade about the axes of the substructure frame.
            auto blade_moment = [&](int k, double& field) {
                a.dr1dxi = utils::matmul(aux_slice(k), a.r1);
                a.dphidxi = col(constants::i_3, k);
                double q = 0.0;
                model_section_matrices_mod::sect_steady_aerodynamic_forces(a, f0, m0, q, 2);
                field += w * q;
            };
            blade_moment(3, op.pitch_moment);
            blade_moment(1, op.flap_moment);
            blade_moment(2, op.edge_moment);
            // Torque and thrust of the rotor: a rotation about and a
            // translation along the rotor axis e2 of the rotor's base.
            a.t0 = constants::i_3;
            a.dphidxi = vec3{};
            a.dr0dxi = vec3{};
            a.dt0dxi = aux_slice(2);
            double q = 0.0;
            model_section_matrices_mod::sect_steady_aerodynamic_forces(a, f0, m0, q, 1);
            op.torque += w * q;
            a.dr0dxi = col(constants::i_3, 2);
            a.dt0dxi = mat33{};
            model_section_matrices_mod::sect_steady_aerodynamic_forces(a, f0, m0, q, 1);
            op.thrust += w * q;
        });
    }
    log_time_used("Time used for setting up external aero. forces:", t0);
}

void setup_steadyforce_tk(int iop) {
    const float t0 = processor_time();
    const gauss_rule rule = legendre(4);
    auto& sub = model_data::substructure(3);
    const auto& op = sub.opstate(iop);
    const int b = sub.nbodies;
    const auto& body = sub.body_data(b);
    const int f = sub.idof_first;
    const int n = sub.ndofs;
    const int nk = system_data::nblades3;
    const bool blade_only = system_data::blade_only;
    auto& tk = system_data::steadyforce_tk;
    tk = 0.0;
    const mat33 t0_sub = t_substr();
    // Every term of the stiffness is linear in the steady force f0 of a Gauss
    // point, weighted by the point's first or second derivatives of the
    // aerodynamic centre. Those of the DOFs before an element's own depend
    // on the element only, so that the Gauss points of an element enter
    // through the sums of w f0 and w f0 times the point's positions:
    //   F = sum w f0, Z = sum w f0 p^T, Y_c = sum w f0 o_c^T, U_c = sum w f0 du_c^T,
    // with p the aerodynamic centre in element axes, o_c its motion per own
    // DOF c (with the turn of the offset) and du_c the deflection's.
    // Weights of the base DOFs (tower and shaft) in their rows: W_m(j), from
    // the frame of the rotor's base and its derivative by base DOF j.
    std::vector<std::array<mat33, 3>> w_base(static_cast<std::size_t>(std::max(0, f - 1)));
    if (!blade_only)
        for (int j = 1; j < f; ++j)
            w_base[static_cast<std::size_t>(j - 1)] =
                model_section_matrices_mod::steadyforce_base_weights(t0_sub, sub.first_derivative(j).rotation);
    // The pairs of base DOFs are linear in the steady force: their blocks
    // are worked out once, for the weighted sum of the forces of all points.
    vec3 f0_sum{0.0, 0.0, 0.0};
    // f0 . d2r of the pairs of blade DOFs i <= j summed over the blade, at
    // (i - f) + n (j - f); each block m of the rotor takes a multiple.
    std::vector<double> pairs(static_cast<std::size_t>(std::max(0, n)) * static_cast<std::size_t>(std::max(0, n)), 0.0);
    auto pair = [&](int i, int j) -> double& {
        return pairs[static_cast<std::size_t>(i - f) + static_cast<std::size_t>(n) * static_cast<std::size_t>(j - f)];
    };
    std::vector<double> chain_pairs;
    auto frob = [](const mat33& x, const mat33& y) {
        double r = 0.0;
        for (int c = 1; c <= 3; ++c)
            for (int k = 1; k <= 3; ++k) r += x(k, c) * y(k, c);
        return r;
    };

    for (int e = 1; e <= body.nelem; ++e) {
        const auto& ed = body.element_data(e);
        const auto& ek = op.body_kine(b).element_kine(e);
        const mat33& te = ek.rotation;
        const int d1 = ed.idof_global(1);
        const int in = ed.idof_global(6);
        const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
        vec3 fs{0.0, 0.0, 0.0};
        mat33 z;
        std::array<mat33, 6> y_own{};
        for_each_gauss_point(ed, rule, [&](double zeta, double s, double w) {
            const point_deflection d = deflection_at(ed, x0, zeta);
            vec3 v = local_ac_pos(iop, e, s);
            v(3) = 0.0;
            const vec4 fm0 = steady_local_force_moment(iop, s);
            const vec3 wf{w * fm0(1), w * fm0(2), w * fm0(3)};
            const vec3 p = add(head3(d.u0, 1), utils::matmul(d.tsect0, v));
            for (int r = 1; r <= 3; ++r) {
                fs(r) += wf(r);
                for (int c = 1; c <= 3; ++c) z(r, c) += wf(r) * p(c);
            }
            for (int c = 1; c <= 6; ++c) {
                // Motion of the aerodynamic centre inside the element per own
                // DOF c, with the turn of the offset: DU(1:3, c) + dTSECT0/dq_c V.
                const vec3 oc = add(du_col(d.du, 1, c), utils::matmul(dtsect(d, c), v));
                for (int k = 1; k <= 3; ++k)
                    for (int r = 1; r <= 3; ++r) y_own[static_cast<std::size_t>(c - 1)](r, k) += wf(r) * oc(k);
            }
        });
        if (!blade_only)
            for (int k = 1; k <= 3; ++k) f0_sum(k) += fs(k);

        // The pairs of blade DOFs before the element's own: the steady force
        // dotted with their second derivatives of the aerodynamic centre,
        // f0 . (d2r + d2T p), all pairs at once.
        const int nchain = d1 - f;
        if (nchain > 0) {
            chain_pairs.resize(static_cast<std::size_t>(nchain) * static_cast<std::size_t>(nchain));
            model_kinematics_mod::element_second_derivative_weighted(3, iop, ek, f, d1 - 1, fs, z, chain_pairs.data(),
                                                                     nchain);
            for (int j = f; j < d1; ++j)
                for (int i = f; i <= j; ++i)
                    pair(i, j) += chain_pairs[static_cast<std::size_t>(i - f) +
                                              static_cast<std::size_t>(nchain) * static_cast<std::size_t>(j - f)];
        }
        // A DOF before the element's own and an own DOF: f0 . (dT_i o_c).
        for (int j = std::max(d1, f); j <= in; ++j) {
            const mat33& y = y_own[static_cast<std::size_t>(own_index(j) - 1)];
            for (int i = f; i < d1; ++i) pair(i, j) += frob(ek.first_derivative(i).rotation, y);
        }
        // Base rows of the blade columns: -(dr . W_m f0), with dr the first
        // derivative of the aerodynamic centre by the blade DOF.
        for (int j = blade_only ? f : 1; j <= std::min(in, f - 1); ++j) {
            const auto& wj = w_base[static_cast<std::size_t>(j - 1)];
            for (int m = 1; m <= nk; ++m) {
                const mat33& wm = wj[static_cast<std::size_t>(m - 1)];
                const vec3 wfs = utils::matmul(wm, fs);
                const mat33 wz = utils::matmul(wm, z);
                for (int i = f; i <= in; ++i) {
                    double kjm = 0.0;
                    if (i >= d1) {
                        kjm = -frob(te, utils::matmul(wm, y_own[static_cast<std::size_t>(own_index(i) - 1)]));
                    } else {
                        const auto& di = ek.first_derivative(i);
                        kjm = -(misc_mat_fcn_mod::dotproduct(di.position, wfs) + frob(di.rotation, wz));
                    }
                    tk(j, i + (m - 1) * n) += kjm;
                }
            }
        }
    }
    // Each blade pair to (j, i) and (i, j) of every block: -3 (f0 . d2r) in
    // the collective block, half that in the cosine and sine blocks.
    {
        mat33 k_ij;
        for (int c = f; c < f + n; ++c)
            for (int r = f; r < f + n; ++r) {
                model_section_matrices_mod::sect_steadyforce_tk_blade_pair(pair(std::min(r, c), std::max(r, c)), k_ij);
                for (int m = 1; m <= nk; ++m) tk(r + (m - 1) * n, c + (m - 1) * n) += k_ij(m, m);
            }
    }
    if (!blade_only) {
        section_kine_type a;
        a.t0 = t0_sub;
        mat33 k_ij;
        for (int i = 1; i < f; ++i)
            for (int j = 1; j < f; ++j) {
                a.ddr0dxidxj = sub.second_derivative(misc_mat_fcn_mod::ij2k(j, i)).position;
                model_section_matrices_mod::sect_steadyforce_tk(a, 1, 1, f0_sum, k_ij);
                tk(j, i) += k_ij(1, 1);
            }
    }
    log_time_used("Time used for setting up steady force stiffness matrix:", t0);
}

void setup_aero_force_tmat(int iop) {
    const float t0 = processor_time();
    const gauss_rule rule = legendre(3);
    auto& sub = model_data::substructure(3);
    const auto& op = sub.opstate(iop);
    const int l = sub.nbodies;
    const auto& body = sub.body_data(l);
    const auto& ad = sub.body_aero_data(l);
    const int f = sub.idof_first;
    const int nsec = system_data::naerosections;
    const bool blade_only = system_data::blade_only;
    auto& tmat = system_data::aero_force_tmat;
    section_kine_type a;
    a.t0 = t_substr();
    tmat = 0.0;
    farray<double, 2> dfm_a0;
    farray<double, 2> dfm_a1;
    farray<double, 2> dfm_b1;
    dfm_a0.allocate(3, nsec + 2);
    dfm_a1.allocate(3, nsec + 2);
    dfm_b1.allocate(3, nsec + 2);
    mat33 k_ij;

    for (int i = 1; i <= nsec; ++i) {
        // Support of the unit load of section i: from the element of the
        // section inboard (the root for the first) to that of the section
        // outboard (the tip for the last; a single section spans the blade).
        const int e_first = i == 1 ? 1 : ad.aerosec_data(i - 1).ielem;
        const int e_last = i == nsec ? body.nelem : ad.aerosec_data(i + 1).ielem;
        for (int j = 1; j <= 3; ++j) {
            const int c0 = 3 * (i - 1) + j;
            dfm_a0 = 0.0;
            dfm_a1 = 0.0;
            dfm_b1 = 0.0;
            dfm_a0(j, i + 1) = 1.0;
            dfm_a1(j, i + 1) = 1.0;
            dfm_b1(j, i + 1) = 1.0;
            for (int e = e_first; e <= e_last; ++e) {
                const auto& ed = body.element_data(e);
                const auto& ek = op.body_kine(l).element_kine(e);
                const mat33& te = ek.rotation;
                const int d1 = ed.idof_global(1);
                const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
                for_each_gauss_point(ed, rule, [&](double zeta, double s, double w) {
                    const point_deflection d = deflection_at(ed, x0, zeta);
                    const vec3 f_a0 = force_interpolate(s, ad.s_break, nsec + 2, dfm_a0);
                    const vec3 f_a1 = force_interpolate(s, ad.s_break, nsec + 2, dfm_a1);
                    const vec3 f_b1 = force_interpolate(s, ad.s_break, nsec + 2, dfm_b1);
                    vec3 v = local_ac_pos(iop, e, s);
                    v(3) = 0.0;
                    const mat33 e_c = utils::matmul(utils::transpose(te), interpolated_subloc_chord_system(iop, s));
                    const vec3 p = add(head3(d.u0, 1), utils::matmul(d.tsect0, v));
                    a.r1 = add(ek.position, utils::matmul(te, p));
                    a.t1 = utils::matmul(te, utils::matmul(d.tsect0, e_c));
                    for (int q = blade_only ? f : 1; q <= ed.idof_global(6); ++q) {
                        const auto& g = model_data::global_dof_data(q);
                        const auto& gop = model_data::substructure(g.isub).opstate(iop);
                        if (g.dof_type == 1)
                            a.dphidxi = col(gop.body_kine(g.ibody).rotation_sub, g.idir);
                        else if (g.dof_type == 3)
                            a.dphidxi = col(gop.body_kine(g.ibody).element_kine(g.ielem).rotation, g.idir);
                        else
                            a.dphidxi = vec3{};
                        if (q < f) {
                            // A DOF of the tower or the shaft moves the rotor's base.
                            a.dr0dxi = sub.first_derivative(q).position;
                            a.dt0dxi = sub.first_derivative(q).rotation;
                            a.dr1dxi = vec3{};
                            model_section_matrices_mod::sect_aero_force(a, 1, f_a0, f_a1, f_b1, k_ij);
                            for (int bl = 1; bl <= system_data::nblades3; ++bl)
                                tmat(q, c0 + (bl - 1) * 3 * nsec) += w * k_ij(1, bl);
                            continue;
                        }
                        a.dr0dxi = vec3{};
                        a.dt0dxi = mat33{};
                        if (q < d1) {
                            const auto& dq = ek.first_derivative(q);
                            a.dr1dxi = add(dq.position, utils::matmul(dq.rotation, p));
                        } else {
                            const int c = own_index(q);
                            a.dr1dxi = utils::matmul(te, add(du_col(d.du, 1, c), utils::matmul(dtsect(d, c), v)));
                        }
                        model_section_matrices_mod::sect_aero_force(a, 2, f_a0, f_a1, f_b1, k_ij);
                        if (!blade_only) {
                            for (int bl = 1; bl <= system_data::nblades3; ++bl)
                                tmat(q + (bl - 1) * sub.ndofs, c0 + (bl - 1) * 3 * nsec) += w * k_ij(bl, bl);
                        } else {
                            tmat(q, c0) += w * k_ij(1, 1);
                        }
                    }
                });
            }
        }
    }
    log_time_used("Time used for setting up aero. force transformation matrices:", t0);
}

namespace {

// A derivative record, or zeros for a DOF outside the records (a DOF that
// does not move the element, such as one of its own).
kine_derivative_type derivative_or_zero(const farray<kine_derivative_type, 1>& d, int dof) {
    if (!d.allocated() || dof < d.lbound(1) || dof > d.ubound(1)) return kine_derivative_type{};
    return d(dof);
}

// Global DOF of the first bearing about axis 3 of a body; 0 when there is
// none or when the first one found has no DOF.
int axis3_bearing_dof(const body_data_type& body) {
    for (int k = 1; k <= body.nbear; ++k)
        if (body.bear_data(k).axis == 3) return body.bear_data(k).idof_global;
    return 0;
}

mat33 plus(const mat33& a, const mat33& b) {
    mat33 c;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) c(i, j) = a(i, j) + b(i, j);
    return c;
}

// Quasi-steady response of a section's dynamic-stall states to the inflow
// changes dv_ac at the aerodynamic centre and dv_34 at the three-quarter-chord
// point, added to the force change df. The summed form (equal changes)
// multiplies the sum of the two input matrices once.
void dynamic_stall_response(const aerosec_state_type& st, const vec3& dv_ac, const vec3& dv_34, bool summed,
                            vec3& df) {
    const auto& xv_ac = st.tmat_xv_ac;
    const auto& xv_34 = st.tmat_xv_34;
    const auto& inv = st.inv_amat_ds;
    const auto& fx = st.tmat_fx;
    if (!xv_ac.allocated() || !xv_34.allocated() || !inv.allocated() || !fx.allocated()) return;
    farray<double, 1> x_in;
    x_in.allocate(xv_ac.size(1));
    if (summed) {
        for (int m = 1; m <= xv_ac.size(1); ++m)
            for (int c = 1; c <= xv_ac.size(2); ++c) x_in(m) += (xv_ac(m, c) + xv_34(m, c)) * dv_ac(c);
    } else {
        farray<double, 1> x_34;
        x_34.allocate(xv_34.size(1));
        for (int m = 1; m <= xv_ac.size(1); ++m)
            for (int c = 1; c <= 3; ++c) x_in(m) += xv_ac(m, c) * dv_ac(c);
        for (int m = 1; m <= xv_34.size(1); ++m)
            for (int c = 1; c <= 3; ++c) x_34(m) += xv_34(m, c) * dv_34(c);
        for (int m = 1; m <= std::min(x_in.size(1), x_34.size(1)); ++m) x_in(m) += x_34(m);
    }
    farray<double, 1> delta_x;
    delta_x.allocate(inv.size(1));
    for (int m = 1; m <= inv.size(1); ++m)
        for (int c = 1; c <= std::min(inv.size(2), x_in.size(1)); ++c) delta_x(m) += inv(m, c) * x_in(c);
    for (int j = 1; j <= 3; ++j)
        for (int m = 1; m <= std::min(fx.size(2), delta_x.size(1)); ++m) df(j) += fx(j, m) * delta_x(m);
}

}  // namespace

void compute_qs_gradients(int iop) {
    const gauss_rule rule = legendre(4);
    auto& sub = model_data::substructure(3);
    auto& op = sub.opstate(iop);
    const vec3 omega_rot{0.0, op.rotor_speed, 0.0};
    const double v0 = op.wind_speed;
    const int ibody = sub.nbodies;
    section_kine_type a;
    a.t0 = t_substr();
    const mat33 ts = a.t0;
    auto& grad = op.gradients_fw;  // DQ_DTHETA, DQ_DWIND, DQ_DOMEGA, DT_DTHETA, DT_DWIND, DT_DOMEGA
    grad = 0.0;
    const auto& blade = sub.body_data(ibody);
    const auto& ad = sub.body_aero_data(ibody);

    // Pitch DOF: the blade's bearing about axis 3, else a fall-back.
    int idof_pitch = 0;
    if (blade.nbear != 0) {
        idof_pitch = axis3_bearing_dof(blade);
        if (idof_pitch == 0) {
            logging::log_info_c(
                "Warning QS gradient computation: The bearing of the blade is not a rotation about the e3 axis");
            idof_pitch = blade.element_data(1).idof_global(6);
        }
    } else if (ibody == 1) {
        logging::log_info_c("Error QS gradient computation: There is no pitch bearing and no hub element.");
        return;
    } else {
        logging::log_info_c("Warning QS gradient computation: There is no pitch bearing.");
        const auto& hub = sub.body_data(1);
        idof_pitch = hub.element_data(hub.nelem).idof_global(6);
    }
    // Generator and thrust DOFs on the shaft.
    const auto& sub2 = model_data::substructure(2);
    const auto& shaft = sub2.body_data(sub2.nbodies);
    int idof_gen = 0;
    if (shaft.nbear != 0) {
        idof_gen = axis3_bearing_dof(shaft);
        if (idof_gen == 0) {
            logging::log_info_c(
                "Warning QS gradient computation: The generator bearing is not a rotation about the e3 axis");
            idof_gen = shaft.element_data(1).idof_global(6);
        }
    } else {
        logging::log_info_c("Warning QS gradient computation: There is no generator bearing.");
        idof_gen = shaft.element_data(1).idof_global(6);
    }
    const int idof_thrust = shaft.element_data(1).idof_global(3);

    // Steady forces turning with the pitch: the couplings (generator, pitch)
    // and (thrust, pitch) of the steady-force stiffness.
    double dq_steady = 0.0;
    double dt_steady = 0.0;
    const kine_derivative_type d_gen = derivative_or_zero(sub.first_derivative, idof_gen);
    const kine_derivative_type d_thrust = derivative_or_zero(sub.first_derivative, idof_thrust);
    mat33 k_ij;
    for (int iel = 1; iel <= blade.nelem; ++iel) {
        const auto& ed = blade.element_data(iel);
        const auto& ek = op.body_kine(ibody).element_kine(iel);
        const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
        const kine_derivative_type dp = derivative_or_zero(ek.first_derivative, idof_pitch);
        for_each_gauss_point(ed, rule, [&](double zeta, double s, double w) {
            const point_deflection d = deflection_at(ed, x0, zeta);
            vec3 v = local_ac_pos(iop, iel, s);
            v(3) = 0.0;
            const vec4 fm0 = steady_local_force_moment(iop, s);
            const vec3 f0{fm0(1), fm0(2), fm0(3)};
            const vec3 p = add(head3(d.u0, 1), utils::matmul(d.tsect0, v));
            a.dr1dxj = add(utils::matmul(dp.rotation, p), dp.position);
            a.dt0dxi = d_gen.rotation;
            model_section_matrices_mod::sect_steadyforce_tk(a, 1, 2, f0, k_ij);
            dq_steady += w * k_ij(1, 1);
            a.dt0dxi = d_thrust.rotation;
            model_section_matrices_mod::sect_steadyforce_tk(a, 1, 2, f0, k_ij);
            dt_steady += w * k_ij(1, 1);
        });
    }

    // The force transformation of the point with the rows of every DOF.
    const bool blade_only = system_data::blade_only;
    system_data::blade_only = false;
    setup_aero_force_tmat(iop);
    system_data::blade_only = blade_only;

    const int nsec = system_data::naerosections;
    const vec3 e2 = col(constants::i_3, 2);
    auto& fmat_displ = system_data::aero_fmat_displ;
    auto& fmat_wind = system_data::aero_fmat_wind;
    const auto& tmat = system_data::aero_force_tmat;
    struct section_point {
        deflection_type u0;
        mat33 tsect0;
        mat33 te;
        vec3 r0;
    };
    auto section_at = [&](int isec, bool axial) {
        const auto& sec = ad.aerosec_data(isec);
        const auto& ed = blade.element_data(sec.ielem);
        const auto& ek = op.body_kine(ibody).element_kine(sec.ielem);
        const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
        section_point sp;
        mat66 du;
        const double z = axial ? ed.length * sec.zrel : 0.0;
        model_kinematics_mod::steady_state_deflection(sec.nsb_mat, z, x0, sp.u0, sp.tsect0, du);
        sp.te = ek.rotation;
        sp.r0 = ek.position;
        return sp;
    };

    // Section force changes per unit pitch in the frozen inflow. Turning a
    // section inside a fixed inflow is a displacement: only the angle of
    // attack changes the force, which keeps its direction to the inflow, so
    // the load change is the displacement gradient, as for the blade DOFs of
    // the linear model; the dynamic-stall states respond as to any inflow change.
    for (int isec = 1; isec <= nsec; ++isec) {
        const auto& sec = ad.aerosec_data(isec);
        const auto& st = op.body_aero_state(ibody).aerosec_state(isec);
        const auto& ek = op.body_kine(ibody).element_kine(sec.ielem);
        const section_point sp = section_at(isec, true);
        const vec3 v{sec.offset(1), sec.offset(2), 0.0};
        const vec3 r_ac = add(sp.r0, utils::matmul(sp.te, add(head3(sp.u0, 1), utils::matmul(sp.tsect0, v))));
        const double aa = st.axial_induction;
        const double ap = st.tangential_induction;
        const vec3 wr = utils::crossprod(omega_rot, r_ac);
        vec3 subloc_v;
        for (int k = 1; k <= 3; ++k) subloc_v(k) = (1.0 - aa) * v0 * e2(k) - (1.0 + ap) * wr(k);
        const kine_derivative_type dp = derivative_or_zero(ek.first_derivative, idof_pitch);
        const mat33 de = utils::matmul(dp.rotation, utils::matmul(sp.tsect0, sec.chord_mat));
        const vec3 dvb = utils::matmul_t(de, subloc_v);
        vec3 delta_f = utils::matmul(plus(st.tmat_fv_alpha, st.tmat_fv_34), dvb);
        dynamic_stall_response(st, dvb, dvb, true, delta_f);
        for (int j = 1; j <= 3; ++j) fmat_displ(3 * (isec - 1) + j, idof_pitch) = delta_f(j);
    }
    const int n = system_data::naeroforces_bld;
    for (int k = 1; k <= n; ++k) grad(1) += tmat(idof_gen, k) * fmat_displ(k, idof_pitch);
    grad(1) = dq_steady + grad(1);
    for (int k = 1; k <= n; ++k) grad(4) += tmat(idof_thrust, k) * fmat_displ(k, idof_pitch);
    grad(4) = dt_steady + grad(4);

    // Per unit free wind speed along the rotor axis e2.
    for (int isec = 1; isec <= nsec; ++isec) {
        const auto& sec = ad.aerosec_data(isec);
        const auto& st = op.body_aero_state(ibody).aerosec_state(isec);
        const section_point sp = section_at(isec, false);
        const mat33 e_chord = utils::matmul(sp.te, utils::matmul(sp.tsect0, sec.chord_mat));
        const vec3 dvb = utils::matmul_t(e_chord, e2);
        vec3 delta_f = utils::matmul(plus(st.tmat_fv_ac, st.tmat_fv_34), dvb);
        dynamic_stall_response(st, dvb, dvb, true, delta_f);
        for (int j = 1; j <= 3; ++j) fmat_wind(3 * (isec - 1) + j, 1) = delta_f(j);
    }
    for (int k = 1; k <= n; ++k) grad(2) += tmat(idof_gen, k) * fmat_wind(k, 1);
    for (int k = 1; k <= n; ++k) grad(5) += tmat(idof_thrust, k) * fmat_wind(k, 1);

    // Per unit rotor speed: the inflow of the section points turning with
    // the generator DOF, in-plane and axial parts apart.
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33 tskew = utils::matmul(utils::transpose(d_gen.rotation), ts);
    for (int isec = 1; isec <= nsec; ++isec) {
        const auto& sec = ad.aerosec_data(isec);
        const auto& st = op.body_aero_state(ibody).aerosec_state(isec);
        const section_point sp = section_at(isec, true);
        const vec3 v{sec.offset(1), sec.offset(2), 0.0};
        const vec3 v34{sec.aero_offset(1), sec.aero_offset(2), 0.0};
        const vec3 r_ac = add(utils::matmul(sp.te, add(utils::matmul(sp.tsect0, v), head3(sp.u0, 1))), sp.r0);
        const vec3 r_34 = add(utils::matmul(sp.te, add(utils::matmul(sp.tsect0, v34), head3(sp.u0, 1))), sp.r0);
        const mat33 e_chord = utils::matmul(sp.te, utils::matmul(sp.tsect0, sec.chord_mat));
        auto inflow_change = [&](const vec3& r) {
            const vec3 inplane = utils::matmul(a1, utils::matmul(tskew, utils::matmul(a1, r)));
            const vec3 axial = utils::matmul(
                a0, utils::matmul_t(ts, add(utils::matmul(d_gen.rotation, utils::matmul(a0, r)), d_gen.position)));
            return utils::matmul_t(e_chord, add(inplane, scaled(-1.0, axial)));
        };
        const vec3 dvb = inflow_change(r_ac);
        const vec3 dv34b = inflow_change(r_34);
        vec3 delta_f = add(utils::matmul(st.tmat_fv_ac, dvb), utils::matmul(st.tmat_fv_34, dv34b));
        dynamic_stall_response(st, dvb, dv34b, false, delta_f);
        for (int j = 1; j <= 3; ++j) fmat_displ(3 * (isec - 1) + j, idof_gen) = delta_f(j);
    }
    for (int k = 1; k <= n; ++k) grad(3) -= tmat(idof_gen, k) * fmat_displ(k, idof_gen);
    for (int k = 1; k <= n; ++k) grad(6) -= tmat(idof_thrust, k) * fmat_displ(k, idof_gen);
}

namespace {

// c = a b, overwriting c, with the extents of the arrays as allocated. A
// product without rows or columns changes nothing.
void product(const farray<double, 2>& a, const farray<double, 2>& b, farray<double, 2>& c) {
    const int m = a.size(1);
    const int k = a.size(2);
    const int n = b.size(2);
    if (!a.allocated() || !b.allocated() || !c.allocated() || m == 0 || n == 0) return;
    const double one = 1.0;
    const double zero = 0.0;
    const int lda = std::max(1, a.size(1));
    const int ldb = std::max(1, b.size(1));
    const int ldc = std::max(1, c.size(1));
    dgemm_("N", "N", &m, &n, &k, &one, a.data(), &lda, b.data(), &ldb, &zero, c.data(), &ldc);
}

}  // namespace

void setup_aerodynamic_matrices_3b(int iop) {
    setup_steadyforce_tk(iop);
    setup_aero_force_tmat(iop);
    setup_aero_fmat(iop);
    using namespace system_data;
    product(aero_force_tmat, aero_fmat_displ, aero_tk);
    product(aero_force_tmat, aero_fmat_vel, aero_tc);
    product(aero_force_tmat, aero_fmat_wind, aero_tb_wind);
    product(aero_force_tmat, aero_fmat_wind_loc_v, aero_tb_wind_loc_v);
    product(aero_force_tmat, aero_fmat_ds, aero_fds2u);
    product(aero_force_tmat, aero_fmat_beta, aero_tb_beta);
    if (dyninflow != 0) product(aero_force_tmat, aero_fmat_di, aero_fdi2u);
}

// ---- Linear aerodynamic force matrices (built with the steady state) --------

namespace {

// Steady kinematics of one aerodynamic section: the deflection inside its
// element, the element frame, the aerodynamic centre p_ac and the
// three-quarter-chord point p_34 in the axes of substructure 3, and the
// section's aerodynamic frame t_c (columns: its axes) in those axes.
struct section_kinematics {
    const element_data_type* ed = nullptr;
    const element_kine_type* ek = nullptr;
    deflection_type u0;
    mat33 tsect0;
    mat66 du;
    mat33 te;
    vec3 v;     // aerodynamic centre in the section plane
    vec3 v34;   // three-quarter-chord point in the section plane
    vec3 q_ac;  // aerodynamic centre in the element frame
    vec3 q_34;  // three-quarter-chord point in the element frame
    vec3 p_ac;
    vec3 p_34;
    mat33 t_c;
};

section_kinematics kinematics_of_section(const body_data_type& body, const body_kine_type& bk,
                                         const aerosec_data_type& sec) {
    section_kinematics k;
    k.ed = &body.element_data(sec.ielem);
    k.ek = &bk.element_kine(sec.ielem);
    k.v = vec3{sec.offset(1), sec.offset(2), 0.0};
    k.v34 = vec3{sec.aero_offset(1), sec.aero_offset(2), 0.0};
    const nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(*k.ek);
    // Undeformed axial coordinate of the section: the shape functions add the
    // element's elongation.
    const double z = k.ed->length * sec.zrel;
    model_kinematics_mod::steady_state_deflection(sec.nsb_mat, z, x0, k.u0, k.tsect0, k.du);
    k.te = k.ek->rotation;
    k.q_ac = add(head3(k.u0, 1), utils::matmul(k.tsect0, k.v));
    k.q_34 = add(head3(k.u0, 1), utils::matmul(k.tsect0, k.v34));
    k.p_ac = add(k.ek->position, utils::matmul(k.te, k.q_ac));
    k.p_34 = add(k.ek->position, utils::matmul(k.te, k.q_34));
    k.t_c = utils::matmul(k.te, utils::matmul(k.tsect0, sec.chord_mat));
    return k;
}

// Changes of the inflow of a section per unit displacement or velocity of
// one degree of freedom, in the section's aerodynamic frame.
struct inflow_derivatives {
    vec3 dvb_da0_a0;     // frame rotation against the steady inflow, per displacement
    double omega = 0.0;  // rotor speed, which couples the cosine and sine components
    vec3 dvb_ddxj_a0;    // at the aerodynamic centre, per velocity
    vec3 dv34b_ddxj_a0;  // at the three-quarter-chord point, per velocity
    double d21 = 0.0;    // pitch rate of the section per velocity
};

// Derivatives for blade DOF j of substructure 3 moving the section.
inflow_derivatives blade_dof_inflow(const section_kinematics& k, const aerosec_data_type& sec, int j,
                                    const vec3& subloc_v, double omega) {
    vec3 dp_ac;
    vec3 dp_34;
    mat33 dt_c;
    if (j >= k.ed->idof_global(1) && j <= k.ed->idof_global(6)) {
        // A DOF of the end node of the section's own element.
        const int c = own_index(j);
        mat33 dtsect0j;
        misc_mat_fcn_mod::dt_dx_matrix(dtsect0j, head3(k.u0, 4), du_col(k.du, 4, c));
        dp_ac = utils::matmul(k.te, add(du_col(k.du, 1, c), utils::matmul(dtsect0j, k.v)));
        dp_34 = utils::matmul(k.te, add(du_col(k.du, 1, c), utils::matmul(dtsect0j, k.v34)));
        dt_c = utils::matmul(k.te, utils::matmul(dtsect0j, sec.chord_mat));
    } else {
        // The DOF moves the section's element as a whole.
        const auto& d = k.ek->first_derivative(j);
        dp_ac = add(utils::matmul(d.rotation, k.q_ac), d.position);
        dp_34 = add(utils::matmul(d.rotation, k.q_34), d.position);
        dt_c = utils::matmul(d.rotation, utils::matmul(k.tsect0, sec.chord_mat));
    }
    inflow_derivatives r;
    r.dvb_da0_a0 = utils::matmul_t(dt_c, subloc_v);
    const vec3 tdp = utils::matmul_t(k.t_c, dp_ac);
    r.omega = omega;
    r.dvb_ddxj_a0 = scaled(-1.0, tdp);
    r.dv34b_ddxj_a0 = scaled(-1.0, utils::matmul_t(k.t_c, dp_34));
    r.d21 = misc_mat_fcn_mod::dotproduct(col(k.t_c, 2), col(dt_c, 1));
    return r;
}

// g v for an n x 3 matrix g (n = its rows).
void times3(const farray<double, 2>& g, const vec3& v, farray<double, 1>& out) {
    for (int r = 1; r <= out.size(1); ++r) out(r) = g(r, 1) * v(1) + g(r, 2) * v(2) + g(r, 3) * v(3);
}
// (g + h) v, the sum formed first.
void sum_times3(const farray<double, 2>& g, const farray<double, 2>& h, const vec3& v, farray<double, 1>& out) {
    for (int r = 1; r <= out.size(1); ++r)
        out(r) = (g(r, 1) + h(r, 1)) * v(1) + (g(r, 2) + h(r, 2)) * v(2) + (g(r, 3) + h(r, 3)) * v(3);
}
// The same for the two inflow states.
using mat23 = fixed_array<double, 2, 3>;
void times3(const mat23& g, const vec3& v, farray<double, 1>& out) {
    for (int r = 1; r <= std::min(2, out.size(1)); ++r) out(r) = g(r, 1) * v(1) + g(r, 2) * v(2) + g(r, 3) * v(3);
}
void sum_times3(const mat23& g, const mat23& h, const vec3& v, farray<double, 1>& out) {
    for (int r = 1; r <= std::min(2, out.size(1)); ++r)
        out(r) = (g(r, 1) + h(r, 1)) * v(1) + (g(r, 2) + h(r, 2)) * v(2) + (g(r, 3) + h(r, 3)) * v(3);
}
mat23 plus(const mat23& a, const mat23& b) {
    mat23 c;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) c(i, j) = a(i, j) + b(i, j);
    return c;
}

// Row layout of the multi-blade blocks b = 0 (collective), 1 (cosine), 2 (sine).
struct fmat_layout {
    int nsec = 0;
    int nds = 0;
    int ndi = 0;
    int row_f(int b, int isec, int k) const { return 3 * nsec * b + 3 * (isec - 1) + k; }
    int row_s(int b, int isec, int r) const { return system_data::naerostates_ds_bld * b + nds * (isec - 1) + r; }
    int row_i(int b, int isec, int r) const { return system_data::naerostates_di_bld * b + ndi * (isec - 1) + r; }
};

// Loads and state couplings of blade DOF j (collective column j, its cosine
// and sine partners j + nb and j + 2 nb) from section isec.
void place_blade_dof(const fmat_layout& l, int isec, int j, int nb, const aerosec_state_type& st,
                     const inflow_derivatives& d, farray<double, 1>& dx_ds, farray<double, 1>& dx_di) {
    using namespace system_data;
    const bool all_blocks = !blade_only;
    const int c0 = j;
    const int c1 = j + nb;
    const int c2 = j + 2 * nb;
    // In multi-blade coordinates a blade velocity q' is a0' + (a1' + Omega b1)
    // cos psi + (b1' - Omega a1) sin psi: every load and state input per
    // blade velocity c also couples the cosine and sine blocks by the rotor
    // speed, +Omega c from a sine displacement into the cosine rows and
    // -Omega c from a cosine displacement into the sine rows.
    const double om = d.omega;
    // Loads per displacement: the diagonal blocks repeat the collective one.
    const mat33 gd = plus(st.tmat_fv_alpha, st.tmat_fv_34);
    vec3 df = utils::matmul(gd, d.dvb_da0_a0);
    for (int k = 1; k <= 3; ++k) aero_fmat_displ(l.row_f(0, isec, k), c0) = df(k);
    if (all_blocks) {
        for (int k = 1; k <= 3; ++k) {
            aero_fmat_displ(l.row_f(1, isec, k), c1) = df(k);
            aero_fmat_displ(l.row_f(2, isec, k), c2) = df(k);
        }
    }
    // Loads per velocity, with the pitch rate of the section.
    const vec3 fac = utils::matmul(st.tmat_fv_ac, d.dvb_ddxj_a0);
    const vec3 f34 = utils::matmul(st.tmat_fv_34, d.dv34b_ddxj_a0);
    for (int k = 1; k <= 3; ++k) df(k) = d.d21 * st.tvec_f_dott(k) + (fac(k) + f34(k));
    for (int k = 1; k <= 3; ++k) {
        aero_fmat_vel(l.row_f(0, isec, k), c0) = df(k);
        if (all_blocks) {
            aero_fmat_vel(l.row_f(1, isec, k), c1) = df(k);
            aero_fmat_vel(l.row_f(2, isec, k), c2) = df(k);
            aero_fmat_displ(l.row_f(1, isec, k), c2) = om * df(k);
            aero_fmat_displ(l.row_f(2, isec, k), c1) = -om * df(k);
        }
    }

    // Dynamic-stall state equations: negated state inputs.
    if (l.nds >= 1) {
        sum_times3(st.tmat_xv_ac, st.tmat_xv_34, d.dvb_da0_a0, dx_ds);
        for (int r = 1; r <= l.nds; ++r) {
            aero_ku2ds(l.row_s(0, isec, r), c0) = -dx_ds(r);
            if (all_blocks) {
                aero_ku2ds(l.row_s(1, isec, r), c1) = -dx_ds(r);
                aero_ku2ds(l.row_s(2, isec, r), c2) = -dx_ds(r);
            }
        }
        for (int r = 1; r <= l.nds; ++r) {
            const double sac = st.tmat_xv_ac(r, 1) * d.dvb_ddxj_a0(1) + st.tmat_xv_ac(r, 2) * d.dvb_ddxj_a0(2) +
                               st.tmat_xv_ac(r, 3) * d.dvb_ddxj_a0(3);
            const double s34 = st.tmat_xv_34(r, 1) * d.dv34b_ddxj_a0(1) + st.tmat_xv_34(r, 2) * d.dv34b_ddxj_a0(2) +
                               st.tmat_xv_34(r, 3) * d.dv34b_ddxj_a0(3);
            dx_ds(r) = st.tmat_xdott(r) * d.d21 + (sac + s34);
        }
        for (int r = 1; r <= l.nds; ++r) {
            aero_cu2ds(l.row_s(0, isec, r), c0) = -dx_ds(r);
            if (all_blocks) {
                aero_cu2ds(l.row_s(1, isec, r), c1) = -dx_ds(r);
                aero_cu2ds(l.row_s(2, isec, r), c2) = -dx_ds(r);
                aero_ku2ds(l.row_s(1, isec, r), c2) = -om * dx_ds(r);
                aero_ku2ds(l.row_s(2, isec, r), c1) = om * dx_ds(r);
            }
        }
    }

    // Inflow state equations, with quasi-steady or dynamic inflow.
    if (dyninflow != 0 && l.ndi >= 1) {
        sum_times3(st.tmat_div_ac, st.tmat_div_34, d.dvb_da0_a0, dx_di);
        for (int r = 1; r <= l.ndi; ++r) {
            aero_ku2di(l.row_i(0, isec, r), c0) = -dx_di(r);
            if (all_blocks) {
                aero_ku2di(l.row_i(1, isec, r), c1) = -dx_di(r);
                aero_ku2di(l.row_i(2, isec, r), c2) = -dx_di(r);
            }
        }
        for (int r = 1; r <= std::min(2, l.ndi); ++r) {
            const double sac = st.tmat_div_ac(r, 1) * d.dvb_ddxj_a0(1) + st.tmat_div_ac(r, 2) * d.dvb_ddxj_a0(2) +
                               st.tmat_div_ac(r, 3) * d.dvb_ddxj_a0(3);
            const double s34 = st.tmat_div_34(r, 1) * d.dv34b_ddxj_a0(1) + st.tmat_div_34(r, 2) * d.dv34b_ddxj_a0(2) +
                               st.tmat_div_34(r, 3) * d.dv34b_ddxj_a0(3);
            dx_di(r) = d.d21 * st.tvec_di_dott(r) + (sac + s34);
        }
        for (int r = 1; r <= l.ndi; ++r) {
            aero_cu2di(l.row_i(0, isec, r), c0) = -dx_di(r);
            if (all_blocks) {
                aero_cu2di(l.row_i(1, isec, r), c1) = -dx_di(r);
                aero_cu2di(l.row_i(2, isec, r), c2) = -dx_di(r);
                aero_ku2di(l.row_i(1, isec, r), c2) = -om * dx_di(r);
                aero_ku2di(l.row_i(2, isec, r), c1) = om * dx_di(r);
            }
        }
    }
}

// Column j of a DOF of the ground-fixed or axisymmetric substructure: it
// moves and turns the rotor's frame with every section of every blade, its
// effect split over the multi-blade blocks.
void place_base_dof(const fmat_layout& l, int isec, int j, const section_kinematics& k, const mat33& t_b,
                    const kine_derivative_type& dj, double u, const aerosec_state_type& st,
                    farray<double, 1>& dx_ds, farray<double, 1>& dx_di) {
    using namespace system_data;
    const mat33& a0 = constants::a0;
    const mat33& a1 = constants::a1;
    const mat33& b1 = constants::b1;
    const mat33& dm = dj.rotation;
    const mat33 tskew = utils::matmul(utils::transpose(dm), t_b);
    const vec3 e2 = col(constants::i_3, 2);
    // Displacement: the turned rotor axis against the steady axial flow.
    const vec3 w = utils::matmul(tskew, e2);
    const double ua = u - st.v_axial_induced;
    fixed_array<vec3, 3> dv;
    dv(1) = vec3{};
    dv(2) = scaled(ua, utils::matmul_t(k.t_c, utils::matmul_t(a1, w)));
    dv(3) = scaled(ua, utils::matmul_t(k.t_c, utils::matmul_t(b1, w)));
    // Velocity: the negative velocity of a blade point, by component: the
    // in-plane part of the turned frame (outer, inner matrix) and the part of
    // the frame's velocity y(x) that the component sees.
    const fixed_array<const mat33*, 3> m_out{&a1, &a0, &a0};
    const fixed_array<const mat33*, 3> m_turn{&a1, &a1, &b1};
    const fixed_array<const mat33*, 3> m_ax{&a0, &a1, &b1};
    auto velocity = [&](const vec3& x, int b) {
        const vec3 y = utils::matmul_t(t_b, add(dj.position, utils::matmul(dm, utils::matmul(a0, x))));
        const vec3 turned = utils::matmul_t(*m_out(b), utils::matmul(tskew, utils::matmul(*m_turn(b), x)));
        return utils::matmul_t(k.t_c, add(turned, scaled(-1.0, utils::matmul_t(*m_ax(b), y))));
    };
    fixed_array<vec3, 3> g;
    fixed_array<vec3, 3> h;
    for (int b = 1; b <= 3; ++b) {
        g(b) = velocity(k.p_ac, b);
        h(b) = velocity(k.p_34, b);
    }
    const mat33 gd = plus(st.tmat_fv_alpha, st.tmat_fv_34);
    for (int b = 0; b <= 2; ++b) {
        const vec3 df = utils::matmul(gd, dv(b + 1));
        for (int kk = 1; kk <= 3; ++kk) aero_fmat_displ(l.row_f(b, isec, kk), j) = df(kk);
    }
    for (int b = 0; b <= 2; ++b) {
        const vec3 df = add(utils::matmul(st.tmat_fv_ac, g(b + 1)), utils::matmul(st.tmat_fv_34, h(b + 1)));
        for (int kk = 1; kk <= 3; ++kk) aero_fmat_vel(l.row_f(b, isec, kk), j) = df(kk);
    }
    if (l.nds >= 1) {
        for (int b = 0; b <= 2; ++b) {
            sum_times3(st.tmat_xv_ac, st.tmat_xv_34, dv(b + 1), dx_ds);
            for (int r = 1; r <= l.nds; ++r) aero_ku2ds(l.row_s(b, isec, r), j) = -dx_ds(r);
        }
        farray<double, 1> x34;
        x34.allocate(l.nds);
        for (int b = 0; b <= 2; ++b) {
            times3(st.tmat_xv_ac, g(b + 1), dx_ds);
            times3(st.tmat_xv_34, h(b + 1), x34);
            for (int r = 1; r <= l.nds; ++r) aero_cu2ds(l.row_s(b, isec, r), j) = -(dx_ds(r) + x34(r));
        }
    }
    if (dyninflow != 0 && l.ndi >= 1) {
        for (int b = 0; b <= 2; ++b) {
            sum_times3(st.tmat_div_ac, st.tmat_div_34, dv(b + 1), dx_di);
            for (int r = 1; r <= l.ndi; ++r) aero_ku2di(l.row_i(b, isec, r), j) = -dx_di(r);
        }
        farray<double, 1> x34;
        x34.allocate(l.ndi);
        for (int b = 0; b <= 2; ++b) {
            times3(st.tmat_div_ac, g(b + 1), dx_di);
            times3(st.tmat_div_34, h(b + 1), x34);
            for (int r = 1; r <= l.ndi; ++r) aero_cu2di(l.row_i(b, isec, r), j) = -(dx_di(r) + x34(r));
        }
    }
}

}  // namespace

void setup_aero_fmat(int iop) {
    using namespace system_data;
    const float t0 = processor_time();
    const auto& sub = model_data::substructure(3);
    const auto& op = sub.opstate(iop);
    const double omega = op.rotor_speed;
    const vec3 omega_rot = scaled(omega, col(constants::i_3, 2));
    const double u = op.wind_speed;
    const int ib = sub.nbodies;
    const mat33 t_b = t_substr();

    for (auto* m : {&aero_fmat_displ, &aero_fmat_vel, &aero_fmat_ds, &aero_fmat_di, &aero_fmat_wind,
                    &aero_fmat_wind_loc_v, &aero_fmat_beta, &aero_b2ds_wind, &aero_b2ds_wind_loc_v, &aero_b2di_wind,
                    &aero_b2di_wind_loc_v, &aero_b2di_beta, &aero_ku2ds, &aero_cu2ds, &aero_ku2di, &aero_cu2di})
        m->fill(0.0);

    const int nsec = naerosections;
    if (nsec >= 1) {
        const auto& body = sub.body_data(ib);
        const auto& ad = sub.body_aero_data(ib);
        const auto& bk = op.body_kine(ib);
        const auto& ast = op.body_aero_state(ib);
        fmat_layout l;
        l.nsec = nsec;
        l.nds = ad.nds_states;
        l.ndi = ad.ndi_states;
        farray<double, 1> delta_x_ds;
        farray<double, 1> delta_x_di;
        delta_x_ds.allocate(std::max(0, l.nds));
        delta_x_di.allocate(std::max(0, l.ndi));
        const vec3 e2 = col(constants::i_3, 2);

        const int jfirst = blade_only ? sub.idof_first : 1;
        for (int j = jfirst; j <= sub.idof_last; ++j) {
            if (j < sub.idof_first) {
                const kine_derivative_type& dj = sub.first_derivative(j);
                for (int isec = 1; isec <= nsec; ++isec) {
                    const auto k = kinematics_of_section(body, bk, ad.aerosec_data(isec));
                    place_base_dof(l, isec, j, k, t_b, dj, u, ast.aerosec_state(isec), delta_x_ds, delta_x_di);
                }
                continue;
            }
            const int s0 = model_data::global_dof_data(j).iaero_link;
            for (int isec = std::max(1, s0); isec <= nsec; ++isec) {
                const auto& sec = ad.aerosec_data(isec);
                const auto& st = ast.aerosec_state(isec);
                const auto k = kinematics_of_section(body, bk, sec);
                // Steady inflow at the aerodynamic centre: the wind reduced by
                // the axial induction, the rotation increased by the tangential.
                const vec3 wr = utils::crossprod(omega_rot, k.p_ac);
                vec3 subloc_v;
                for (int m = 1; m <= 3; ++m)
                    subloc_v(m) = (1.0 - st.axial_induction) * u * e2(m) - (1.0 + st.tangential_induction) * wr(m);
                const inflow_derivatives d = blade_dof_inflow(k, sec, j, subloc_v, omega);
                place_blade_dof(l, isec, j, sub.ndofs, st, d, delta_x_ds, delta_x_di);
            }
        }

        // Pass over the sections: own states, wind and flap inputs.
        const double r_tip = op.rotor_radius;
        for (int isec = 1; isec <= nsec; ++isec) {
            const auto& sec = ad.aerosec_data(isec);
            const auto& st = ast.aerosec_state(isec);
            const int nblocks = blade_only ? 1 : 3;
            for (int b = 0; b < nblocks; ++b) {
                for (int r = 1; r <= l.nds; ++r)
                    for (int kk = 1; kk <= 3; ++kk)
                        aero_fmat_ds(l.row_f(b, isec, kk), l.row_s(b, isec, r)) = st.tmat_fx(kk, r);
                if (dyninflow != 0)
                    for (int r = 1; r <= l.ndi; ++r)
                        for (int kk = 1; kk <= 3; ++kk)
                            aero_fmat_di(l.row_f(b, isec, kk), l.row_i(b, isec, r)) = st.tvec_f_di(kk);
            }

            // Wind: the free wind along the rotor axis, uniform (rotor column
            // 1), growing with the radius to the tip (columns 2 and 3) and per
            // section (local columns); the two velocity points see it alike.
            const auto k = kinematics_of_section(body, bk, sec);
            fixed_array<vec3, 3> dvb;
            dvb(1) = utils::matmul_t(k.t_c, e2);
            const double r = std::sqrt(st.position(1) * st.position(1) + st.position(3) * st.position(3));
            dvb(2) = scaled(r / r_tip, dvb(1));
            dvb(3) = dvb(2);
            const mat33 gw = plus(st.tmat_fv_ac, st.tmat_fv_34);
            for (int b = 0; b <= 2; ++b) {
                const vec3 df = utils::matmul(gw, dvb(b + 1));
                for (int kk = 1; kk <= 3; ++kk) {
                    aero_fmat_wind(l.row_f(b, isec, kk), b + 1) = -df(kk);
                    if (b == 0)
                        for (int bl = 0; bl <= 2; ++bl)
                            aero_fmat_wind_loc_v(l.row_f(bl, isec, kk), nsec * bl + isec) = -df(kk);
                }
            }
            if (l.nds >= 1) {
                for (int b = 0; b <= 2; ++b) {
                    sum_times3(st.tmat_xv_ac, st.tmat_xv_34, dvb(b + 1), delta_x_ds);
                    for (int rr = 1; rr <= l.nds; ++rr) {
                        aero_b2ds_wind(l.row_s(b, isec, rr), b + 1) = delta_x_ds(rr);
                        if (b == 0)
                            for (int bl = 0; bl <= 2; ++bl)
                                aero_b2ds_wind_loc_v(l.row_s(bl, isec, rr), nsec * bl + isec) = delta_x_ds(rr);
                    }
                }
            }
            if (dyninflow != 0 && l.ndi >= 1) {
                const mat23 gi = plus(plus(st.tmat_div_ac, st.tmat_div_34), st.tmat_div_wind);
                for (int b = 0; b <= 2; ++b) {
                    times3(gi, dvb(b + 1), delta_x_di);
                    for (int rr = 1; rr <= l.ndi; ++rr) {
                        aero_b2di_wind(l.row_i(b, isec, rr), b + 1) = delta_x_di(rr);
                        if (b == 0)
                            for (int bl = 0; bl <= 2; ++bl)
                                aero_b2di_wind_loc_v(l.row_i(bl, isec, rr), nsec * bl + isec) = delta_x_di(rr);
                    }
                }
            }

            // Flap inputs: collective inputs of the flaps first, then the
            // cosine and then the sine inputs.
            if (sec.iflap >= 1) {
                const int nflaps = ad.nflaps;
                for (int b = 0; b < nblocks; ++b)
                    for (int kk = 1; kk <= 3; ++kk)
                        aero_fmat_beta(l.row_f(b, isec, kk), sec.iflap + nflaps * b) = st.tvec_f_beta(kk);
                if (dyninflow != 0)
                    for (int b = 0; b <= 2; ++b) {
                        aero_b2di_beta(l.row_i(b, isec, 1), sec.iflap + nflaps * b) = st.tvec_di_beta(1);
                        aero_b2di_beta(l.row_i(b, isec, 2), sec.iflap + nflaps * b) = st.tvec_di_beta(2);
                    }
            }
        }
    }
    log_time_used("Time used for setting up linear aero. force matrices:", t0);
}

}  // namespace model_aerodynamic_force_mod
