/*
 * Building the linear system of one operational point is a fixed sequence of stages, each reading
 * what earlier ones left in system_data. The sizes and structural matrices come first, then the
 * optional aerodynamics and the actuators, the reduction basis, the open loop and its
 * condensation, and last the closed loop. Stages do not stop the sequence when they fail; their
 * errors are collected and handed back at the end in one flag. The size calculation also numbers
 * the controller's states, inputs and outputs and links its blocks by name.
 */
#include "model_total_system_mod.h"

#include <algorithm>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_controller_input_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_bearing_moment_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_structural_matrices_mod.h"
#include "utils/utils/string_utils.h"

namespace model_total_system_mod {

void setup_total_system_matrices_3b(int iop, int nphis, int ndofs, int naerostates_ds, int naerostates_di,
                                    bool structural_only, bool no_inputs_outputs) {
    using model_reduction_mod::model_red_error;
    // A failure of any stage stays visible to the caller, although later
    // stages clear the reduction flag when they start. Stages that report
    // through the error flag alone (structural and aerodynamic matrices,
    // controller) count as well.
    const bool flagged_before = quenmarglobals::error_flag;
    bool failed = false;
    model_red_error = false;
    auto note = [&] { failed = failed || model_red_error; };

    // Full and blade-only models share one reference slot, and a rebuild clears the other model's
    // flag. Switching blade_only therefore triggers a new reference here, before the point's own
    // matrices are set up.
    if (system_data::blade_only ? !system_data::rayleigh_damp_blade_only_calculated
                                : !system_data::rayleigh_damp_calculated)
        model_structural_matrices_mod::init_struct_damp_rayleigh();
    setup_total_system_dims(nphis, naerostates_ds, naerostates_di);
    // The structural set-up takes its point by non-const reference, so it gets a copy and iop
    // stays unchanged for the later stages.
    int point = iop;
    model_structural_matrices_mod::setup_structural_matrices_3b(point);
    if (!structural_only) model_aerodynamic_force_mod::setup_aerodynamic_matrices_3b(iop);

    // Second-order actuators on the bearings of the tower and of the blades.
    for (int s : {1, 3}) {
        const auto& sub = model_data::substructure(s);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            for (int k = 1; k <= body.nbear; ++k) {
                const auto& bear = body.bear_data(k);
                if (bear.model_type != 2) continue;
                if (s == 1)
                    model_bearing_moment_mod::setup_second_order_tower_actuator(iop, bear);
                else
                    model_bearing_moment_mod::setup_second_order_blade_actuator(iop, bear);
            }
        }
    }

    model_reduction_mod::setup_phi_matrix(iop, nphis, ndofs);
    note();
    if (!no_inputs_outputs) {
        model_controller_matrices_mod::setup_input_matrices(iop);
        note();
    }
    model_reduction_mod::setup_openloop_matrices(iop, nphis, naerostates_ds, naerostates_di, structural_only,
                                                 no_inputs_outputs);
    note();
    if (!no_inputs_outputs) {
        model_controller_matrices_mod::setup_output_matrices(iop, nphis);
        note();
    }
    model_reduction_mod::reduce_aero_states_openloop_matrices(nphis, naerostates_ds, naerostates_di,
                                                              no_inputs_outputs);
    note();
    if (system_data::include_controller) {
        model_controller_matrices_mod::setup_controller_matrices(iop);
        model_reduction_mod::setup_closedloop_matrices();
        note();
    }
    // Only a flag raised during this call counts; one already set on entry cannot be told apart
    // from a new error.
    if (!flagged_before && quenmarglobals::error_flag) failed = true;
    model_red_error = failed;
}

void setup_total_system_dims(int nphis, int naerostates_ds, int naerostates_di) {
    using namespace system_data;
    // This is the size after condensation, while the stages receive the full aerodynamic counts as
    // arguments. With nphis = 20, naerostates_ds = 40, naerostates_di = 12 and dyninflow = 2 it
    // gives 92, or 52 when quasi_steady_ds is set.
    ndim = 2 * nphis + (quasi_steady_ds ? 0 : naerostates_ds) + (dyninflow == 2 ? naerostates_di : 0);
    ndim_xc = 0;
    ndim_uc = 0;
    ndim_yc = 0;
    // Without a controller its counts are 0, but the closed-loop sizes below keep their former
    // values.
    if (!include_controller) return;
    // Regions are computed only at the first point, so inow = 1 has to come before the later
    // points that look up theirs.
    if (inow == 1) compute_controller_input_mod::compute_controller_regions();
    const int r = model_controller_matrices_mod::controller_region(inow);
    const int nsub = model_data::nsub_system;
    for (int k = 1; k <= nsub; ++k) {
        auto& blk = model_data::sub_system(k);
        if (blk.ix.allocated()) blk.ix.deallocate();
        if (blk.iu.allocated()) blk.iu.deallocate();
        if (blk.iy.allocated()) blk.iy.deallocate();
        blk.ix.allocate(std::max(0, blk.nx), bnd{0, 3});
        blk.iu.allocate(std::max(0, blk.nu), bnd{0, 3});
        blk.iy.allocate(std::max(0, blk.ny), bnd{0, 3});
        // An input whose name matches no block keeps 0.
        blk.input_sysno.fill(0);
        // Numbers run on across the blocks: with nx = 2 and then 3, the second block gets 3 to 5
        // and ndim_xc ends at 5. Only column r is numbered.
        for (int j = 1; j <= blk.nx; ++j) blk.ix(j, r) = ++ndim_xc;
        for (int j = 1; j <= blk.nu; ++j) {
            blk.iu(j, r) = ++ndim_uc;
            if (j > blk.input_sysname.size(1)) continue;
            // The first block of that name feeds the input.
            const auto name = stringutils::trim_trailing_blanks(blk.input_sysname(j, r));
            for (int m = 1; m <= nsub; ++m)
                if (stringutils::trim_trailing_blanks(model_data::sub_system(m).system_name) == name) {
                    blk.input_sysno(j, r) = m;
                    break;
                }
        }
        for (int j = 1; j <= blk.ny; ++j) blk.iy(j, r) = ++ndim_yc;
    }
    // A controller given by the user brings its own state count.
    if (model_data::is_user_defined_controller) ndim_xc = nops_x;
    ndim_ase = ndim + ndim_xc;
    // ndim_y, ndim_utcl and ndim_ztcl are read as they stand at this call, which the driver makes
    // before its input and output stages.
    ndim_z_ase = ndim_y;
    ndim_y_ase = ndim_utcl + ndim_ztcl;
}

}  // namespace model_total_system_mod
