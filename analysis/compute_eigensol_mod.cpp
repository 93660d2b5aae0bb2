#include "compute_eigensol_mod.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/dlasrt2.h"
#include "NUM_LIB/source/dzgemm_layer.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ev.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace compute_eigensol_mod {

std::string type_eigensol;
int ndofs_modal = 0;
int nphis_modal = 0;
int noffset = 0;
farray<double, 2> residuals;

farray<double, 2> cmat_aeroelas;
farray<double, 2> cmat_aerodyn_di;
farray<double, 2> cmat_aerodyn_ds;
farray<double, 2> cmat_aeroforce;
farray<double, 2> cmat_aeroelas_1;
farray<double, 2> cmat_aerodyn_di_1;
farray<double, 2> cmat_aerodyn_ds_1;
farray<double, 2> cmat_aeroforce_1;
farray<double, 2> cmat_aeroelas_2;
farray<double, 2> cmat_aerodyn_di_2;
farray<double, 2> cmat_aerodyn_ds_2;
farray<double, 2> cmat_aeroforce_2;

namespace {

using zcomplex = std::complex<double>;

// Damping ratio of a root, -Re / |lambda|; 0 for the root 0.
double damping_ratio(zcomplex lambda) {
    const double a = std::abs(lambda);
    return a > 0.0 ? -lambda.real() / a : 0.0;
}

// A tracked oscillating mode below this damping ratio keeps to the lightly
// damped roots of the next point.
constexpr double light_mode_damping = 0.10;
// From this damping ratio on (and for every real root) a root counts as an
// aerodynamic or overdamped state.
constexpr double heavy_root_damping = 0.20;
// A weighted MAC below this value no longer identifies a mode: its match is lost.
constexpr double lost_match_mac = 1.0e-4;

bool lightly_damped_mode(zcomplex lambda) {
    return lambda.imag() > 0.0 && damping_ratio(lambda) < light_mode_damping;
}

bool light_root(zcomplex lambda) { return lambda.imag() > 0.0 && damping_ratio(lambda) < heavy_root_damping; }

// Processor time [s] in single precision.
float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

// "Time used in routine <name>:" with the time since t0 in ms.
void log_time_used(const char* routine, float t0) {
    const float t1 = processor_time();
    const float dt = t1 - t0;
    logging::log_info_c(std::string("Time used in routine ") + routine + ":" +
                        ffmt::f(static_cast<double>(dt) * 1000.0, 12, 5) + " ms");
}

// C (m x n, ldc) = op(A) op(B) with BLAS; empty products leave C zero.
void gemm(const char* ta, const char* tb, int m, int n, int k, const double* a, int lda, const double* b, int ldb,
          double* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    if (k <= 0) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) c[static_cast<long>(j) * ldc + i] = 0.0;
        return;
    }
    const double one = 1.0, zero = 0.0;
    dgemm_(ta, tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc);
}

// V (ndofs_modal x ncols) = basis (ndofs_modal x nphis_modal) times the
// reduced shapes q (nphis_modal x ncols).
void expand_shapes(const farray<double, 2>& basis, const farray<zcomplex, 2>& q, int ncols, farray<zcomplex, 2>& v) {
    v.allocate(ndofs_modal, ncols);
    const int lda = std::max(1, basis.size(1));
    const int ldb = std::max(1, q.size(1));
    const int ldc = std::max(1, ndofs_modal);
    dzgemm_layer::dzgemm("N", "N", ndofs_modal, ncols, nphis_modal, zcomplex(1.0, 0.0), basis.data(), lda, q.data(),
                         ldb, zcomplex(0.0, 0.0), v.data(), ldc);
}

// Reorders the modes of computation c as a gather: new position k takes the
// old position p(k), k = 1..count, the eigenvalue, the residual and the whole
// eigenvector column together; every read sees the values before the step.
void gather_modes(int c, const farray<int, 1>& p, int count) {
    auto& ceval = system_data::ceval;
    auto& cevecs = system_data::cevecs;
    const int nrows = cevecs.size(1);
    farray<zcomplex, 1> ev;
    farray<double, 1> res;
    farray<zcomplex, 2> vec;
    ev.allocate(count);
    res.allocate(count);
    vec.allocate(nrows, count);
    for (int k = 1; k <= count; ++k) {
        ev(k) = ceval(p(k), c);
        res(k) = residuals(p(k), c);
        for (int r = 1; r <= nrows; ++r) vec(r, k) = cevecs(r, p(k), c);
    }
    for (int k = 1; k <= count; ++k) {
        ceval(k, c) = ev(k);
        residuals(k, c) = res(k);
        for (int r = 1; r <= nrows; ++r) cevecs(r, k, c) = vec(r, k);
    }
}

// The store holds a solution of order n in slice c.
bool store_holds(int n, int c) {
    const auto& ceval = system_data::ceval;
    const auto& cevecs = system_data::cevecs;
    if (!ceval.allocated() || !cevecs.allocated() || !residuals.allocated()) return false;
    auto slice_ok = [c](int lo, int hi) { return c >= lo && c <= hi; };
    return ceval.lbound(1) == 1 && ceval.ubound(1) >= n && slice_ok(ceval.lbound(2), ceval.ubound(2)) &&
           cevecs.lbound(1) == 1 && cevecs.lbound(2) == 1 && cevecs.ubound(1) >= n && cevecs.ubound(2) >= n &&
           slice_ok(cevecs.lbound(3), cevecs.ubound(3)) && residuals.lbound(1) == 1 && residuals.ubound(1) >= n &&
           slice_ok(residuals.lbound(2), residuals.ubound(2));
}

// First and last global DOF of the modal problem.
void modal_dof_range(int& idof_first, int& idof_last) {
    if (system_data::blade_only) {
        idof_first = model_data::substructure(3).idof_first;
        idof_last = model_data::substructure(3).idof_last;
    } else {
        idof_first = 1;
        idof_last = system_data::ndofs;
    }
}

