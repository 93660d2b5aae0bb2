#include "pardiso_layer.h"

#include <cholmod.h>
#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "logging.h"

namespace pardiso_layer {
namespace {

// What the layer keeps behind a handle: the caller's pattern as analysed, the
// same pattern compressed by columns (sorted, each position once) and the
// symbolic factorisation of the back end.
//
// Compressed rows read as compressed columns describe the transpose: for
// type 2 the upper triangle by rows is the lower triangle by columns, which
// the Cholesky factorisation takes; for type 11 the columns hold A**T, so
// the solution uses the transposed factors.
struct solver_state {
    int mtype = 0;
    int n = 0;
    int nnz = 0;
    std::vector<int> ia, ja;     // the caller's pattern, one-based
    std::vector<int> cp, ci;     // column starts and row indices, zero-based
    std::vector<int> slot;       // place in ci of the caller's entry k (zero-based)
    std::vector<double> cx;      // values in the compressed order
    double factor_entries = 0.0;  // entries of the factors, as last known

    cholmod_common common{};
    bool common_started = false;
    cholmod_factor* chol = nullptr;  // type 2: symbolic, then numeric factor
    void* symbolic = nullptr;        // type 11: symbolic LU analysis

    solver_state() = default;
    solver_state(const solver_state&) = delete;
    solver_state& operator=(const solver_state&) = delete;
    ~solver_state() {
        if (chol != nullptr) cholmod_free_factor(&chol, &common);
        if (common_started) cholmod_finish(&common);
        if (symbolic != nullptr) umfpack_di_free_symbolic(&symbolic);
    }
};

// Every state the layer has made and not released; a handle is trusted only
// when its first slot names one of them.
std::vector<std::unique_ptr<solver_state>> live_states;

solver_state* state_of(const pardiso_handle& pt) {
    for (const auto& s : live_states)
        if (s.get() == pt[0]) return s.get();
    return nullptr;
}

void release(pardiso_handle& pt) {
    auto it = std::find_if(live_states.begin(), live_states.end(),
                           [&](const std::unique_ptr<solver_state>& s) { return s.get() == pt[0]; });
    if (it != live_states.end()) live_states.erase(it);
    pt[0] = nullptr;
}

// The row structure and the columns of the caller's compressed rows; the
// entries below the diagonal and the order of the columns matter for type 2
// only.
bool pattern_valid(int mtype, int n, const int* ia, const int* ja) {
    if (ia[0] != 1) return false;
    for (int i = 1; i <= n; ++i)
        if (ia[i] < ia[i - 1]) return false;
    for (int i = 1; i <= n; ++i) {
        for (int k = ia[i - 1] - 1; k < ia[i] - 1; ++k) {
            const int j = ja[k];
            if (j < 1 || j > n) return false;
            if (mtype == mtype_real_spd) {
                if (j < i) return false;
                if (k > ia[i - 1] - 1 && j < ja[k - 1]) return false;
            }
        }
    }
    return true;
}

// Caller's row i becomes compressed column i - 1, its columns sorted and each
// position kept once; slot maps every caller entry onto its place.
void compress(solver_state& s) {
    const int n = s.n;
    s.cp.assign(n + 1, 0);
    s.ci.clear();
    s.ci.reserve(s.nnz);
    s.slot.assign(s.nnz, 0);
    std::vector<std::pair<int, int>> row;  // (column, caller entry)
    for (int i = 1; i <= n; ++i) {
        row.clear();
        for (int k = s.ia[i - 1] - 1; k < s.ia[i] - 1; ++k) row.emplace_back(s.ja[k] - 1, k);
        std::sort(row.begin(), row.end());
        for (std::size_t m = 0; m < row.size(); ++m) {
            if (m == 0 || row[m].first != row[m - 1].first) s.ci.push_back(row[m].first);
            s.slot[row[m].second] = static_cast<int>(s.ci.size()) - 1;
        }
        s.cp[i] = static_cast<int>(s.ci.size());
    }
    s.cx.assign(s.ci.size(), 0.0);
}

// The compressed values of the caller's a, repeated positions summed.
void gather_values(solver_state& s, const double* a) {
    std::fill(s.cx.begin(), s.cx.end(), 0.0);
    for (int k = 0; k < s.nnz; ++k) s.cx[s.slot[k]] += a[k];
}

// The lower triangle by columns as the Cholesky factorisation reads it; the
// arrays stay the state's.
cholmod_sparse lower_view(solver_state& s) {
    cholmod_sparse m{};
    m.nrow = static_cast<size_t>(s.n);
    m.ncol = static_cast<size_t>(s.n);
    m.nzmax = s.ci.size();
    m.p = s.cp.data();
    m.i = s.ci.data();
    m.x = s.cx.data();
    m.stype = -1;
    m.itype = CHOLMOD_INT;
    m.xtype = CHOLMOD_REAL;
    m.dtype = CHOLMOD_DOUBLE;
    m.sorted = 1;
    m.packed = 1;
    return m;
}

int cholmod_error_code(int status) {
    if (status == CHOLMOD_OUT_OF_MEMORY) return error_out_of_memory;
    if (status == CHOLMOD_NOT_POSDEF) return error_not_positive_definite;
    return error_library;
}

int umfpack_error_code(int status) {
    if (status == UMFPACK_ERROR_out_of_memory) return error_out_of_memory;
    if (status == UMFPACK_WARNING_singular_matrix) return error_singular;
    return error_library;
}

// r = b - A x for the symmetric matrix held as its lower triangle by columns;
// the largest magnitude of r is returned.
double spd_residual(const solver_state& s, const double* b, const std::vector<double>& x, std::vector<double>& r) {
    for (int i = 0; i < s.n; ++i) r[i] = b[i];
    for (int c = 0; c < s.n; ++c) {
        for (int k = s.cp[c]; k < s.cp[c + 1]; ++k) {
            const int row = s.ci[k];
            r[row] -= s.cx[k] * x[c];
            if (row != c) r[c] -= s.cx[k] * x[row];
        }
    }
    double big = 0.0;
    for (int i = 0; i < s.n; ++i) big = std::max(big, std::abs(r[i]));
    return big;
}

// Phase 11.
int analyse(pardiso_handle& pt, int mtype, int n, const int* ia, const int* ja, int* iparm, int msglvl) {
    if (!pattern_valid(mtype, n, ia, ja)) return error_invalid_input;
    auto owned = std::make_unique<solver_state>();
    solver_state& s = *owned;
    s.mtype = mtype;
    s.n = n;
    s.nnz = ia[n] - 1;
    s.ia.assign(ia, ia + n + 1);
    s.ja.assign(ja, ja + s.nnz);
    compress(s);

    if (mtype == mtype_real_spd) {
        cholmod_start(&s.common);
        s.common_started = true;
        s.common.print = 0;
        s.common.error_handler = nullptr;
        // Factorisation column by column: the supernodal variant of the
        // library runs parallel loops, and the system is single-threaded.
        // The factor is LL', so that any pivot that is not positive is found
        // (the LDL' form would accept a negative one).
        s.common.supernodal = CHOLMOD_SIMPLICIAL;
        s.common.final_asis = 0;
        s.common.final_ll = 1;
        cholmod_sparse m = lower_view(s);
        s.chol = cholmod_analyze(&m, &s.common);
        if (s.chol == nullptr || s.common.status < CHOLMOD_OK) return cholmod_error_code(s.common.status);
        s.factor_entries = s.common.lnz;
    } else {
        double control[UMFPACK_CONTROL];
        double info[UMFPACK_INFO];
        umfpack_di_defaults(control);
        control[UMFPACK_PRL] = 0;
        const int status = umfpack_di_symbolic(n, n, s.cp.data(), s.ci.data(), nullptr, &s.symbolic, control, info);
        if (status != UMFPACK_OK) return umfpack_error_code(status);
        s.factor_entries = info[UMFPACK_LNZ_ESTIMATE] + info[UMFPACK_UNZ_ESTIMATE];
    }

    live_states.push_back(std::move(owned));
    pt[0] = &s;
    iparm[17] = static_cast<int>(std::min(s.factor_entries, 2147483647.0));
    if (msglvl == 1)
        logging::log_info_c("Sparse solver analysis: matrix type " + std::to_string(mtype) + ", " +
                            std::to_string(n) + " equations, " + std::to_string(s.nnz) + " stored entries, " +
                            std::to_string(iparm[17]) + " entries of the factors expected");
    return error_none;
}

// Phase 23, type 2: Cholesky factorisation on the analysed ordering, solution
// and refinement against the symmetric matrix.
int factorise_solve_spd(solver_state& s, const double* b, int max_steps, std::vector<double>& sol, int& steps) {
    cholmod_sparse m = lower_view(s);
    cholmod_common& c = s.common;
    cholmod_factorize(&m, s.chol, &c);
    if (c.status != CHOLMOD_OK) return cholmod_error_code(c.status);
    if (s.chol->minor < s.chol->n) return error_not_positive_definite;
    s.factor_entries = c.lnz;

    const int n = s.n;
    cholmod_dense* rhs = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &c);
    if (rhs == nullptr) return cholmod_error_code(c.status);
    double* rx = static_cast<double*>(rhs->x);
    std::copy(b, b + n, rx);
    cholmod_dense* xs = cholmod_solve(CHOLMOD_A, s.chol, rhs, &c);
    if (xs == nullptr) {
        const int code = cholmod_error_code(c.status);
        cholmod_free_dense(&rhs, &c);
        return code;
    }
    const double* xv = static_cast<const double*>(xs->x);
    sol.assign(xv, xv + n);
    cholmod_free_dense(&xs, &c);

