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
#include "tests/support/analysis_model.h"

namespace test_support {

// Blade of nelem elements of length elem_length with sections at the
// positions s (ascending), on operational points 0..nopstate.
inline void build_blade_aero_model(int nelem, double elem_length, const std::vector<double>& s, int nopstate = 1,
                                   int blade_bearings = 1) {
    build_analysis_model({{{0, 1, 10.0}}, {{1, 1, 2.0}}, {{blade_bearings, nelem, elem_length}}}, nopstate);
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

}  // namespace test_support