// ---- Structural mode order and tracking ----------------------------------

// Block [i1..i2] x [i1..i2] of a global matrix as a packed matrix.
void dof_block(const farray<double, 2>& g, int i1, int i2, farray<double, 2>& b) {
    const int nb = i2 - i1 + 1;
    b.allocate(nb, nb);
    for (int j = 1; j <= nb; ++j)
        for (int i = 1; i <= nb; ++i) b(i, j) = g(i1 + i - 1, i1 + j - 1);
}

void sort_structural() {
    const int c = system_data::inow;
    const int ndim = system_data::ndim;
    const int nd = ndofs_modal;
    const int np = nphis_modal;
    const int iop = system_data::modal_vs_wind ? c : 0;
    int i1 = 0, i2 = 0;
    modal_dof_range(i1, i2);
    const auto& op = point_store_mod::point(iop);
    const auto& phi = op.phi_mat;

    // Reduced stiffness and mass matrices Phi^T K_b Phi and Phi^T M_b Phi.
    farray<double, 2> kb, mb, tmp, ktmp, mtmp;
    dof_block(op.tkelas, i1, i2, kb);
    dof_block(op.tm, i1, i2, mb);
    tmp.allocate(nd, np);
    ktmp.allocate(np, np);
    mtmp.allocate(np, np);
    const int ldd = std::max(1, nd), ldp = std::max(1, np), ldphi = std::max(1, phi.size(1));
    gemm("N", "N", nd, np, nd, kb.data(), ldd, phi.data(), ldphi, tmp.data(), ldd);
    gemm("T", "N", np, np, nd, phi.data(), ldphi, tmp.data(), ldd, ktmp.data(), ldp);
    gemm("N", "N", nd, np, nd, mb.data(), ldd, phi.data(), ldphi, tmp.data(), ldd);
    gemm("T", "N", np, np, nd, phi.data(), ldphi, tmp.data(), ldd, mtmp.data(), ldp);

    // Rayleigh coefficient of each mode: free-bearing modes 0, spurious
    // solutions 1e15 (behind every accepted mode).
    farray<int, 1> iperm;
    farray<double, 1> modal_k, modal_m, rayleigh_coefficient;
    iperm.allocate(ndim);
    modal_k.allocate(ndim);
    modal_m.allocate(ndim);
    rayleigh_coefficient.allocate(ndim);
    farray<zcomplex, 1> phi_i;
    phi_i.allocate(np);
    int nfree = 0;
    int naccepted = 0;
    for (int i = 1; i <= ndim; ++i) {
        for (int r = 1; r <= np; ++r) phi_i(r) = system_data::cevecs(noffset + r, i, c);
        modal_k(i) = std::abs(misc_mat_fcn_mod::weighted_vector_norm(np, np, phi_i, ktmp, phi_i));
        modal_m(i) = std::abs(misc_mat_fcn_mod::weighted_vector_norm(np, np, phi_i, mtmp, phi_i));
        if (modal_k(i) == 0.0 && nfree < system_data::nfree_bearings) {
            ++nfree;
            rayleigh_coefficient(i) = 0.0;
            ++naccepted;
        } else {
            const zcomplex lambda = system_data::ceval(i, c);
            if (modal_m(i) > 1.0e-6 && lambda.imag() > 0.0 && lambda.real() > -100.0) {
                rayleigh_coefficient(i) = modal_k(i) / modal_m(i);
                ++naccepted;
            } else {
                rayleigh_coefficient(i) = 1.0e15;
            }
        }
        iperm(i) = i;
    }
    int info = 0;
    dlasrt2_("I", ndim, rayleigh_coefficient.data(), iperm.data(), info);
    gather_modes(c, iperm, ndim);

    // The accepted modes by ascending frequency; the others stay behind them.
    farray<double, 1> key;
    farray<int, 1> order;
    key.allocate(naccepted);
    order.allocate(naccepted);
    for (int k = 1; k <= naccepted; ++k) {
        order(k) = k;
        key(k) = system_data::ceval(k, c).imag();
    }
    dlasrt2_("I", naccepted, key.data(), order.data(), info);
    for (int k = 1; k <= ndim; ++k) iperm(k) = k <= naccepted ? order(k) : k;
    gather_modes(c, iperm, ndim);

    // From the second computation on, position j continues mode j of the
    // computation before, paired by MAC of the shapes over the DOFs.
    if (c >= 2) {
        farray<double, 2> phi_prev;
        point_store_mod::reduction_basis(system_data::modal_vs_wind ? c - 1 : 0, phi_prev);
        const farray<double, 2>& phi_cur =
            system_data::modal_vs_wind ? point_store_mod::point(c).phi_mat : point_store_mod::point(0).phi_mat;
        farray<zcomplex, 2> q, v1, v2;
        q.allocate(np, np);
        for (int j = 1; j <= np; ++j)
            for (int i = 1; i <= np; ++i) q(i, j) = system_data::cevecs(noffset + i, j, c - 1);
        expand_shapes(phi_prev, q, np, v1);
        for (int j = 1; j <= np; ++j)
            for (int i = 1; i <= np; ++i) q(i, j) = system_data::cevecs(noffset + i, j, c);
        expand_shapes(phi_cur, q, np, v2);
        farray<zcomplex, 1> ceval1, ceval2;
        ceval1.allocate(np);
        ceval2.allocate(np);
        for (int k = 1; k <= np; ++k) {
            ceval1(k) = system_data::ceval(k, c - 1);
            ceval2(k) = system_data::ceval(k, c);
        }
        farray<int, 1> track;
        track.allocate(np);
        for (int k = 1; k <= np; ++k) track(k) = k;
        sort_evecs_after_mac(nd, np, ceval1, v1, np, ceval2, v2, "maxall", system_data::nmodes_final, track);
        gather_modes(c, track, np);
    }
}

