/*
 * Runs the structural modal analysis point by point, over operational points or over a rotor-speed
 * sweep, with no aerodynamic or controller states. For each point it builds the state matrix,
 * solves it, sorts the modes, stores the results and writes the eigenvectors to the point store,
 * in that order. The point number system_data::inow is shared with the solver and the sorting.
 * Only one or two neighbouring points of eigenvectors stay in memory; older ones are read back
 * from the store. start_compute_modal must run first, because the loop runs only while
 * runcomputation is set.
 */
#include "compute_modal_mod.h"

#include <algorithm>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_modal_mod {

void start_compute_modal() {
    // The three rows are rotor speed, pitch and wind speed, filled by compute_modal as it reaches
    // each point.
    result_data::modal_oper_data.allocate(3, system_data::npoints);
    system_data::wind_computation = system_data::modal_vs_wind;
    quenmarglobals::runcomputation = true;
    logging::log_info_c("********************* Computing modal properties *********************");
}

// The eigen-solution store of one analysis: eigenvalues, eigenvectors,
// residuals and sort marks of npoints points of nd states; the residuals
// keep whatever the allocation gives them.
void allocate_eigensolution_store(int nd, int npoints) {
    if (system_data::ceval.allocated()) system_data::ceval.deallocate();
    if (compute_eigensol_mod::residuals.allocated()) compute_eigensol_mod::residuals.deallocate();
    if (system_data::cevecs.allocated()) system_data::cevecs.deallocate();
    if (system_data::evp_sorted.allocated()) system_data::evp_sorted.deallocate();
    system_data::ceval.allocate(nd, npoints);
    compute_eigensol_mod::residuals.allocate(nd, npoints);
    // The third dimension is a window on the points, at first 1 to 2, or just 1 for a single
    // point. eigenvector_window moves it, so code must test its bounds before indexing by point.
    system_data::cevecs.allocate(nd, nd, bnd{1, std::min(2, npoints)});
    system_data::evp_sorted.allocate(npoints);
    system_data::ceval.fill({0.0, 0.0});
    system_data::evp_sorted.fill(0);
    // The point store is reset along with the arrays, since eigenvectors_of falls back on it for
    // points outside the window.
    point_store_mod::forget_eigenvectors();
}

// Moves the window so that it ends at point c, keeping the slice of the point before for mode
// tracking. With window 1 to 2 and c = 3, the new window is 2 to 3: slice 2 is copied and slice 3
// waits for the solver. Nothing happens if c is already inside.
void eigenvector_window(int c) {
    auto& v = system_data::cevecs;
    if (!v.allocated() || (v.lbound(3) <= c && v.ubound(3) >= c)) return;
    const int lo = std::max(1, c - 1);
    farray<std::complex<double>, 3> w;
    w.allocate(bnd{v.lbound(1), v.ubound(1)}, bnd{v.lbound(2), v.ubound(2)}, bnd{lo, c});
    if (v.lbound(3) <= lo && v.ubound(3) >= lo)
        for (int k = v.lbound(2); k <= v.ubound(2); ++k)
            for (int r = v.lbound(1); r <= v.ubound(1); ++r) w(r, k, lo) = v(r, k, lo);
    v.swap(w);
}

// Must be called while point c is still in the window, as the slice is taken from there.
void keep_eigenvectors(int c) { point_store_mod::write_eigenvectors(c, system_data::cevecs); }

// Looks in the window first, then in the point store. v may be used only when the result is true.
bool eigenvectors_of(int c, farray<std::complex<double>, 2>& v) {
    const auto& w = system_data::cevecs;
    if (w.allocated() && w.lbound(3) <= c && w.ubound(3) >= c) {
        v.allocate(bnd{w.lbound(1), w.ubound(1)}, bnd{w.lbound(2), w.ubound(2)});
        for (int k = w.lbound(2); k <= w.ubound(2); ++k)
            for (int r = w.lbound(1); r <= w.ubound(1); ++r) v(r, k) = w(r, k, c);
        return true;
    }
    return point_store_mod::read_eigenvectors(c, v);
}

// The first n eigenvalues and the upper-left n x n block of the eigenvectors
// of point 1 as the structural basis of the analysed kind.
void store_structural_basis(int n, farray<std::complex<double>, 1>& basis_ceval,
                            farray<std::complex<double>, 2>& basis_cevecs, bool& basis_flag) {
    // The flag is cleared again below if the eigenvectors of point 1 cannot be had; the basis
    // arrays then stay allocated but unfilled. After three or more points, point 1 has left the
    // window and comes from the point store.
    basis_flag = true;
    if (basis_ceval.allocated()) {
        basis_ceval.deallocate();
        basis_cevecs.deallocate();
    }
    basis_ceval.allocate(n);
    basis_cevecs.allocate(n, n);
    farray<std::complex<double>, 2> v;
    if (!eigenvectors_of(1, v)) {
        basis_flag = false;
        return;
    }
    for (int k = 1; k <= n; ++k) {
        basis_ceval(k) = system_data::ceval(k, 1);
        // With noffset 0 the first n rows are the modal displacements, so the velocity rows are
        // left out.
        for (int j = 1; j <= n; ++j) basis_cevecs(j, k) = v(j, k);
    }
}

namespace {

// Common exit of compute_modal, on success and on error alike; error_flag tells the two apart.
void finish() {
    model_reduction_mod::deallocate_openloop_matrices();
    if (quenmarglobals::runcomputation) done_compute_modal();
}

}  // namespace

