/*
 * Computes the aeroelastic modes of the operational points, for the turbine or a single blade and
 * with or without the controller. compute_stability first makes sure that a structural basis
 * exists, taken by structural_pass from operational point 1 as the reference for sorting. It then
 * sizes the result tables and the eigen-solution store, and for each point builds the matrices,
 * solves, sorts, saves the modes and keeps the eigenvectors. The passes share the settings and
 * dimensions in system_data and compute_eigensol_mod, so temporary changes to them have to be
 * undone.
 */
#include "compute_stability_mod.h"

#include <algorithm>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "analysis/model_translator_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_stability_mod {

void start_compute_stability() {
    system_data::wind_computation = true;
    quenmarglobals::runcomputation = true;
    if (system_data::include_controller)
        logging::log_info_c("******************* Computing closed_loop properties *******************");
    else
        logging::log_info_c("******************* Computing stability properties *******************");
}

namespace {

// Releases the system matrices of the point and, while the run switch is on,
// marks the analysis as finished.
void clean_up() {
    // The controller setting decides what is released, so it must still match the matrices that
    // were built when this runs.
    model_reduction_mod::deallocate_openloop_matrices();
    if (system_data::include_controller) {
        model_controller_matrices_mod::deallocate_controller_matrices();
        model_reduction_mod::deallocate_closedloop_matrices();
    }
    // A run whose switch was cleared from outside is not marked as finished, so this call does not
    // release its results for drawing.
    if (quenmarglobals::runcomputation) done_compute_stability();
}

void log_too_many_modes() {
    // The callers use this one message function for both ends of the range, so a negative count is
    // told apart here.
    if (result_data::naemodes < 0) {
        logging::log_info_c("ERROR: Too few modes requested " + ffmt::i(result_data::naemodes, 3) +
                            ", the least is 0");
        return;
    }
    logging::log_info_c("ERROR: Too many modes requested " + ffmt::i(result_data::naemodes, 3) +
                        ", but maximum is " + ffmt::i(compute_eigensol_mod::nphis_modal, 3));
}

// The structural modes of operational point 1, sorted, as the reference of
// the aeroelastic mode sorting. False when the pass failed; the clean-up has
// then run and the run switch, controller and sorting settings hold their
// entry values.
bool structural_pass() {
    using compute_eigensol_mod::ndofs_modal;
    using compute_eigensol_mod::nphis_modal;
    const bool blade = system_data::blade_only;
    bool& basis_flag = blade ? system_data::blade_basis : system_data::turbine_basis;
    // Cleared first, so that a failure further down leaves no old basis marked as usable;
    // store_structural_basis sets it again at the end.
    basis_flag = false;
    if (blade) {
        nphis_modal = model_data::substructure(3).nphis;
        ndofs_modal = model_data::substructure(3).ndofs;
    } else {
        nphis_modal = system_data::nphis;
        ndofs_modal = system_data::ndofs;
    }
    const bool include_controller = system_data::include_controller;
    // The reference modes are purely structural: no controller, and below no aerodynamic states,
    // hence the zero offset and the zero state counts.
    system_data::include_controller = false;
    compute_eigensol_mod::noffset = 0;
    model_total_system_mod::setup_total_system_dims(nphis_modal, 0, 0);
    if (nphis_modal < result_data::naemodes || result_data::naemodes < 0) {
        log_too_many_modes();
        quenmarglobals::error_flag = true;
        // Runs while the controller setting is still off, so only the open-loop matrices are
        // released; the user's setting comes back afterwards.
        clean_up();
        system_data::include_controller = include_controller;
        return false;
    }
    // Without operational points there is no point 1 to take the structural
    // modes of.
    const auto& points = system_data::opstate_mat;
    if (model_data::nopstate < 1 || !points.allocated() || points.lbound(1) > 1 || points.ubound(1) < 1) {
        logging::log_info_c("Error: the stability analysis sorts its modes by the structural modes of operational "
                            "point 1, but the model has" +
                            ffmt::i(model_data::nopstate, 4) +
                            " operational states (the count of the operational data file).");
        quenmarglobals::error_flag = true;
        clean_up();
        system_data::include_controller = include_controller;
        return false;
    }
    // A store for one point is enough here; compute_stability replaces it later, so the basis must
    // be copied out before this pass returns.
    compute_modal_mod::allocate_eigensolution_store(system_data::ndim, 1);
    system_data::inow = 1;
    logging::log_info_c("Computing the structural modes for the first operational point for the sorting");
    model_total_system_mod::setup_total_system_matrices_3b(1, nphis_modal, ndofs_modal, 0, 0, true, true);
    if (model_reduction_mod::model_red_error) {
        quenmarglobals::error_flag = true;
        clean_up();
        system_data::include_controller = include_controller;
        return false;
    }
    system_data::include_controller = include_controller;
    const bool modal_vs_wind = system_data::modal_vs_wind;
    // Forced on for the solution and sorting of this one point and put back on both the failure
    // and the success path.
    system_data::modal_vs_wind = true;
    int status = 0;
    compute_eigensol_mod::eigensol(system_data::amat.size(1), system_data::amat, status);
    if (status != 0) {
        compute_eigensol_mod::log_solver_failure(system_data::amat.size(1), system_data::amat, status);
        quenmarglobals::error_flag = true;
        clean_up();
        system_data::modal_vs_wind = modal_vs_wind;
        return false;
    }
    // The structural sort of point 1 takes the matrices of that point.
    compute_eigensol_mod::type_eigensol = "STRUCTURAL";
    // The type is STRUCTURAL only around this call; it is set to AEROELASTIC straight after, for
    // the points that follow.
    compute_eigensol_mod::sortmodes();
    system_data::modal_vs_wind = modal_vs_wind;
    compute_eigensol_mod::type_eigensol = "AEROELASTIC";
    if (blade)
        compute_modal_mod::store_structural_basis(nphis_modal, system_data::blade_ceval, system_data::blade_cevecs,
                                                  basis_flag);
    else
        compute_modal_mod::store_structural_basis(nphis_modal, system_data::turbine_ceval,
                                                  system_data::turbine_cevecs, basis_flag);
    // The basis now holds its own eigenvalues and eigenvectors, so the matrices of the structural
    // pass can go.
    model_reduction_mod::deallocate_openloop_matrices();
    return true;
}

}  // namespace

