#include "model_translator_mod.h"

#include <algorithm>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_stages.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"

namespace model_translator_mod {

bool pitch_controller_in_working_units = false;
bool translation_failed = false;

bool analysis_model_ready(std::string_view what) {
    if (!translation_failed) return true;
    logging::log_info_c("Error: " + std::string(what) +
                        " cannot be computed: the translation of the model into the analysis model stopped on an "
                        "error.");
    quenmarglobals::error_flag = true;
    return false;
}

void tarvik2_model_translation() {
    namespace st = stages;
    logging::log_info_c("******************* Quenmar2 output *******************");
    // Every early return below leaves the model built in part.
    translation_failed = true;
    if (!st::structure()) return;
    if (!st::concentrated_masses()) return;
    st::operational_states();
    st::global_dofs();
    st::log_decrements();
    if (!st::rotor_settings()) return;
    if (!st::aero_sections()) return;
    st::flap_sections();
    st::aero_states();
    if (!st::place_aero_sections()) return;
    st::tower_top();
    st::geometry();
    st::external_systems();
    st::control_bearings();
    if (!st::output_sensors()) return;
    if (!st::system_inputs()) return;
    if (!st::controller()) return;
    st::dimension_log();
    translation_failed = quenmarglobals::error_flag;
}

void deallocate_matrices() {
    using namespace system_data;
    // The per-point records go with every matrix they hold.
    opstate_mat.deallocate();
    point_store_mod::reset();
    fint0.deallocate();
    fext0.deallocate();
    for (auto* m : {&steadyforce_tk, &aero_tc, &aero_tk, &aero_tb_wind, &aero_tb_wind_loc_v, &aero_tb_beta,
                    &aero_fds2u, &aero_cu2ds, &aero_ku2ds, &aero_fdi2u, &aero_cu2di, &aero_ku2di, &aero_ds2di,
                    &aero_di2ds, &aero_b2ds_wind, &aero_b2ds_wind_loc_v, &aero_b2di_wind, &aero_b2di_beta,
                    &aero_b2di_wind_loc_v, &aero_force_tmat, &aero_fmat_displ, &aero_fmat_vel, &aero_fmat_ds,
                    &aero_fmat_di, &aero_fmat_wind, &aero_fmat_wind_loc_v, &aero_fmat_beta, &bearing_moment_bmat})
        m->deallocate();
    rayleigh_damp_calculated = false;
    rayleigh_damp_blade_only_calculated = false;
}

namespace {

// Derivative records indexed by global DOF first..last (none when last < first).
void allocate_first_derivatives(farray<kine_derivative_type, 1>& d, int first, int last) {
    d.allocate(bnd{first, std::max(first - 1, last)});
}
// Derivative records indexed by the packed pairs of the DOFs first..last.
void allocate_second_derivatives(farray<kine_derivative_type, 1>& d, int first, int last) {
    using misc_mat_fcn_mod::ij2k;
    const int lo = ij2k(first, first);
    d.allocate(bnd{lo, std::max(lo - 1, ij2k(last, last))});
}

}  // namespace

void allocate_matrices() {
    using namespace system_data;
    auto& subs = model_data::substructure;
    const int n = std::max(0, ndofs);
    for (int iop = 0; iop <= model_data::nopstate; ++iop) {
        for (int s = 1; s <= 3; ++s) {
            auto& sub = subs(s);
            auto& op = sub.opstate(iop);
            // The linear motion matrices of the operational points are made
            // when asked for, one point at a time; the reference state's here.
            if (iop == 0)
                op.linear_motion_mat_full.allocate(std::max(0, 6 * (sub.nbodies + sub.nnodes)),
                                                   std::max(0, sub.ndofs));
            op.fext.allocate(n);
            if (s >= 2) {
                op.linear_sub_base_translation_mat.allocate(3, std::max(0, sub.idof_first - 1));
                op.linear_sub_base_orientation_mat.allocate(9, std::max(0, sub.idof_first - 1));
            }
            for (int v = 1; v <= sub.nbodies; ++v) {
                const auto& body = sub.body_data(v);
                auto& bk = op.body_kine(v);
                const int ne = std::max(0, body.nelem);
                if (iop == 0) {
                    bk.linear_motion_mat.allocate(3 * ne, 6 * ne);
                    bk.linear_motion_mat_full.allocate(6 * ne, 6 * ne);
                }
                // The body bases of an operational point are made with its
                // reduction basis; the reference state's here.
                if (iop == 0) bk.phi_mat.allocate(std::max(0, body.ndofs), std::max(0, body.nphis));
                for (int j = 1; j <= body.nelem; ++j) {
                    const int u = model_kinematics_mod::last_upstream_dof(sub, v, j);
                    if (u == 0) continue;
                    auto& ek = bk.element_kine(j);
                    allocate_first_derivatives(ek.first_derivative, sub.idof_first, u);
                }
            }
        }
        model_kinematics_mod::element_position_rotation_derivatives(iop);
    }
    const int f1 = subs(1).idof_first;
    allocate_first_derivatives(subs(2).first_derivative, f1, subs(1).idof_last);
    allocate_second_derivatives(subs(2).second_derivative, f1, subs(1).idof_last);
    allocate_first_derivatives(subs(3).first_derivative, f1, subs(2).idof_last);
    allocate_second_derivatives(subs(3).second_derivative, f1, subs(2).idof_last);
    model_kinematics_mod::substructure_position_rotation_derivatives();

    // The reference point's matrices stay in memory; those of the operational
    // points are made by the per-point store when a point is first set up.
    point_store_mod::reset();
    if (model_data::nopstate >= 0) {
        auto& m = opstate_mat(0);
        for (auto* a : {&m.tm, &m.tc, &m.tcelas, &m.tk, &m.tkelas}) a->allocate(n, n);
    }
    const int nds = std::max(0, naerostates_ds);
    const int ndi = std::max(0, naerostates_di);
    const int nf = std::max(0, naeroforces);
    const int ns3 = std::max(0, 3 * naerosections);
    const int nb = std::max(0, nflaps_dof);
    const int nbr = std::max(0, nbearings);
    fint0.allocate(n);
    fext0.allocate(n);
    steadyforce_tk.allocate(n, n);
    aero_tc.allocate(n, n);
    aero_tk.allocate(n, n);
    aero_tb_wind.allocate(n, 3);
    aero_tb_wind_loc_v.allocate(n, ns3);
    aero_tb_beta.allocate(n, nb);
    aero_fds2u.allocate(n, nds);
    aero_cu2ds.allocate(nds, n);
    aero_ku2ds.allocate(nds, n);
    aero_fdi2u.allocate(n, ndi);
    aero_cu2di.allocate(ndi, n);
    aero_ku2di.allocate(ndi, n);
    aero_ds2di.allocate(ndi, nds);
    aero_di2ds.allocate(nds, ndi);
    aero_b2ds_wind.allocate(nds, 3);
    aero_b2ds_wind_loc_v.allocate(nds, ns3);
    aero_b2di_wind.allocate(ndi, 3);
    aero_b2di_beta.allocate(ndi, nb);
    aero_b2di_wind_loc_v.allocate(ndi, ns3);
    aero_force_tmat.allocate(n, nf);
    aero_fmat_displ.allocate(nf, n);
    aero_fmat_vel.allocate(nf, n);
    aero_fmat_ds.allocate(nf, nds);
    aero_fmat_di.allocate(nf, ndi);
    aero_fmat_wind.allocate(nf, 3);
    aero_fmat_wind_loc_v.allocate(nf, ns3);
    aero_fmat_beta.allocate(nf, nb);
    bearing_moment_bmat.allocate(n, nbr);
}

void deallocate_model() {
    // Every record owns its arrays: releasing the substructures releases their
    // states, bodies, elements, sections and derivatives with them, whatever
    // part of them a translation built. The structural and system matrices
    // of system_data are not part of the analysis model.
    model_data::substructure.deallocate();
    model_data::global_dof_data.deallocate();
    model_data::b_output.deallocate();
    model_data::m_output.deallocate();
    model_data::s_output.deallocate();
    model_data::b_input.deallocate();
    model_data::esys_force_input.deallocate();
}

}  // namespace model_translator_mod