// ---- Aeroelastic mode sorting ----------------------------------------------

// The Campbell diagram shows the first `shown` tracked modes. A lightly
// damped root within their frequency band that a mode behind them took
// changes places with an aerodynamic or overdamped root shown there: the one
// of the shown mode whose eigenvalue at the point before lies nearest.
void show_light_roots(const farray<zcomplex, 1>& ceval1, const farray<zcomplex, 1>& ceval2, int shown,
                      farray<int, 1>& iperm) {
    const int np = iperm.size(1);
    double band = 0.0;
    for (int l = 1; l <= shown; ++l) band = std::max(band, ceval1(l).imag());
    for (int h = shown + 1; h <= np; ++h) {
        const zcomplex lambda = ceval2(iperm(h));
        if (!lightly_damped_mode(lambda) || lambda.imag() > band) continue;
        int row = 0;
        double dmin = 0.0;
        for (int l = 1; l <= shown; ++l) {
            if (light_root(ceval2(iperm(l)))) continue;
            const double d = std::abs(ceval1(l) - lambda);
            if (row == 0 || d < dmin) {
                row = l;
                dmin = d;
            }
        }
        if (row == 0) return;
        std::swap(iperm(row), iperm(h));
    }
}

void sort_aeroelastic() {
    const int c = system_data::inow;
    const int n = system_data::include_controller ? system_data::ndim_ase : system_data::ndim;
    const int np = nphis_modal;
    int removed = 0;
    while (removed < n && system_data::ceval(removed + 1, c).imag() < 0.0) ++removed;
    const int kept = n - removed;
    if (system_data::verbose >= 1) {
        logging::log_info_c(" ========= Sorting aeroelastic modes ===============================================");
        logging::log_info_c("  " + ffmt::i(removed, 3) + " eigensolutions with negative frequency are removed.");
        logging::log_info_c("  " + ffmt::i(kept, 3) + " eigensolutions left .");
    }
    // Every modal coordinate takes one solution of non-negative frequency; a
    // state matrix with fewer of them cannot be sorted.
    if (kept < np) {
        logging::log_info_c("Error: only " + std::to_string(kept) +
                            " eigensolutions of non-negative frequency for " + std::to_string(np) +
                            " modal coordinates; the modes of operational point " + std::to_string(c) +
                            " are not sorted.");
        quenmarglobals::error_flag = true;
        return;
    }

    // Reference modes: the structural modes at the first point, else the
    // tracked modes of the point before, each with the basis of its point.
    farray<zcomplex, 1> full_ceval;
    farray<zcomplex, 2> full_cevecs;
    farray<double, 2> previous_basis;
    const farray<double, 2>* basis = nullptr;
    if (c == 1) {
        full_ceval = system_data::blade_only ? system_data::blade_ceval : system_data::turbine_ceval;
        full_cevecs = system_data::blade_only ? system_data::blade_cevecs : system_data::turbine_cevecs;
        basis = &point_store_mod::point(c).phi_mat;
    } else {
        full_ceval.allocate(np);
        full_cevecs.allocate(np, np);
        for (int k = 1; k <= np; ++k) full_ceval(k) = system_data::ceval(k, c - 1);
        for (int j = 1; j <= np; ++j)
            for (int i = 1; i <= np; ++i) full_cevecs(i, j) = system_data::cevecs(noffset + i, j, c - 1);
        point_store_mod::reduction_basis(c - 1, previous_basis);
        basis = &previous_basis;
    }
    farray<zcomplex, 2> v1, v2, q;
    expand_shapes(*basis, full_cevecs, np, v1);

    // Candidates: the solutions of non-negative frequency, their modal
    // displacement rows only.
    q.allocate(np, kept);
    farray<zcomplex, 1> ceval2;
    ceval2.allocate(kept);
    for (int j = 1; j <= kept; ++j) {
        ceval2(j) = system_data::ceval(removed + j, c);
        for (int i = 1; i <= np; ++i) q(i, j) = system_data::cevecs(noffset + i, removed + j, c);
    }
    expand_shapes(point_store_mod::point(c).phi_mat, q, kept, v2);
    farray<int, 1> iperm;
    iperm.allocate(np);
    for (int k = 1; k <= np; ++k) iperm(k) = k;
    // From the second point on the tracked modes carry aerodynamic damping, so
    // their damping tells the lightly damped structural modes from the
    // aerodynamic and overdamped roots; the structural reference of the first
    // point does not.
    sort_evecs_after_mac(ndofs_modal, np, full_ceval, v1, kept, ceval2, v2, "maxall", np, iperm, c >= 2);
    if (c >= 2) show_light_roots(full_ceval, ceval2, std::min(np, system_data::nmodes_final), iperm);

    // Positions 1..nphis_modal take the tracked modes; the positions after
    // them the remaining solutions of the point, each once, in their order.
    farray<int, 1> order;
    farray<int, 1> taken;
    order.allocate(n);
    taken.allocate(n);
    taken.fill(0);
    for (int j = 1; j <= np; ++j) {
        order(j) = removed + iperm(j);
        taken(order(j)) = 1;
    }
    int k = np;
    for (int m = 1; m <= n; ++m)
        if (taken(m) == 0) order(++k) = m;
    gather_modes(c, order, n);
}

// ---- Aerodynamic output matrices and mode shapes ------------------------------

// Counts of the modal problem that the storing of the aeroelastic results shares.
struct aero_counts {
    int idof_first = 0;
    int idof_last = 0;
    int ndi = 0;
    int nds = 0;
};

