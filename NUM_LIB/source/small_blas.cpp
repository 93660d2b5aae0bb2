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
[[gnu::target("avx")]] inline void potrs_upper_groups(int n, const double* a, int lda, __m256d (*w)[32]) {
    for (int j = 0; j < n; ++j) {
        const double* uj = a + static_cast<long>(j) * lda;
        __m256d s[g];
        for (int b = 0; b < g; ++b) s[b] = w[b][j];
        for (int i = 0; i < j; ++i) {
            const __m256d u = _mm256_set1_pd(uj[i]);
            for (int b = 0; b < g; ++b) s[b] = _mm256_sub_pd(s[b], _mm256_mul_pd(u, w[b][i]));
        }
        const __m256d d = _mm256_set1_pd(uj[j]);
        for (int b = 0; b < g; ++b) w[b][j] = _mm256_div_pd(s[b], d);
    }
    for (int j = n - 1; j >= 0; --j) {
        const double* uj = a + static_cast<long>(j) * lda;
        const __m256d d = _mm256_set1_pd(uj[j]);
        __m256d t[g];
        for (int b = 0; b < g; ++b) t[b] = w[b][j] = _mm256_div_pd(w[b][j], d);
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

}  // namespace

const bool solves_have_avx = avx_available();

[[gnu::target("avx")]] int potrs_upper_avx(int n, int ncol, const double* a, int lda, double* const* x) {
    __m256d w[2][32];
    int k = 0;
    for (; k + 7 < ncol; k += 8) {
        gather4(n, x + k, w[0]);
        gather4(n, x + k + 4, w[1]);
        potrs_upper_groups<2>(n, a, lda, w);
        scatter4(n, w[0], x + k);
        scatter4(n, w[1], x + k + 4);
    }
    for (; k + 3 < ncol; k += 4) {
        gather4(n, x + k, w[0]);
        potrs_upper_groups<1>(n, a, lda, w);
        scatter4(n, w[0], x + k);
    }
    return k;
}

}  // namespace detail

}  // namespace small_blas
