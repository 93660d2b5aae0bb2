// A small rotor held in memory for the steady-state tests: substructure 3
// with one bearing body and a straight blade along axis 3 carrying
// aerodynamic sections with smooth airfoil polars.
#pragma once

#include <cmath>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "tests/support/analysis_model.h"

namespace test_support {

// Polars of every section: cl = 2 pi sin(a) cos(a), cd = 0.01 + sin(a)^2,
// cm = -0.05 cos(a), tabulated every 5 degrees from -180 to 180.
inline void set_section_polars(aerosec_data_type& sd) {
    const int n = 73;
    std::vector<double> x(n), cl(n), cd(n), cm(n);
    for (int k = 0; k < n; ++k) {
        x[k] = -constants::pi + k * (2.0 * constants::pi / (n - 1));
        cl[k] = 2.0 * constants::pi * std::sin(x[k]) * std::cos(x[k]);
        cd[k] = 0.01 + std::sin(x[k]) * std::sin(x[k]);
        cm[k] = -0.05 * std::cos(x[k]);
    }
    sd.npoints = n;
    sd.aoa_min = -constants::pi;
    sd.aoa_max = constants::pi;
    sd.aoa_break.allocate(n);
    sd.cl_cs.allocate(4, n);
    sd.cd_cs.allocate(4, n);
    sd.cm_cs.allocate(4, n);
    imsl_cs::dcsakm(n, x.data(), cl.data(), sd.aoa_break.data(), sd.cl_cs.data());
    imsl_cs::dcsakm(n, x.data(), cd.data(), sd.aoa_break.data(), sd.cd_cs.data());
    imsl_cs::dcsakm(n, x.data(), cm.data(), sd.aoa_break.data(), sd.cm_cs.data());
}

// Rotor blade of nsec sections at the given radii on a body of nelem
// elements, tip radius rtip, points 0..nopstate at wind speed v and rotor
// speed omega; chord system = identity (chord axis 1 towards the leading
// edge, axis 3 along the span), so the angle of attack is the inflow angle.
inline void build_rotor_model(const std::vector<double>& radii, double rtip, double v, double omega,
                              int nopstate = 1, int nelem = 2) {
    build_analysis_model({{{0, 1}}, {{0, 1}}, {{1, nelem, rtip / nelem}}}, nopstate);
    const int nsec = static_cast<int>(radii.size());
    auto& sub = model_data::substructure(3);
    const int nb = sub.nbodies;
    sub.body_aero_data.allocate(nb);
    auto& bad = sub.body_aero_data(nb);
    bad.naerosections = nsec;
    bad.aerosec_data.allocate(nsec);
    for (int i = 1; i <= nsec; ++i) {
        auto& sd = bad.aerosec_data(i);
        sd.chord = 3.0 * (1.0 - 0.6 * radii[i - 1] / rtip);
        sd.ielem = 1;
        set_section_polars(sd);
    }
    for (int iop = 0; iop <= nopstate; ++iop) {
        auto& op = sub.opstate(iop);
        op.wind_speed = v;
        op.rotor_speed = omega;
        op.rotor_radius = rtip;
        op.body_aero_state.allocate(nb);
        op.body_aero_state(nb).aerosec_state.allocate(nsec);
        for (int i = 1; i <= nsec; ++i) {
            auto& st = op.body_aero_state(nb).aerosec_state(i);
            st.position = vec3{0.0, 0.0, radii[i - 1]};
            st.rotation = constants::i_3;
        }
    }
    system_data::naerosections = nsec;
    system_data::dnblades = 3.0;
    system_data::include_induction = true;
    system_data::include_tipcorrect = true;
    system_data::use_a_ct_table = false;
    system_data::steady_state_convergence_limits = convergence_limits_type{};
    model_data::rho = 1.225;
}

}  // namespace test_support