void release_split_matrices() {
    for (auto* m : {&cmat_aeroelas_1, &cmat_aeroelas_2, &cmat_aerodyn_di_1, &cmat_aerodyn_di_2, &cmat_aerodyn_ds_1,
                    &cmat_aerodyn_ds_2, &cmat_aeroforce_1, &cmat_aeroforce_2})
        if (m->allocated()) m->deallocate();
}

// Output matrices over the first-order state vector before the condensation
// of the quasi-steady states: [inflow][stall][displacements][velocities].
void build_output_matrices(const aero_counts& ac) {
    const int ndofs = system_data::ndofs;
    const int nqs = system_data::n_quasi_steady;
    const int ndyn = system_data::n_dynamic_states;
    const int naf = system_data::naeroforces;
    const int np = nphis_modal;
    const int ncol_di = system_data::dyninflow != 0 ? ac.ndi : 0;
    const int nsf = nqs + ndyn;
    if (nqs != 0) {
        release_split_matrices();
        cmat_aeroelas_1.allocate(ndofs, nqs);
        cmat_aerodyn_di_1.allocate(ac.ndi, nqs);
        cmat_aerodyn_ds_1.allocate(ac.nds, nqs);
        cmat_aeroforce_1.allocate(naf, nqs);
        cmat_aeroelas_2.allocate(ndofs, ndyn);
        cmat_aerodyn_di_2.allocate(ac.ndi, ndyn);
        cmat_aerodyn_ds_2.allocate(ac.nds, ndyn);
        cmat_aeroforce_2.allocate(naf, ndyn);
    }
    cmat_aeroelas.deallocate();
    cmat_aerodyn_di.deallocate();
    cmat_aerodyn_ds.deallocate();
    cmat_aeroforce.deallocate();
    cmat_aeroelas.allocate(ndofs, nsf);
    cmat_aerodyn_di.allocate(ac.ndi, nsf);
    cmat_aerodyn_ds.allocate(ac.nds, nsf);
    cmat_aeroforce.allocate(naf, nsf);
    cmat_aeroelas.fill(0.0);
    cmat_aerodyn_di.fill(0.0);
    cmat_aerodyn_ds.fill(0.0);
    cmat_aeroforce.fill(0.0);

    if (system_data::dyninflow != 0) {
        for (int i = 1; i <= ac.ndi; ++i) {
            cmat_aerodyn_di(i, i) = 1.0;
            for (int r = 1; r <= naf; ++r) cmat_aeroforce(r, i) = system_data::aero_fmat_di(r, i);
        }
    }
    for (int i = 1; i <= ac.nds; ++i) {
        cmat_aerodyn_ds(i, ncol_di + i) = 1.0;
        for (int r = 1; r <= naf; ++r) cmat_aeroforce(r, ncol_di + i) = system_data::aero_fmat_ds(r, i);
    }
    const int c0 = ncol_di + ac.nds;
    const int c1 = c0 + np;
    const int nr = ac.idof_last - ac.idof_first + 1;
    const auto& phi = point_store_mod::point(system_data::inow).phi_mat;
    for (int k = 1; k <= np; ++k)
        for (int r = 1; r <= nr; ++r) cmat_aeroelas(ac.idof_first + r - 1, c0 + k) = phi(r, k);
    if (naf > 0 && np > 0) {
        const int ldf = std::max(1, naf), ldphi = std::max(1, phi.size(1));
        farray<double, 2> p;
        p.allocate(naf, np);
        gemm("N", "N", naf, np, nr, system_data::aero_fmat_displ.ptr(1, ac.idof_first), ldf, phi.data(), ldphi,
             p.data(), ldf);
        for (int k = 1; k <= np; ++k)
            for (int i = 1; i <= naf; ++i) cmat_aeroforce(i, c0 + k) = p(i, k);
        gemm("N", "N", naf, np, nr, system_data::aero_fmat_vel.ptr(1, ac.idof_first), ldf, phi.data(), ldphi,
             p.data(), ldf);
        for (int k = 1; k <= np; ++k)
            for (int i = 1; i <= naf; ++i) cmat_aeroforce(i, c1 + k) = p(i, k);
    }

    if (nqs != 0) {
        auto split = [](const farray<double, 2>& m, const farray<int, 1>& list, int count, farray<double, 2>& part) {
            for (int k = 1; k <= count; ++k)
                for (int r = 1; r <= m.size(1); ++r) part(r, k) = m(r, list(k));
        };
        split(cmat_aeroelas, system_data::i_quasi_steady, nqs, cmat_aeroelas_1);
        split(cmat_aerodyn_di, system_data::i_quasi_steady, nqs, cmat_aerodyn_di_1);
        split(cmat_aerodyn_ds, system_data::i_quasi_steady, nqs, cmat_aerodyn_ds_1);
        split(cmat_aeroforce, system_data::i_quasi_steady, nqs, cmat_aeroforce_1);
        split(cmat_aeroelas, system_data::i_dynamic_states, ndyn, cmat_aeroelas_2);
        split(cmat_aerodyn_di, system_data::i_dynamic_states, ndyn, cmat_aerodyn_di_2);
        split(cmat_aerodyn_ds, system_data::i_dynamic_states, ndyn, cmat_aerodyn_ds_2);
        split(cmat_aeroforce, system_data::i_dynamic_states, ndyn, cmat_aeroforce_2);
    }
}

