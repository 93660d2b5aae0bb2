// Lane moves for the passes compiled for AVX (four doubles to a register):
// three doubles in and out, one lane broadcast, a 4 x 4 transpose. They move
// values and do no arithmetic, so a pass built from them keeps the bits of
// its plain build. Only to be called where small_blas::avx_available().
#pragma once

#include <immintrin.h>

namespace avx_lanes {

// Three doubles from p into the low lanes, the fourth lane zero.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d load3(const double* p) {
    return _mm256_set_m128d(_mm_load_sd(p + 2), _mm_loadu_pd(p));
}

// The first three lanes of v to p.
[[gnu::target("avx"), gnu::always_inline]] inline void store3(double* p, __m256d v) {
    _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
    _mm_store_sd(p + 2, _mm256_extractf128_pd(v, 1));
}

// Lane k of v in all four lanes.
template <int k>
[[gnu::target("avx"), gnu::always_inline]] inline __m256d lane(__m256d v) {
    const __m256d h = _mm256_permute2f128_pd(v, v, k < 2 ? 0x00 : 0x11);
    return _mm256_permute_pd(h, k % 2 == 0 ? 0x0 : 0xf);
}

// The transpose of four registers of four: out[r][k] = in[k][r].
[[gnu::target("avx"), gnu::always_inline]] inline void transpose4(const __m256d* in, __m256d* out) {
    const __m256d t0 = _mm256_unpacklo_pd(in[0], in[1]), t1 = _mm256_unpackhi_pd(in[0], in[1]);
    const __m256d t2 = _mm256_unpacklo_pd(in[2], in[3]), t3 = _mm256_unpackhi_pd(in[2], in[3]);
    out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

}  // namespace avx_lanes
