/*
 * Steps through the operational points in one sequential sweep, where a point starts from the
 * converged state of the point before it, so the order cannot be changed. The run switch in
 * quenmarglobals links the sweep to its host: it must be on before compute_steadystate is called,
 * is tested before each point, and ends the sweep between two points when cleared.
 */
#include "compute_steadystate_mod.h"

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_steadystate_mod {

void compute_steadystate() {
    int iop = 0;
    system_data::turbine_basis = false;
    system_data::blade_basis = false;
    if (!model_translator_mod::analysis_model_ready("the steady state")) {
        done_compute_steadystate();
        return;
    }
    while (quenmarglobals::runcomputation) {
        if (iop >= model_data::nopstate) break;
        ++iop;
        logging::log_plain_line("Processing computation no. " + ffmt::i(iop, 2) + " of " +
                                ffmt::i(model_data::nopstate, 2));
        if (iop >= 2) {
            // The converged deflection of the previous point seeds this one.
            auto& sub = model_data::substructure(3);
            // The copy brings relative rotations and deflections but no frames, so positions,
            // derivatives and chord systems are recomputed before the solve. Point 1 has no
            // predecessor and starts from what its state already holds.
            misc_fcn_mod::copy_opstate_body_kine(sub.opstate(iop - 1), sub.opstate(iop), 3);
            model_kinematics_mod::element_position_rotation(iop);
            model_kinematics_mod::element_position_rotation_derivatives(iop);
            model_kinematics_mod::update_chord_systems(iop);
        }
        // What was set up for this point from an earlier steady state no longer counts as done.
        system_data::opstate_mat(iop).setup_done = false;
        system_data::opstate_mat(iop).full_model_done = false;
        compute_bem_eqs_mod::compute_steadystate_solution(iop);
        if (system_data::compute_grads) {
            compute_bem_eqs_mod::compute_dc_gradients(iop);
            model_aerodynamic_force_mod::compute_qs_gradients(iop);
        }
    }
    logging::log_plain_line(" ...done");
    if (quenmarglobals::runcomputation) done_compute_steadystate();
}

void start_compute_steadystate() {
    quenmarglobals::runcomputation = true;
    logging::log_plain_line("********************* Computing steady states *********************");
}

void done_compute_steadystate() { quenmarglobals::runcomputation = false; }

}  // namespace compute_steadystate_mod