// The output matrices over the dynamic states alone: C2 - C1 inv(A11) A12.
void condense_output_matrices() {
    const int nqs = system_data::n_quasi_steady;
    const int ndyn = system_data::n_dynamic_states;
    const auto& inva = system_data::inva11a12;
    auto condense = [&](const farray<double, 2>& m1, const farray<double, 2>& m2, farray<double, 2>& m) {
        const int rows = m1.size(1);
        m.deallocate();
        m.allocate(rows, ndyn);
        farray<double, 2> t;
        t.allocate(rows, ndyn);
        t.fill(0.0);
        for (int col = 1; col <= ndyn; ++col)
            for (int k = 1; k <= nqs; ++k)
                for (int r = 1; r <= rows; ++r) t(r, col) += inva(k, col) * m1(r, k);
        for (int col = 1; col <= ndyn; ++col)
            for (int r = 1; r <= rows; ++r) m(r, col) = m2(r, col) - t(r, col);
    };
    condense(cmat_aeroelas_1, cmat_aeroelas_2, cmat_aeroelas);
    condense(cmat_aerodyn_di_1, cmat_aerodyn_di_2, cmat_aerodyn_di);
    condense(cmat_aerodyn_ds_1, cmat_aerodyn_ds_2, cmat_aerodyn_ds);
    condense(cmat_aeroforce_1, cmat_aeroforce_2, cmat_aeroforce);
}

// Rows r0..r1 of cm times rows 1..K of the shape (:, j, c) of x, K the
// columns of cm, accumulated column by column, into rows 1.. of out(:, j, c).
void shape_product(const farray<double, 2>& cm, int r0, int r1, const farray<double, 3>& x, int j, int c,
                   farray<double, 3>& out) {
    const int nrow = r1 - r0 + 1;
    const int kcols = cm.size(2);
    farray<double, 1> w;
    w.allocate(std::max(0, nrow));
    w.fill(0.0);
    for (int k = 1; k <= kcols; ++k) {
        const double xk = x(k, j, c);
        for (int i = 1; i <= nrow; ++i) w(i) += cm(r0 + i - 1, k) * xk;
    }
    for (int i = 1; i <= nrow; ++i) out(i, j, c) = w(i);
}

void aerodynamic_mode_shapes(const aero_counts& ac) {
    using namespace result_data;
    const int c = system_data::inow;
    if (system_data::n_quasi_steady != 0) condense_output_matrices();
    const int nr = ac.idof_last - ac.idof_first + 1;
    for (int j = 1; j <= naemodes; ++j) {
        // Structural shapes go to the rows of the modal problem's DOFs.
        for (auto [src, dst] : {std::pair{&x_remo, &aeroelas_remo}, std::pair{&x_immo, &aeroelas_immo}}) {
            farray<double, 1> w;
            w.allocate(std::max(0, nr));
            w.fill(0.0);
            for (int k = 1; k <= cmat_aeroelas.size(2); ++k) {
                const double xk = (*src)(k, j, c);
                for (int i = 1; i <= nr; ++i) w(i) += cmat_aeroelas(ac.idof_first + i - 1, k) * xk;
            }
            for (int i = 1; i <= nr; ++i) (*dst)(ac.idof_first + i - 1, j, c) = w(i);
        }
        shape_product(cmat_aerodyn_di, 1, ac.ndi, x_remo, j, c, aerodyn_di_remo);
        shape_product(cmat_aerodyn_di, 1, ac.ndi, x_immo, j, c, aerodyn_di_immo);
        shape_product(cmat_aerodyn_ds, 1, ac.nds, x_remo, j, c, aerodyn_ds_remo);
        shape_product(cmat_aerodyn_ds, 1, ac.nds, x_immo, j, c, aerodyn_ds_immo);
        shape_product(cmat_aeroforce, 1, system_data::naeroforces, x_remo, j, c, force_remo);
        shape_product(cmat_aeroforce, 1, system_data::naeroforces, x_immo, j, c, force_immo);
    }
}

// ---- Storing of the modal results ----------------------------------------------

void save_structural() {
    using namespace result_data;
    const int c = system_data::inow;
    const int np = nphis_modal;
    const int iop = system_data::modal_vs_wind ? c : 0;
    int idof_first = 0, idof_last = 0;
    modal_dof_range(idof_first, idof_last);
    farray<double, 2> q_realmode, q_imagmode;
    q_realmode.allocate(np, nmodes);
    q_imagmode.allocate(np, nmodes);
    for (int j = 1; j <= nmodes; ++j) {
        const zcomplex lambda = system_data::ceval(j, c);
        modalfreq(j, c) = lambda.imag() * 0.5 / constants::pi;
        if (lambda.imag() > 0.0) {
            const double modulus = std::sqrt(lambda.real() * lambda.real() + lambda.imag() * lambda.imag());
            dampratio(j, c) = -(lambda.real() / modulus) * 100.0;
        } else {
            dampratio(j, c) = 100.0;
        }
        for (int k = 1; k <= np; ++k) {
            const zcomplex z = system_data::cevecs(noffset + k, j, c);
            q_realmode(k, j) = z.real();
            q_imagmode(k, j) = z.imag();
            struct_modalmass(j, c) += z.real() * z.real() + z.imag() * z.imag();
        }
    }
    const auto& phi = point_store_mod::point(iop).phi_mat;
    const int nr = idof_last - idof_first + 1;
    farray<double, 2> shapes;
    shapes.allocate(nr, nmodes);
    const int ldphi = std::max(1, phi.size(1)), ldq = std::max(1, np), lds = std::max(1, nr);
    gemm("N", "N", nr, nmodes, np, phi.data(), ldphi, q_realmode.data(), ldq, shapes.data(), lds);
    for (int j = 1; j <= nmodes; ++j)
        for (int r = 1; r <= nr; ++r) realmode(idof_first + r - 1, j, c) = shapes(r, j);
    gemm("N", "N", nr, nmodes, np, phi.data(), ldphi, q_imagmode.data(), ldq, shapes.data(), lds);
    for (int j = 1; j <= nmodes; ++j)
        for (int r = 1; r <= nr; ++r) imagmode(idof_first + r - 1, j, c) = shapes(r, j);
}

