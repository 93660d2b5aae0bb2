// The condensed block solve of a body's effective matrix: the elastic block
// through the factor made at the body's first update, the frame block through
// its Schur complement, factorised once after every update.
#include <immintrin.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avx_lanes.h"
#include "imsl.h"
#include "imsl_ls.h"
#include "lapack_prototypes.h"
#include "logging.h"
#include "model/modules/body.h"
#include "model/modules/body_detail.h"
#include "small_blas.h"
#include "string_utils.h"

namespace body {

using avx_lanes::transpose4;

namespace {

using detail::gemm;
using detail::gemv;
using detail::ld;

[[noreturn]] void condensed_failure(const body_type& body, const char* what) {
    logging::log_error_c(std::string("CONDENSED FRAME MATRIX IS ") + what +
                         " IN BODY: " + std::string(stringutils::trim_trailing_blanks(body.name)));
}

// The banded condensation of a body of six frame rows in one pass over the
// elastic rows: V = U^-T KEFFQR into WORKQR and S = KEFFRR - V^T V into
// WORKRR (not yet factorised). With joint, one right-hand side goes through
// the same pass: y = U^-T b_q (nq rows) and r = b_r - V^T y (r holds b_r on
// entry).
// The sums of V^T V and V^T y of the pass, where they are made beforehand.
struct condensed_sums {
    double vtv[6][6], vty[6];
};

template <bool joint>
void condense_band_frame6(body_type& body, const double* bq, double* y, double* r,
                          const condensed_sums* given = nullptr) {
    double vtv[6][6], vty[6];
    if (given != nullptr) {
        // V in WORKQR and y in place already.
        std::copy(&given->vtv[0][0], &given->vtv[0][0] + 36, &vtv[0][0]);
        std::copy(given->vty, given->vty + 6, vty);
    } else if (small_blas::detail::solves_have_avx)
        detail::condense_band_rows_avx<joint>(body.nq, body.band_rows - 1, body.bfackeffqq.data(), body.band_rows,
                                              body.keffqr.data(), bq, body.workqr.data(), y, vtv, vty);
    else
        detail::condense_band_rows<joint>(body.nq, body.band_rows - 1, body.bfackeffqq.data(), body.band_rows,
                                          body.keffqr.data(), bq, body.workqr.data(), y, vtv, vty);
    constexpr int nr = 6;
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nr; ++i)
            body.workrr(i + 1, j + 1) = body.keffrr(i + 1, j + 1) - (i <= j ? vtv[i][j] : vtv[j][i]);
    if (joint)
        for (int i = 0; i < nr; ++i) r[i] -= vty[i];
}

// X_q = U^-1 (Y - V X_r) of the banded path for one column x (frame rows,
// then Y in the elastic rows) from the last elastic row up to row q0, row by
// row: each row takes its part of V X_r, in the order of the product by
// gemm, then the rows below it in the order of the backward solve by tbtrs
// (the trailing rows that are then zero are passed over as there), and is
// that sum times the reciprocal of U(i, i): the reciprocal does not wait for
// the row below, so that the chain from row to row waits for a product, not a
// division.
void frame_coupled_backward(const body_type& body, int q0, double* x) {
    const int nr = body.nr, nq = body.nq, ldab = body.band_rows, kd = ldab - 1;
    double t[6];
    for (int l = 0; l < nr; ++l) t[l] = -1.0 * x[l];
    const double* v = body.workqr.data();
    const double* ufac = body.bfackeffqq.data();
    double* xq = x + nr;
    const long step = ldab - 1;
    auto y_minus_vx = [&](int i) {
        double s = xq[i];
        for (int l = 0; l < nr; ++l) s += t[l] * v[i + static_cast<long>(l) * nq];
        return s;
    };
    auto urow = [&](int i) { return ufac + kd + static_cast<long>(i) * ldab; };  // urow(i)[m*step] = U(i, i+m)
    // The trailing rows that are zero, up to the last that is not.
    int i = nq - 1;
    for (; i >= q0; --i) {
        const double s = y_minus_vx(i);
        xq[i] = s;
        if (s != 0.0) break;
    }
    if (i < q0) return;
    const int last = i;
    auto j_to = [&](int r) { return r + kd < last ? r + kd : last; };
    double y_i = xq[i];  // Y - V X_r in the row about to be solved
    // Two rows at a time, i and i-1: the sums of row i-1, which wait for
    // row i only in their last term, advance beside those of row i.
    for (; i - 1 >= q0; i -= 2) {
        const double *u0 = urow(i), *u1 = urow(i - 1);
        double s0 = y_i, s1 = y_minus_vx(i - 1);
        const int j0 = j_to(i), j1 = j_to(i - 1);
        int j = j0;
        for (; j > j1; --j) s0 -= u0[(j - i) * step] * xq[j];
        for (; j > i; --j) {
            const double xj = xq[j];
            s0 -= u0[(j - i) * step] * xj;
            s1 -= u1[(j - i + 1) * step] * xj;
        }
        const double xi = s0 * (1.0 / u0[0]);
        xq[i] = xi;
        if (j1 >= i) s1 -= u1[step] * xi;
        xq[i - 1] = s1 * (1.0 / u1[0]);
        if (i - 2 >= q0) y_i = y_minus_vx(i - 2);
    }
    if (i >= q0) {
        const double* u0 = urow(i);
        double s0 = y_i;
        for (int j = j_to(i); j > i; --j) s0 -= u0[(j - i) * step] * xq[j];
        xq[i] = s0 * (1.0 / u0[0]);
    }
}

// Whether row nq of Y - V X_r (x as for frame_coupled_backward) is not
// zero: then the backward solve has no trailing zero rows to pass over.
bool last_row_not_zero(const body_type& body, const double* x) {
    const int nr = body.nr, nq = body.nq;
    const double* v = body.workqr.data();
    double s = x[nr + nq - 1];
    for (int l = 0; l < nr; ++l) s += (-1.0 * x[l]) * v[nq - 1 + static_cast<long>(l) * nq];
    return s != 0.0;
}

// frame_coupled_backward from row 1 on for m bodies of the same numbers of
// frame and elastic rows and band, the last row of each not zero
// (last_row_not_zero): the rows of the m solves go side by side, so that
// their chains of divisions advance together; each body has the operations
// of its own solve in their order.
template <int m>
void frame_coupled_backward_side_by_side(const body_type* const* bodies, double* const* x) {
    const int nr = bodies[0]->nr, nq = bodies[0]->nq, ldab = bodies[0]->band_rows, kd = ldab - 1;
    const long step = ldab - 1;
    double t[m][6];
    const double* v[m];
    const double* ufac[m];
    double* xq[m];
    for (int b = 0; b < m; ++b) {
        for (int l = 0; l < nr; ++l) t[b][l] = -1.0 * x[b][l];
        v[b] = bodies[b]->workqr.data();
        ufac[b] = bodies[b]->bfackeffqq.data();
        xq[b] = x[b] + nr;
    }
    auto y_minus_vx = [&](int b, int i) {
        double s = xq[b][i];
        for (int l = 0; l < nr; ++l) s += t[b][l] * v[b][i + static_cast<long>(l) * nq];
        return s;
    };
    const int last = nq - 1;
    auto j_to = [&](int r) { return r + kd < last ? r + kd : last; };
    int i = last;
    double y_i[m];
    for (int b = 0; b < m; ++b) y_i[b] = xq[b][i] = y_minus_vx(b, i);
    for (; i - 1 >= 0; i -= 2) {
        const double *u0[m], *u1[m];
        double s0[m], s1[m];
        for (int b = 0; b < m; ++b) {
            u0[b] = ufac[b] + kd + static_cast<long>(i) * ldab;
            u1[b] = u0[b] - ldab;
            s0[b] = y_i[b];
            s1[b] = y_minus_vx(b, i - 1);
        }
        const int j0 = j_to(i), j1 = j_to(i - 1);
        int j = j0;
        for (; j > j1; --j)
            for (int b = 0; b < m; ++b) s0[b] -= u0[b][(j - i) * step] * xq[b][j];
        for (; j > i; --j)
            for (int b = 0; b < m; ++b) {
                const double xj = xq[b][j];
                s0[b] -= u0[b][(j - i) * step] * xj;
                s1[b] -= u1[b][(j - i + 1) * step] * xj;
            }
        for (int b = 0; b < m; ++b) {
            const double xi = s0[b] * (1.0 / u0[b][0]);
            xq[b][i] = xi;
            if (j1 >= i) s1[b] -= u1[b][step] * xi;
            xq[b][i - 1] = s1[b] * (1.0 / u1[b][0]);
        }
        if (i - 2 >= 0)
            for (int b = 0; b < m; ++b) y_i[b] = y_minus_vx(b, i - 2);
    }
    if (i >= 0)
        for (int b = 0; b < m; ++b) {
            const double* u0 = ufac[b] + kd + static_cast<long>(i) * ldab;
            double s0 = y_i[b];
            for (int j = j_to(i); j > i; --j) s0 -= u0[(j - i) * step] * xq[b][j];
            xq[b][i] = s0 * (1.0 / u0[0]);
        }
}

// frame_coupled_backward up to row q0 for m columns of one body, the last
// row of each not zero (last_row_not_zero): the rows of the m solves go side
// by side, each entry of the factor read once for all of them; each column
// has the operations of its own solve in their order.
template <int m>
void frame_coupled_backward_columns(const body_type& body, int q0, double* const* x) {
    const int nr = body.nr, nq = body.nq, ldab = body.band_rows, kd = ldab - 1;
    const long step = ldab - 1;
    double t[m][6];
    double* xq[m];
    for (int b = 0; b < m; ++b) {
        for (int l = 0; l < nr; ++l) t[b][l] = -1.0 * x[b][l];
        xq[b] = x[b] + nr;
    }
    const double* v = body.workqr.data();
    const double* ufac = body.bfackeffqq.data();
    auto y_minus_vx = [&](int b, int i) {
        double s = xq[b][i];
        for (int l = 0; l < nr; ++l) s += t[b][l] * v[i + static_cast<long>(l) * nq];
        return s;
    };
    const int last = nq - 1;
    auto j_to = [&](int r) { return r + kd < last ? r + kd : last; };
    int i = last;
    double y_i[m];
    for (int b = 0; b < m; ++b) y_i[b] = xq[b][i] = y_minus_vx(b, i);
    for (; i - 1 >= q0; i -= 2) {
        const double* u0 = ufac + kd + static_cast<long>(i) * ldab;
        const double* u1 = u0 - ldab;
        double s0[m], s1[m];
        for (int b = 0; b < m; ++b) {
            s0[b] = y_i[b];
            s1[b] = y_minus_vx(b, i - 1);
        }
        const int j0 = j_to(i), j1 = j_to(i - 1);
        int j = j0;
        for (; j > j1; --j) {
            const double u = u0[(j - i) * step];
            for (int b = 0; b < m; ++b) s0[b] -= u * xq[b][j];
        }
        for (; j > i; --j) {
            const double ua = u0[(j - i) * step], ub = u1[(j - i + 1) * step];
            for (int b = 0; b < m; ++b) {
                const double xj = xq[b][j];
                s0[b] -= ua * xj;
                s1[b] -= ub * xj;
            }
        }
        const double r0 = 1.0 / u0[0], r1 = 1.0 / u1[0];
        for (int b = 0; b < m; ++b) {
            const double xi = s0[b] * r0;
            xq[b][i] = xi;
            if (j1 >= i) s1[b] -= u1[step] * xi;
            xq[b][i - 1] = s1[b] * r1;
        }
        if (i - 2 >= q0)
            for (int b = 0; b < m; ++b) y_i[b] = y_minus_vx(b, i - 2);
    }
    if (i >= q0) {
        const double* u0 = ufac + kd + static_cast<long>(i) * ldab;
        const double r0 = 1.0 / u0[0];
        for (int b = 0; b < m; ++b) {
            double s0 = y_i[b];
            for (int j = j_to(i); j > i; --j) s0 -= u0[(j - i) * step] * xq[b][j];
            xq[b][i] = s0 * r0;
        }
    }
}

}  // namespace

