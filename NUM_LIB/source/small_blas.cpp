// The passes of small_blas.h compiled for AVX, four doubles to a register.
// Compiled for AVX alone, not for fused multiply-adds, which round
// differently: each lane carries the operations of one column of the plain
// pass in the same order, so that the results are the same bits.
#include "small_blas.h"

#include <immintrin.h>

namespace small_blas {

bool avx_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

namespace detail {

namespace {

// Both solves of potrs with U on g groups of four columns, w[b][i] row i of
// group b, each group's chain beside the others'.
template <int g>
[[gnu::target("avx")]] inline void potrs_upper_groups(int n, const double* a, int lda, const __m256d* rd,
                                                      __m256d (*w)[32]) {
    for (int j = 0; j < n; ++j) {
        const double* uj = a + static_cast<long>(j) * lda;
        __m256d s[g];
        for (int b = 0; b < g; ++b) s[b] = w[b][j];
        for (int i = 0; i < j; ++i) {
            const __m256d u = _mm256_set1_pd(uj[i]);
            for (int b = 0; b < g; ++b) s[b] = _mm256_sub_pd(s[b], _mm256_mul_pd(u, w[b][i]));
        }
        for (int b = 0; b < g; ++b) w[b][j] = _mm256_mul_pd(s[b], rd[j]);
    }
    for (int j = n - 1; j >= 0; --j) {
        const double* uj = a + static_cast<long>(j) * lda;
        __m256d t[g];
        for (int b = 0; b < g; ++b) t[b] = w[b][j] = _mm256_mul_pd(w[b][j], rd[j]);
        for (int i = 0; i < j; ++i) {
            const __m256d u = _mm256_set1_pd(uj[i]);
            for (int b = 0; b < g; ++b) w[b][i] = _mm256_sub_pd(w[b][i], _mm256_mul_pd(t[b], u));
        }
    }
}

// The rows of four columns into one register each, and back.
[[gnu::target("avx")]] inline void gather4(int n, double* const* x, __m256d* w) {
    for (int i = 0; i < n; ++i) w[i] = _mm256_set_pd(x[3][i], x[2][i], x[1][i], x[0][i]);
}
[[gnu::target("avx")]] inline void scatter4(int n, const __m256d* w, double* const* x) {
    for (int i = 0; i < n; ++i) {
        alignas(32) double v[4];
        _mm256_store_pd(v, w[i]);
        for (int c = 0; c < 4; ++c) x[c][i] = v[c];
    }
}

// column_dot of potrf, the sum over rows k0 <= k < k1 of the columns ci and
// cj of U: the four partial sums of the rows k0 + 4 m + l in lane l, then
// (s0 + s1) + (s2 + s3) and the rows left one by one. column_dot_head and
// column_dot_rest take it in two parts: the lane sums of the blocks of four
// rows from k0 that end before kb, then the rest up to k1 (kb <= k1): the
// same operations in the same order, the first part free to go ahead of the
// entries of rows kb on.
struct dot_head {
    __m256d s;
    int k;
};
[[gnu::target("avx"), gnu::always_inline]] inline dot_head column_dot_head(int k0, int kb, const double* ci,
                                                                           const double* cj) {
    __m256d s = _mm256_setzero_pd();
    int k = k0;
    for (; k + 3 < kb; k += 4) s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_loadu_pd(ci + k), _mm256_loadu_pd(cj + k)));
    return {s, k};
}
[[gnu::target("avx"), gnu::always_inline]] inline double column_dot_rest(const dot_head& h, int k1, const double* ci,
                                                                         const double* cj) {
    __m256d s = h.s;
    int k = h.k;
    for (; k + 3 < k1; k += 4) s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_loadu_pd(ci + k), _mm256_loadu_pd(cj + k)));
    alignas(32) double v[4];
    _mm256_store_pd(v, s);
    double t = (v[0] + v[1]) + (v[2] + v[3]);
    for (; k < k1; ++k) t += ci[k] * cj[k];
    return t;
}

[[gnu::target("avx"), gnu::always_inline]] inline double column_dot(int k0, int k1, const double* ci,
                                                                   const double* cj) {
    return column_dot_rest(dot_head{_mm256_setzero_pd(), k0}, k1, ci, cj);
}

// column_dot of ci with the four columns c[0..3] side by side, lane b the
// sum of c[b]: each column's partial sums in a register of its own, brought
// together lane by lane in column_dot's order.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d column_dot4(int k0, int k1, const double* ci,
                                                                     const double* const* c) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    int k = k0;
    for (; k + 3 < k1; k += 4) {
        const __m256d x = _mm256_loadu_pd(ci + k);
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(x, _mm256_loadu_pd(c[0] + k)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(x, _mm256_loadu_pd(c[1] + k)));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(x, _mm256_loadu_pd(c[2] + k)));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(x, _mm256_loadu_pd(c[3] + k)));
    }
    // (p0 + p1, q0 + q1, p2 + p3, q2 + q3) for the pairs of columns, then
    // the two halves of the sum of every column side by side.
    const __m256d h01 = _mm256_hadd_pd(s0, s1), h23 = _mm256_hadd_pd(s2, s3);
    __m256d t = _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
    for (; k < k1; ++k)
        t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_set1_pd(ci[k]), _mm256_set_pd(c[3][k], c[2][k], c[1][k], c[0][k])));
    return t;
}

// Entry i of column cj of U, whose first row is f, ci column i, recip[i] the
// reciprocal of U(i, i).
[[gnu::target("avx"), gnu::always_inline]] inline void entry(int i, const double* ci, double* cj, int f,
                                                             const int* first, const double* recip) {
    const int k0 = first[i] > f ? first[i] : f;
    cj[i] = (cj[i] - column_dot(k0, i, ci, cj)) * recip[i];
}

}  // namespace