    // Refinement: a step is kept while it makes the residual smaller.
    std::vector<double> r(n), trial(n), rt(n);
    double rnorm = spd_residual(s, b, sol, r);
    int code = error_none;
    for (steps = 0; steps < max_steps && rnorm > 0.0;) {
        std::copy(r.begin(), r.end(), rx);
        cholmod_dense* dx = cholmod_solve(CHOLMOD_A, s.chol, rhs, &c);
        if (dx == nullptr) {
            code = cholmod_error_code(c.status);
            break;
        }
        const double* d = static_cast<const double*>(dx->x);
        for (int i = 0; i < n; ++i) trial[i] = sol[i] + d[i];
        cholmod_free_dense(&dx, &c);
        const double tnorm = spd_residual(s, b, trial, rt);
        if (!(tnorm < rnorm)) break;
        sol.swap(trial);
        r.swap(rt);
        rnorm = tnorm;
        ++steps;
    }
    cholmod_free_dense(&rhs, &c);
    return code;
}

// Phase 23, type 11: LU factorisation on the analysed ordering; the columns
// hold A**T, so A x = b is the transposed solution, refined by the library.
int factorise_solve_unsymmetric(solver_state& s, const double* b, int max_steps, std::vector<double>& sol,
                                int& steps) {
    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    umfpack_di_defaults(control);
    control[UMFPACK_PRL] = 0;
    control[UMFPACK_IRSTEP] = max_steps;
    void* numeric = nullptr;
    int status = umfpack_di_numeric(s.cp.data(), s.ci.data(), s.cx.data(), s.symbolic, &numeric, control, info);
    if (status != UMFPACK_OK) {
        if (numeric != nullptr) umfpack_di_free_numeric(&numeric);
        return umfpack_error_code(status);
    }
    s.factor_entries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ];
    sol.assign(s.n, 0.0);
    status = umfpack_di_solve(UMFPACK_At, s.cp.data(), s.ci.data(), s.cx.data(), sol.data(), b, numeric, control,
                              info);
    umfpack_di_free_numeric(&numeric);
    if (status != UMFPACK_OK) return umfpack_error_code(status);
    steps = static_cast<int>(info[UMFPACK_IR_TAKEN]);
    return error_none;
}

