#include "model/modules/solver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/small_blas.h"
#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"

namespace solver {

farray<double, 2> gmg;
farray<double, 1> lg;
sparsemat_type* smat = nullptr;
pardiso_layer::pardiso_handle pt{};
std::array<int, pardiso_layer::iparm_size> iparm{};
bool bfirstcall = true;
bool use_sparse_solver = true;
bool init_sparse_solver = true;
int gmg_nterms = 0;
farray<int, 2> gmg_book;
farray<sparse_book_type, 2> sparse_book;
farray<gradient_rows_type, 1> gradient_rows;
farray<int, 1> gradient_rows_of;
farray<int, 1> elastic_rows_from;
farray<double, 1> forward_known;
farray<int, 1> forward_known_of;

namespace {

// A fatal line of the Newton step: written to the log, then the run ends.
[[noreturn]] void fatal(const ffmt::line& line) {
    input_tools::log_line(line);
    input_tools::stop_run();
}

// X = K^-1 B of the member (body or external system) for nrhs columns.
void body_solve(body_type& b, int nrhs, const double* rhs, double* x) {
    body::body_solve(b, nrhs, rhs, b.ntot, x, b.ntot);
}
void esys_solve(esys_type& s, int nrhs, const double* rhs, double* x) {
    esys::esys_solve(s, nrhs, rhs, s.ndof, x, s.ndof);
}

// One right-hand side and its solution for every body of the structure
// with degrees of freedom, for the solves that take all bodies in one call.
struct body_columns {
    std::vector<body_type*> body;
    std::vector<const double*> rhs;
    std::vector<double*> x;
    std::vector<int> index;  // the body's number in the structure
    int size() const { return static_cast<int>(body.size()); }
    // The vector `from` of every body as right-hand side, its vector `to`
    // for the solution.
    void collect(structur_type& s, farray<double, 1> body_type::*from, farray<double, 1> body_type::*to) {
        body.clear();
        rhs.clear();
        x.clear();
        index.clear();
        for (int i = 1; i <= s.nbody; ++i) {
            body_type& b = s.body(i);
            if (b.ntot < 1) continue;
            body.push_back(&b);
            rhs.push_back((b.*from).data());
            x.push_back((b.*to).data());
            index.push_back(i);
        }
    }
};

// Elastic rows of body i before the first that the gradients reach.
int forward_known_rows(const structur_type& s, int i) {
    const int nq = s.body(i).nq;
    return std::clamp(elastic_rows_from(i), 1, nq + 1) - 1;
}

int member_ndof(const constraint_type& c, int index, int kind) {
    return kind == 1 ? c.body(index).b->ntot : c.esys(index).e->ndof;
}

// INC = K^-1 WRKNDOF of every body and external system. With known_forward
// the bodies' right-hand sides are their negated residuals in the elastic
// rows before the first that the gradients reach, where the forward solve
// of the residual solve, negated, is that of WRKNDOF.
void increments(structur_type& s, bool known_forward) {
    if (known_forward) {
        // All bodies in one call, so that the backward solves of bodies of
        // one shape go side by side.
        static thread_local body_columns all;
        all.collect(s, &body_type::wrkndof, &body_type::inc);
        static thread_local std::vector<const double*> known;
        static thread_local std::vector<int> n_known;
        known.clear();
        n_known.clear();
        for (const int i : all.index) {
            known.push_back(&forward_known(forward_known_of(i) + 1));
            n_known.push_back(forward_known_rows(s, i));
        }
        body::body_solve_forward_known_side_by_side(all.size(), all.body.data(), all.rhs.data(), all.x.data(),
                                                     known.data(), n_known.data());
    } else {
        for (int i = 1; i <= s.nbody; ++i) {
            body_type& b = s.body(i);
            if (b.ntot >= 1) body_solve(b, 1, b.wrkndof.data(), b.inc.data());
        }
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        esys_type& e = esys::esyss(j);
        if (e.ndof > 0) esys_solve(e, 1, e.wrkndof.data(), e.inc.data());
    }
}

void negated_residuals(structur_type& s) {
    for (int i = 1; i <= s.nbody; ++i) {
        body_type& b = s.body(i);
        for (int k = 1; k <= b.ntot; ++k) b.wrkndof(k) = -b.totres(k);
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        esys_type& e = esys::esyss(j);
        for (int k = 1; k <= e.ndof; ++k) e.wrkndof(k) = -e.totres(k);
    }
}

// ---- Book-keeping of the coupling terms ---------------------------------------------

void coupling_book_keeping(structur_type& s) {
    const int n = s.ncstr;
    gmg_nterms = 0;
    use_sparse_solver = global_vars::global.solvertype != 1;
    for (int i = 1; i <= n; ++i) {
        const constraint_type& crow = s.cstr(i);
        for (int j = i; j <= n; ++j) {
            if (j == i) {
                gmg_nterms += crow.nbodies + crow.nesys;
                continue;
            }
            const constraint_type& ccol = s.cstr(j);
            for (int k = 1; k <= crow.nbodies; ++k)
                for (int l = 1; l <= ccol.nbodies; ++l)
                    if (crow.body(k).b != nullptr && crow.body(k).b == ccol.body(l).b) ++gmg_nterms;
            for (int k = 1; k <= crow.nesys; ++k)
                for (int l = 1; l <= ccol.nesys; ++l)
                    if (crow.esys(k).e != nullptr && crow.esys(k).e == ccol.esys(l).e) ++gmg_nterms;
        }
    }
    gmg_book.allocate(8, gmg_nterms);
    int t = 0;
    auto add = [&](int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8) {
        ++t;
        if (t > gmg_nterms) return;
        const int v[8] = {a1, a2, a3, a4, a5, a6, a7, a8};
        for (int r = 1; r <= 8; ++r) gmg_book(r, t) = v[r - 1];
    };
    int ei = 1;
    for (int i = 1; i <= n; ++i) {
        const constraint_type& crow = s.cstr(i);
        int ej = ei;
        for (int j = i; j <= n; ++j) {
            const constraint_type& ccol = s.cstr(j);
            if (j == i) {
                for (int k = 1; k <= crow.nbodies; ++k) add(i, i, k, k, k, ei, ei, 1);
                for (int k = 1; k <= crow.nesys; ++k)
                    add(i, i, k, crow.nbodies + k, crow.nbodies + k, ei, ei, 2);
            } else {
                for (int k = 1; k <= crow.nbodies; ++k)
                    for (int l = 1; l <= ccol.nbodies; ++l)
                        if (crow.body(k).b != nullptr && crow.body(k).b == ccol.body(l).b)
                            add(i, j, k, k, l, ei, ej, 1);
                for (int k = 1; k <= crow.nesys; ++k)
                    for (int l = 1; l <= ccol.nesys; ++l)
                        if (crow.esys(k).e != nullptr && crow.esys(k).e == ccol.esys(l).e)
                            add(i, j, k, crow.nbodies + k, ccol.nbodies + l, ei, ej, 2);
            }
            ej += ccol.neq;
        }
        ei += crow.neq;
    }
    if (t != gmg_nterms) fatal(ffmt::line() << "*** ERROR *** in solver book keeping - stopping ");
}

// Room for the rows of every member's gradient block.
void gradient_rows_book_keeping(structur_type& s) {
    const int n = s.ncstr;
    gradient_rows_of.allocate(n > 0 ? n : 0);
    int total = 0;
    for (int i = 1; i <= n; ++i) {
        gradient_rows_of(i) = total;
        total += s.cstr(i).nbodies + s.cstr(i).nesys;
    }
    gradient_rows.allocate(total);
    for (int i = 1; i <= n; ++i) {
        const constraint_type& c = s.cstr(i);
        for (int p = 1; p <= c.nbodies + c.nesys; ++p) {
            const int nd = p <= c.nbodies ? c.body(p).b->ntot : c.esys(p - c.nbodies).e->ndof;
            gradient_rows_type& gr = gradient_rows(gradient_rows_of(i) + p);
            gr.first.allocate(std::max(c.neq, 0) + 1);
            gr.row.allocate(std::max(nd, 0) * std::max(c.neq, 0));
            gr.body = 0;
            if (p <= c.nbodies)
                for (int k = 1; k <= s.nbody; ++k)
                    if (&s.body(k) == c.body(p).b) gr.body = k;
        }
    }
    elastic_rows_from.allocate(std::max(s.nbody, 0));
    forward_known_of.allocate(std::max(s.nbody, 0));
    int nq_total = 0;
    for (int k = 1; k <= s.nbody; ++k) {
        forward_known_of(k) = nq_total;
        nq_total += std::max(s.body(k).nq, 0);
    }
    forward_known.allocate(nq_total + 1);
}

// Entries of a gradient column tested together (small_blas::eight_zeros;
// a negative zero counts as an entry, and is then tested as a number).
constexpr int run = 8;

// The rows of every gradient block that are not zero at this step, and the
// first elastic row of every body they reach.
void find_gradient_rows(structur_type& s) {
    for (int k = 1; k <= s.nbody; ++k) elastic_rows_from(k) = s.body(k).nq + 1;
    for (int i = 1; i <= s.ncstr; ++i) {
        const constraint_type& c = s.cstr(i);
        for (int p = 1; p <= c.nbodies + c.nesys; ++p) {
            const int nd = p <= c.nbodies ? c.body(p).b->ntot : c.esys(p - c.nbodies).e->ndof;
            gradient_rows_type& gr = gradient_rows(gradient_rows_of(i) + p);
            const double* g = c.g(p).v.data();
            int* row = gr.row.data();
            int m = 0;
            for (int r = 1; r <= c.neq; ++r) {
                gr.first(r) = m + 1;
                const double* col = g + static_cast<long>(r - 1) * nd;
                // The gradients reach a node or two: runs of entries whose
                // bits are all zero are passed over whole. In the others
                // every row is written, the count advances past those that
                // are not zero (no branch on the entries).
                int k = 0;
                for (; k + run <= nd; k += run) {
                    if (small_blas::eight_zeros(col + k, false)) continue;
                    for (int e = k; e < k + run; ++e) {
                        row[m] = e + 1;
                        m += col[e] != 0.0 ? 1 : 0;
                    }
                }
                for (; k < nd; ++k) {
                    row[m] = k + 1;
                    m += col[k] != 0.0 ? 1 : 0;
                }
            }
            gr.first(c.neq + 1) = m + 1;
            if (gr.body > 0) {
                const int nr = s.body(gr.body).nr;
                int& from = elastic_rows_from(gr.body);
                for (int e = 0; e < m; ++e)
                    if (row[e] > nr) from = std::min(from, row[e] - nr);
            }
        }
    }
}

// The gradient columns of the constraints on every body of the structure
// and their solutions (the columns of the work blocks), body by body in the
// order of the constraints: those of body k from member_columns_from[k-1] to
// before member_columns_from[k].
thread_local std::vector<const double*> member_rhs;
thread_local std::vector<double*> member_x;
thread_local std::vector<int> member_columns_from;

void member_columns_of_bodies(structur_type& s) {
    const std::size_t nb = static_cast<std::size_t>(std::max(s.nbody, 0));
    member_columns_from.assign(nb + 1, 0);
    for (int i = 1; i <= s.ncstr; ++i) {
        const constraint_type& c = s.cstr(i);
        if (c.neq < 1) continue;
        for (int p = 1; p <= c.nbodies; ++p) {
            const int k = gradient_rows(gradient_rows_of(i) + p).body;
            if (k > 0) member_columns_from[static_cast<std::size_t>(k)] += c.neq;
        }
    }
    for (std::size_t k = 1; k <= nb; ++k) member_columns_from[k] += member_columns_from[k - 1];
    const std::size_t total = static_cast<std::size_t>(member_columns_from[nb]);
    member_rhs.resize(total);
    member_x.resize(total);
    // Next free place of every body.
    static thread_local std::vector<int> next;
    next.assign(member_columns_from.begin(), member_columns_from.end() - 1);
    for (int i = 1; i <= s.ncstr; ++i) {
        constraint_type& c = s.cstr(i);
        if (c.neq < 1) continue;
        for (int p = 1; p <= c.nbodies; ++p) {
            const int k = gradient_rows(gradient_rows_of(i) + p).body;
            if (k == 0) continue;
            const int nd = c.body(p).b->ntot;
            const double* g = c.g(p).v.data();
            double* w = c.wrk(p).v.data();
            for (int r = 0; r < c.neq; ++r) {
                const std::size_t at = static_cast<std::size_t>(next[static_cast<std::size_t>(k - 1)]++);
                member_rhs[at] = g + static_cast<long>(r) * nd;
                member_x[at] = w + static_cast<long>(r) * nd;
            }
        }
    }
}

// Sum over the rows that are not zero of column r of member p's gradient
// block in constraint i, times x.
inline double gradient_dot(const constraint_type& c, int i, int p, int r, const double* x) {
    const gradient_rows_type& gr = gradient_rows(gradient_rows_of(i) + p);
    const farray<double, 2>& g = c.g(p).v;
    const double* gc = &g(1, 1) + static_cast<long>(r - 1) * g.size(1) - 1;
    const int* row = gr.row.data();
    double sum = 0.0;
    for (int m = gr.first(r) - 1; m < gr.first(r + 1) - 1; ++m) sum += gc[row[m]] * x[row[m] - 1];
    return sum;
}

// Whether term t starts a new block (a pair other than that of term t-1).
bool new_block(int t) {
    return t == 1 || gmg_book(1, t) != gmg_book(1, t - 1) || gmg_book(2, t) != gmg_book(2, t - 1);
}

void sparse_book_keeping(structur_type& s) {
    const int n = s.ncstr;
    // A constraint without members would have rows without entries.
    for (int i = 1; i <= n; ++i) {
        const constraint_type& c = s.cstr(i);
        if (c.nbodies + c.nesys < 1 && c.neq > 0)
            fatal(ffmt::line() << "*** ERROR *** Sparse solver book keeping error - constraint" << i
                               << "has no body and no external system - stopping");
    }
    farray<int, 1> nval_max;
    nval_max.allocate(n > 0 ? n : 0);
    long long nnz = 0;
    for (int t = 1; t <= gmg_nterms; ++t) {
        const int i = gmg_book(1, t), j = gmg_book(2, t);
        if (new_block(t)) nval_max(i) += s.cstr(j).neq;
        const bool row_ends = t == gmg_nterms || gmg_book(1, t + 1) != i;
        if (row_ends) {
            const long long neq = s.cstr(i).neq;
            nnz += static_cast<long long>(nval_max(i)) * neq - neq * (neq - 1) / 2;
        }
    }
    sparse_book.allocate(n > 0 ? n : 0, n > 0 ? n : 0);
    long long written = 0;
    long long b_i = 0;   // stored entries of the block-rows before i
    long long c_ij = 0;  // columns of the blocks of row i before block (i, j)
    int row = 0;
    for (int t = 1; t <= gmg_nterms; ++t) {
        if (!new_block(t)) continue;
        const int i = gmg_book(1, t), j = gmg_book(2, t);
        const int ni = s.cstr(i).neq, nj = s.cstr(j).neq;
        if (i != row) {
            if (row != 0) {
                const long long nr = s.cstr(row).neq;
                b_i += static_cast<long long>(nval_max(row)) * nr - nr * (nr - 1) / 2;
            }
            row = i;
            c_ij = 0;
        }
        farray<int, 2>& v = sparse_book(i, j).v;
        v.allocate(ni, nj);
        for (int r = 1; r <= ni; ++r)
            for (int c = (i == j ? r : 1); c <= nj; ++c) {
                v(r, c) = static_cast<int>(b_i + static_cast<long long>(r - 1) * nval_max(i) -
                                           static_cast<long long>(r) * (r - 1) / 2 + c_ij + c);
                ++written;
            }
        c_ij += nj;
    }
    if (written != nnz) fatal(ffmt::line() << "*** ERROR *** Sparse solver book keeping error - stopping");
    const int nceq = constraint_typesnvars::nceq;
    smat = new sparsemat_type{};
    sparsemat::sparsemat_initialise(*smat, nceq, nceq, static_cast<int>(nnz));
    for (int t = 1; t <= gmg_nterms; ++t) {
        if (!new_block(t)) continue;
        const int i = gmg_book(1, t), j = gmg_book(2, t);
        const int ei = gmg_book(6, t), ej = gmg_book(7, t);
        const int ni = s.cstr(i).neq, nj = s.cstr(j).neq;
        const farray<int, 2>& v = sparse_book(i, j).v;
        if (i == j) {
            for (int r = 1; r <= ni; ++r) {
                smat->vindex(ei + r - 1) = v(r, r);
                for (int c = r; c <= ni; ++c) smat->cindex(v(r, c)) = ei + c - 1;
            }
        } else {
            for (int r = 1; r <= ni; ++r)
                for (int c = 1; c <= nj; ++c) smat->cindex(v(r, c)) = ej + c - 1;
        }
    }
    smat->vindex(nceq + 1) = static_cast<int>(nnz) + 1;
}

// ---- Assembly -----------------------------------------------------------------------

// The sums of the dense constraint matrix in the order of assemble_dense:
// for every coupling term, row r of its block and up to four of its columns
// at a time, the rows of the gradient column read at each step from
// first[0] .. first[1] - 1 (gradient_rows_type::first(r), (r + 1)). Made
// with the book-keeping of the coupling terms, and again after the dense
// matrix is allocated anew; the gradient and work blocks are allocated when
// their constraint is made.
struct dense_sum_type {
    const int* first = nullptr;
    const int* row = nullptr;  // gradient_rows_type::row, from its first entry
    const double* g = nullptr;
    const double* x = nullptr;
    long ldx = 0;
    double* out = nullptr;
    int width = 1;
};
std::vector<dense_sum_type> dense_sums;
const double* dense_sums_of = nullptr;  // gmg.data() the sums were made for

void dense_sums_book_keeping(structur_type& s) {
    dense_sums.clear();
    for (int t = 1; t <= gmg_nterms; ++t) {
        const int i = gmg_book(1, t);
        const bool diagonal_block = gmg_book(2, t) == i;
        const constraint_type& crow = s.cstr(i);
        const constraint_type& ccol = s.cstr(gmg_book(2, t));
        const int nd = member_ndof(crow, gmg_book(3, t), gmg_book(8, t));
        const int m = crow.neq, n = ccol.neq;
        if (m < 1 || n < 1 || nd < 1) continue;
        const int pi = gmg_book(4, t);
        const farray<double, 2>& w = ccol.wrk(gmg_book(5, t)).v;
        const int ei = gmg_book(6, t), ej = gmg_book(7, t);
        const gradient_rows_type& gr = gradient_rows(gradient_rows_of(i) + pi);
        const farray<double, 2>& g = crow.g(pi).v;
        const long ldw = w.size(1);
        const double* w1 = &w(1, 1) - 1;
        for (int r = 1; r <= m; ++r) {
            dense_sum_type d;
            d.first = &gr.first(r);
            d.row = gr.row.data() - 1;
            d.g = &g(1, 1) + static_cast<long>(r - 1) * g.size(1) - 1;
            d.ldx = ldw;
            for (int c = diagonal_block ? r : 1; c <= n;) {
                d.width = std::min(n - c + 1, 4);
                d.out = &gmg(ei + r - 1, ej + c - 1);
                d.x = w1 + (c - 1) * ldw;
                dense_sums.push_back(d);
                c += d.width;
            }
        }
    }
    dense_sums_of = gmg.data();
}

// G_i^T W_j of every coupling term over the rows where G_i is not zero: the
// upper triangle of the constraint matrix, which its Cholesky factor reads
// (on the diagonal blocks the entries from the diagonal on). Row r of a
// block with up to four columns at a time: their sums run over the same
// gradient rows, each in the order of gradient_dot; those of consecutive
// groups go two at a time, side by side.
void assemble_dense(structur_type& s) {
    gmg.fill(0.0);
    if (dense_sums_of != gmg.data()) dense_sums_book_keeping(s);
    small_blas::gathered_sums_queue sums(gmg.size(1));
    for (const dense_sum_type& d : dense_sums) {
        small_blas::gathered_sums_task& task = sums.next();
        task.row = d.row + d.first[0];
        task.len = d.first[1] - d.first[0];
        task.g = d.g;
        task.x = d.x;
        task.ldx = d.ldx;
        task.out = d.out;
        task.width = d.width;
        sums.push();
    }
    sums.flush();
}

// G_i^T W_j of every coupling term over the rows where G_i is not zero.
void assemble_sparse(structur_type& s) {
    smat->vals.fill(0.0);
    for (int t = 1; t <= gmg_nterms; ++t) {
        const int i = gmg_book(1, t), j = gmg_book(2, t);
        const constraint_type& crow = s.cstr(i);
        const constraint_type& ccol = s.cstr(j);
        const int nd = member_ndof(crow, gmg_book(3, t), gmg_book(8, t));
        if (nd < 1) continue;
        const int pi = gmg_book(4, t);
        const farray<double, 2>& w = ccol.wrk(gmg_book(5, t)).v;
        const farray<int, 2>& v = sparse_book(i, j).v;
        for (int r = 1; r <= crow.neq; ++r)
            for (int c = (i == j ? r : 1); c <= ccol.neq; ++c)
                smat->vals(v(r, c)) += gradient_dot(crow, i, pi, r, &w(1, c));
    }
}

void sparse_solver_error(int error) {
    fatal(ffmt::line() << "*** ERROR *** in sparse solver -  the following ERROR was detected: " << error);
}

void solve_sparse(double* dlambda) {
    const int nceq = constraint_typesnvars::nceq;
    const int one = 1, mtype = pardiso_layer::mtype_real_spd, msglvl = 0;
    int error = 0;
    int perm = 0;
    if (init_sparse_solver) {
        pt.fill(nullptr);
        pardiso_layer::pardisoinit(pt, mtype, iparm.data());
        iparm[26] = 1;
        pardiso_layer::pardiso(pt, one, one, mtype, pardiso_layer::phase_analysis, smat->nrows, smat->vals.data(),
                               smat->vindex.data(), smat->cindex.data(), &perm, one, iparm.data(), msglvl, lg.data(),
                               dlambda, error);
        if (error != 0) sparse_solver_error(error);
        init_sparse_solver = false;
    }
    iparm[26] = 0;
    pardiso_layer::pardiso(pt, one, one, mtype, pardiso_layer::phase_factorise_solve, nceq, smat->vals.data(),
                           smat->vindex.data(), smat->cindex.data(), &perm, one, iparm.data(), msglvl, lg.data(),
                           dlambda, error);
    if (error != 0) sparse_solver_error(error);
}

// The Schur complement couples only the constraints that share a member:
// its Cholesky factor keeps the envelope of those blocks.
void solve_dense(double* dlambda) {
    const int nceq = constraint_typesnvars::nceq;
    int info = 0;
    small_blas::potrf('U', nceq, gmg.data(), nceq, info);
    if (info != 0)
        fatal(ffmt::line() << "*** ERROR *** Cholesky factorisation of the constraint equations failed, leading minor:"
                           << info);
    for (int k = 1; k <= nceq; ++k) dlambda[k - 1] = lg(k);
    small_blas::potrs('U', nceq, 1, gmg.data(), nceq, dlambda, nceq);
}

}  // namespace

void solver_initialise() {
    const int nceq = constraint_typesnvars::nceq > 0 ? constraint_typesnvars::nceq : 0;
    if (gmg.allocated()) gmg.deallocate();
    if (lg.allocated()) lg.deallocate();
    gmg.allocate(nceq, nceq);
    lg.allocate(nceq);
    dense_sums_of = nullptr;
}

void check_jacobian_solution(structur_type& s) {
    farray<int, 1> bindex;
    bindex.allocate(std::max(s.nbody, 0));
    int ndof = 0;
    for (int i = 1; i <= s.nbody; ++i) {
        bindex(i) = ndof;
        ndof += s.body(i).ntot;
    }
    int neq = 0;
    for (int i = 1; i <= s.ncstr; ++i) neq += s.cstr(i).neq;
    farray<double, 2> gs;
    gs.allocate(ndof, neq);
    int e0 = 0;
    for (int i = 1; i <= s.ncstr; ++i) {
        const constraint_type& c = s.cstr(i);
        for (int j = 1; j <= c.nbodies; ++j) {
            const body_type* b = c.body(j).b;
            int k0 = 0;
            for (int k = 1; k <= s.nbody; ++k)
                if (&s.body(k) == b) k0 = bindex(k);
            for (int k = 1; k <= b->ntot; ++k)
                for (int e = 1; e <= c.neq; ++e) gs(k0 + k, e0 + e) = c.g(j).v(k, e);
        }
        e0 += c.neq;
    }
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    for (int i = 1; i <= s.nbody; ++i) {
        body_type& b = s.body(i);
        const int n = b.ntot, nr = b.nr;
        if (n < 1) continue;
        for (int col = 1; col <= n; ++col)
            for (int row = 1; row <= n; ++row) {
                double v;
                if (row <= nr && col <= nr)
                    v = b.keffrr(row, col);
                else if (row > nr && col <= nr)
                    v = b.keffqr(row - nr, col);
                else if (row <= nr)
                    v = b.keffqr(col - nr, row);
                else
                    v = b.keffqq(row - nr, col - nr);
                b.wrkndofndof(row, col) = v;
            }
        dgemv_("N", &n, &n, &one, b.wrkndofndof.data(), &n, b.inc.data(), &inc, &zero, b.wrkndof.data(), &inc);
        if (neq > 0)
            dgemv_("N", &n, &neq, &one, &gs(bindex(i) + 1, 1), &ndof, constraint_typesnvars::dlambda.data(), &inc,
                   &one, b.wrkndof.data(), &inc);
    }
}

void solver_solve(structur_type& s) {
    const int n = s.ncstr;
    if (n < 1) {
        negated_residuals(s);
        increments(s, false);
        return;
    }
    if (bfirstcall) {
        coupling_book_keeping(s);
        if (use_sparse_solver) sparse_book_keeping(s);
        gradient_rows_book_keeping(s);
        if (!use_sparse_solver) dense_sums_book_keeping(s);
        bfirstcall = false;
    }
    find_gradient_rows(s);
    // Residual solves, for the rows the gradients reach; ahead of the
    // member solves, so that a body's first solve after its update (the
    // one that condenses its matrix) takes the residual along.
    {
        // All bodies in one call, so that the condensations of bodies of
        // one shape go side by side.
        static thread_local body_columns all;
        all.collect(s, &body_type::totres, &body_type::wrkndof);
        static thread_local std::vector<int> q_first;
        q_first.clear();
        for (const int i : all.index) q_first.push_back(elastic_rows_from(i));
        body::body_solve_rows_side_by_side(all.size(), all.body.data(), all.rhs.data(), all.x.data(), q_first.data());
    }
    for (int i = 1; i <= s.nbody; ++i) {
        body_type& b = s.body(i);
        if (b.ntot < 1) continue;
        // The elastic rows before the first asked for hold the forward
        // solve U^-T of the residual.
        const int n0 = forward_known_rows(s, i);
        double* known = &forward_known(forward_known_of(i) + 1);
        for (int k = 0; k < n0; ++k) known[k] = -b.wrkndof(b.nr + 1 + k);
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        esys_type& e = esys::esyss(j);
        if (e.ndof > 0) esys_solve(e, 1, e.totres.data(), e.wrkndof.data());
    }
    // Member solves: W = K^-1 A of every member of every constraint; the
    // gradient columns of all constraints on a body of the structure go
    // through its solve together.
    member_columns_of_bodies(s);
    for (int k = 1; k <= s.nbody; ++k) {
        const int c0 = member_columns_from[static_cast<std::size_t>(k - 1)];
        const int nc = member_columns_from[static_cast<std::size_t>(k)] - c0;
        if (nc > 0)
            body::body_solve_columns_from(s.body(k), nc, member_rhs.data() + c0, member_x.data() + c0,
                                          elastic_rows_from(k));
    }
    for (int i = 1; i <= n; ++i) {
        constraint_type& c = s.cstr(i);
        if (c.neq < 1) continue;
        for (int p = 1; p <= c.nbodies; ++p)
            if (gradient_rows(gradient_rows_of(i) + p).body == 0)
                body_solve(*c.body(p).b, c.neq, c.g(p).v.data(), c.wrk(p).v.data());
        for (int p = 1; p <= c.nesys; ++p)
            esys_solve(*c.esys(p).e, c.neq, c.g(c.nbodies + p).v.data(), c.wrk(c.nbodies + p).v.data());
    }
    if (use_sparse_solver) {
        assemble_sparse(s);
    } else {
        assemble_dense(s);
    }
    // Right-hand side.
    const int nceq = constraint_typesnvars::nceq;
    int ei = 1;
    for (int i = 1; i <= n; ++i) {
        constraint_type& c = s.cstr(i);
        const int neq = c.neq;
        if (c.active) {
            for (int k = 1; k <= neq; ++k) lg(ei + k - 1) = c.geq(k);
            if (neq > 0) {
                for (int p = 1; p <= c.nbodies + c.nesys; ++p) {
                    const bool is_body = p <= c.nbodies;
                    int nd = is_body ? c.body(p).b->ntot : c.esys(p - c.nbodies).e->ndof;
                    const double* x = is_body ? c.body(p).b->wrkndof.data() : c.esys(p - c.nbodies).e->wrkndof.data();
                    if (nd > 0)
                        for (int r = 1; r <= neq; ++r) lg(ei + r - 1) -= gradient_dot(c, i, p, r, x);
                }
            }
        } else if (use_sparse_solver) {
            input_tools::log_text("Sparse solver does not (yet) work with disabled constraints - stopping!");
            input_tools::stop_run();
        } else {
            for (int k = 1; k <= neq; ++k) lg(ei + k - 1) = -c.lambda(k);
            for (int r = ei; r < ei + neq; ++r)
                for (int col = 1; col <= nceq; ++col) gmg(r, col) = 0.0;
            for (int col = ei; col < ei + neq; ++col)
                for (int r = 1; r <= nceq; ++r) gmg(r, col) = 0.0;
            for (int r = ei; r < ei + neq; ++r) gmg(r, r) = 1.0;
        }
        ei += neq;
    }
    // Multiplier increments.
    double* dlambda = constraint_typesnvars::dlambda.data();
    if (nceq > 0) {
        if (use_sparse_solver) {
            solve_sparse(dlambda);
        } else {
            solve_dense(dlambda);
        }
    }
    // Back-substitution.
    negated_residuals(s);
    ei = 1;
    for (int i = 1; i <= n; ++i) {
        constraint_type& c = s.cstr(i);
        const int neq = c.neq;
        if (c.active && neq > 0) {
            for (int p = 1; p <= c.nbodies + c.nesys; ++p) {
                const bool is_body = p <= c.nbodies;
                int nd = is_body ? c.body(p).b->ntot : c.esys(p - c.nbodies).e->ndof;
                double* y = is_body ? c.body(p).b->wrkndof.data() : c.esys(p - c.nbodies).e->wrkndof.data();
                if (nd < 1) continue;
                const gradient_rows_type& gr = gradient_rows(gradient_rows_of(i) + p);
                const farray<double, 2>& g = c.g(p).v;
                for (int r = 1; r <= neq; ++r) {
                    const double t = dlambda[ei + r - 2];
                    for (int m = gr.first(r); m < gr.first(r + 1); ++m) {
                        const int k = gr.row(m);
                        y[k - 1] -= g(k, r) * t;
                    }
                }
            }
        }
        ei += neq;
    }
    increments(s, true);
}

void reset_state() {
    gmg = farray<double, 2>{};
    lg = farray<double, 1>{};
    delete smat;
    smat = nullptr;
    pt = pardiso_layer::pardiso_handle{};
    iparm = {};
    bfirstcall = true;
    use_sparse_solver = true;
    init_sparse_solver = true;
    gmg_nterms = 0;
    gmg_book = farray<int, 2>{};
    sparse_book = farray<sparse_book_type, 2>{};
    gradient_rows = farray<gradient_rows_type, 1>{};
    gradient_rows_of = farray<int, 1>{};
    elastic_rows_from = farray<int, 1>{};
    forward_known = farray<double, 1>{};
    forward_known_of = farray<int, 1>{};
    dense_sums.clear();
    dense_sums_of = nullptr;
}

}  // namespace solver