void compute_modal() {
    using compute_eigensol_mod::ndofs_modal;
    using compute_eigensol_mod::nphis_modal;
    const int npoints = system_data::npoints;
    if (!model_translator_mod::analysis_model_ready("the structural modal analysis")) {
        finish();
        return;
    }
    // Operational states exist only for 0 to nopstate.
    if (system_data::modal_vs_wind && npoints > model_data::nopstate) {
        logging::log_info_c("Error: the structural modal analysis over operational points asks for" +
                            ffmt::i(npoints, 4) + " points, but the model has" + ffmt::i(model_data::nopstate, 4) +
                            " operational states.");
        quenmarglobals::error_flag = true;
        finish();
        return;
    }
    const model_substructure_type& rotor = model_data::substructure(3);
    if (system_data::blade_only) {
        nphis_modal = rotor.nphis;
        ndofs_modal = rotor.ndofs;
        // Cleared before the run, so that a failed run or a rotor-speed sweep leaves no basis
        // marked as valid.
        system_data::blade_basis = false;
    } else {
        ndofs_modal = system_data::ndofs;
        nphis_modal = system_data::nphis;
        system_data::turbine_basis = false;
    }
    compute_eigensol_mod::noffset = 0;
    model_total_system_mod::setup_total_system_dims(nphis_modal, 0, 0);
    if (nphis_modal < result_data::nmodes) {
        // The result tables of too many modes exist and hold zeros, unless
        // the count is beyond every degree of freedom of the model: no table
        // is sized by a count no analysis of the model could ever fill (two
        // thousand million modes would take the machine's memory).
        if (result_data::nmodes <= std::max(ndofs_modal, nphis_modal)) init_compute_modal();
        logging::log_info_c("ERROR: Too many modes requested " + ffmt::i(result_data::nmodes, 3) +
                            ", but maximum is " + ffmt::i(nphis_modal, 3));
        quenmarglobals::error_flag = true;
        finish();
        return;
    }
    // A negative count passes the test above, so it is caught here before it can size the result
    // tables.
    if (result_data::nmodes < 0) {
        logging::log_info_c("ERROR: Too few modes requested " + ffmt::i(result_data::nmodes, 3) +
                            ", the least is 0");
        quenmarglobals::error_flag = true;
        finish();
        return;
    }
    init_compute_modal();
    allocate_eigensolution_store(system_data::ndim, npoints);
    system_data::inow = 0;
    int status = 0;
    // Operational state 0 serves as the working state of the sweep: its rotor speed is overwritten
    // at each point, while pitch and wind speed keep their values.
    opstate_type& sweep_state = model_data::substructure(3).opstate(0);
    while (quenmarglobals::runcomputation) {
        if (system_data::inow >= npoints) break;
        const int inow = ++system_data::inow;
        logging::log_info_c("Processing computation no. " + ffmt::i(inow, 2) + " of " + ffmt::i(npoints, 2));
        int iop = 0;
        if (system_data::modal_vs_wind) {
            iop = inow;
        } else {
            // Spaces the speeds evenly from 0 to omega2: 5 points with omega2 = 2 give 0, 0.5, 1,
            // 1.5 and 2. A single point is taken at standstill, which avoids dividing by zero.
            sweep_state.rotor_speed =
                npoints == 1 ? 0.0 : static_cast<double>(inow - 1) * result_data::omega2 / static_cast<double>(npoints - 1);
        }
        const opstate_type& state = model_data::substructure(3).opstate(iop);
        result_data::modal_oper_data(1, inow) = state.rotor_speed;
        result_data::modal_oper_data(2, inow) = state.pitch;
        result_data::modal_oper_data(3, inow) = state.wind_speed;
        model_total_system_mod::setup_total_system_matrices_3b(iop, nphis_modal, ndofs_modal, 0, 0, true, true);
        if (model_reduction_mod::model_red_error) {
            quenmarglobals::error_flag = true;
            finish();
            return;
        }
        // Must come before eigensol, which writes its vectors into slice inow.
        eigenvector_window(inow);
        compute_eigensol_mod::eigensol(system_data::amat.size(1), system_data::amat, status);
        if (status != 0) {
            compute_eigensol_mod::log_solver_failure(system_data::amat.size(1), system_data::amat, status);
            quenmarglobals::error_flag = true;
            finish();
            return;
        }
        // Sorting comes before both saving steps, so the result tables and the point store hold
        // the tracked mode order.
        compute_eigensol_mod::sortmodes();
        compute_eigensol_mod::savemodes();
        keep_eigenvectors(inow);
    }
    logging::log_info_c(" ...done");
    if (system_data::modal_vs_wind) {
        if (system_data::blade_only)
            store_structural_basis(nphis_modal, system_data::blade_ceval, system_data::blade_cevecs,
                                   system_data::blade_basis);
        else
            store_structural_basis(nphis_modal, system_data::turbine_ceval, system_data::turbine_cevecs,
                                   system_data::turbine_basis);
    }
    finish();
}

void done_compute_modal() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

// Allocates the result tables anew for the current mode and point counts. modalfreq stands for all
// five, so they must be allocated and released together. The shapes have system_data::ndofs rows
// even in a blade-only analysis, where the modal problem uses the rotor's own count.
void init_compute_modal() {
    using namespace result_data;
    const int nm = nmodes;
    const int np = system_data::npoints;
    const int nd = system_data::ndofs;
    if (modalfreq.allocated()) {
        modalfreq.deallocate();
        dampratio.deallocate();
        struct_modalmass.deallocate();
        realmode.deallocate();
        imagmode.deallocate();
    }
    modalfreq.allocate(nm, np);
    dampratio.allocate(nm, np);
    struct_modalmass.allocate(nm, np);
    realmode.allocate(nd, nm, np);
    imagmode.allocate(nd, nm, np);
}

}  // namespace compute_modal_mod
