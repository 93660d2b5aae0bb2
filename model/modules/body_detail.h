// Helpers shared by the source files of module body: BLAS products that
// accept empty blocks, views of a body's vectors and matrix blocks.
#pragma once

#include <algorithm>

#include "lapack_prototypes.h"
#include "small_blas.h"
#include "model/modules/body_typesnvars.h"

namespace body::detail {

// Leading dimension handed to BLAS and LAPACK for an array of n rows.
inline int ld(int n) { return std::max(1, n); }

// Products whose sums run over at most this many terms (the columns of A in
// gemv, the inner dimension of gemm) run as plain loops: their loops run
// along the long dimension, where the call of the library costs more than
// the arithmetic. Long sums stay with the library.
constexpr int short_sum = 16;

// y = alpha*op(A)*x + beta*y, A m x n; nothing when the product is empty.
inline void gemv(char trans, int m, int n, double alpha, const double* a, int lda, const double* x, double beta,
                 double* y) {
    const int ny = trans == 'N' ? m : n;
    if (ny < 1) return;
    if (m < 1 || n < 1) {
        for (int i = 0; i < ny; ++i) y[i] = beta == 0.0 ? 0.0 : beta * y[i];
        return;
    }
    if ((trans == 'N' ? n : m) <= short_sum) {
        small_blas::gemv(trans, m, n, alpha, a, lda, x, beta, y);
        return;
    }
    const int one = 1;
    const int lda1 = ld(lda);
    dgemv_(&trans, &m, &n, &alpha, a, &lda1, x, &one, &beta, y, &one);
}

// C = alpha*op(A)*op(B) + beta*C, C m x n, inner dimension k.
inline void gemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                 int ldb, double beta, double* c, int ldc) {
    if (m < 1 || n < 1) return;
    if (k < 1) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) {
                double& x = c[static_cast<long>(j) * ldc + i];
                x = beta == 0.0 ? 0.0 : beta * x;
            }
        return;
    }
    if (k <= short_sum) {
        small_blas::gemm(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        return;
    }
    const int lda1 = ld(lda), ldb1 = ld(ldb), ldc1 = ld(ldc);
    dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda1, b, &ldb1, &beta, c, &ldc1);
}

// Entries first..last (1-based) of a vector.
inline vec_view view_of(farray<double, 1>& a, int first, int last) {
    const int n = std::max(0, last - first + 1);
    return vec_view{n > 0 ? a.data() + (first - 1) : nullptr, n};
}

// Rows i0..i1 and columns j0..j1 (1-based) of a matrix.
inline mat_view block_of(farray<double, 2>& a, int i0, int i1, int j0, int j1) {
    const int m = std::max(0, i1 - i0 + 1);
    const int n = std::max(0, j1 - j0 + 1);
    const int lda = a.size(1);
    double* p = (m > 0 && n > 0) ? a.data() + (static_cast<long>(j0 - 1) * lda + (i0 - 1)) : nullptr;
    return mat_view{p, lda, m, n};
}

// The column groups of the band of KQQ, CQQ and MQQ in body.qq_groups and
// their entries in body.qq_blocks, from the matrices and their band
// body.qq_band (see body_type::qq_groups); body.qq_band becomes the band
// within which the groups take their rows, at least the band.
constexpr int band_group_columns = 8;
void band_column_groups(body_type& body);

// The elastic band product of the residual over one group of columns
// (body_type::qq_groups): for the rows i = r0..r1 (from 0) in turn, res[i]
// takes, column p = 0..ncol-1 after column p-1, the sum
// (k[p*step + i] x[p] + c[p*step + i] xd[p]) + m[p*step + i] xdd[p], where
// k, c and m hold the group's entries of KQQ, CQQ and MQQ column after
// column, step apart. The residual takes one build, the same bits with
// either; the tests take both.
void band_group_rows_sse2(const double* k, const double* c, const double* m, long step, int ncol, const double* x,
                          const double* xd, const double* xdd, int r0, int r1, double* res);
// The same with four rows to a register; only on a processor with AVX.
void band_group_rows_avx(const double* k, const double* c, const double* m, long step, int ncol, const double* x,
                         const double* xd, const double* xdd, int r0, int r1, double* res);

// body.qq_nodes from KQQ, CQQ and MQQ where they have its pattern (see
// body_type::qq_nodes), otherwise body.qq_nodes deallocated; true where
// made.
bool band_node_blocks(body_type& body);