void save_aeroelastic() {
    using namespace result_data;
    const int c = system_data::inow;
    const int np = nphis_modal;
    aero_counts ac;
    modal_dof_range(ac.idof_first, ac.idof_last);
    ac.nds = system_data::blade_only ? system_data::naerostates_ds_bld : system_data::naerostates_ds;
    ac.ndi = system_data::blade_only ? system_data::naerostates_di_bld : system_data::naerostates_di;
    x_remo.deallocate();
    x_immo.deallocate();
    x_remo.allocate(noffset + 2 * np, naemodes, system_data::npoints);
    x_immo.allocate(noffset + 2 * np, naemodes, system_data::npoints);
    x_remo.fill(0.0);
    x_immo.fill(0.0);

    for (int j = 1; j <= naemodes; ++j) {
        const zcomplex lambda = system_data::ceval(j, c);
        aeroelas_freq(j, c) = lambda.imag() * 0.5 / constants::pi;
        aeroelas_realpart(j, c) = lambda.real();
        const double modulus = std::sqrt(lambda.real() * lambda.real() + lambda.imag() * lambda.imag());
        // A zero eigenvalue is a non-oscillating solution, as in the
        // structural branch: 100 % instead of 0/0.
        aeroelas_dratio(j, c) = modulus == 0.0 ? 100.0 : -(aeroelas_realpart(j, c) / modulus) * 100.0;
        for (int k = 1; k <= np; ++k) {
            const zcomplex z = system_data::cevecs(noffset + k, j, c);
            aeroelas_modalmass(j, c) += z.real() * z.real() + z.imag() * z.imag();
        }
    }
    for (int j = 1; j <= naemodes; ++j) {
        const double omega = system_data::ceval(j, c).imag();
        auto copy_rows = [&](int r0, int r1) {
            for (int r = r0; r <= r1; ++r) {
                const zcomplex z = system_data::cevecs(r, j, c);
                x_remo(r, j, c) = z.real();
                x_immo(r, j, c) = z.imag();
            }
        };
        if (system_data::dyninflow == 2) copy_rows(1, ac.ndi);
        if (!system_data::quasi_steady_ds) {
            const int m = system_data::dyninflow == 2 ? ac.ndi : 0;
            copy_rows(m + 1, m + ac.nds);
        }
        // Velocities of the displacement shape: i omega z.
        for (int k = 1; k <= np; ++k) {
            const int r = noffset + k;
            const zcomplex z = system_data::cevecs(r, j, c);
            x_remo(r, j, c) = z.real();
            x_immo(r, j, c) = z.imag();
            x_remo(r + np, j, c) = -omega * z.imag();
            x_immo(r + np, j, c) = omega * z.real();
        }
    }
    build_output_matrices(ac);
    aerodynamic_mode_shapes(ac);
    x_remo.deallocate();
    x_immo.deallocate();
}

}  // namespace

// ---- Eigen-solution --------------------------------------------------------------

void log_solver_failure(int n, const farray<double, 2>& a, int ierr) {
    const int c = system_data::inow;
    if (n < 0 || !store_holds(n, c) || a.size(1) < n || a.size(2) < n) return;
    long bad = 0;
    int row = 0, col = 0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (!std::isfinite(a(i, j)) && bad++ == 0) {
                row = i;
                col = j;
            }
    std::string line = "Error: the eigen-solution of computation no." + ffmt::i(c, 4) + " failed: ";
    if (bad > 0)
        line += "its state matrix of order" + ffmt::i(n, 6) + " holds " + std::to_string(bad) +
                " values that are not finite (the first in row" + ffmt::i(row, 6) + ", column" + ffmt::i(col, 6) +
                ").";
    else
        line += "the solver stopped with info =" + ffmt::i(ierr, 4) + " on its state matrix of order" +
                ffmt::i(n, 6) + ".";
    logging::log_info_c(line);
}

