#include "model_aerodynamic_force_mod.h"

#include <algorithm>
#include <ctime>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/misc_mat_fcn_mod.h"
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
    double f = 0.0;
    const int i = bracket_section(ad, s, f);
    if (i == 0) return section_state(iop, 1).rotation;
    if (i == ad.naerosections) return section_state(iop, i).rotation;
    return misc_mat_fcn_mod::interpolated_triad(section_state(iop, i).rotation, section_state(iop, i + 1).rotation, f);
}

vec4 steady_local_force_moment(int iop, double s) {
    const auto& ad = blade_aero_data();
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

void setup_steadyforce_fext(int) { quenmarglobals::not_available("setup_steadyforce_fext"); }

void setup_steadyforce_tk(int) { quenmarglobals::not_available("setup_steadyforce_tk"); }

void setup_aero_force_tmat(int) { quenmarglobals::not_available("setup_aero_force_tmat"); }

void compute_qs_gradients(int) { quenmarglobals::not_available("compute_qs_gradients"); }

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

void setup_aero_fmat(int) { quenmarglobals::not_available("setup_aero_fmat"); }

}  // namespace model_aerodynamic_force_mod