void compute_stability() {
    using compute_eigensol_mod::ndofs_modal;
    using compute_eigensol_mod::nphis_modal;
    const bool blade = system_data::blade_only;
    if (!model_translator_mod::analysis_model_ready("the stability analysis")) {
        clean_up();
        return;
    }
    // A basis from an earlier run is used again as long as its flag is set, so whatever changes
    // the structure has to clear the flag.
    if (!(blade ? system_data::blade_basis : system_data::turbine_basis))
        if (!structural_pass()) return;

    int nds = 0;
    int ndi = 0;
    if (blade) {
        nphis_modal = model_data::substructure(3).nphis;
        ndofs_modal = model_data::substructure(3).ndofs;
        nds = system_data::naerostates_ds_bld;
        ndi = system_data::naerostates_di_bld;
    } else {
        nphis_modal = system_data::nphis;
        ndofs_modal = system_data::ndofs;
        nds = system_data::naerostates_ds;
        ndi = system_data::naerostates_di;
    }
    // Without dynamic inflow its states are left out of the system dimensions as well as the
    // offset.
    if (system_data::dyninflow == 0) ndi = 0;
    // With 40 dynamic stall and 6 inflow states, the offset is 46 for dyninflow 2, 40 for
    // dyninflow 1, and 6 for dyninflow 2 with quasi-steady stall.
    compute_eigensol_mod::noffset =
        (system_data::quasi_steady_ds ? 0 : nds) + (system_data::dyninflow == 2 ? ndi : 0);
    model_total_system_mod::setup_total_system_dims(nphis_modal, nds, ndi);
    // The dimension comes from the setup call just above; the closed loop has its own, which
    // includes the controller states.
    int nd = system_data::include_controller ? system_data::ndim_ase : system_data::ndim;
    if (nphis_modal < result_data::naemodes || result_data::naemodes < 0) {
        // The result tables of too many modes exist and hold zeros, unless
        // the count is beyond every state of the model (no table is sized by
        // a count no analysis of the model could ever fill) or below 0.
        if (result_data::naemodes >= 0 && result_data::naemodes <= std::max(nd, nphis_modal)) init_compute_stability();
        log_too_many_modes();
        quenmarglobals::error_flag = true;
        clean_up();
        return;
    }
    init_compute_stability();
    // init_compute_stability has just set this count from the model, so it must not be read
    // earlier.
    const int npoints = system_data::npoints;
    if (system_data::include_controller) {
        // The store holds every point's closed loop: it takes the largest
        // controller over the operating regions of the points.
        const int inow = system_data::inow;
        for (int p = 2; p <= npoints; ++p) {
            system_data::inow = p;
            model_total_system_mod::setup_total_system_dims(nphis_modal, nds, ndi);
            nd = std::max(nd, system_data::ndim_ase);
        }
        system_data::inow = inow;
    }
    compute_modal_mod::allocate_eigensolution_store(nd, npoints);
    // The loop raises the counter before using it, so zero makes it start at point 1.
    system_data::inow = 0;
    int status = 0;
    while (quenmarglobals::runcomputation && system_data::inow < npoints) {
        const int inow = ++system_data::inow;
        logging::log_info_c("Processing computation no. " + ffmt::i(inow, 2) + " of " + ffmt::i(npoints, 2));
        model_total_system_mod::setup_total_system_matrices_3b(inow, nphis_modal, ndofs_modal, nds, ndi, false,
                                                               !system_data::include_controller);
        if (model_reduction_mod::model_red_error) {
            quenmarglobals::error_flag = true;
            clean_up();
            return;
        }
        // A reference suffices because the matrix stays in place until the next point's setup. Its
        // size may be smaller than the store's when this point has a smaller controller.
        const farray<double, 2>& a = system_data::include_controller ? system_data::amat_ase : system_data::amat;
        // Must come before the solution: it keeps the eigenvectors of the previous point, which
        // the sorting compares with the new ones.
        compute_modal_mod::eigenvector_window(inow);
        compute_eigensol_mod::eigensol(a.size(1), a, status);
        if (status != 0) {
            compute_eigensol_mod::log_solver_failure(a.size(1), a, status);
            quenmarglobals::error_flag = true;
            clean_up();
            return;
        }
        // The order matters: savemodes and keep_eigenvectors take over the modes in sorted order,
        // so that a mode number means the same mode from point to point.
        compute_eigensol_mod::sortmodes();
        compute_eigensol_mod::savemodes();
        compute_modal_mod::keep_eigenvectors(inow);
    }
    logging::log_info_c(" ...done");
    // Also reached when the switch was cleared between two points; the points already computed
    // stay in the tables.
    clean_up();
}