const bool solves_have_avx = avx_available();

namespace {

// Entry i of the four columns c of a group of potrf whose first rows are f
// (first, recip as potrf's).
[[gnu::target("avx"), gnu::always_inline]] inline void group_row(int i, const double* ci, double* const (&c)[4],
                                                                 const int (&f)[4], const int* first,
                                                                 const double* recip) {
    int k0[4];
    if (same_first_row(i, first, f, k0)) {
        const __m256d s = column_dot4(k0[0], i, ci, c);
        const __m256d x = _mm256_set_pd(c[3][i], c[2][i], c[1][i], c[0][i]);
        alignas(32) double v[4];
        _mm256_store_pd(v, _mm256_mul_pd(_mm256_sub_pd(x, s), _mm256_set1_pd(recip[i])));
        for (int b = 0; b < 4; ++b) c[b][i] = v[b];
    } else {
        for (int b = 0; b < 4; ++b)
            if (i >= f[b]) entry(i, ci, c[b], f[b], first, recip);
    }
}

// The triangle among the columns j..j+count-1 of a group (count up to 4) and
// their diagonals; -1, or the column whose diagonal fails (info set), the
// later ones of the group put back from keep4 (3 n entries, as column_group
// keeps them). The sums of these entries wait for one another only in their
// rows from j on: their parts over the rows before (column_dot_head) go
// first, up to ten side by side.
[[gnu::target("avx")]] inline int finish_group(int n, int j, int count, double* const (&c)[4], const int (&f)[4],
                                               int* first, const double* keep4, double* recip, int& info) {
    dot_head dh[4], th[4][3];
    for (int b = 0; b < count; ++b) {
        dh[b] = column_dot_head(f[b], j, c[b], c[b]);
        for (int i = j; i < j + b; ++i)
            if (i >= f[b]) {
                const int fi = f[i - j];
                th[b][i - j] = column_dot_head(fi > f[b] ? fi : f[b], j, c[i - j], c[b]);
            }
    }
    for (int b = 0; b < count; ++b) {
        const int jb = j + b;
        double* cj = c[b];
        for (int i = j; i < jb; ++i)
            if (i >= f[b]) cj[i] = (cj[i] - column_dot_rest(th[b][i - j], i, c[i - j], cj)) * recip[i];
        first[jb] = f[b];
        const double d = cj[jb] - column_dot_rest(dh[b], jb, cj, cj);
        if (!(d > 0.0)) {
            cj[jb] = d;
            info = jb + 1;
            for (int l = b + 1; l < count; ++l)
                for (int i = f[l]; i < j; ++i) c[l][i] = keep4[(l - 1) * static_cast<long>(n) + i];
            return jb;
        }
        cj[jb] = std::sqrt(d);
        recip[jb] = 1.0 / cj[jb];
    }
    return -1;
}

}  // namespace

[[gnu::target("avx")]] int potrf_upper_groups_avx(int n, double* a, int lda, int* first, double* keep4, double* recip,
                                                  int& info) {
    auto col = [&](int j) { return a + static_cast<long>(j) * lda; };
    int j = 0;
    for (; j + 3 < n; j += 4) {
        int f[4];
        double* c[4];
        const int f_min = column_group(a, lda, n, j, c, f, keep4);
        for (int i = f_min; i < j; ++i) group_row(i, col(i), c, f, first, recip);
        const int failed = finish_group(n, j, 4, c, f, first, keep4, recip, info);
        if (failed >= 0) return failed;
    }
    // The last two or three columns as a group whose other columns are a
    // column of zeros (the last n entries of keep4, free then), which their
    // sums leave zero.
    const int count = n - j;
    if (count >= 2) {
        double* zero = keep4 + 2 * static_cast<long>(n);
        std::fill(zero, zero + n, 0.0);
        int f[4];
        double* c[4];
        for (int b = 0; b < 4; ++b) {
            c[b] = b < count ? col(j + b) : zero;
            f[b] = b < count ? leading_zeros(c[b], j + b) : f[0];
        }
        for (int b = 1; b < count; ++b)
            for (int i = f[b]; i < j; ++i) keep4[(b - 1) * static_cast<long>(n) + i] = c[b][i];
        int f_min = f[0];
        for (int b = 1; b < count; ++b) f_min = std::min(f_min, f[b]);
        for (int i = f_min; i < j; ++i) group_row(i, col(i), c, f, first, recip);
        const int failed = finish_group(n, j, count, c, f, first, keep4, recip, info);
        if (failed >= 0) return failed;
        j = n;
    }
    return j;
}

[[gnu::target("avx")]] int potrs_upper_avx(int n, int ncol, const double* a, int lda, double* const* x) {
    __m256d w[2][32];
    // The reciprocals of the diagonal, as the plain pass makes them.
    __m256d rd[32];
    if (ncol >= 4)
        for (int j = 0; j < n; ++j) rd[j] = _mm256_set1_pd(1.0 / a[j + static_cast<long>(j) * lda]);
    int k = 0;
    for (; k + 7 < ncol; k += 8) {
        gather4(n, x + k, w[0]);
        gather4(n, x + k + 4, w[1]);
        potrs_upper_groups<2>(n, a, lda, rd, w);
        scatter4(n, w[0], x + k);
        scatter4(n, w[1], x + k + 4);
    }
    for (; k + 3 < ncol; k += 4) {
        gather4(n, x + k, w[0]);
        potrs_upper_groups<1>(n, a, lda, rd, w);
        scatter4(n, w[0], x + k);
    }
    return k;
}

}  // namespace detail

}  // namespace small_blas