// The elastic rows of the residual of a body of six frame coordinates and
// nnode elastic nodes from its node blocks w (body_type::qq_nodes), in one
// pass over the nodes: row i of node n (from 0) is
//   res[i] = -qext[i] + qv[i]
//            + T(n, i)                                  (n > 0)
//            + (K x + C xd + M xdd) over the columns of node n, in order
//            + the same over the columns of node n+1, in order (n < nnode-1)
//            + a[j] mq[j*ldmq + i], j = 0..5 in order,
// each column's term (K(i, p) x[p] + C(i, p) xd[p]) + M(i, p) xdd[p], and
// T(n, i) the sum of the six terms of the columns of node n-1 taken from
// the block beside the diagonal as its transpose, pairwise:
// ((t0 + t1) + (t2 + t3)) + (t4 + t5). frame[j] gets the sum over the
// nodes in order of each node's six products mq[j*ldmq + i] xdd[i],
// pairwise as T, from 0.0. The plain build and the AVX build (four rows to
// a register, no fused multiply-add; only on a processor with AVX) give
// the same bits.
void node_band_rows(int nnode, const double* w, const double* x, const double* xd, const double* xdd,
                    const double* qext, const double* qv, const double* mq, long ldmq, const double* a, double* res,
                    double* frame);
void node_band_rows_avx(int nnode, const double* w, const double* x, const double* xd, const double* xdd,
                        const double* qext, const double* qv, const double* mq, long ldmq, const double* a,
                        double* res, double* frame);

// The frame terms of the update (body_update_t) of a body of three frame
// rotations and three translations by AVX passes (the element terms with
// the frame sums in registers and each element's MRQ and MTQ turned into
// columns of four rows, and frame_rows_avx), which give the plain passes'
// bits; true where the processor has AVX. The tests set it to hold the two
// side by side.
extern bool frame_terms_avx;

// The elastic rows of the frame terms of a body of six frame coordinates
// from MQR (mq, nq x 6): qq[i] = ((q0 + MQR(i, 1) g[0]) + MQR(i, 2) g[1]) +
// MQR(i, 3) g[2], q0 0.0 with clear_loads, otherwise qq[i]; KEFFQR (kqr,
// nq x 6) = cm_f MQR and KEFFRQ (krq, 6 x nq) its transpose; four rows to
// a register (no fused multiply-add; only on a processor with AVX).
void frame_rows_avx(int nq, double cm_f, const double (&g)[3], bool clear_loads, const double* mq, double* qq,
                    double* kqr, double* krq);

// The elastic rows' pass of the banded condensation of a body of six frame
// rows: with KEFFQQ = U^T U (U in band storage ab, kd superdiagonals), V =
// U^-T KEFFQR into v (nq x 6, leading dimension nq) and the upper triangle
// of V^T V into vtv (vtv[a][b], a <= b); with joint also y = U^-T b_q into
// y and V^T y into vty. Each entry has the operations of the solve by tbtrs
// and of the sums by gemm and gemv in their order: the sums run over the
// rows of V in the order the pass solves them, leading rows that are zero
// in every column left out. The plain build takes the columns two to a
// register, the AVX build (no fused multiply-add; only where the processor
// has AVX) four: both give the same bits.
template <bool joint>
void condense_band_rows(int nq, int kd, const double* ab, int ldab, const double* keffqr, const double* bq,
                        double* v, double* y, double (&vtv)[6][6], double (&vty)[6]);
template <bool joint>
[[gnu::target("avx")]] void condense_band_rows_avx(int nq, int kd, const double* ab, int ldab, const double* keffqr,
                                                   const double* bq, double* v, double* y, double (&vtv)[6][6],
                                                   double (&vty)[6]);

// condense_band_rows_avx<true> on m (2 to 4) bodies of nq elastic rows and
// one band at once (ab[k], keffqr[k], bq[k] into v[k], y[k], vtv[k],
// vty[k]), whose forward solves go side by side, so that their chains of
// divisions advance together; each body gets the bits it gets alone. False,
// with nothing done, where the bodies' leading rows that are zero in every
// column differ in number.
[[gnu::target("avx")]] bool condense_band_rows_avx_side_by_side(int m, int nq, int kd, int ldab,
                                                                const double* const* ab, const double* const* keffqr,
                                                                const double* const* bq, double* const* v,
                                                                double* const* y, double (*vtv)[6][6],
                                                                double (*vty)[6]);

}  // namespace body::detail
