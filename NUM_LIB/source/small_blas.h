// Matrix-vector and matrix-matrix products of BLAS's interface as plain
// loops, for the small operands of the element and body computations (3 to
// a few dozen rows), where the call of the library costs more than the
// arithmetic. Column-major storage with leading dimensions as in BLAS; a
// beta of zero overwrites the output without reading it. The sums run in
// index order; they may differ from the library's in the last digits.
#pragma once

namespace small_blas {

// y = alpha*op(A)*x + beta*y, A m x n with leading dimension lda, unit strides.
inline void gemv(char trans, int m, int n, double alpha, const double* a, int lda, const double* x, double beta,
                 double* y) {
    if (trans == 'N' || trans == 'n') {
        if (m < 1) return;
        if (beta == 0.0) {
            for (int i = 0; i < m; ++i) y[i] = 0.0;
        } else if (beta != 1.0) {
            for (int i = 0; i < m; ++i) y[i] *= beta;
        }
        if (alpha == 0.0) return;
        for (int j = 0; j < n; ++j) {
            const double t = alpha * x[j];
            const double* col = a + static_cast<long>(j) * lda;
            for (int i = 0; i < m; ++i) y[i] += t * col[i];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double* col = a + static_cast<long>(j) * lda;
            double s = 0.0;
            for (int i = 0; i < m; ++i) s += col[i] * x[i];
            y[j] = beta == 0.0 ? alpha * s : alpha * s + beta * y[j];
        }
    }
}

// y = alpha*op(A)*x + beta*y, A m x n with kl rows below and ku rows above
// the diagonal in band storage as BLAS's gbmv: A(i, j) at
// a[(ku + i - j) + j*lda], lda >= kl + ku + 1, unit strides. The sums run in
// the order of gemv above, so the result is gemv's on the full matrix.
inline void gbmv(char trans, int m, int n, int kl, int ku, double alpha, const double* a, int lda, const double* x,
                 double beta, double* y) {
    if (trans == 'N' || trans == 'n') {
        if (m < 1) return;
        if (beta == 0.0) {
            for (int i = 0; i < m; ++i) y[i] = 0.0;
        } else if (beta != 1.0) {
            for (int i = 0; i < m; ++i) y[i] *= beta;
        }
        if (alpha == 0.0) return;
        for (int j = 0; j < n; ++j) {
            const int i0 = j - ku > 0 ? j - ku : 0;
            const int i1 = j + kl < m - 1 ? j + kl : m - 1;
            const double t = alpha * x[j];
            const double* col = a + static_cast<long>(j) * lda + (ku - j);
            for (int i = i0; i <= i1; ++i) y[i] += t * col[i];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const int i0 = j - ku > 0 ? j - ku : 0;
            const int i1 = j + kl < m - 1 ? j + kl : m - 1;
            const double* col = a + static_cast<long>(j) * lda + (ku - j);
            double s = 0.0;
            for (int i = i0; i <= i1; ++i) s += col[i] * x[i];
            y[j] = beta == 0.0 ? alpha * s : alpha * s + beta * y[j];
        }
    }
}

// C = alpha*op(A)*op(B) + beta*C, C m x n, inner dimension k.
inline void gemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                 int ldb, double beta, double* c, int ldc) {
    const bool at = ta == 'T' || ta == 't';
    const bool bt = tb == 'T' || tb == 't';
    for (int j = 0; j < n; ++j) {
        double* cj = c + static_cast<long>(j) * ldc;
        if (beta == 0.0) {
            for (int i = 0; i < m; ++i) cj[i] = 0.0;
        } else if (beta != 1.0) {
            for (int i = 0; i < m; ++i) cj[i] *= beta;
        }
        if (alpha == 0.0) continue;
        if (!at) {
            // Column j of C gathers the columns of A.
            for (int l = 0; l < k; ++l) {
                const double blj = bt ? b[j + static_cast<long>(l) * ldb] : b[l + static_cast<long>(j) * ldb];
                const double t = alpha * blj;
                const double* al = a + static_cast<long>(l) * lda;
                for (int i = 0; i < m; ++i) cj[i] += t * al[i];
            }
        } else {
            for (int i = 0; i < m; ++i) {
                const double* ai = a + static_cast<long>(i) * lda;
                double s = 0.0;
                if (bt)
                    for (int l = 0; l < k; ++l) s += ai[l] * b[j + static_cast<long>(l) * ldb];
                else
                    for (int l = 0; l < k; ++l) s += ai[l] * b[l + static_cast<long>(j) * ldb];
                cj[i] += alpha * s;
            }
        }
    }
}

// x . y over n entries of unit stride.
inline double dot(int n, const double* x, const double* y) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += x[i] * y[i];
    return s;
}

}  // namespace small_blas