namespace {

// The solve of body_solve_rows; on the banded path with one right-hand side
// the forward solve of its first n_known elastic rows may be given in
// y_known.
void solve_rows(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq, int q_first,
                const double* y_known, int n_known, bool zero_before = false, bool* backward_left = nullptr,
                const condensed_sums* given = nullptr);

}  // namespace

void body_solve(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq) {
    solve_rows(body, nrhs, resi, ld_resi, dq, ld_dq, 1, nullptr, 0);
}

void body_solve_rows(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq,
                     int q_first) {
    solve_rows(body, nrhs, resi, ld_resi, dq, ld_dq, q_first, nullptr, 0);
}

void body_solve_rows_from(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq,
                          int q_first) {
    solve_rows(body, nrhs, resi, ld_resi, dq, ld_dq, q_first, nullptr, 0, true);
}

void body_solve_columns_from(body_type& body, int ncol, const double* const* resi, double* const* dq, int q_first) {
    const int nr = body.nr, nq = body.nq, ntot = body.ntot;
    const bool band = newmark.symmetry == 1 && newmark.symmetric;
    if (!body.keff_condensed) solve_rows(body, 0, nullptr, ntot, nullptr, ntot, q_first, nullptr, 0);
    if (!band || nr > 6) {
        for (int k = 0; k < ncol; ++k) solve_rows(body, 1, resi[k], ntot, dq[k], ntot, q_first, nullptr, 0, true);
        return;
    }
    if (ncol < 1) return;
    // The banded path of solve_rows with the elastic rows before q0 zero:
    // the forward solve from q0, V^T Y, the frame block, then the backward
    // solve up to q0, every column with the operations of its own solve.
    const int kd = body.band_rows - 1;
    const int q0 = std::clamp(q_first, 1, nq + 1) - 1;
    static thread_local std::vector<double*> xq;
    if (xq.size() < static_cast<std::size_t>(ncol)) xq.resize(static_cast<std::size_t>(ncol));
    for (int k = 0; k < ncol; ++k) {
        const double* b = resi[k];
        double* x = dq[k];
        for (int i = 0; i < nr; ++i) x[i] = b[i];
        for (int i = nr + q0; i < ntot; ++i) x[i] = b[i];
        xq[static_cast<std::size_t>(k)] = x + nr + q0;
    }
    const double* ufac = body.bfackeffqq.data();
    if (nq > q0)
        small_blas::tbtrs_columns('U', 'T', nq - q0, kd, ncol, ufac + static_cast<long>(q0) * body.band_rows,
                                  body.band_rows, xq.data());
    for (int k = 0; k < ncol; ++k) {
        double* x = dq[k];
        const int first = q0 + small_blas::leading_zeros(resi[k] + nr + q0, nq - q0);
        if (first < nq)
            small_blas::gemv('T', nq - first, nr, -1.0, body.workqr.ptr(first + 1, 1), nq, x + nr + first, 1.0, x);
    }
    small_blas::potrs_columns('U', nr, ncol, body.workrr.data(), nr, dq);
    if (q0 >= nq) return;
    // The backward solves up to four columns side by side where the last
    // row is not zero, the others alone (each passes over its trailing
    // zero rows).
    double* gx[4];
    int g = 0;
    auto solve_group = [&]() {
        switch (g) {
            case 4: frame_coupled_backward_columns<4>(body, q0, gx); break;
            case 3: frame_coupled_backward_columns<3>(body, q0, gx); break;
            case 2: frame_coupled_backward_columns<2>(body, q0, gx); break;
            case 1: frame_coupled_backward(body, q0, gx[0]); break;
            default: break;
        }
        g = 0;
    };
    for (int k = 0; k < ncol; ++k) {
        if (!last_row_not_zero(body, dq[k])) {
            frame_coupled_backward(body, q0, dq[k]);
            continue;
        }
        gx[g++] = dq[k];
        if (g == 4) solve_group();
    }
    solve_group();
}