void eigensol(int n, const farray<double, 2>& a, int& ierr) {
    const int c = system_data::inow;
    if (n < 0 || !store_holds(n, c) || a.size(1) < n || a.size(2) < n) {
        logging::log_info_c("Error: the eigen-solution store cannot hold the solution of a state matrix of order" +
                            ffmt::i(n, 6) + " for computation no." + ffmt::i(c, 4));
        quenmarglobals::error_flag = true;
        ierr = -1;
        return;
    }
    const float t0 = processor_time();
    farray<zcomplex, 1> loceval;
    farray<zcomplex, 2> locevecs;
    farray<int, 1> iperm;
    farray<double, 1> resnorm, key;
    loceval.allocate(n);
    locevecs.allocate(n, n);
    iperm.allocate(n);
    resnorm.allocate(n);
    key.allocate(n);

    const int lda = std::max(1, a.size(1));
    const int ldv = std::max(1, n);
    imsl_ev::devcrg(n, a.data(), lda, loceval.data(), locevecs.data(), ldv);
    ierr = imsl::iercd();
    if (ierr != 0) {
        logging::log_info_c(" error with LAPack-routine dgeevx, info = " + ffmt::i(ierr, 3));
        return;
    }

    // Infinity norm of each residual a v - lambda v; a v of all vectors in one
    // real product. The real matrix a maps the real and the imaginary part of
    // a vector apart, and the conjugate of a vector to the conjugate of its
    // product: a real vector takes one column of the product, a conjugate
    // pair of vectors two, so that the product has at most n columns.
    farray<double, 2> parts, aparts;
    farray<int, 1> re_col, im_col;
    parts.allocate(n, n);
    re_col.allocate(n);
    im_col.allocate(n);
    int ncols = 0;
    for (int j = 1; j <= n; ++j) {
        bool conjugate = false;
        if (j >= 2 && im_col(j - 1) > 0 && re_col(j - 1) > 0) {
            conjugate = true;
            for (int i = 1; i <= n && conjugate; ++i) conjugate = locevecs(i, j) == std::conj(locevecs(i, j - 1));
        }
        if (conjugate) {
            re_col(j) = re_col(j - 1);
            im_col(j) = -im_col(j - 1);
            continue;
        }
        bool real = true;
        for (int i = 1; i <= n && real; ++i) real = locevecs(i, j).imag() == 0.0;
        if (ncols + (real ? 1 : 2) > n) {
            // More columns than the product holds: this one is not used again.
            re_col(j) = 0;
            im_col(j) = 0;
            continue;
        }
        re_col(j) = ++ncols;
        for (int i = 1; i <= n; ++i) parts(i, ncols) = locevecs(i, j).real();
        im_col(j) = 0;
        if (!real) {
            im_col(j) = ++ncols;
            for (int i = 1; i <= n; ++i) parts(i, ncols) = locevecs(i, j).imag();
        }
    }
    aparts.allocate(n, std::max(ncols, 1));
    if (n > 0 && ncols > 0) {
        const double one = 1.0, zero = 0.0;
        dgemm_("N", "N", &n, &ncols, &n, &one, a.data(), &lda, parts.data(), &ldv, &zero, aparts.data(), &ldv);
    }
    for (int j = 1; j <= n; ++j) {
        double norm = 0.0;
        if (re_col(j) == 0) {
            // Left out of the product: a v by columns.
            for (int i = 1; i <= n; ++i) {
                zcomplex av(0.0, 0.0);
                for (int k = 1; k <= n; ++k) av += a(i, k) * locevecs(k, j);
                const zcomplex r = av - loceval(j) * locevecs(i, j);
                norm = std::max(norm, std::sqrt(r.real() * r.real() + r.imag() * r.imag()));
            }
        } else {
            const int cr = re_col(j), ci = std::abs(im_col(j));
            const double sign = im_col(j) < 0 ? -1.0 : 1.0;
            for (int i = 1; i <= n; ++i) {
                const zcomplex av(aparts(i, cr), ci == 0 ? 0.0 : sign * aparts(i, ci));
                const zcomplex r = av - loceval(j) * locevecs(i, j);
                norm = std::max(norm, std::sqrt(r.real() * r.real() + r.imag() * r.imag()));
            }
        }
        resnorm(j) = norm;
    }

    // Ascending imaginary part; equal ones keep the solver's order.
    for (int j = 1; j <= n; ++j) {
        iperm(j) = j;
        key(j) = loceval(j).imag();
    }
    int status = 0;
    dlasrt2_("I", n, key.data(), iperm.data(), status);
    for (int i = 1; i <= n; ++i) {
        system_data::ceval(i, c) = loceval(iperm(i));
        residuals(i, c) = resnorm(iperm(i));
        for (int r = 1; r <= n; ++r) system_data::cevecs(r, i, c) = locevecs(r, iperm(i));
    }

    if (system_data::verbose >= 1) {
        log_time_used("eigensol", t0);
        logging::log_info_c(
            "== The infinity norm of the residuals of all eigenvalue solutions for computation no. " +
            ffmt::i(c, 3) + " ==");
        for (int i = 1; i <= n; ++i)
            logging::log_info_c(ffmt::e(residuals(i, c), 14, 6) + " for eigenvalue with frequency = " +
                                ffmt::f(system_data::ceval(i, c).imag() * 0.5 / constants::pi, 14, 3) + " Hz");
        logging::log_info_c(std::string(95, '='));
    }
}

// ---- Mode sorting --------------------------------------------------------------------

void sortmodes() {
    const int c = system_data::inow;
    if (system_data::evp_sorted(c) == 1) return;
    const std::string_view kind = stringutils::trim_blanks(type_eigensol);
    if (kind == "STRUCTURAL")
        sort_structural();
    else if (kind == "AEROELASTIC")
        sort_aeroelastic();
    system_data::evp_sorted(c) = 1;
}

// ---- MAC matching ------------------------------------------------------------------------

