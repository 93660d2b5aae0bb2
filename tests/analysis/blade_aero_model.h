// A small turbine in memory for the tests of the steady aerodynamic forces:
// a tower element, a shaft with a bearing and an element, and a blade body
// with a pitch bearing and elements along axis 3, the aerodynamic sections
// placed by their curve-length positions with break points as the
// translation sets them. The section states are filled by the tests.
#pragma once

#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "tests/support/analysis_model.h"

namespace test_support {

// Blade of nelem elements of length elem_length with sections at the
// positions s (ascending), on operational points 0..nopstate.
// With hub, substructure 3 has a hub body of one element before the blade.
inline void build_blade_aero_model(int nelem, double elem_length, const std::vector<double>& s, int nopstate = 1,
                                   int blade_bearings = 1, bool hub = false) {
    std::vector<body_shape> rotor;
    if (hub) rotor.push_back({0, 1, 1.0});
    rotor.push_back({blade_bearings, nelem, elem_length});
    build_analysis_model({{{0, 1, 10.0}}, {{1, 1, 2.0}}, rotor}, nopstate);
    // A steel tube section on every element, for the shape functions.
    for (int k = 1; k <= 3; ++k)
        for (auto& bd : model_data::substructure(k).body_data)
            for (auto& ed : bd.element_data) {
                ed.e_mod = 2.1e11;
                ed.g_mod = 8.1e10;
                ed.area = 0.01;
                ed.i_x = ed.i_y = 1.0e-4;
                ed.i_z = 2.0e-4;
                ed.k_x = ed.k_y = 0.5;
            }
    auto& sub = model_data::substructure(3);
    const int b = sub.nbodies;
    auto& body = sub.body_data(b);
    sub.body_aero_data.allocate(sub.nbodies);
    auto& ad = sub.body_aero_data(b);
    const int n = static_cast<int>(s.size());
    ad.naerosections = n;
    ad.aerosec_data.allocate(n);
    ad.s_break.allocate(n + 2);
    ad.s_break(1) = 0.0;
    ad.s_break(n + 2) = body.element_data(nelem).s_end;
    std::vector<std::vector<double>> zb(static_cast<std::size_t>(nelem) + 1);
    for (int i = 1; i <= n; ++i) {
        auto& sec = ad.aerosec_data(i);
        sec.s = s[static_cast<std::size_t>(i) - 1];
        ad.s_break(i + 1) = sec.s;
        int e = 1;
        while (e < nelem && sec.s > body.element_data(e).s_end) ++e;
        sec.ielem = e;
        const double z = sec.s - body.element_data(e).s_end + elem_length;
        sec.zrel = z / elem_length;
        sec.chord_mat = constants::i_3;
        zb[static_cast<std::size_t>(e)].push_back(z);
    }
    // The first section each blade DOF moves: the first on its element or on
    // an element further out; none (n + 1) beyond the last section.
    for (int e = nelem; e >= 1; --e) {
        int first = n + 1;
        for (int i = n; i >= 1; --i)
            if (ad.aerosec_data(i).ielem >= e) first = i;
        for (int m = 1; m <= 6; ++m) model_data::global_dof_data(body.element_data(e).idof_global(m)).iaero_link = first;
    }
    for (int e = 1; e <= nelem; ++e) {
        auto& ed = body.element_data(e);
        ed.naero = static_cast<int>(zb[static_cast<std::size_t>(e)].size());
        ed.zbreak.allocate(ed.naero);
        for (int k = 1; k <= ed.naero; ++k) ed.zbreak(k) = zb[static_cast<std::size_t>(e)][static_cast<std::size_t>(k) - 1];
    }
    for (int iop = 0; iop <= nopstate; ++iop) {
        auto& op = sub.opstate(iop);
        op.body_aero_state.allocate(sub.nbodies);
        op.body_aero_state(b).aerosec_state.allocate(n);
        for (int i = 1; i <= n; ++i) op.body_aero_state(b).aerosec_state(i).rotation = constants::i_3;
        for (int e = 1; e <= nelem; ++e) {
            auto& ek = op.body_kine(b).element_kine(e);
            ek.rotation = constants::i_3;
            ek.position = vec3{0.0, 0.0, body.element_data(e).s_end - elem_length};
        }
    }
    system_data::naerosections = n;
    system_data::naeroforces_bld = 3 * n;
    system_data::nblades3 = 3;
    system_data::naeroforces = 3 * system_data::naeroforces_bld;
    system_data::ndofs = model_data::ndofs_global + 2 * sub.ndofs;
    system_data::dnblades = 3.0;
    system_data::coleman_sym_factor = 3.0;
    system_data::coleman_assym_factor = 0.5;
}

// Kinematics of every operational point with their derivatives, and the
// analysis matrices allocated as the translation allocates them.
inline void blade_aero_kinematics(int nopstate = 1) {
    using namespace system_data;
    naerostates_ds = 0;
    naerostates_di = 0;
    nflaps_dof = 0;
    nbearings = 0;
    for (int s = 1; s <= 3; ++s) nbearings += model_data::substructure(s).nbear;
    opstate_mat.deallocate();
    opstate_mat.allocate(bnd{0, nopstate});
    for (int iop = 0; iop <= nopstate; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
}

}  // namespace test_support