void body_solve_forward_known(body_type& body, const double* resi, double* dq, const double* y_known,
                              int n_known) {
    solve_rows(body, 1, resi, body.ntot, dq, body.ntot, 1, y_known, n_known);
}

void body_solve_rows_side_by_side(int m, body_type* const* bodies, const double* const* resi, double* const* dq,
                                  const int* q_first) {
    static thread_local std::vector<char> done;
    done.assign(static_cast<std::size_t>(std::max(m, 0)), 0);
    const bool band = newmark.symmetry == 1 && newmark.symmetric;
    // Bodies whose condensation takes the right-hand side along in the pass
    // compiled for AVX.
    auto joint_pass = [&](int k) {
        const body_type& b = *bodies[k];
        return band && small_blas::detail::solves_have_avx && !b.keff_condensed && b.nr == 6 && b.nq > 0;
    };
    for (int a = 0; a < m; ++a) {
        if (done[static_cast<std::size_t>(a)] || !joint_pass(a)) continue;
        int group[4], g = 0;
        for (int c = a; c < m && g < 4; ++c)
            if (!done[static_cast<std::size_t>(c)] && joint_pass(c) && bodies[c]->nq == bodies[a]->nq &&
                bodies[c]->band_rows == bodies[a]->band_rows)
                group[g++] = c;
        if (g < 2) continue;
        const double *ab[4], *kqr[4], *bq[4];
        double *v[4], *y[4];
        condensed_sums sums[4];
        double vtv_k[4][6][6], vty_k[4][6];
        for (int e = 0; e < g; ++e) {
            body_type& b = *bodies[group[e]];
            std::copy(resi[group[e]], resi[group[e]] + b.ntot, dq[group[e]]);
            ab[e] = b.bfackeffqq.data();
            kqr[e] = b.keffqr.data();
            bq[e] = resi[group[e]] + b.nr;
            v[e] = b.workqr.data();
            y[e] = dq[group[e]] + b.nr;
        }
        const body_type& b0 = *bodies[a];
        if (!detail::condense_band_rows_avx_side_by_side(g, b0.nq, b0.band_rows - 1, b0.band_rows, ab, kqr, bq, v, y,
                                                         vtv_k, vty_k))
            continue;
        for (int e = 0; e < g; ++e) {
            std::copy(&vtv_k[e][0][0], &vtv_k[e][0][0] + 36, &sums[e].vtv[0][0]);
            std::copy(vty_k[e], vty_k[e] + 6, sums[e].vty);
            body_type& b = *bodies[group[e]];
            solve_rows(b, 1, resi[group[e]], b.ntot, dq[group[e]], b.ntot, q_first[group[e]], nullptr, 0, false,
                       nullptr, &sums[e]);
            done[static_cast<std::size_t>(group[e])] = 1;
        }
    }
    for (int k = 0; k < m; ++k)
        if (!done[static_cast<std::size_t>(k)])
            solve_rows(*bodies[k], 1, resi[k], bodies[k]->ntot, dq[k], bodies[k]->ntot, q_first[k], nullptr, 0);
}

