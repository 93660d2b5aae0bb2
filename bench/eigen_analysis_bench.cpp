// Time of the eigenvalue analysis of one operational point of a stability
// analysis at the size of a 5-MW turbine model: 600 structural DOFs, 120
// reduced coordinates, 60 dynamic-stall states (300 states in all), 20
// aeroelastic modes tracked against the point before.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_stability_mod.h"

namespace {

namespace ce = compute_eigensol_mod;
using zc = std::complex<double>;

constexpr int ndofs = 600;
constexpr int np = 120;
constexpr int nds = 60;
constexpr int naf = 180;
// The states are ordered as 60 stall states, then 120 displacements, then 120 velocities: 60 + 2 *
// 120 = 300.
constexpr int n = nds + 2 * np;

// Repeatable values between -1 and 1, so that each run works on the same matrices.
double pseudo(int i, int j, double seed) { return std::sin(1.37 * i + 0.61 * j + seed); }

// State matrix of point iop: decaying stall states weakly tied to the
// displacements, and lightly damped modes whose stiffness grows with iop.
farray<double, 2> state_matrix(int iop) {
    farray<double, 2> a;
    a.allocate(n, n);
    a.fill(0.0);
    for (int i = 1; i <= nds; ++i) {
        a(i, i) = -5.0 - 0.1 * i;
        // Ties each stall state to 18 of the displacements (k = 1, 8, ..., 120); line by line the
        // feedback further down returns 12 stall states to each velocity row, so the blocks are
        // coupled both ways.
        for (int k = 1; k <= np; k += 7) a(i, nds + k) = 0.01 * pseudo(i, k, 0.3);
    }
    for (int k = 1; k <= np; ++k) {
        // For k = 120 this gives 60.6 at point 1 and 61.2 at point 2, a shift of about one percent
        // for the tracking to follow.
        const double omega = 0.5 * k * (1.0 + 0.01 * iop);
        a(nds + k, nds + np + k) = 1.0;
        a(nds + np + k, nds + k) = -omega * omega;
        // With 2 * zeta * omega = 0.02 * omega the damping ratio is 0.01 before the stall coupling
        // acts.
        a(nds + np + k, nds + np + k) = -0.02 * omega;
        for (int i = 1; i <= nds; i += 5) a(nds + np + k, i) = 0.01 * pseudo(k, i, 0.7);
    }
    return a;
}

void set_up_model() {
    using namespace system_data;
    ce::type_eigensol = "AEROELASTIC";
    ce::nphis_modal = np;
    ce::ndofs_modal = ndofs;
    ce::noffset = nds;
    // Qualified because the plain name finds this file's constant, not the global variable.
    system_data::ndofs = ndofs;
    naeroforces = naf;
    naerostates_ds = nds;
    naerostates_di = 0;
    dyninflow = 0;
    quasi_steady_ds = false;
    n_quasi_steady = 0;
    n_dynamic_states = n;
    ndim = n;
    verbose = 0;
    result_data::naemodes = 20;
    model_data::nopstate = 2;
    compute_stability_mod::init_compute_stability();
    // The benchmark library may call the function several times to settle its iteration count, so
    // arrays from an earlier call can still be here.
    opstate_mat.deallocate();
    opstate_mat.allocate(bnd{0, 2});
    for (int iop = 1; iop <= 2; ++iop) {
        auto& phi = opstate_mat(iop).phi_mat;
        phi.allocate(ndofs, np);
        // Dividing by the root of the row count keeps each column's norm at or below one.
        for (int k = 1; k <= np; ++k)
            for (int d = 1; d <= ndofs; ++d) phi(d, k) = pseudo(d, k, 0.01 * iop) / std::sqrt(ndofs);
    }
    auto fill = [](farray<double, 2>& m, int rows, int cols, double seed) {
        m.allocate(rows, cols);
        for (int j = 1; j <= cols; ++j)
            for (int i = 1; i <= rows; ++i) m(i, j) = pseudo(i, j, seed);
    };
    fill(aero_fmat_ds, naf, nds, 0.1);
    fill(aero_fmat_di, naf, 0, 0.2);
    fill(aero_fmat_displ, naf, ndofs, 0.3);
    fill(aero_fmat_vel, naf, ndofs, 0.4);
    ceval.allocate(n, 2);
    cevecs.allocate(n, n, 2);
    ce::residuals.allocate(n, 2);
    evp_sorted.allocate(2);
    evp_sorted.fill(0);
    turbine_ceval.allocate(np);
    turbine_cevecs.allocate(np, np);
    turbine_cevecs = zc(0.0, 0.0);
    // Undamped turbine modes with unit vectors, at the frequencies state_matrix would give for iop
    // = 0.
    for (int k = 1; k <= np; ++k) {
        turbine_ceval(k) = zc(0.0, 0.5 * k);
        turbine_cevecs(k, k) = 1.0;
    }
}

void BM_EigenAnalysisOfAPoint(benchmark::State& state) {
    set_up_model();
    int ierr = 0;
    // Point 1 is solved once, untimed, so that point 2 has a predecessor to be tracked against.
    system_data::inow = 1;
    ce::eigensol(n, state_matrix(1), ierr);
    ce::sortmodes();
    ce::savemodes();
    const farray<double, 2> a2 = state_matrix(2);
    system_data::inow = 2;
    for (auto _ : state) {
        // Clears the mark of the previous pass, so each iteration starts point 2 from the same
        // value.
        system_data::evp_sorted(2) = 0;
        ce::eigensol(n, a2, ierr);
        ce::sortmodes();
        ce::savemodes();
        benchmark::DoNotOptimize(result_data::force_remo.data());
    }
    state.counters["ierr"] = ierr;
    state.counters["states"] = n;
}
BENCHMARK(BM_EigenAnalysisOfAPoint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
