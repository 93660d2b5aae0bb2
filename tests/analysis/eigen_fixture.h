// Small eigen-problems held in memory for the tests of the eigenvalue
// analysis: first-order state matrices of mass-spring-damper systems, the
// eigen-solution store and the operational records with their bases.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "utils/utils/farray.h"

namespace eigen_test {

using zc = std::complex<double>;
using mat = farray<double, 2>;

// State matrix [0, I; -K, -C] of unit masses (displacements, then velocities).
inline mat msd_state_matrix(const mat& k, const mat& c) {
    const int n = k.size(1);
    mat a;
    a.allocate(2 * n, 2 * n);
    a.fill(0.0);
    for (int i = 1; i <= n; ++i) a(i, n + i) = 1.0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            a(n + i, j) = -k(i, j);
            a(n + i, n + j) = -c(i, j);
        }
    return a;
}

inline mat diag(const std::vector<double>& d) {
    mat m;
    const int n = static_cast<int>(d.size());
    m.allocate(n, n);
    m.fill(0.0);
    for (int i = 1; i <= n; ++i) m(i, i) = d[i - 1];
    return m;
}

// Store for n states and np computations, flags 0.
inline void allocate_store(int n, int np) {
    system_data::ceval.deallocate();
    system_data::cevecs.deallocate();
    compute_eigensol_mod::residuals.deallocate();
    system_data::evp_sorted.deallocate();
    system_data::ceval.allocate(n, np);
    system_data::cevecs.allocate(n, n, np);
    compute_eigensol_mod::residuals.allocate(n, np);
    system_data::evp_sorted.allocate(np);
    system_data::evp_sorted.fill(0);
    system_data::npoints = np;
}

// Operational records 0..last, each with the basis phi and the matrices tm
// and tkelas.
inline void set_records(int last, const mat& phi, const mat& tm, const mat& tkelas) {
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, last});
    for (int i = 0; i <= last; ++i) {
        system_data::opstate_mat(i).phi_mat = phi;
        system_data::opstate_mat(i).tm = tm;
        system_data::opstate_mat(i).tkelas = tkelas;
    }
}

// Resets the run settings the eigenvalue analysis reads.
class eigen_fixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        using namespace system_data;
        verbose = 0;
        inow = 1;
        ndim = 0;
        ndim_ase = 0;
        include_controller = false;
        blade_only = false;
        modal_vs_wind = true;
        nfree_bearings = 0;
        factor_eigenvalue_distance = 6.0;
        nmodes_final = 10;
        dyninflow = 0;
        quasi_steady_ds = false;
        n_quasi_steady = 0;
        n_dynamic_states = 0;
        naerostates_di = naerostates_ds = naerostates_di_bld = naerostates_ds_bld = 0;
        naeroforces = 0;
        compute_eigensol_mod::noffset = 0;
        compute_eigensol_mod::nphis_modal = 0;
        compute_eigensol_mod::ndofs_modal = 0;
        compute_eigensol_mod::type_eigensol = "STRUCTURAL";
        quenmarglobals::error_flag = false;
    }
};

}  // namespace eigen_test