void body_solve_forward_known_side_by_side(int m, body_type* const* bodies, const double* const* resi,
                                           double* const* dq, const double* const* y_known, const int* n_known) {
    // Every solve up to its backward solve; the banded ones leave it.
    static thread_local std::vector<int> left;
    left.clear();
    for (int k = 0; k < m; ++k) {
        body_type& b = *bodies[k];
        bool backward_left = false;
        solve_rows(b, 1, resi[k], b.ntot, dq[k], b.ntot, 1, y_known[k], n_known[k], false, &backward_left);
        if (backward_left) left.push_back(k);
    }
    // The backward solves of bodies of one shape, up to four side by side.
    static thread_local std::vector<bool> done;
    done.assign(left.size(), false);
    for (std::size_t a = 0; a < left.size(); ++a) {
        if (done[a]) continue;
        const body_type& ba = *bodies[left[a]];
        const body_type* group[4];
        double* gx[4];
        int g = 0;
        for (std::size_t c = a; c < left.size() && g < 4; ++c) {
            const body_type& bc = *bodies[left[c]];
            if (done[c] || bc.nr != ba.nr || bc.nq != ba.nq || bc.band_rows != ba.band_rows) continue;
            if (!last_row_not_zero(bc, dq[left[c]])) {
                frame_coupled_backward(bc, 0, dq[left[c]]);
                done[c] = true;
                continue;
            }
            group[g] = &bc;
            gx[g] = dq[left[c]];
            ++g;
            done[c] = true;
        }
        switch (g) {
            case 4: frame_coupled_backward_side_by_side<4>(group, gx); break;
            case 3: frame_coupled_backward_side_by_side<3>(group, gx); break;
            case 2: frame_coupled_backward_side_by_side<2>(group, gx); break;
            case 1: frame_coupled_backward(*group[0], 0, gx[0]); break;
            default: break;
        }
    }
}