void sort_evecs_after_mac(int ndof, int nev1, const farray<zcomplex, 1>& ceval1, const farray<zcomplex, 2>& cevecs1,
                          int nev2, const farray<zcomplex, 1>& ceval2, const farray<zcomplex, 2>& cevecs2,
                          std::string_view sortmethod, int nsort, farray<int, 1>& isort, bool keep_light_modes) {
    farray<double, 1> denom1, denom2;
    farray<double, 2> mac;
    denom1.allocate(nev1);
    denom2.allocate(nev2);
    mac.allocate(nev1, nev2);
    auto squared_norm = [ndof](const farray<zcomplex, 2>& v, int col) {
        double s = 0.0;
        for (int i = 1; i <= ndof; ++i) s += v(i, col).real() * v(i, col).real() + v(i, col).imag() * v(i, col).imag();
        return s;
    };
    for (int l = 1; l <= nev1; ++l) denom1(l) = squared_norm(cevecs1, l);
    for (int m = 1; m <= nev2; ++m) denom2(m) = squared_norm(cevecs2, m);
    const double f = system_data::factor_eigenvalue_distance;
    // The products v1_l^H v2_m of all pairs in one matrix product.
    farray<zcomplex, 2> products;
    products.allocate(nev1, nev2);
    if (nev1 > 0 && nev2 > 0) {
        if (ndof > 0) {
            const zcomplex one(1.0, 0.0), zero(0.0, 0.0);
            const int ld1 = std::max(1, cevecs1.size(1)), ld2 = std::max(1, cevecs2.size(1));
            zgemm_("C", "N", &nev1, &nev2, &ndof, &one, cevecs1.data(), &ld1, cevecs2.data(), &ld2, &zero,
                   products.data(), &nev1);
        } else {
            products.fill(zcomplex(0.0, 0.0));
        }
    }
    for (int l = 1; l <= nev1; ++l) {
        for (int m = 1; m <= nev2; ++m) {
            if (denom1(l) > 1.0e-10 && denom2(m) > 1.0e-10) {
                const zcomplex p = products(l, m);
                double d = 0.0;
                if (system_data::inow == 1) {
                    d = std::abs(ceval1(l).imag() - ceval2(m).imag());
                } else {
                    const double dre = ceval1(l).real() - ceval2(m).real();
                    const double dim = ceval1(l).imag() - ceval2(m).imag();
                    d = std::sqrt(dre * dre + dim * dim);
                }
                const double w = std::exp(-f * d);
                mac(l, m) = (p.real() * p.real() + p.imag() * p.imag()) * w / (denom1(l) * denom2(m));
            } else {
                mac(l, m) = 0.0;
            }
        }
    }

    const std::string_view method = stringutils::trim_blanks(sortmethod);
    if (method == "freq") {
        for (int l = 1; l <= nev1; ++l) isort(l) = l;
        return;
    }
    if (method != "maxall" && method != "maxrow") return;

    // Candidates of each row by decreasing MAC; equal values by index.
    farray<int, 2> imac;
    imac.allocate(nev1, nev2);
    farray<double, 1> row;
    farray<int, 1> rowkey;
    row.allocate(nev2);
    rowkey.allocate(nev2);
    int info = 0;
    for (int l = 1; l <= nev1; ++l) {
        for (int m = 1; m <= nev2; ++m) {
            row(m) = mac(l, m);
            rowkey(m) = m;
        }
        dlasrt2_("D", nev2, row.data(), rowkey.data(), info);
        for (int m = 1; m <= nev2; ++m) {
            mac(l, m) = row(m);
            imac(l, m) = rowkey(m);
        }
    }
    farray<int, 1> taken;
    taken.allocate(nev2);
    taken.fill(0);
    // Gives row l its best free candidate; a row without one keeps its entry.
    auto assign = [&](int l) {
        for (int j = 1; j <= nev2; ++j) {
            const int cand = imac(l, j);
            if (taken(cand) == 0) {
                taken(cand) = 1;
                isort(l) = cand;
                return;
            }
        }
    };
    if (method == "maxall") {
        farray<int, 1> jmac;
        farray<double, 1> best;
        jmac.allocate(nev1);
        for (int l = 1; l <= nev1; ++l) jmac(l) = l;
        const int k = std::max(0, std::min(2 * nsort, nev1));
        best.allocate(k);
        for (int l = 1; l <= k; ++l) best(l) = nev2 >= 1 ? mac(l, 1) : 0.0;
        dlasrt2_("D", k, best.data(), jmac.data(), info);
        if (keep_light_modes) {
            // Lightly damped modes of set 1 are served first and only from the
            // lightly damped roots of set 2: by MAC while their match holds,
            // else from the nearest free root of that kind. An aerodynamic or
            // overdamped root never takes the place of such a mode.
            farray<int, 1> done;
            done.allocate(nev1);
            done.fill(0);
            for (int p = 1; p <= nev1; ++p) {
                const int l = jmac(p);
                if (!lightly_damped_mode(ceval1(l))) continue;
                for (int j = 1; j <= nev2 && mac(l, j) >= lost_match_mac; ++j) {
                    const int cand = imac(l, j);
                    if (taken(cand) == 0 && light_root(ceval2(cand))) {
                        taken(cand) = 1;
                        isort(l) = cand;
                        done(l) = 1;
                        break;
                    }
                }
            }
            for (int p = 1; p <= nev1; ++p) {
                const int l = jmac(p);
                if (done(l) == 1 || !lightly_damped_mode(ceval1(l))) continue;
                int nearest = 0;
                double dmin = 0.0;
                for (int m = 1; m <= nev2; ++m) {
                    if (taken(m) != 0 || !light_root(ceval2(m))) continue;
                    const double d = std::abs(ceval1(l) - ceval2(m));
                    if (nearest == 0 || d < dmin) {
                        nearest = m;
                        dmin = d;
                    }
                }
                if (nearest == 0) continue;
                taken(nearest) = 1;
                isort(l) = nearest;
                done(l) = 1;
            }
            for (int p = 1; p <= nev1; ++p)
                if (done(jmac(p)) == 0) assign(jmac(p));
            // A lightly damped root within the frequency band of set 1 that no
            // mode took (one that was overdamped or aerodynamic before, such
            // as a controller mode turning oscillatory) takes the place of an
            // aerodynamic or overdamped root: in the row that matches it best.
            double band = 0.0;
            for (int l = 1; l <= nev1; ++l) band = std::max(band, ceval1(l).imag());
            for (int m = 1; m <= nev2; ++m) {
                if (taken(m) != 0 || !lightly_damped_mode(ceval2(m)) || ceval2(m).imag() > band) continue;
                int row = 0;
                double best_mac = -1.0;
                for (int l = 1; l <= nev1; ++l) {
                    if (done(l) != 0 || isort(l) < 1 || isort(l) > nev2 || light_root(ceval2(isort(l)))) continue;
                    double v = 0.0;
                    for (int j = 1; j <= nev2; ++j)
                        if (imac(l, j) == m) v = mac(l, j);
                    if (v > best_mac) {
                        row = l;
                        best_mac = v;
                    }
                }
                if (row == 0) break;
                taken(isort(row)) = 0;
                taken(m) = 1;
                isort(row) = m;
                done(row) = 1;
            }
            return;
        }
        for (int p = 1; p <= nev1; ++p) assign(jmac(p));
    } else {
        for (int l = 1; l <= nev1; ++l) assign(l);
    }
}

// ---- Storing of the modal results -------------------------------------------------------

void savemodes() {
    const float t0 = processor_time();
    const std::string_view kind = stringutils::trim_blanks(type_eigensol);
    if (kind == "STRUCTURAL")
        save_structural();
    else if (kind == "AEROELASTIC")
        save_aeroelastic();
    if (system_data::verbose >= 1) log_time_used("sortmodes", t0);
    if (system_data::n_quasi_steady != 0) release_split_matrices();
}

}  // namespace compute_eigensol_mod
