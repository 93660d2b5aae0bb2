// Matrix-vector and matrix-matrix products of BLAS's interface as plain
// loops, for the small operands of the element and body computations (3 to
// a few dozen rows), where the call of the library costs more than the
// arithmetic. Column-major storage with leading dimensions as in BLAS; a
// beta of zero overwrites the output without reading it. The sums run in
// index order; they may differ from the library's in the last digits.
// Beside them the solutions with a Cholesky factor of LAPACK's interface
// (dense and banded, several right-hand sides in one call).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace small_blas {

// Whether the eight entries v[0..8) are zeros, tested together on their
// bits: with either_sign zeros of either sign, else only +0 (a -0 then
// counts as an entry).
inline bool eight_zeros(const double* v, bool either_sign) {
    std::uint64_t bits = 0;
    for (int e = 0; e < 8; ++e) {
        std::uint64_t b;
        std::memcpy(&b, v + e, sizeof b);
        bits |= either_sign ? b << 1 : b;
    }
    return bits == 0;
}

// The number of leading entries of v[0..n) that are zero (of either sign).
// Runs of eight entries whose bits are all zero are passed over whole.
inline int leading_zeros(const double* v, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8)
        if (!eight_zeros(v + k, false)) break;
    while (k < n && v[k] == 0.0) ++k;
    return k;
}