namespace {

void solve_rows(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq, int q_first,
                const double* y_known, int n_known, bool zero_before, bool* backward_left,
                const condensed_sums* given) {
    const int nr = body.nr, nq = body.nq;
    const bool general = newmark.symmetry != 1;
    const bool band = !general && newmark.symmetric;
    // Any symmetry setting other than 1 has the LU factor of KEFFQQ, whatever
    // the symmetric switch says.
    const bool lu_elastic = general && nq > 0;
    const int kd = body.band_rows - 1;

    // Whether the condensation took the right-hand side's forward solve and
    // frame rows along.
    bool frame_done = false;
    if (!body.keff_condensed) {
        body.keff_condensed = true;
        if (general) {
            if (lu_elastic)
                for (int i = 1; i <= nr; ++i)
                    imsl_ls::dlfsrg(nq, body.fackeffqq.data(), nq, body.ipvt.data(), body.keffqr.ptr(1, i), 1,
                                    body.workqr.ptr(1, i));
        } else if (!band) {
            if (nq > 0)
                for (int i = 1; i <= nr; ++i)
                    imsl_ls::dlfsds(nq, body.fackeffqq.data(), nq, body.keffqr.ptr(1, i), body.workqr.ptr(1, i));
        } else if (nq > 0 && nr == 6) {
            // V, S and, for a single right-hand side, its forward solve
            // and frame rows in one pass.
            frame_done = given != nullptr || (nrhs == 1 && y_known == nullptr);
            if (given != nullptr) {
                // The pass made beforehand, with DQ the right-hand side and
                // its forward solve.
                condense_band_frame6<true>(body, nullptr, nullptr, dq, given);
            } else if (frame_done) {
                std::copy(resi, resi + body.ntot, dq);
                condense_band_frame6<true>(body, resi + nr, dq + nr, dq);
            } else {
                condense_band_frame6<false>(body, nullptr, nullptr, nullptr);
            }
        } else if (nq > 0) {
            // V = U^-T KEFFQR with KEFFQQ = U^T U.
            std::copy(body.keffqr.begin(), body.keffqr.end(), body.workqr.begin());
            small_blas::tbtrs('U', 'T', nq, kd, nr, body.bfackeffqq.data(), body.band_rows, body.workqr.data(), nq);
        }
        if (general) {
            gemm('N', 'N', nr, nr, nq, -1.0, body.keffrq.data(), nr, body.workqr.data(), nq, 0.0,
                 body.workrr.data(), nr);
            for (int j = 1; j <= nr; ++j)
                for (int i = 1; i <= nr; ++i) body.workrr(i, j) += body.keffrr(i, j);
            imsl_ls::dlftrg(nr, body.workrr.data(), nr, body.workrr.data(), nr, body.ipvtr.data());
            if (imsl::iercd() != 0) condensed_failure(body, "SINGULAR");
        } else {
            // S = KEFFRR - KEFFQR^T KEFFQQ^-1 KEFFQR: with Z = KEFFQQ^-1
            // KEFFQR (WORKQR) on the dense path, V^T V on the band path.
            if (!(band && nq > 0 && nr == 6)) std::copy(body.keffrr.begin(), body.keffrr.end(), body.workrr.begin());
            if (nq > 0 && !(band && nr == 6)) {
                const double* left = band ? body.workqr.data() : body.keffqr.data();
                small_blas::gemm('T', 'N', nr, nr, nq, -1.0, left, nq, body.workqr.data(), nq, 1.0,
                                 body.workrr.data(), nr);
            }
            int info = 0;
            if (band)
                small_blas::potrf('U', nr, body.workrr.data(), nr, info);
            else
                dpotrf_("U", &nr, body.workrr.data(), &nr, &info);
            if (info != 0) condensed_failure(body, "NOT POSITIVE DEFINITE");
        }
    }

    if (nrhs > body.work_columns) {
        body.workrn.deallocate();
        body.workqn.deallocate();
        body.workrn.allocate(nr, nrhs);
        body.workqn.allocate(nq, nrhs);
        body.work_columns = nrhs;
    }
    if (nrhs < 1) return;

    auto b_col = [&](int k) { return resi + static_cast<long>(k - 1) * ld_resi; };
    auto x_col = [&](int k) { return dq + static_cast<long>(k - 1) * ld_dq; };
    int info = 0;
    const int one = 1;

    if (general) {
        for (int k = 1; k <= nrhs; ++k) {
            const double* b = b_col(k);
            double* x = x_col(k);
            double* wr = body.workrn.ptr(1, k);
            double* wq = nq > 0 ? body.workqn.ptr(1, k) : nullptr;
            for (int i = 0; i < nr; ++i) wr[i] = b[i];
            if (!body.rigid) {
                if (lu_elastic) {
                    imsl_ls::dlfsrg(nq, body.fackeffqq.data(), nq, body.ipvt.data(), b + nr, 1, wq);
                    gemv('N', nr, nq, -1.0, body.keffrq.data(), nr, wq, 1.0, wr);
                }
            }
            imsl_ls::dlfsrg(nr, body.workrr.data(), nr, body.ipvtr.data(), wr, 1, x);
            if (body.rigid) {
                for (int i = nr; i < ld_dq; ++i) x[i] = 0.0;
            } else if (lu_elastic) {
                for (int i = 0; i < nq; ++i) wq[i] = b[nr + i];
                gemv('N', nq, nr, -1.0, body.keffqr.data(), nq, x, 1.0, wq);
                imsl_ls::dlfsrg(nq, body.fackeffqq.data(), nq, body.ipvt.data(), wq, 1, x + nr);
            }
        }
    } else if (!band) {
        for (int k = 1; k <= nrhs; ++k) {
            const double* b = b_col(k);
            double* x = x_col(k);
            for (int i = 0; i < nr; ++i) x[i] = b[i];
            if (nq > 0) {
                double* wq = body.workqn.ptr(1, k);
                imsl_ls::dlfsds(nq, body.fackeffqq.data(), nq, b + nr, wq);
                gemv('T', nq, nr, -1.0, body.keffqr.data(), nq, wq, 1.0, x);
                const int ldx = ld(ld_dq);
                dpotrs_("U", &nr, &one, body.workrr.data(), &nr, x, &ldx, &info);
                for (int i = 0; i < nq; ++i) wq[i] = b[nr + i];
                gemv('N', nq, nr, -1.0, body.keffqr.data(), nq, x, 1.0, wq);
                imsl_ls::dlfsds(nq, body.fackeffqq.data(), nq, wq, x + nr);
            } else {
                const int ldx = ld(ld_dq);
                dpotrs_("U", &nr, &one, body.workrr.data(), &nr, x, &ldx, &info);
            }
        }
    } else {
        // With KEFFQQ = U^T U, V = U^-T KEFFQR (WORKQR) and the Schur
        // complement S = KEFFRR - V^T V: Y = U^-T B_q, X_r = S^-1 (B_r - V^T
        // Y) and X_q = U^-1 (Y - V X_r). The frame block needs the forward
        // solve alone; the backward solve runs from the last row up to the
        // first elastic row asked for. The right-hand sides of the constraint
        // gradients are zero in the elastic part but for the rows of a node
        // or two; the forward solve and V^T Y start at the first row of B_q
        // that is not zero.
        const int ntot = body.ntot;
        const int q0 = std::clamp(q_first, 1, nq + 1) - 1;
        const double* ufac = body.bfackeffqq.data();
        if (!frame_done) {
            // With the elastic rows before q0 zero, the solve takes the rows
            // from q0 on: the forward solve with the factor's trailing block
            // from row q0 is that of the whole with its leading zero rows
            // passed over.
            const int z0 = zero_before ? q0 : 0;
            for (int k = 1; k <= nrhs; ++k) {
                const double* b = b_col(k);
                double* x = x_col(k);
                for (int i = 0; i < nr; ++i) x[i] = b[i];
                for (int i = nr + z0; i < ntot; ++i) x[i] = b[i];
            }
            const int n0 = y_known != nullptr && nrhs == 1 ? std::clamp(n_known, 0, nq) : 0;
            if (n0 > 0) {
                // The known rows of the forward solve, then the rest of it.
                std::copy(y_known, y_known + n0, dq + nr);
                small_blas::tbtrs_upper_forward_from(nq, kd, n0, ufac, body.band_rows, dq + nr);
            } else if (nq > z0) {
                small_blas::tbtrs('U', 'T', nq - z0, kd, nrhs, ufac + static_cast<long>(z0) * body.band_rows,
                                  body.band_rows, dq + nr + z0, ld_dq);
            }
            for (int k = 1; k <= nrhs; ++k) {
                const double* b = b_col(k);
                double* x = x_col(k);
                const int first = z0 + small_blas::leading_zeros(b + nr + z0, nq - z0);
                if (first < nq)
                    small_blas::gemv('T', nq - first, nr, -1.0, body.workqr.ptr(first + 1, 1), nq, x + nr + first,
                                     1.0, x);
            }
        }
        small_blas::potrs('U', nr, nrhs, body.workrr.data(), nr, dq, ld_dq);
        if (q0 < nq && nr <= 6 && backward_left != nullptr) {
            *backward_left = true;
        } else if (q0 < nq && nr <= 6) {
            for (int k = 1; k <= nrhs; ++k) frame_coupled_backward(body, q0, x_col(k));
        } else if (q0 < nq) {
            double* xq0 = dq + nr + q0;
            small_blas::gemm('N', 'N', nq - q0, nrhs, nr, -1.0, body.workqr.ptr(q0 + 1, 1), nq, dq, ld_dq, 1.0, xq0,
                             ld_dq);
            small_blas::tbtrs('U', 'N', nq - q0, kd, nrhs, ufac + static_cast<long>(q0) * body.band_rows,
                              body.band_rows, xq0, ld_dq);
        }
    }
}

}  // namespace