// Phase 23.
int factorise_solve(const pardiso_handle& pt, int mtype, int n, const double* a, const int* ia, const int* ja,
                    int* iparm, int msglvl, const double* b, double* x) {
    solver_state* s = state_of(pt);
    if (s == nullptr) return error_no_analysis;
    if (s->mtype != mtype || s->n != n) return error_invalid_input;
    if (iparm[26] == 1) {
        if (!std::equal(s->ia.begin(), s->ia.end(), ia)) return error_invalid_input;
        if (!std::equal(s->ja.begin(), s->ja.end(), ja)) return error_invalid_input;
    }
    gather_values(*s, a);
    const int max_steps = std::max(0, iparm[7]);
    std::vector<double> sol;
    int steps = 0;
    const int code = mtype == mtype_real_spd ? factorise_solve_spd(*s, b, max_steps, sol, steps)
                                             : factorise_solve_unsymmetric(*s, b, max_steps, sol, steps);
    if (code != error_none) return code;
    std::copy(sol.begin(), sol.end(), x);
    iparm[6] = steps;
    iparm[17] = static_cast<int>(std::min(s->factor_entries, 2147483647.0));
    if (msglvl == 1)
        logging::log_info_c("Sparse solver factorisation and solution: " + std::to_string(n) + " equations, " +
                            std::to_string(iparm[17]) + " entries of the factors, " + std::to_string(steps) +
                            " refinement steps");
    return error_none;
}

}  // namespace

void pardisoinit(pardiso_handle& /*pt*/, const int& /*mtype*/, int* iparm) {
    std::fill(iparm, iparm + iparm_size, 0);
    iparm[0] = 1;
    iparm[7] = 2;
}

void pardiso(pardiso_handle& pt, const int& maxfct, const int& mnum, const int& mtype, const int& phase,
             const int& n, const double* a, const int* ia, const int* ja, const int* /*perm*/, const int& nrhs,
             int* iparm, const int& msglvl, const double* b, double* x, int& error) {
    // A new analysis replaces the handle's earlier one, also when it fails.
    if (phase == phase_analysis) release(pt);
    const bool known = maxfct == 1 && mnum == 1 && nrhs == 1 && n >= 1 &&
                       (mtype == mtype_real_spd || mtype == mtype_real_unsymmetric) &&
                       (phase == phase_analysis || phase == phase_factorise_solve) && ia != nullptr &&
                       ja != nullptr && iparm != nullptr &&
                       (phase == phase_analysis || (a != nullptr && b != nullptr && x != nullptr));
    if (!known) {
        error = error_invalid_input;
        return;
    }
    try {
        error = phase == phase_analysis ? analyse(pt, mtype, n, ia, ja, iparm, msglvl)
                                        : factorise_solve(pt, mtype, n, a, ia, ja, iparm, msglvl, b, x);
    } catch (const std::bad_alloc&) {
        if (phase == phase_analysis) release(pt);
        error = error_out_of_memory;
    }
}

}  // namespace pardiso_layer