void done_compute_stability() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

// Takes the point count from the model and creates the tables anew, sized by modes and points. It
// needs naemodes to be zero or more, which compute_stability checks first.
void init_compute_stability() {
    using namespace result_data;
    system_data::npoints = model_data::nopstate;
    const int nm = naemodes;
    const int np = system_data::npoints;
    // One table stands for all twelve, since they are allocated and released together; a new table
    // must be added to both lists.
    if (aeroelas_freq.allocated()) {
        aeroelas_freq.deallocate();
        aeroelas_dratio.deallocate();
        aeroelas_modalmass.deallocate();
        aeroelas_realpart.deallocate();
        aeroelas_remo.deallocate();
        aeroelas_immo.deallocate();
        aerodyn_ds_remo.deallocate();
        aerodyn_ds_immo.deallocate();
        aerodyn_di_remo.deallocate();
        aerodyn_di_immo.deallocate();
        force_remo.deallocate();
        force_immo.deallocate();
    }
    aeroelas_freq.allocate(nm, np);
    aeroelas_dratio.allocate(nm, np);
    aeroelas_modalmass.allocate(nm, np);
    aeroelas_realpart.allocate(nm, np);
    // The mode shape tables use the dimensions of the whole turbine, also in a blade-only run.
    aeroelas_remo.allocate(system_data::ndofs, nm, np);
    aeroelas_immo.allocate(system_data::ndofs, nm, np);
    aerodyn_ds_remo.allocate(system_data::naerostates_ds, nm, np);
    aerodyn_ds_immo.allocate(system_data::naerostates_ds, nm, np);
    aerodyn_di_remo.allocate(system_data::naerostates_di, nm, np);
    aerodyn_di_immo.allocate(system_data::naerostates_di, nm, np);
    force_remo.allocate(system_data::naeroforces, nm, np);
    force_immo.allocate(system_data::naeroforces, nm, np);
}

}  // namespace compute_stability_mod