// ---- The elastic rows' pass of the condensation ------------------------------------

namespace detail {

template <bool joint>
void condense_band_rows(int nq, int kd, const double* ab, int ldab, const double* keffqr, const double* bq,
                        double* v_out, double* y, double (&vtv)[6][6], double (&vty)[6]) {
    using small_blas::detail::load2;
    using small_blas::detail::pair2;
    constexpr int nr = 6, nb = joint ? nr + 1 : nr;
    static thread_local std::vector<double> rows;
    if (rows.size() < static_cast<std::size_t>(nq) * nb) rows.resize(static_cast<std::size_t>(nq) * nb);
    double* w = rows.data();
    for (int i = 0; i < nq; ++i) {
        double* wi = w + static_cast<long>(i) * nb;
        for (int k = 0; k < nr; ++k) wi[k] = keffqr[i + static_cast<long>(k) * nq];
        if (joint) wi[nr] = bq[i];
    }
    // sv[p][j]: the sums of V(:, 2p) V(:, j) and V(:, 2p+1) V(:, j) for j >=
    // 2p (the upper triangle of V^T V, whose lower one is the same sums of
    // the same products); sr[p] those of V(:, 2p) y and V(:, 2p+1) y.
    pair2 sv[3][nr] = {};
    pair2 sr[3] = {};
    small_blas::tbtrs_upper_forward_rows<nb>(nq, kd, ab, ldab, w, [&](int, const double* wi) {
        const pair2 v[3] = {load2(wi), load2(wi + 2), load2(wi + 4)};
        for (int p = 0; p < 3; ++p)
            for (int j = 2 * p; j < nr; ++j) {
                const pair2 vj = {wi[j], wi[j]};
                sv[p][j] += v[p] * vj;
            }
        if (joint) {
            const pair2 yi = {wi[nr], wi[nr]};
            for (int p = 0; p < 3; ++p) sr[p] += v[p] * yi;
        }
    });
    for (int i = 0; i < nq; ++i) {
        const double* wi = w + static_cast<long>(i) * nb;
        for (int k = 0; k < nr; ++k) v_out[i + static_cast<long>(k) * nq] = wi[k];
        if (joint) y[i] = wi[nr];
    }
    // The pair of sums (2p, 2p+1) with column j holds (a, j) for a = 2p, 2p+1.
    for (int a = 0; a < nr; ++a)
        for (int b = a; b < nr; ++b) vtv[a][b] = b >= 2 * (a / 2) ? sv[a / 2][b][a % 2] : sv[b / 2][a][b % 2];
    for (int a = 0; a < nr; ++a) vty[a] = joint ? sr[a / 2][a % 2] : 0.0;
}

template void condense_band_rows<true>(int, int, const double*, int, const double*, const double*, double*, double*,
                                       double (&)[6][6], double (&)[6]);
template void condense_band_rows<false>(int, int, const double*, int, const double*, const double*, double*,
                                        double*, double (&)[6][6], double (&)[6]);

namespace {

// The forward solve's sums of one row: lanes (V1..V4) and (V5, V6, y, 0).
struct row_sums_avx {
    __m256d lo, hi;
    [[gnu::target("avx"), gnu::always_inline]] inline void start(const double* wi) {
        lo = _mm256_loadu_pd(wi);
        hi = _mm256_loadu_pd(wi + 4);
    }
    [[gnu::target("avx"), gnu::always_inline]] inline void subtract(double u, const double* wj) {
        const __m256d u4 = _mm256_set1_pd(u);
        lo = _mm256_sub_pd(lo, _mm256_mul_pd(u4, _mm256_loadu_pd(wj)));
        hi = _mm256_sub_pd(hi, _mm256_mul_pd(u4, _mm256_loadu_pd(wj + 4)));
    }
    [[gnu::target("avx"), gnu::always_inline]] inline void finish(double d, double* wi) const {
        const __m256d d4 = _mm256_set1_pd(d);
        _mm256_storeu_pd(wi, _mm256_div_pd(lo, d4));
        _mm256_storeu_pd(wi + 4, _mm256_div_pd(hi, d4));
    }
};

// The sums over the rows of V and y: a[j] (V1..V4) V_j for j = 1..6 and
// a[6] (V1..V4) y; b[j] (V5, V6, y, 0) V_(5+j), j = 0, 1.
struct product_sums_avx {
    __m256d a[7], b[2];
    [[gnu::target("avx"), gnu::always_inline]] inline void add(const double* wi) {
        const __m256d lo = _mm256_loadu_pd(wi), hi = _mm256_loadu_pd(wi + 4);
        for (int j = 0; j < 7; ++j) a[j] = _mm256_add_pd(a[j], _mm256_mul_pd(lo, _mm256_set1_pd(wi[j])));
        for (int j = 0; j < 2; ++j) b[j] = _mm256_add_pd(b[j], _mm256_mul_pd(hi, _mm256_set1_pd(wi[4 + j])));
    }
};

// The rows of eight of the AVX pass from KEFFQR (nq x 6) and b_q (zero
// without joint), four rows at a time through the transposes of blocks of
// four by four.
template <bool joint>
[[gnu::target("avx")]] inline void rows_of_columns_avx(int nq, const double* keffqr, const double* bq, double* w) {
    constexpr int nr = 6, nb = 8;
    int r4 = 0;
    for (; r4 + 3 < nq; r4 += 4) {
        __m256d c[8];
        for (int k = 0; k < nr; ++k) c[k] = _mm256_loadu_pd(keffqr + r4 + static_cast<long>(k) * nq);
        c[6] = joint ? _mm256_loadu_pd(bq + r4) : _mm256_setzero_pd();
        c[7] = _mm256_setzero_pd();
        __m256d rw[8];
        transpose4(c, rw);
        transpose4(c + 4, rw + 4);
        for (int r = 0; r < 4; ++r) {
            _mm256_storeu_pd(w + static_cast<long>(r4 + r) * nb, rw[r]);
            _mm256_storeu_pd(w + static_cast<long>(r4 + r) * nb + 4, rw[4 + r]);
        }
    }
    for (int i = r4; i < nq; ++i) {
        double* wi = w + static_cast<long>(i) * nb;
        for (int k = 0; k < nr; ++k) wi[k] = keffqr[i + static_cast<long>(k) * nq];
        wi[nr] = joint ? bq[i] : 0.0;
        wi[nr + 1] = 0.0;
    }
}

// V and y back into columns from the rows of eight, the same way.
template <bool joint>
[[gnu::target("avx")]] inline void columns_of_rows_avx(int nq, const double* w, double* v_out, double* y) {
    constexpr int nr = 6, nb = 8;
    int r4 = 0;
    for (; r4 + 3 < nq; r4 += 4) {
        __m256d rw[8], c[8];
        for (int r = 0; r < 4; ++r) {
            rw[r] = _mm256_loadu_pd(w + static_cast<long>(r4 + r) * nb);
            rw[4 + r] = _mm256_loadu_pd(w + static_cast<long>(r4 + r) * nb + 4);
        }
        transpose4(rw, c);
        transpose4(rw + 4, c + 4);
        for (int k = 0; k < nr; ++k) _mm256_storeu_pd(v_out + r4 + static_cast<long>(k) * nq, c[k]);
        if (joint) _mm256_storeu_pd(y + r4, c[6]);
    }
    for (int r = r4; r < nq; ++r) {
        const double* wi = w + static_cast<long>(r) * nb;
        for (int k = 0; k < nr; ++k) v_out[r + static_cast<long>(k) * nq] = wi[k];
        if (joint) y[r] = wi[nr];
    }
}

// The leading rows of the rows of eight that are zero in their first seven.
inline int leading_zero_rows8(int nq, const double* w) {
    int first = 0;
    for (; first < nq; ++first) {
        bool zero = true;
        for (int k = 0; k < 7; ++k) zero = zero && w[static_cast<long>(first) * 8 + k] == 0.0;
        if (!zero) break;
    }
    return first;
}

// The sums of product_sums_avx into the triangle of V^T V and V^T y.
[[gnu::target("avx")]] inline void sums_out_avx(const product_sums_avx& ps, bool joint, double (&vtv)[6][6],
                                                double (&vty)[6]) {
    constexpr int nr = 6;
    alignas(32) double a[7][4], b[2][4];
    for (int j = 0; j < 7; ++j) _mm256_store_pd(a[j], ps.a[j]);
    for (int j = 0; j < 2; ++j) _mm256_store_pd(b[j], ps.b[j]);
    for (int p = 0; p < nr; ++p)
        for (int q = p; q < nr; ++q) vtv[p][q] = p < 4 ? a[q][p] : b[q - 4][p - 4];
    for (int p = 0; p < nr; ++p) vty[p] = joint ? (p < 4 ? a[6][p] : b[p - 4][2]) : 0.0;
}

}  // namespace

// The pass of condense_band_rows on rows of eight: V1..V6, y (zero without
// joint), zero. Each lane has the operations of its column in the two-wide
// pass (that of upper_forward_rows with two rows at a time), each sum those
// of its lane there, in the same order of the rows: the products are the
// same products (a times b is b times a to the last bit).
template <bool joint>
[[gnu::target("avx")]] void condense_band_rows_avx(int nq, int kd, const double* ab, int ldab, const double* keffqr,
                                                   const double* bq, double* v_out, double* y,
                                                   double (&vtv)[6][6], double (&vty)[6]) {
    constexpr int nb = 8;
    static thread_local std::vector<double> rows;
    if (rows.size() < static_cast<std::size_t>(nq) * nb) rows.resize(static_cast<std::size_t>(nq) * nb);
    double* w = rows.data();
    rows_of_columns_avx<joint>(nq, keffqr, bq, w);
    // The leading rows that are zero in every column.
    const int first = leading_zero_rows8(nq, w);
    product_sums_avx ps;
    for (auto& x : ps.a) x = _mm256_setzero_pd();
    for (auto& x : ps.b) x = _mm256_setzero_pd();
    auto col = [&](int i) { return ab + static_cast<long>(i) * ldab + kd - i; };  // col(i)[j] = U(j, i)
    auto j_from = [&](int i) { return i - kd > first ? i - kd : first; };
    auto wrow = [&](int i) { return w + static_cast<long>(i) * nb; };
    int i = first;
    for (; i + 1 < nq; i += 2) {
        const double *u0 = col(i), *u1 = col(i + 1);
        double *w0 = wrow(i), *w1 = wrow(i + 1);
        row_sums_avx a, b;
        a.start(w0);
        b.start(w1);
        const int j0 = j_from(i), j1 = j_from(i + 1);
        for (int j = j0; j < j1 && j < i; ++j) a.subtract(u0[j], wrow(j));
        for (int j = j1; j < i; ++j) {
            const double* wj = wrow(j);
            a.subtract(u0[j], wj);
            b.subtract(u1[j], wj);
        }
        a.finish(u0[i], w0);
        if (j1 <= i) b.subtract(u1[i], w0);
        b.finish(u1[i + 1], w1);
        ps.add(w0);
        ps.add(w1);
    }
    if (i < nq) {
        const double* u0 = col(i);
        double* w0 = wrow(i);
        row_sums_avx a;
        a.start(w0);
        for (int j = j_from(i); j < i; ++j) a.subtract(u0[j], wrow(j));
        a.finish(u0[i], w0);
        ps.add(w0);
    }
    columns_of_rows_avx<joint>(nq, w, v_out, y);
    sums_out_avx(ps, joint, vtv, vty);
}

namespace {

// The forward solve of the AVX pass on m bodies' rows of eight from row
// first, the rows of the m solves side by side.
template <int m>
[[gnu::target("avx")]] inline void forward_rows_side_by_side(int nq, int kd, int ldab, int first,
                                                            const double* const* ab, double* const* w) {
    constexpr int nb = 8;
    auto j_from = [&](int i) { return i - kd > first ? i - kd : first; };
    int i = first;
    for (; i + 1 < nq; i += 2) {
        const double *u0[m], *u1[m];
        double *w0[m], *w1[m];
        row_sums_avx a[m], b[m];
        for (int k = 0; k < m; ++k) {
            u0[k] = ab[k] + static_cast<long>(i) * ldab + kd - i;
            u1[k] = u0[k] + ldab - 1;
            w0[k] = w[k] + static_cast<long>(i) * nb;
            w1[k] = w0[k] + nb;
            a[k].start(w0[k]);
            b[k].start(w1[k]);
        }
        const int j0 = j_from(i), j1 = j_from(i + 1);
        for (int j = j0; j < j1 && j < i; ++j)
            for (int k = 0; k < m; ++k) a[k].subtract(u0[k][j], w[k] + static_cast<long>(j) * nb);
        for (int j = j1; j < i; ++j)
            for (int k = 0; k < m; ++k) {
                const double* wj = w[k] + static_cast<long>(j) * nb;
                a[k].subtract(u0[k][j], wj);
                b[k].subtract(u1[k][j], wj);
            }
        for (int k = 0; k < m; ++k) {
            a[k].finish(u0[k][i], w0[k]);
            if (j1 <= i) b[k].subtract(u1[k][i], w0[k]);
            b[k].finish(u1[k][i + 1], w1[k]);
        }
    }
    if (i < nq)
        for (int k = 0; k < m; ++k) {
            const double* u0 = ab[k] + static_cast<long>(i) * ldab + kd - i;
            double* wi = w[k] + static_cast<long>(i) * nb;
            row_sums_avx a;
            a.start(wi);
            for (int j = j_from(i); j < i; ++j) a.subtract(u0[j], w[k] + static_cast<long>(j) * nb);
            a.finish(u0[i], wi);
        }
}

}  // namespace

[[gnu::target("avx")]] bool condense_band_rows_avx_side_by_side(int m, int nq, int kd, int ldab,
                                                                const double* const* ab, const double* const* keffqr,
                                                                const double* const* bq, double* const* v,
                                                                double* const* y, double (*vtv)[6][6],
                                                                double (*vty)[6]) {
    constexpr int nb = 8;
    if (m < 2 || m > 4) return false;
    static thread_local std::vector<double> rows;
    const std::size_t per_body = static_cast<std::size_t>(nq) * nb;
    if (rows.size() < per_body * m) rows.resize(per_body * m);
    double* w[4];
    int first = 0;
    for (int k = 0; k < m; ++k) {
        w[k] = rows.data() + per_body * k;
        rows_of_columns_avx<true>(nq, keffqr[k], bq[k], w[k]);
        const int f = leading_zero_rows8(nq, w[k]);
        if (k > 0 && f != first) return false;
        first = f;
    }
    switch (m) {
        case 4: forward_rows_side_by_side<4>(nq, kd, ldab, first, ab, w); break;
        case 3: forward_rows_side_by_side<3>(nq, kd, ldab, first, ab, w); break;
        default: forward_rows_side_by_side<2>(nq, kd, ldab, first, ab, w); break;
    }
    // The sums of every body over its rows in their order.
    for (int k = 0; k < m; ++k) {
        product_sums_avx ps;
        for (auto& x : ps.a) x = _mm256_setzero_pd();
        for (auto& x : ps.b) x = _mm256_setzero_pd();
        for (int i = first; i < nq; ++i) ps.add(w[k] + static_cast<long>(i) * nb);
        columns_of_rows_avx<true>(nq, w[k], v[k], y[k]);
        sums_out_avx(ps, true, vtv[k], vty[k]);
    }
    return true;
}

template void condense_band_rows_avx<true>(int, int, const double*, int, const double*, const double*, double*,
                                           double*, double (&)[6][6], double (&)[6]);
template void condense_band_rows_avx<false>(int, int, const double*, int, const double*, const double*, double*,
                                            double*, double (&)[6][6], double (&)[6]);

}  // namespace detail

}  // namespace body