namespace detail {

// Pairs of doubles, the width of the vector registers every x86-64 has: two
// columns of a solve go through one register, each lane with the operations
// of its own column.
typedef double pair2 __attribute__((vector_size(16)));
inline pair2 load2(const double* p) {
    pair2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store2(double* p, pair2 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace detail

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
        // Four columns at a time (two for the rest), so that their sums
        // advance together.
        int j = 0;
        for (; j + 3 < n; j += 4) {
            const double* c0 = a + static_cast<long>(j) * lda;
            const double* c1 = c0 + lda;
            const double* c2 = c1 + lda;
            const double* c3 = c2 + lda;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int i = 0; i < m; ++i) {
                s0 += c0[i] * x[i];
                s1 += c1[i] * x[i];
                s2 += c2[i] * x[i];
                s3 += c3[i] * x[i];
            }
            const double s[4] = {s0, s1, s2, s3};
            for (int l = 0; l < 4; ++l) y[j + l] = beta == 0.0 ? alpha * s[l] : alpha * s[l] + beta * y[j + l];
        }
        if (j + 1 < n) {
            const double* c0 = a + static_cast<long>(j) * lda;
            const double* c1 = c0 + lda;
            double s0 = 0.0, s1 = 0.0;
            for (int i = 0; i < m; ++i) {
                s0 += c0[i] * x[i];
                s1 += c1[i] * x[i];
            }
            y[j] = beta == 0.0 ? alpha * s0 : alpha * s0 + beta * y[j];
            y[j + 1] = beta == 0.0 ? alpha * s1 : alpha * s1 + beta * y[j + 1];
            j += 2;
        }
        for (; j < n; ++j) {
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
        } else if (!bt) {
            // Column j of C takes the transposed product of gemv above.
            gemv('T', k, m, alpha, a, lda, b + static_cast<long>(j) * ldb, 1.0, cj);
        } else {
            for (int i = 0; i < m; ++i) {
                const double* ai = a + static_cast<long>(i) * lda;
                double s = 0.0;
                for (int l = 0; l < k; ++l) s += ai[l] * b[j + static_cast<long>(l) * ldb];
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

// The sums of a vector given at a list of rows with up to four columns of a
// matrix at the same rows: out[c*ldo] += s_c, where s_c is the sum over e =
// 0 .. len-1 of g[row[e]] * x[row[e] + c*ldx] in the order of e (from zero),
// c = 0 .. width-1 (width 1 to 4).
struct gathered_sums_task {
    const int* row = nullptr;
    int len = 0;
    const double* g = nullptr;
    const double* x = nullptr;
    long ldx = 0;
    double* out = nullptr;
    int width = 1;
};

namespace detail {

[[gnu::always_inline]] inline void gathered_sums_out(const gathered_sums_task& t, const double* s, int width,
                                                   long ldo) {
    for (int c = 0; c < width; ++c) t.out[c * ldo] += s[c];
}

template <int wa, int wb>
[[gnu::always_inline]] inline void gathered_sums_pair(const gathered_sums_task& a, const gathered_sums_task& b,
                                                    long ldo) {
    double sa[wa] = {}, sb[wb] = {};
    const int n = a.len < b.len ? a.len : b.len;
    int e = 0;
    for (; e < n; ++e) {
        const int ka = a.row[e], kb = b.row[e];
        const double ga = a.g[ka], gb = b.g[kb];
        for (int c = 0; c < wa; ++c) sa[c] += ga * a.x[ka + c * a.ldx];
        for (int c = 0; c < wb; ++c) sb[c] += gb * b.x[kb + c * b.ldx];
    }
    for (int f = e; f < a.len; ++f) {
        const int k = a.row[f];
        const double gk = a.g[k];
        for (int c = 0; c < wa; ++c) sa[c] += gk * a.x[k + c * a.ldx];
    }
    for (int f = e; f < b.len; ++f) {
        const int k = b.row[f];
        const double gk = b.g[k];
        for (int c = 0; c < wb; ++c) sb[c] += gk * b.x[k + c * b.ldx];
    }
    gathered_sums_out(a, sa, wa, ldo);
    gathered_sums_out(b, sb, wb, ldo);
}

template <int w>
[[gnu::always_inline]] inline void gathered_sums_one(const gathered_sums_task& a, long ldo) {
    double s[w] = {};
    for (int e = 0; e < a.len; ++e) {
        const int k = a.row[e];
        const double gk = a.g[k];
        for (int c = 0; c < w; ++c) s[c] += gk * a.x[k + c * a.ldx];
    }
    gathered_sums_out(a, s, w, ldo);
}

template <int wa>
[[gnu::always_inline]] inline void gathered_sums_pair_a(const gathered_sums_task& a, const gathered_sums_task& b,
                                                      long ldo) {
    switch (b.width) {
        case 4: gathered_sums_pair<wa, 4>(a, b, ldo); break;
        case 3: gathered_sums_pair<wa, 3>(a, b, ldo); break;
        case 2: gathered_sums_pair<wa, 2>(a, b, ldo); break;
        default: gathered_sums_pair<wa, 1>(a, b, ldo); break;
    }
}

}  // namespace detail

// The gathered sums of two tasks in one loop, so that the chains of their
// sums advance side by side: every sum with the operations of its own task
// in their order, a's added to its outputs before b's (the same bits as a
// alone, then b alone, also where both add to one output).
[[gnu::always_inline]] inline void gathered_sums_pair(const gathered_sums_task& a, const gathered_sums_task& b,
                                                    long ldo) {
    switch (a.width) {
        case 4: detail::gathered_sums_pair_a<4>(a, b, ldo); break;
        case 3: detail::gathered_sums_pair_a<3>(a, b, ldo); break;
        case 2: detail::gathered_sums_pair_a<2>(a, b, ldo); break;
        default: detail::gathered_sums_pair_a<1>(a, b, ldo); break;
    }
}

// The gathered sums of one task.
[[gnu::always_inline]] inline void gathered_sums(const gathered_sums_task& a, long ldo) {
    switch (a.width) {
        case 4: detail::gathered_sums_one<4>(a, ldo); break;
        case 3: detail::gathered_sums_one<3>(a, ldo); break;
        case 2: detail::gathered_sums_one<2>(a, ldo); break;
        default: detail::gathered_sums_one<1>(a, ldo); break;
    }
}

// Tasks of gathered sums taken two at a time in the order they come; the
// outputs of all of them, ldo apart, are written by the time flush returns.
class gathered_sums_queue {
public:
    explicit gathered_sums_queue(long ldo) : ldo_(ldo) {}
    // The next task, its fields to be set one by one before push (no copy
    // of a whole task through memory).
    gathered_sums_task& next() { return pending_[waiting_]; }
    void add(const gathered_sums_task& t) {
        next() = t;
        push();
    }
    [[gnu::always_inline]] void push() {
        if (++waiting_ < 2) return;
        waiting_ = 0;
        gathered_sums_pair(pending_[0], pending_[1], ldo_);
    }
    void flush() {
        if (waiting_ == 1) gathered_sums(pending_[0], ldo_);
        waiting_ = 0;
    }

private:
    long ldo_;
    gathered_sums_task pending_[2]{};
    int waiting_ = 0;
};

// Whether this processor (and its operating system) runs AVX code: the
// passes of the library and of the model compiled for AVX (four doubles to a
// register, no fused multiply-add) run only where it does.
bool avx_available();

namespace detail {

// Whether this processor runs the passes compiled for AVX (four doubles to a
// register, no fused multiply-add), chosen once when the library loads.
extern const bool solves_have_avx;

// The two solves of potrs with U (n <= 32) on the columns x[0..ncol), four
// at a time through the lanes of an AVX register, eight at a time where
// there are so many, each lane with the operations of the one column loop
// of potrs. Takes the columns in groups of four; returns how many it
// solved (ncol less ncol % 4). Only to be called where solves_have_avx.
int potrs_upper_avx(int n, int ncol, const double* a, int lda, double* const* x);

// The four columns j..j+3 of a dense upper factor U in a (leading dimension
// lda, order n) as one group of the factorisation: their pointers c, their
// first rows f (after their leading zeros) and the entries of the last
// three above row j kept in keep4 (n apart), to be put back if an earlier
// column of the group fails; returns the lowest first row.
inline int column_group(double* a, int lda, int n, int j, double* (&c)[4], int (&f)[4], double* keep4) {
    for (int b = 0; b < 4; ++b) {
        c[b] = a + static_cast<long>(j + b) * lda;
        f[b] = leading_zeros(c[b], j + b);
    }
    for (int b = 1; b < 4; ++b)
        for (int i = f[b]; i < j; ++i) keep4[(b - 1) * static_cast<long>(n) + i] = c[b][i];
    return std::min(std::min(f[0], f[1]), std::min(f[2], f[3]));
}

// The first rows k0 of the sums of entry i in the four columns of a group
// (the later of column i's first row and the column's own); true where all
// four columns reach row i and their sums start in one row.
inline bool same_first_row(int i, const int* first, const int (&f)[4], int (&k0)[4]) {
    bool same = true;
    for (int b = 0; b < 4; ++b) {
        k0[b] = first[i] > f[b] ? first[i] : f[b];
        same = same && i >= f[b] && k0[b] == k0[0];
    }
    return same;
}

}  // namespace detail

// Solves A X = B with the Cholesky factor of LAPACK's dpotrf: A = U**T U
// (uplo 'U') or L L**T ('L'), the factor n x n in a with leading dimension
// lda; the ncol columns of B, each of n rows at x[k], are overwritten by
// those of X. Every row of a solve is its numerator times the reciprocal of
// the diagonal entry, so that the chain from row to row waits for a product,
// not a division.
inline void potrs_columns(char uplo, int n, int ncol, const double* a, int lda, double* const* x_cols) {
    const bool upper = uplo == 'U' || uplo == 'u';
    auto f = [&](int i, int j) { return a[i + static_cast<long>(j) * lda]; };
    int k = 0;
    // With U, four columns at a time (AVX) or two through the lanes of a
    // register (rows up to pair_rows), each lane with the operations of the
    // one column loop below.
    constexpr int pair_rows = 32;
    if (upper && n <= pair_rows) {
        if (detail::solves_have_avx && ncol >= 4) k = detail::potrs_upper_avx(n, ncol, a, lda, x_cols);
        using detail::pair2;
        pair2 w[pair_rows];
        pair2 rd[pair_rows];
        if (k + 1 < ncol)
            for (int j = 0; j < n; ++j) {
                const double r = 1.0 / a[j + static_cast<long>(j) * lda];
                rd[j] = pair2{r, r};
            }
        for (; k + 1 < ncol; k += 2) {
            double* x0 = x_cols[k];
            double* x1 = x_cols[k + 1];
            for (int i = 0; i < n; ++i) w[i] = pair2{x0[i], x1[i]};
            for (int j = 0; j < n; ++j) {
                const double* uj = a + static_cast<long>(j) * lda;
                pair2 s = w[j];
                for (int i = 0; i < j; ++i) s -= pair2{uj[i], uj[i]} * w[i];
                w[j] = s * rd[j];
            }
            for (int j = n - 1; j >= 0; --j) {
                const double* uj = a + static_cast<long>(j) * lda;
                w[j] *= rd[j];
                const pair2 t = w[j];
                for (int i = 0; i < j; ++i) w[i] -= t * pair2{uj[i], uj[i]};
            }
            for (int i = 0; i < n; ++i) {
                x0[i] = w[i][0];
                x1[i] = w[i][1];
            }
        }
    }
    for (; k < ncol; ++k) {
        double* x = x_cols[k];
        if (upper) {
            // U**T y = b by rows, then U x = y by columns. Beyond the orders
            // of the passes of several columns, the sum of a row in four
            // partial sums (rows i = 4m + l in sum l, then (s0 + s1) + (s2 +
            // s3) and the rows left one by one), so that the chain of a
            // long row is a quarter as long.
            for (int j = 0; j < n; ++j) {
                const double* uj = a + static_cast<long>(j) * lda;
                if (n > pair_rows) {
                    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                    int i = 0;
                    for (; i + 3 < j; i += 4) {
                        s0 += uj[i] * x[i];
                        s1 += uj[i + 1] * x[i + 1];
                        s2 += uj[i + 2] * x[i + 2];
                        s3 += uj[i + 3] * x[i + 3];
                    }
                    double p = (s0 + s1) + (s2 + s3);
                    for (; i < j; ++i) p += uj[i] * x[i];
                    x[j] = (x[j] - p) * (1.0 / uj[j]);
                    continue;
                }
                double s = x[j];
                for (int i = 0; i < j; ++i) s -= uj[i] * x[i];
                x[j] = s * (1.0 / uj[j]);
            }
            for (int j = n - 1; j >= 0; --j) {
                const double* uj = a + static_cast<long>(j) * lda;
                x[j] *= 1.0 / uj[j];
                const double t = x[j];
                for (int i = 0; i < j; ++i) x[i] -= t * uj[i];
            }
        } else {
            // L y = b by columns, then L**T x = y by rows.
            for (int j = 0; j < n; ++j) {
                const double* lj = a + static_cast<long>(j) * lda;
                x[j] *= 1.0 / lj[j];
                const double t = x[j];
                for (int i = j + 1; i < n; ++i) x[i] -= t * lj[i];
            }
            for (int j = n - 1; j >= 0; --j) {
                double s = x[j];
                for (int i = j + 1; i < n; ++i) s -= f(i, j) * x[i];
                x[j] = s * (1.0 / f(j, j));
            }
        }
    }
}

// potrs_columns on B n x nrhs with leading dimension ldb.
inline void potrs(char uplo, int n, int nrhs, const double* a, int lda, double* b, int ldb) {
    constexpr int group = 16;
    for (int k = 0; k < nrhs; k += group) {
        double* x[group];
        const int nb = nrhs - k < group ? nrhs - k : group;
        for (int c = 0; c < nb; ++c) x[c] = b + static_cast<long>(k + c) * ldb;
        potrs_columns(uplo, n, nb, a, lda, x);
    }
}

namespace detail {

// The forward solve U**T X = B of the upper band factor for nb columns of n
// rows side by side (w[i*nb + k] is row i of column k), rows from on; the
// rows before first are zero, those from first to from are solved already.
// Row i takes column i of the band storage, where U(j, i), j = i-kd..i-1,
// lie in one run of memory: x_i = (b_i - U(i-kd, i) x_(i-kd) - ... -
// U(i-1, i) x_(i-1)) / U(i, i), the subtractions in that order, those of
// rows before first left out, as in the solve that goes down the columns of
// U**T. The columns go through two at a time.
// After row i is solved, row(i, w + i*nb) is called.
struct no_row_action {
    void operator()(int, const double*) const {}
};
template <int nb, class Row = no_row_action>
inline void upper_forward_rows(int n, int kd, int first, int from, const double* ab, int ldab, double* w,
                               Row&& row = Row{}) {
    constexpr int np = nb / 2;
    constexpr bool odd = nb % 2 != 0;
    // The sums of one row of the solution.
    struct sums {
        pair2 s[np > 0 ? np : 1];
        double s_odd;
        void start(const double* wi) {
            for (int p = 0; p < np; ++p) s[p] = load2(wi + 2 * p);
            s_odd = odd ? wi[nb - 1] : 0.0;
        }
        void subtract(double u, const double* wj) {
            const pair2 u2 = {u, u};
            for (int p = 0; p < np; ++p) s[p] -= u2 * load2(wj + 2 * p);
            if (odd) s_odd -= u * wj[nb - 1];
        }
        void finish(double d, double* wi) const {
            const pair2 d2 = {d, d};
            for (int p = 0; p < np; ++p) store2(wi + 2 * p, s[p] / d2);
            if (odd) wi[nb - 1] = s_odd / d;
        }
    };
    auto col = [&](int i) { return ab + static_cast<long>(i) * ldab + kd - i; };  // col(i)[j] = U(j, i)
    auto j_from = [&](int i) { return i - kd > first ? i - kd : first; };
    auto wrow = [&](int i) { return w + static_cast<long>(i) * nb; };
    // Two rows at a time, so that the sums of the second, which wait for the
    // first only in their last term, advance beside those of the first.
    int i = from;
    for (; i + 1 < n; i += 2) {
        const double *u0 = col(i), *u1 = col(i + 1);
        double *w0 = wrow(i), *w1 = wrow(i + 1);
        sums a, b;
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
        row(i, static_cast<const double*>(w0));
        row(i + 1, static_cast<const double*>(w1));
    }
    if (i < n) {
        const double* u0 = col(i);
        double* w0 = wrow(i);
        sums a;
        a.start(w0);
        for (int j = j_from(i); j < i; ++j) a.subtract(u0[j], wrow(j));
        a.finish(u0[i], w0);
        row(i, static_cast<const double*>(w0));
    }
}

// tbtrs on nb (1 to 8) columns x[0..nb-1] of n rows; forward is the
// triangle solved from the first row down (U**T or L), otherwise from the
// last row up (U or L**T). The forward solve of the upper triangle goes by
// the rows of the solution (upper_forward_rows): more than one column goes
// through w, n rows of nb entries side by side, so that the nb entries of a
// row are one run of memory. Every column has the operations of its own
// solve in the same order, however many go together.
template <int nb>
inline void tbtrs_block(bool upper, bool forward, int n, int kd, const double* ab, int ldab, double* const* x,
                        double* w) {
    double t[nb];
    auto diag = [&](int j) { return upper ? ab[kd + static_cast<long>(j) * ldab] : ab[static_cast<long>(j) * ldab]; };
    if (forward) {
        int first = n;
        for (int k = 0; k < nb; ++k) first = leading_zeros(x[k], first);
        if (upper) {
            if (nb == 1) {
                upper_forward_rows<1>(n, kd, first, first, ab, ldab, x[0]);
            } else {
                for (int i = first; i < n; ++i)
                    for (int k = 0; k < nb; ++k) w[static_cast<long>(i) * nb + k] = x[k][i];
                upper_forward_rows<nb>(n, kd, first, first, ab, ldab, w);
                for (int i = first; i < n; ++i)
                    for (int k = 0; k < nb; ++k) x[k][i] = w[static_cast<long>(i) * nb + k];
            }
        } else {
            for (int j = first; j < n; ++j) {
                const double d = diag(j);
                for (int k = 0; k < nb; ++k) t[k] = x[k][j] = x[k][j] / d;
                const int i1 = j + kd < n - 1 ? j + kd : n - 1;
                const double* lj = ab + static_cast<long>(j) * ldab - j;  // lj[i] = L(i, j)
                for (int k = 0; k < nb; ++k) {
                    double* xk = x[k];
                    const double tk = t[k];
                    for (int i = j + 1; i <= i1; ++i) xk[i] -= lj[i] * tk;
                }
            }
        }
    } else {
        int last = -1;
        for (int k = 0; k < nb; ++k) {
            int l = n - 1;
            while (l > last && x[k][l] == 0.0) --l;
            last = l;
        }
        if (upper && nb == 1) {
            // One column by its rows: x_i = (y_i - U(i, i+kd) x_(i+kd) -
            // ... - U(i, i+1) x_(i+1)) / U(i, i), the subtractions in the
            // order of the solve that goes up the columns of U, those of
            // rows after last left out.
            double* x0 = x[0];
            for (int i = last; i >= 0; --i) {
                const int j1 = i + kd < last ? i + kd : last;
                const double* ui = ab + kd + static_cast<long>(i) * ldab;  // ui[m*(ldab-1)] = U(i, i+m)
                double s = x0[i];
                for (int j = j1; j > i; --j) s -= ui[static_cast<long>(j - i) * (ldab - 1)] * x0[j];
                x0[i] = s / ui[0];
            }
            return;
        }
        for (int j = last; j >= 0; --j) {
            const double d = diag(j);
            for (int k = 0; k < nb; ++k) t[k] = x[k][j] = x[k][j] / d;
            const int i0 = j - kd > 0 ? j - kd : 0;
            if (upper) {
                const double* uj = ab + static_cast<long>(j) * ldab + kd - j;  // uj[i] = U(i, j)
                for (int k = 0; k < nb; ++k) {
                    double* xk = x[k];
                    const double tk = t[k];
                    for (int i = i0; i < j; ++i) xk[i] -= uj[i] * tk;
                }
            } else {
                for (int i = i0; i < j; ++i) {
                    const double l = ab[j - i + static_cast<long>(i) * ldab];  // L(j, i)
                    for (int k = 0; k < nb; ++k) x[k][i] -= l * t[k];
                }
            }
        }
    }
}

}  // namespace detail

// Solves op(A) X = B with a triangular band matrix of LAPACK's dtbtrs, non
// unit diagonal: uplo 'U' holds A upper with kd superdiagonals as
// ab(kd+1+i-j, j), 'L' lower with kd subdiagonals as ab(1+i-j, j) (the
// storage of a banded Cholesky factor of dpbtrf); trans 'N' solves A X = B,
// 'T' A**T X = B. The ncol columns of B, each of n rows at x[k], are
// overwritten by those of X. The leading rows of B that are zero (a lower
// triangle: U**T or L) or its trailing zero rows (an upper one: U or L**T)
// are passed over, as are all rows in front of the first row that is asked
// for: a solve with the upper triangle only down to row n0 is this call on
// the rows n0..n of B with n - n0 + 1 and the factor from its column n0 on.
// Up to eight columns go through the rows together, each with the
// operations of its own solve.
inline void tbtrs_columns(char uplo, char trans, int n, int kd, int ncol, const double* ab, int ldab,
                          double* const* x_cols) {
    if (n < 1 || ncol < 1) return;
    const bool upper = uplo == 'U' || uplo == 'u';
    const bool transposed = trans == 'T' || trans == 't' || trans == 'C' || trans == 'c';
    const bool forward = upper == transposed;
    constexpr int group = 8;
    // Room for the rows of a group side by side (the forward solve of U
    // with more than one column), kept from call to call.
    static thread_local std::vector<double> w_rows;
    const int cols = ncol < group ? ncol : group;
    if (upper && forward && cols > 1 && w_rows.size() < static_cast<std::size_t>(n) * cols)
        w_rows.resize(static_cast<std::size_t>(n) * cols);
    double* w = w_rows.data();
    for (int k = 0; k < ncol; k += group) {
        double* const* x = x_cols + k;
        const int nb = ncol - k < group ? ncol - k : group;
        switch (nb) {
            case 8: detail::tbtrs_block<8>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 7: detail::tbtrs_block<7>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 6: detail::tbtrs_block<6>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 5: detail::tbtrs_block<5>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 4: detail::tbtrs_block<4>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 3: detail::tbtrs_block<3>(upper, forward, n, kd, ab, ldab, x, w); break;
            case 2: detail::tbtrs_block<2>(upper, forward, n, kd, ab, ldab, x, w); break;
            default: detail::tbtrs_block<1>(upper, forward, n, kd, ab, ldab, x, w); break;
        }
    }
}

// tbtrs_columns on B n x nrhs with leading dimension ldb.
inline void tbtrs(char uplo, char trans, int n, int kd, int nrhs, const double* ab, int ldab, double* b, int ldb) {
    constexpr int group = 8;
    for (int k = 0; k < nrhs; k += group) {
        double* x[group];
        const int nb = nrhs - k < group ? nrhs - k : group;
        for (int c = 0; c < nb; ++c) x[c] = b + static_cast<long>(k + c) * ldb;
        tbtrs_columns(uplo, trans, n, kd, nb, ab, ldab, x);
    }
}

// The forward solve U**T x = b of tbtrs ('U', 'T', one column) when the
// solution's first n0 rows are known: x[0..n0) hold them, x[n0..n) hold
// those rows of b. The known rows act on the rows below them first, then
// the solve goes on from row n0, so that every row gets the operations of
// the whole solve in their order: where the known rows are those of the
// whole solve, the result is the whole solve's to the last digit.
inline void tbtrs_upper_forward_from(int n, int kd, int n0, const double* ab, int ldab, double* x) {
    if (n0 < 0) n0 = 0;
    if (n0 >= n) return;
    detail::upper_forward_rows<1>(n, kd, 0, n0, ab, ldab, x);
}

// The forward solve U**T X = B of tbtrs ('U', 'T') on nb columns (1 to 8)
// held by rows side by side: w[i*nb + k] is row i of column k, B on entry,
// X on return, each column to the last digit as tbtrs solves it alone.
// After row i of X is solved, row(i, w + i*nb) is called, so that sums over
// the rows of X can be taken in the same pass; the leading rows that are
// zero in every column are passed over and not called for.
template <int nb, class Row>
inline void tbtrs_upper_forward_rows(int n, int kd, const double* ab, int ldab, double* w, Row&& row) {
    static_assert(nb >= 1 && nb <= 8, "one to eight columns");
    int first = 0;
    for (; first < n; ++first) {
        bool zero = true;
        for (int k = 0; k < nb; ++k) zero = zero && w[static_cast<long>(first) * nb + k] == 0.0;
        if (!zero) break;
    }
    detail::upper_forward_rows<nb>(n, kd, first, first, ab, ldab, w, row);
}

// Solves A X = B with the banded Cholesky factor of LAPACK's dpbtrf, kd
// off-diagonals, in band storage ab with leading dimension ldab >= kd + 1:
// uplo 'U' holds U (A = U**T U) as ab(kd+1+i-j, j), 'L' holds L (A = L L**T)
// as ab(1+i-j, j). B n x nrhs with leading dimension ldb is overwritten by
// X: the two triangular solves of tbtrs below, forward then backward, with
// its passing over of the leading zero rows of B and the trailing zero rows
// of the intermediate solution.
inline void pbtrs(char uplo, int n, int kd, int nrhs, const double* ab, int ldab, double* b, int ldb) {
    const bool upper = uplo == 'U' || uplo == 'u';
    tbtrs(uplo, upper ? 'T' : 'N', n, kd, nrhs, ab, ldab, b, ldb);
    tbtrs(uplo, upper ? 'N' : 'T', n, kd, nrhs, ab, ldab, b, ldb);
}

namespace detail {

// The groups of four columns of potrf with U (columns 0 to n - n % 4) with
// the sums of the groups' rows through the lanes of an AVX register: the
// four partial sums of one entry in the four lanes, the four entries of a
// row of the group in the four lanes for the tails of the sums and the
// products with the reciprocals of the diagonal; the last two or three
// columns as a group of their own; every entry with the operations of the
// plain pass in the same order. first, keep4 and recip are potrf's (n
// entries, 3 n entries, n entries). Returns the first column not factored
// (n, n - 1 where n % 4 is 1, or that of a failed diagonal, with info set as
// potrf sets it). Only to be called where solves_have_avx.
int potrf_upper_groups_avx(int n, double* a, int lda, int* first, double* keep4, double* recip, int& info);

inline void potrf_columns(char uplo, int n, double* a, int lda, int& info, bool use_avx);

}  // namespace detail

// Cholesky factorisation of a symmetric positive definite matrix, LAPACK's
// dpotrf: uplo 'U' gives A = U**T U in the upper triangle of a, 'L' gives A =
// L L**T in the lower one; the other triangle is not touched. info is 0, or
// the order of the first leading minor that is not positive definite. The
// envelope of A is kept by the factor: for every column of U (row of L) the
// entries before the first that is not zero in A stay zero, and the sums
// run from there, so that a matrix of blocks coupled along
// a chain or tree costs little more than its blocks. An entry off the
// diagonal is its numerator times the reciprocal of the diagonal entry of its
// row (column of L), made once per diagonal entry: the chain from one entry
// to the next waits for a product, not a division.
inline void potrf(char uplo, int n, double* a, int lda, int& info) {
    detail::potrf_columns(uplo, n, a, lda, info, detail::solves_have_avx);
}

// potrf with the AVX pass for the groups of four columns of U where use_avx
// (only where solves_have_avx), the plain pass otherwise: the same bits.
inline void detail::potrf_columns(char uplo, int n, double* a, int lda, int& info, bool use_avx) {
    info = 0;
    if (n < 1) return;
    const bool upper = uplo == 'U' || uplo == 'u';
    // U(i, j) with i <= j at a[i*rs + j*cs]: U itself, or L**T.
    const long rs = upper ? 1 : lda, cs = upper ? lda : 1;
    auto u = [&](int i, int j) -> double& { return a[i * rs + j * cs]; };
    // first[j]: first row of column j of U that is not zero; on the stack
    // for the orders of the constraint equations of a structure.
    constexpr int stack_columns = 256;
    int first_stack[stack_columns];
    std::vector<int> first_heap;
    int* first = first_stack;
    // recip[j]: 1 / U(j, j), made with the diagonal.
    double recip_stack[stack_columns];
    std::vector<double> recip_heap;
    double* recip = recip_stack;
    if (n > stack_columns) {
        first_heap.resize(static_cast<std::size_t>(n));
        first = first_heap.data();
        recip_heap.resize(static_cast<std::size_t>(n));
        recip = recip_heap.data();
    }
    // Sum of U(k, i) U(k, j) over k0 <= k < k1, in four partial sums that
    // advance together.
    auto column_dot = [&](int k0, int k1, int i, int j) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int k = k0;
        if (upper) {
            // The columns of U are runs of memory: s0 and s1, s2 and s3
            // go through the two lanes of a register.
            using detail::load2;
            detail::pair2 s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
            const double* ci = a + static_cast<long>(i) * lda;
            const double* cj = a + static_cast<long>(j) * lda;
            for (; k + 3 < k1; k += 4) {
                s01 += load2(ci + k) * load2(cj + k);
                s23 += load2(ci + k + 2) * load2(cj + k + 2);
            }
            s0 = s01[0];
            s1 = s01[1];
            s2 = s23[0];
            s3 = s23[1];
        }
        for (; k + 3 < k1; k += 4) {
            s0 += u(k, i) * u(k, j);
            s1 += u(k + 1, i) * u(k + 1, j);
            s2 += u(k + 2, i) * u(k + 2, j);
            s3 += u(k + 3, i) * u(k + 3, j);
        }
        double s = (s0 + s1) + (s2 + s3);
        for (; k < k1; ++k) s += u(k, i) * u(k, j);
        return s;
    };
    // Entry (i, j) of column j of U, whose first row is f.
    auto entry = [&](int i, int j, int f) {
        const int k0 = first[i] > f ? first[i] : f;
        u(i, j) = (u(i, j) - column_dot(k0, i, i, j)) * recip[i];
    };
    // The diagonal of column j; false where the leading minor of order j+1
    // is not positive definite.
    auto diagonal = [&](int j, int f) {
        const double d = u(j, j) - column_dot(f, j, j, j);
        if (!(d > 0.0)) {
            u(j, j) = d;
            info = j + 1;
            return false;
        }
        u(j, j) = std::sqrt(d);
        recip[j] = 1.0 / u(j, j);
        return true;
    };
    // The sums of column_dot for U(k, i) U(k, j0 + b), b = 0..3, over the
    // same rows side by side (the upper triangle), each in the order of
    // column_dot.
    auto column_dot4 = [&](int k0, int k1, int i, int j0, double* r) {
        using detail::load2;
        using detail::pair2;
        pair2 s01[4] = {}, s23[4] = {};
        const double* ci = a + static_cast<long>(i) * lda;
        const double* c[4];
        for (int b = 0; b < 4; ++b) c[b] = a + static_cast<long>(j0 + b) * lda;
        int k = k0;
        for (; k + 3 < k1; k += 4) {
            const pair2 x01 = load2(ci + k), x23 = load2(ci + k + 2);
            for (int b = 0; b < 4; ++b) {
                s01[b] += x01 * load2(c[b] + k);
                s23[b] += x23 * load2(c[b] + k + 2);
            }
        }
        double t[4];
        for (int b = 0; b < 4; ++b) t[b] = (s01[b][0] + s01[b][1]) + (s23[b][0] + s23[b][1]);
        for (; k < k1; ++k)
            for (int b = 0; b < 4; ++b) t[b] += ci[k] * c[b][k];
        for (int b = 0; b < 4; ++b) r[b] = t[b];
    };
    // Room for the entries of the later columns of a group above the first
    // column's diagonal, put back if an earlier column fails.
    double keep4_stack[3 * stack_columns];
    std::vector<double> keep4_heap;
    double* keep4 = keep4_stack;
    if (upper && n > stack_columns) {
        keep4_heap.resize(3 * static_cast<std::size_t>(n));
        keep4 = keep4_heap.data();
    }
    int j = 0;
    if (upper && use_avx) {
        j = detail::potrf_upper_groups_avx(n, a, lda, first, keep4, recip, info);
        if (info != 0) return;
    }
    // Four columns j to j+3 of U at a time: the entries of the four in one
    // row are independent, so that their sums and products with the
    // reciprocal advance side by side; then those of the triangle among them
    // and their diagonals column by column. Every entry has the operations of the one column loop below
    // in the same order, which takes the last columns and the lower triangle.
    for (; upper && j + 3 < n; j += 4) {
        int f[4];
        double* c[4];
        const int f_min = detail::column_group(a, lda, n, j, c, f, keep4);
        for (int i = f_min; i < j; ++i) {
            int k0[4];
            if (detail::same_first_row(i, first, f, k0)) {
                double sm[4];
                column_dot4(k0[0], i, i, j, sm);
                const double r = recip[i];
                for (int b = 0; b < 4; ++b) c[b][i] = (c[b][i] - sm[b]) * r;
            } else {
                for (int b = 0; b < 4; ++b)
                    if (i >= f[b]) entry(i, j + b, f[b]);
            }
        }
        for (int b = 0; b < 4; ++b) {
            for (int i = j; i < j + b; ++i)
                if (i >= f[b]) entry(i, j + b, f[b]);
            first[j + b] = f[b];
            if (!diagonal(j + b, f[b])) {
                for (int l = b + 1; l < 4; ++l)
                    for (int i = f[l]; i < j; ++i) c[l][i] = keep4[(l - 1) * static_cast<long>(n) + i];
                return;
            }
        }
    }
    for (; j < n; ++j) {
        int f = 0;
        if (upper) {
            f = leading_zeros(a + static_cast<long>(j) * lda, j);
        } else {
            while (f < j && u(f, j) == 0.0) ++f;
        }
        first[j] = f;
        for (int i = f; i < j; ++i) entry(i, j, f);
        if (!diagonal(j, f)) break;
    }
}

// Solves A x = b for one right-hand side of a small general matrix (n up
// to a few dozen) by the LU factorisation with partial pivoting in the
// order of LAPACK's unblocked reference (dgetf2, then dgetrs): the pivot the
// first entry of largest magnitude in its column, the column below it
// scaled by the pivot's reciprocal, the trailing block updated column by
// column; the forward and backward solves column by column, passing over
// zero entries. A (n x n, leading dimension lda) is overwritten by its
// factors, b by x. Returns 0, or k > 0 where the k-th pivot is zero (a and
// b then hold the partial factorisation and the right-hand side).
inline int lu_solve(int n, double* a, int lda, double* b) {
    auto at = [a, lda](int i, int j) -> double& { return a[static_cast<long>(j) * lda + i]; };
    constexpr double sfmin = std::numeric_limits<double>::min();
    for (int j = 0; j < n; ++j) {
        int p = j;
        double big = std::fabs(at(j, j));
        for (int i = j + 1; i < n; ++i)
            if (std::fabs(at(i, j)) > big) {
                big = std::fabs(at(i, j));
                p = i;
            }
        if (at(p, j) == 0.0) return j + 1;
        if (p != j) {
            for (int k = 0; k < n; ++k) std::swap(at(j, k), at(p, k));
            std::swap(b[j], b[p]);
        }
        const double d = at(j, j);
        if (std::fabs(d) >= sfmin) {
            const double r = 1.0 / d;
            for (int i = j + 1; i < n; ++i) at(i, j) *= r;
        } else {
            for (int i = j + 1; i < n; ++i) at(i, j) = at(i, j) / d;
        }
        for (int k = j + 1; k < n; ++k) {
            const double t = -at(j, k);
            if (t == 0.0) continue;
            for (int i = j + 1; i < n; ++i) at(i, k) += at(i, j) * t;
        }
    }
    for (int k = 0; k < n; ++k) {
        if (b[k] == 0.0) continue;
        for (int i = k + 1; i < n; ++i) b[i] -= b[k] * at(i, k);
    }
    for (int k = n - 1; k >= 0; --k) {
        if (b[k] == 0.0) continue;
        b[k] = b[k] / at(k, k);
        for (int i = 0; i < k; ++i) b[i] -= b[k] * at(i, k);
    }
    return 0;
}

}  // namespace small_blas
