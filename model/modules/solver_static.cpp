/*
 * Sets up, refreshes and solves one sparse linear system for the increments of bodies, external
 * systems and constraint multipliers. The set-up numbers the rows, appends the blocks' entries in
 * a fixed order, converts them to compressed rows and has PARDISO analyse the pattern. After that,
 * the update rewrites the right-hand side and the values through uindex, and the solve factorises
 * and copies the solution into inc and dlambda. The update relies on walking the blocks in exactly
 * the set-up's order, so the lists and sizes behind gpstrc must not change between the two.
 */
#include "model/modules/solver_static.h"

#include <memory>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"

namespace solver_static {

solver_static_type* solver_statics = nullptr;

namespace {

// Every set-up makes a new record; the earlier ones stay as they were.
std::vector<std::unique_ptr<solver_static_type>> records;

constexpr int maxfct = 1, mnum = 1, mtype = pardiso_layer::mtype_real_unsymmetric;

// A failure of the sparse solver: its line, and the run ends.
[[noreturn]] void sparse_solver_error(int error) {
    input_tools::log_line(ffmt::line() << "*** ERROR *** in sparse solver -  the following error was detected: "
                                       << error);
    input_tools::stop_run();
}

// Compares addresses, so the pointer has to lead into the structure's own list; a copy with equal
// contents is not found and gives 0.
int body_position(const structur_type& s, const body_type* b) {
    for (int k = 1; k <= s.nbody; ++k)
        if (&s.body(k) == b) return k;
    return 0;
}

int esys_position(const esys_type* e) {
    for (int k = 1; k <= esys::nesys; ++k)
        if (&esys::esyss(k) == e) return k;
    return 0;
}

// Entry (i, j) of a body's block: KADD when the body has one, plus the
// stiffness of its elastic degrees of freedom; the first six rows and
// columns hold no stiffness of their own.
double body_value(const body_type& b, int i, int j) {
    double v = b.kadd.allocated() ? b.kadd(i, j) : 0.0;
    // Entry (8, 7), for instance, gets kqq(2, 1) on top of kadd(8, 7). The size tests leave out
    // places that kqq does not cover.
    if (i > 6 && j > 6 && i - 6 <= b.kqq.size(1) && j - 6 <= b.kqq.size(2)) v += b.kqq(i - 6, j - 6);
    return v;
}

// The members of a constraint in the order of its G list: bodies, then
// external systems, each with its row offset and degree-of-freedom count.
struct member {
    int offset;
    int ndof;
};

// Takes the row offsets from index_b and index_e, so both have to be filled before the first
// constraint is appended.
std::vector<member> members(const structur_type& s, const constraint_type& c, const solver_static_type& st) {
    std::vector<member> list;
    for (int p = 1; p <= c.nbodies; ++p) {
        const body_type* b = c.body(p).b;
        list.push_back({st.index_b(body_position(s, b)), b->ntot});
    }
    for (int p = 1; p <= c.nesys; ++p) {
        const esys_type* e = c.esys(p).e;
        list.push_back({st.index_e(esys_position(e)), e->ndof});
    }
    return list;
}

int order(const solver_static_type& st) { return st.ndof + st.neq; }

}  // namespace

void solver_static_init_static(solver_static_type*& statics) {
    // The vector owns the records through pointers, so its growth leaves the addresses handed out
    // for earlier records unchanged.
    records.push_back(std::make_unique<solver_static_type>());
    solver_static_type& st = *records.back();
    statics = &st;
    solver_statics = &st;
    const structur_type& s = *structure_typesnvars::gpstrc;

    // Counts the entries exactly as the loops further down append them: a full square per body and
    // system, each constraint block twice (itself and its transpose) and one diagonal entry per
    // equation. One body with 6 degrees of freedom and one constraint with 5 equations give 36 + 2
    // * 5 * 6 + 5 = 101 entries in 11 rows.
    long long nnz = 0;
    for (int k = 1; k <= s.nbody; ++k) {
        const long long n = s.body(k).ntot;
        nnz += n * n;
        st.ndof += s.body(k).ntot;
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        const long long n = esys::esyss(k).ndof;
        nnz += n * n;
        st.ndof += esys::esyss(k).ndof;
    }
    for (int k = 1; k <= s.ncstr; ++k) {
        const constraint_type& c = s.cstr(k);
        const long long q = c.neq;
        for (int p = 1; p <= c.nbodies; ++p) nnz += 2 * q * c.body(p).b->ntot;
        for (int p = 1; p <= c.nesys; ++p) nnz += 2 * q * c.esys(p).e->ndof;
        nnz += q;
        st.neq += c.neq;
    }
    st.nnz = static_cast<int>(nnz);
    const int n = order(st);
    sparsemat::sparsemat_initialise(st.smat, n, n, st.nnz);
    st.index_b.allocate(std::max(s.nbody, 0));
    st.index_e.allocate(std::max(esys::nesys, 0));
    st.index_g.allocate(std::max(s.ncstr, 0));

    int offset = 0;
    for (int k = 1; k <= s.nbody; ++k) {
        const body_type& b = s.body(k);
        st.index_b(k) = offset;
        // Zeros are appended too: the pattern must hold every place that a later update may fill.
        for (int i = 1; i <= b.ntot; ++i)
            for (int j = 1; j <= b.ntot; ++j)
                sparsemat::sparsemat_add_element(st.smat, offset + i, offset + j, body_value(b, i, j));
        offset += b.ntot;
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        const esys_type& e = esys::esyss(k);
        st.index_e(k) = offset;
        for (int i = 1; i <= e.ndof; ++i)
            for (int j = 1; j <= e.ndof; ++j)
                sparsemat::sparsemat_add_element(st.smat, offset + i, offset + j, e.keff(i, j));
        offset += e.ndof;
    }
    for (int k = 1; k <= s.ncstr; ++k) {
        const constraint_type& c = s.cstr(k);
        st.index_g(k) = offset;
        const std::vector<member> list = members(s, c, st);
        for (std::size_t m = 0; m < list.size(); ++m) {
            const farray<double, 2>& v = c.g(static_cast<int>(m) + 1).v;
            for (int r = 1; r <= list[m].ndof; ++r)
                for (int l = 1; l <= c.neq; ++l) {
                    // An inactive constraint keeps its places with zeros and gets 1 on its
                    // diagonal, so its rows stay solvable on their own and switching it changes
                    // values but not the pattern.
                    const double x = c.active ? v(r, l) : 0.0;
                    sparsemat::sparsemat_add_element(st.smat, list[m].offset + r, offset + l, x);
                    sparsemat::sparsemat_add_element(st.smat, offset + l, list[m].offset + r, x);
                }
        }
        for (int l = 1; l <= c.neq; ++l)
            sparsemat::sparsemat_add_element(st.smat, offset + l, offset + l, c.active ? 0.0 : 1.0);
        offset += c.neq;
    }
    sparsemat::sparsemat_make_csr3(st.smat);
    st.rhs.allocate(n, st.nrhs);
    st.sol.allocate(n, st.nrhs);

    st.pt.fill(nullptr);
    pardiso_layer::pardisoinit(st.pt, mtype, st.iparm.data());
    st.iparm[26] = 1;
    // A structure without unknowns has nothing to analyse.
    if (n < 1) return;
    int error = 0;
    const int perm = 0;
    // The analysis leaves its result behind the handle pt, where the factorisation of the same
    // record picks it up.
    pardiso_layer::pardiso(st.pt, maxfct, mnum, mtype, pardiso_layer::phase_analysis, st.smat.nrows,
                           st.smat.vals.data(), st.smat.vindex.data(), st.smat.cindex.data(), &perm, st.nrhs,
                           st.iparm.data(), 1, st.rhs.data(), st.sol.data(), error);
    if (error != 0) sparse_solver_error(error);
}

void solver_static_update_static(solver_static_type& st) {
    const structur_type& s = *structure_typesnvars::gpstrc;
    int o = 0;
    for (int k = 1; k <= s.nbody; ++k) {
        const body_type& b = s.body(k);
        // totres has to be current; structure_residual forms it from qres and gres.
        for (int i = 1; i <= b.ntot; ++i) st.rhs(o + i, 1) = -b.totres(i);
        o += b.ntot;
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        const esys_type& e = esys::esyss(k);
        for (int i = 1; i <= e.ndof; ++i) st.rhs(o + i, 1) = -e.totres(i);
        o += e.ndof;
    }
    for (int k = 1; k <= s.ncstr; ++k) {
        const constraint_type& c = s.cstr(k);
        for (int l = 1; l <= c.neq; ++l) st.rhs(o + l, 1) = -c.geq(l);
        o += c.neq;
    }

    sparsemat_type& a = st.smat;
    // m counts entries in the order the set-up appended them, and uindex(m) gives the place of
    // entry m in the compressed arrays.
    int m = 1;
    for (int k = 1; k <= s.nbody; ++k) {
        const body_type& b = s.body(k);
        for (int j = 1; j <= b.ntot; ++j) {
            const int p = a.uindex(m);
            // One lookup per row is enough: a body's columns are consecutive, and the other
            // entries of its rows lie in constraint columns further right, so the block stays
            // contiguous after the sort by column.
            for (int col = 1; col <= b.ntot; ++col) a.vals(p + col - 1) = body_value(b, j, col);
            m += b.ntot;
        }
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        const esys_type& e = esys::esyss(k);
        for (int j = 1; j <= e.ndof; ++j) {
            const int p = a.uindex(m);
            for (int col = 1; col <= e.ndof; ++col) a.vals(p + col - 1) = e.keff(j, col);
            m += e.ndof;
        }
    }
    for (int k = 1; k <= s.ncstr; ++k) {
        const constraint_type& c = s.cstr(k);
        const int members = c.nbodies + c.nesys;
        for (int i = 1; i <= members; ++i) {
            const farray<double, 2>& v = c.g(i).v;
            const int n = i <= c.nbodies ? c.body(i).b->ntot : c.esys(i - c.nbodies).e->ndof;
            for (int r = 1; r <= n; ++r)
                for (int l = 1; l <= c.neq; ++l) {
                    const double x = c.active ? v(r, l) : 0.0;
                    // The set-up appended the entry (r, l) of the gradient block and its transpose
                    // one after the other, hence one value for the numbers m and m + 1 and the
                    // step of two.
                    a.vals(a.uindex(m)) = x;
                    a.vals(a.uindex(m + 1)) = x;
                    m += 2;
                }
        }
        for (int l = 1; l <= c.neq; ++l) {
            a.vals(a.uindex(m)) = c.active ? 0.0 : 1.0;
            ++m;
        }
    }
}

void solver_static_solve_static(solver_static_type& st) {
    st.iparm[26] = 1;
    const int n = order(st);
    if (n >= 1) {
        int error = 0;
        const int perm = 0;
        pardiso_layer::pardiso(st.pt, maxfct, mnum, mtype, pardiso_layer::phase_factorise_solve, st.smat.nrows,
                               st.smat.vals.data(), st.smat.vindex.data(), st.smat.cindex.data(), &perm, st.nrhs,
                               st.iparm.data(), 0, st.rhs.data(), st.sol.data(), error);
        if (error != 0) sparse_solver_error(error);
    }
    structur_type& s = *structure_typesnvars::gpstrc;
    int o = 0;
    for (int k = 1; k <= s.nbody; ++k) {
        body_type& b = s.body(k);
        const int len = b.inc.allocated() ? b.inc.size(1) : 0;
        // An inc that is not allocated takes nothing, but the offset still moves on by ntot, so
        // that the next body reads its own rows.
        for (int i = 1; i <= len; ++i) b.inc(i) = st.sol(o + i, 1);
        o += b.ntot;
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        esys_type& e = esys::esyss(k);
        const int len = e.inc.allocated() ? e.inc.size(1) : 0;
        for (int i = 1; i <= len; ++i) e.inc(i) = st.sol(o + i, 1);
        o += e.ndof;
    }
    farray<double, 1>& dl = constraint_typesnvars::dlambda;
    const int len = dl.allocated() ? dl.size(1) : 0;
    // By now o equals the number of rows before the first constraint equation, so multiplier l
    // comes from row ndof + l.
    for (int l = 1; l <= len; ++l) dl(l) = st.sol(o + l, 1);
}

void solver_static_delete(solver_static_type& statics) { sparsemat::sparsemat_delete(statics.smat); }

void reset_state() {
    solver_statics = nullptr;
    // Destroys the records, so pointers obtained from the set-up must not be used afterwards.
    records.clear();
}

}  // namespace solver_static
