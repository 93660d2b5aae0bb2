#include "model/modules/mbe_timoshenko.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "avx_lanes.h"
#include "imsl_qd.h"
#include "lapack_prototypes.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/mbe_timoshenko_kernels.h"
#include "model/modules/utils.h"
#include "small_blas.h"

namespace mbe_timoshenko {

using avx_lanes::lane;
using avx_lanes::load3;
using avx_lanes::store3;

farray<double, 2> amat;
farray<double, 2> gmat;
farray<double, 2> gdot;
vec3 om_v;
mat33 om_2;
mat33 om_tilde;
mat33 om_tilde2;
int ndimr = 0;
int ndimt = 0;
int id = 0;

namespace {

// C = alpha op(A) op(B) + beta C on column-major storage.
void gemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda, const double* b, int ldb,
          double beta, double* c, int ldc) {
    dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);
}
// y = alpha op(A) x + beta y.
void gemv(char ta, int m, int n, double alpha, const double* a, int lda, const double* x, double beta, double* y) {
    const int one = 1;
    dgemv_(&ta, &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one);
}

// The 6 x 12 section motions of either formulation at s.
void shape_at(double s, element_section_type& section, const element_geometry_type& geometry,
              const fpm_element_type& fpm_data, mat6x12& nz) {
    if (section.fpm_flag == 1.0)
        getshapefunction(s, fpm_data, nz);
    else
        getshapefunction_ori(s, section, geometry, nz);
}

// Gauss-Legendre rule of n points on [-1, 1].
struct gauss_rule {
    std::array<double, 10> x{};
    std::array<double, 10> w{};
    int n = 0;
};
gauss_rule legendre(int n) {
    gauss_rule g;
    std::array<double, 10> qx{};
    g.n = n;
    imsl_qd::dgqrul(n, 1, 0.0, 0.0, 0, qx.data(), g.x.data(), g.w.data());
    return g;
}

// The (k, l) of the antisymmetric parts 1..3 of the second-moment integrals.
constexpr std::array<std::array<int, 2>, 3> skew_pairs = {{{2, 3}, {3, 1}, {1, 2}}};
// The (l, k), l <= k, of the upper triangle of the second moments.
constexpr std::array<std::array<int, 2>, 6> upper_pairs = {{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}};
// Where column j (from 0) of a symmetric second-moment block starts in the
// tiled store of sklb_diag: the columns of tile t (j = 4t..4t+3) hold
// 4 (t + 1) rows each, after the 16 t (t + 1) / 2 entries of the tiles before.
constexpr int tile_column(int j) { return 8 * (j / 4) * (j / 4 + 1) + 4 * (j / 4 + 1) * (j % 4); }

// Work storage of gets and calcmassmatrices, rewritten at every call.
mat3x6 nt_w;
mat6x12 nz_w;
mat3x6 t3_6;
mat3x12 t3_12;

// The sums below run in pairs of lanes, each lane a scalar sum of its own,
// the builds with four doubles to a register two such pairs side by side.
using small_blas::detail::load2;
using small_blas::detail::pair2;
using small_blas::detail::store2;
// The first lanes of a and b, and their second lanes.
inline pair2 low_lanes(pair2 a, pair2 b) { return pair2{a[0], b[0]}; }
inline pair2 high_lanes(pair2 a, pair2 b) { return pair2{a[1], b[1]}; }

// The column sums of a 12 x 12 block with x and with xd: column j's sum in
// four lanes (lane m the rows 4s + m, s = 0, 1, 2 in turn), two pairs here,
// then the lanes pairwise, (lane 0 + lane 1) + (lane 2 + lane 3).
inline void column_sums(const double* blk, const pair2 (&x)[6], const pair2 (&xd)[6], double* out, double* outd) {
    for (int j = 0; j < 12; ++j) {
        const double* c = blk + 12 * j;
        pair2 a = load2(c) * x[0], b = load2(c + 2) * x[1];
        pair2 ad = load2(c) * xd[0], bd = load2(c + 2) * xd[1];
        for (int s = 1; s < 3; ++s) {
            const pair2 u0 = load2(c + 4 * s), u1 = load2(c + 4 * s + 2);
            a += u0 * x[2 * s];
            b += u1 * x[2 * s + 1];
            ad += u0 * xd[2 * s];
            bd += u1 * xd[2 * s + 1];
        }
        out[j] = (a[0] + a[1]) + (b[0] + b[1]);
        outd[j] = (ad[0] + ad[1]) + (bd[0] + bd[1]);
    }
}

// y = S x for a symmetric 12 x 12 S in the tiled store of sklb_diag (see
// inertia_integrals_type): column j holds its rows down to the end of the
// diagonal 4 x 4 tile. The rows of y go in tiles T of four (two pairs):
// first the columns j from 4T on, in turn, times x_j; then the tiles of
// the rows 4t..4t+3 (t < T) in the columns of tile T, which stand for
// their transposes: each such column c in turn gives row c of tile T its
// dot product with x's tile t in four lanes, summed (lane 0 + lane 1) +
// (lane 2 + lane 3), and those of t = 0, then t = 1, are added.
inline void symmetric_product(const double* sp, const pair2 (&xv)[6], const double* x, double* y) {
    pair2 acc[3][2];
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 4; ++c) {
            const int j = 4 * t + c;
            const double* col = sp + tile_column(j);
            const pair2 xj = {x[j], x[j]};
            for (int r = 0; r <= t; ++r)
                for (int h = 0; h < 2; ++h) {
                    const pair2 p = load2(col + 4 * r + 2 * h) * xj;
                    acc[r][h] = c == 0 && r == t ? p : acc[r][h] + p;
                }
        }
    for (int t = 1; t < 3; ++t)
        for (int r = 0; r < t; ++r) {
            double dot[4];
            for (int c = 0; c < 4; ++c) {
                const double* u = sp + tile_column(4 * t + c) + 4 * r;
                const pair2 p0 = load2(u) * xv[2 * r], p1 = load2(u + 2) * xv[2 * r + 1];
                dot[c] = (p0[0] + p0[1]) + (p1[0] + p1[1]);
            }
            acc[t][0] += pair2{dot[0], dot[1]};
            acc[t][1] += pair2{dot[2], dot[3]};
        }
    for (int t = 0; t < 3; ++t)
        for (int h = 0; h < 2; ++h) std::memcpy(y + 4 * t + 2 * h, &acc[t][h], sizeof(pair2));
}

}  // namespace

// The pass of calcmassmatrices over the parts of SKLB it reads (see there).
void kernels::sklb_pass_sse2(const double* sdiag, const double* s6, const double* q, const double* qdot,
                             double* ts, std::array<std::array<double, 12>, 3>& cor) {
    pair2 qv[6], dv[6];
    for (int r = 0; r < 6; ++r) {
        qv[r] = load2(q + 2 * r);
        dv[r] = load2(qdot + 2 * r);
    }
    const auto tsp = [&](int k, int l) { return ts + 12 * (k - 1) + 36 * (l - 1); };
    for (int b = 0; b < 3; ++b) symmetric_product(sdiag + 96 * b, qv, q, tsp(b + 1, b + 1));
    for (int a = 0; a < 3; ++a) {
        const double* blk = s6 + 144 * a;
        const int k = skew_pairs[static_cast<std::size_t>(a)][0];
        const int l = skew_pairs[static_cast<std::size_t>(a)][1];
        double* btq = tsp(k, l);
        std::array<double, 12> btqd;
        column_sums(blk, qv, dv, btq, btqd.data());
        // B q and B q', column by column.
        pair2 bq[6], bd[6];
        for (int r = 0; r < 6; ++r) {
            const pair2 x = load2(blk + 2 * r);
            bq[r] = x * q[0];
            bd[r] = x * qdot[0];
        }
        for (int j = 1; j < 12; ++j) {
            const double* c = blk + 12 * j;
            for (int r = 0; r < 6; ++r) {
                const pair2 x = load2(c + 2 * r);
                bq[r] += x * q[j];
                bd[r] += x * qdot[j];
            }
        }
        double* bqo = tsp(l, k);
        std::array<double, 12>& co = cor[static_cast<std::size_t>(a)];
        for (int r = 0; r < 6; ++r)
            for (int h = 0; h < 2; ++h) {
                bqo[2 * r + h] = bq[r][h];
                co[static_cast<std::size_t>(2 * r + h)] = bd[r][h] - btqd[static_cast<std::size_t>(2 * r + h)];
            }
    }
}

// The passes of calcmassmatrices over the rows j of ts and IKLB, two rows at
// a time (lanes j and j+1 of a pair), in three passes that each keep their
// values in registers:
// - the moments with the shape rows XB_ab = IKLB_ab + SKLB_ab^T q, the
//   rotation-elastic coupling IKLB_SKEW + SKLB_SKEW^T q (both antisymmetric
//   parts taken as differences as at set-up) and the quadratic-velocity
//   vector, q rows: the centrifugal part from XB, then the Coriolis part
//   -2 (sum_k omega_k SKLB_SKEW_k) q' from the pass over SKLB;
// - the rates of the moments U2DOT_ab = XB_ab^T q';
// - the second moments of the deformed element, upper triangle,
//   U2_lk = q^T SKLB_lk q + (IKLB_lk + IKLB_kl)^T q + IKL_lk.
// Every sum over j runs from j = 1 to 12 in turn: a pair of sums holds two
// of them, one in each lane, fed by the products of row j, then of row j+1.
void kernels::moment_pass_sse2(const double* ib, const double* tb, const std::array<std::array<double, 12>, 3>& cor,
                               const double* q, const double* qdot, const double* om, const double* w,
                               const double* ikl, double* qvq, double* mtq, double* u2dot, double* u2) {
    constexpr auto blk = [](int k, int l) { return 12 * (k - 1) + 36 * (l - 1); };
    std::array<double, 108> xb;  // XB_ab(j) at j + 12 ab, (a, b) row-major
    {
        // w(a, b) at w[a-1 + 3 (b-1)].
        const double s = (w[0] + w[4]) + w[8];
        const pair2 c11 = {w[0] - s, w[0] - s}, c22 = {w[4] - s, w[4] - s}, c33 = {w[8] - s, w[8] - s};
        const pair2 c12 = {w[3], w[3]}, c13 = {w[6], w[6]}, c23 = {w[7], w[7]};
        const pair2 o1 = {om[0], om[0]}, o2 = {om[1], om[1]}, o3 = {om[2], om[2]};
        const pair2 m2 = {-2.0, -2.0};
        for (int j = 0; j < 12; j += 2) {
            pair2 x[9];
#pragma GCC unroll 9
            for (int ab = 0; ab < 9; ++ab) {
                const int o = blk(ab / 3 + 1, ab % 3 + 1) + j;
                x[ab] = load2(ib + o) + load2(tb + o);
                store2(xb.data() + 12 * ab + j, x[ab]);
            }
            const pair2 cen = c11 * x[0] + c22 * x[4] + c33 * x[8] + c12 * (x[1] + x[3]) +
                              c13 * (x[2] + x[6]) + c23 * (x[5] + x[7]);
            const pair2 cori = (o1 * load2(cor[0].data() + j) + o2 * load2(cor[1].data() + j)) +
                               o3 * load2(cor[2].data() + j);
            store2(qvq + j, cen + m2 * cori);
#pragma GCC unroll 3
            for (int k = 1; k <= 3; ++k) {
                const int kk = skew_pairs[static_cast<std::size_t>(k - 1)][0];
                const int ll = skew_pairs[static_cast<std::size_t>(k - 1)][1];
                const pair2 v = (load2(ib + blk(kk, ll) + j) - load2(ib + blk(ll, kk) + j)) +
                                (load2(tb + blk(kk, ll) + j) - load2(tb + blk(ll, kk) + j));
                mtq[k - 1 + 3 * j] = v[0];
                mtq[k - 1 + 3 * (j + 1)] = v[1];
            }
        }
    }
    {
        pair2 rate[4] = {};   // U2DOT_ab of the row-major (a, b) numbers 2m, 2m+1
        double rate33 = 0.0;  // U2DOT_33
        for (int j = 0; j < 12; j += 2) {
            const pair2 ds0 = {qdot[j], qdot[j]}, ds1 = {qdot[j + 1], qdot[j + 1]};
#pragma GCC unroll 4
            for (int m = 0; m < 4; ++m) {
                const pair2 x0 = load2(xb.data() + 24 * m + j), x1 = load2(xb.data() + 24 * m + 12 + j);
                rate[m] += low_lanes(x0, x1) * ds0;
                rate[m] += high_lanes(x0, x1) * ds1;
            }
            const pair2 p = load2(xb.data() + 96 + j) * load2(qdot + j);
            rate33 = (rate33 + p[0]) + p[1];
        }
        for (int m = 0; m < 4; ++m)
            for (int h = 0; h < 2; ++h) {
                const int ab = 2 * m + h;
                u2dot[ab / 3 + 3 * (ab % 3)] = rate[m][h];
            }
        u2dot[8] = rate33;
    }
    {
        pair2 quad_lin[6] = {};  // (q^T SKLB_lk q, (IKLB_lk + IKLB_kl)^T q) of upper_pairs[u]
        for (int j = 0; j < 12; j += 2) {
            const pair2 qs0 = {q[j], q[j]}, qs1 = {q[j + 1], q[j + 1]};
#pragma GCC unroll 6
            for (int u = 0; u < 6; ++u) {
                const int l = upper_pairs[static_cast<std::size_t>(u)][0];
                const int k = upper_pairs[static_cast<std::size_t>(u)][1];
                const pair2 t = load2(tb + blk(l, k) + j);
                const pair2 lin = load2(ib + blk(l, k) + j) + load2(ib + blk(k, l) + j);
                quad_lin[u] += low_lanes(t, lin) * qs0;
                quad_lin[u] += high_lanes(t, lin) * qs1;
            }
        }
        for (int u = 0; u < 6; ++u) {
            const int l = upper_pairs[static_cast<std::size_t>(u)][0];
            const int k = upper_pairs[static_cast<std::size_t>(u)][1];
            const int o = l - 1 + 3 * (k - 1);
            u2[o] = (quad_lin[u][0] + quad_lin[u][1]) + ikl[o];
        }
    }
}

// Steps 2.-4. and 8. of calcmassmatrices from the frame rotation matrix a,
// IK, SBAR, q, q', skew(omega) and skew(omega)^2 (3 x 3 matrices
// column-major): MRT = -A skew(IK + SBAR q), MRQ = A SBAR and QVR =
// A (skew(omega)^2 (IK + SBAR q) + skew(omega) 2 SBAR q'), by the small
// products in their order.
void kernels::translation_pass_sse2(const double* a, const double* ik, const double* sbar, const double* q,
                                    const double* qdot, const double* om_tilde, const double* om_tilde2,
                                    double* mrt, double* mrq, double* qvr) {
    vec3 us;
    for (int i = 0; i < 3; ++i) us.data()[i] = ik[i];
    small_blas::gemv('N', 3, 12, 1.0, sbar, 3, q, 1.0, us.data());
    mat33 umt;
    utils::asym(us, umt);
    small_blas::gemm('N', 'N', 3, 3, 3, -1.0, a, 3, umt.data(), 3, 0.0, mrt, 3);
    small_blas::gemm('N', 'N', 3, 12, 3, 1.0, a, 3, sbar, 3, 0.0, mrq, 3);
    vec3 tt3, t3;
    small_blas::gemv('N', 3, 3, 1.0, om_tilde2, 3, us.data(), 0.0, tt3.data());
    small_blas::gemv('N', 3, 12, 2.0, sbar, 3, qdot, 0.0, t3.data());
    small_blas::gemv('N', 3, 3, 1.0, om_tilde, 3, t3.data(), 1.0, tt3.data());
    small_blas::gemv('N', 3, 3, 1.0, a, 3, tt3.data(), 0.0, qvr);
}

// ---- The same pass with four doubles to a register ----------------------------------
//
// Compiled for AVX alone, not for fused multiply-adds, which round differently:
// each lane of a four-double register carries the operations of one lane of
// a pair above, in the same order, so that the results are the same bits.
// Each kernel is a function of its own, with its values in registers, and
// its loops over the columns are kept as loops: fully unrolled, they had
// their loads moved ahead of the arithmetic and their registers spilled.

namespace {

// The sums of the lanes of four registers, (lane 0 + lane 1) + (lane 2 +
// lane 3) of register c in lane c of the result.
[[gnu::target("avx")]] inline __m256d lane_sums4(__m256d p0, __m256d p1, __m256d p2, __m256d p3) {
    const __m256d h01 = _mm256_hadd_pd(p0, p1), h23 = _mm256_hadd_pd(p2, p3);
    return _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
}

// symmetric_product with a tile of four rows to a register: each column of
// the tiled store is read once, its tiles times x_j into the rows they
// stand in, and those above the diagonal tile also times x's tile of their
// rows, for the dot products of their transposes. The three symmetric
// blocks go in turn in one call (sdiag + 96 b, the product to ts(:, b, b)).
[[gnu::target("avx"), gnu::noinline]] void symmetric_product_avx(const double* sdiag, const double* x, double* ts) {
    const __m256d xt0 = _mm256_loadu_pd(x), xt1 = _mm256_loadu_pd(x + 4);
#pragma GCC unroll 1
    for (int b = 0; b < 3; ++b) {
        const double* sp = sdiag + 96 * b;
        double* y = ts + 48 * b;
        __m256d acc0, acc1, acc2;
        // Columns 0..3: the diagonal tile of rows 0..3.
        acc0 = _mm256_mul_pd(_mm256_loadu_pd(sp), _mm256_broadcast_sd(x));
#pragma GCC unroll 3
        for (int c = 1; c < 4; ++c)
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(_mm256_loadu_pd(sp + 4 * c), _mm256_broadcast_sd(x + c)));
        // Columns 4..7: rows 0..3 and the diagonal tile.
        __m256d p[4];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const double* col = sp + 16 + 8 * c;
            const __m256d xj = _mm256_broadcast_sd(x + 4 + c);
            const __m256d u0 = _mm256_loadu_pd(col), u1 = _mm256_loadu_pd(col + 4);
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(u0, xj));
            acc1 = c == 0 ? _mm256_mul_pd(u1, xj) : _mm256_add_pd(acc1, _mm256_mul_pd(u1, xj));
            p[c] = _mm256_mul_pd(u0, xt0);
        }
        const __m256d t01 = lane_sums4(p[0], p[1], p[2], p[3]);
        // Columns 8..11: rows 0..3, 4..7 and the diagonal tile.
        __m256d h0[2], h1[2];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const double* col = sp + 48 + 12 * c;
            const __m256d xj = _mm256_broadcast_sd(x + 8 + c);
            const __m256d u0 = _mm256_loadu_pd(col), u1 = _mm256_loadu_pd(col + 4), u2 = _mm256_loadu_pd(col + 8);
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(u0, xj));
            acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(u1, xj));
            acc2 = c == 0 ? _mm256_mul_pd(u2, xj) : _mm256_add_pd(acc2, _mm256_mul_pd(u2, xj));
            p[c] = _mm256_mul_pd(u0, xt0);
            const __m256d p1 = _mm256_mul_pd(u1, xt1);
            // The pairs of lanes of the products as they come, two columns to a register.
            if (c % 2 == 0) {
                h1[c / 2] = p1;
            } else {
                h0[c / 2] = _mm256_hadd_pd(p[c - 1], p[c]);
                h1[c / 2] = _mm256_hadd_pd(h1[c / 2], p1);
            }
        }
        const __m256d t02 = _mm256_add_pd(_mm256_permute2f128_pd(h0[0], h0[1], 0x20),
                                          _mm256_permute2f128_pd(h0[0], h0[1], 0x31));
        const __m256d t12 = _mm256_add_pd(_mm256_permute2f128_pd(h1[0], h1[1], 0x20),
                                          _mm256_permute2f128_pd(h1[0], h1[1], 0x31));
        _mm256_storeu_pd(y, acc0);
        _mm256_storeu_pd(y + 4, _mm256_add_pd(acc1, t01));
        _mm256_storeu_pd(y + 8, _mm256_add_pd(_mm256_add_pd(acc2, t02), t12));
    }
}

// The sums of the four columns of 12 entries from col on, each times x =
// (v0, v1, v2) lane by lane, into to[0 .. 3].
[[gnu::target("avx"), gnu::always_inline]] inline void four_column_sums(const double* col, __m256d v0, __m256d v1,
                                                                        __m256d v2, double* to) {
    __m256d s[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        const double* cc = col + 12 * c;
        s[c] = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(cc), v0), _mm256_mul_pd(_mm256_loadu_pd(cc + 4), v1)),
            _mm256_mul_pd(_mm256_loadu_pd(cc + 8), v2));
    }
    _mm256_storeu_pd(to, lane_sums4(s[0], s[1], s[2], s[3]));
}

// column_sums with four columns side by side, for q and for q' at once
// (lanes as there, one register per column), the lanes of four columns
// summed into one register. The three off-diagonal blocks go in turn in one
// call (s6 + 144 a, B^T q to ts(:, k, l) of the a-th antisymmetric part and
// B^T q' to outd3[a]).
[[gnu::target("avx"), gnu::noinline]] void column_sums_avx(const double* s6, const double* q, const double* qdot,
                                                          double* ts, double (&outd3)[3][12]) {
    const __m256d x0 = _mm256_loadu_pd(q), x1 = _mm256_loadu_pd(q + 4), x2 = _mm256_loadu_pd(q + 8);
    const __m256d d0 = _mm256_loadu_pd(qdot), d1 = _mm256_loadu_pd(qdot + 4), d2 = _mm256_loadu_pd(qdot + 8);
#pragma GCC unroll 1
    for (int a = 0; a < 3; ++a) {
        const double* blk = s6 + 144 * a;
        double* out = ts + 12 * (skew_pairs[static_cast<std::size_t>(a)][0] - 1) +
                      36 * (skew_pairs[static_cast<std::size_t>(a)][1] - 1);
        double* outd = outd3[a];
#pragma GCC unroll 1
        for (int j = 0; j < 12; j += 4) {
            // The columns read for q, then again (from the first level of
            // the cache) for q', each as the operand of its product: that
            // leaves q and q' in registers.
            four_column_sums(blk + 12 * j, x0, x1, x2, out + j);
            four_column_sums(blk + 12 * j, d0, d1, d2, outd + j);
        }
    }
}

// Column c of a block times x_j into rq and times x'_j into rd.
[[gnu::target("avx"), gnu::always_inline]] inline void add_column(const double* c, const double* xj,
                                                                  const double* dj, __m256d (&rq)[3],
                                                                  __m256d (&rd)[3]) {
    const __m256d x = _mm256_broadcast_sd(xj), xd = _mm256_broadcast_sd(dj);
#pragma GCC unroll 3
    for (int s = 0; s < 3; ++s) {
        const __m256d u = _mm256_loadu_pd(c + 4 * s);
        rq[s] = _mm256_add_pd(rq[s], _mm256_mul_pd(u, x));
        rd[s] = _mm256_add_pd(rd[s], _mm256_mul_pd(u, xd));
    }
}

// B q and B q' with the rows four to a register, column by column as in the
// two-double build.
// The three off-diagonal blocks go in turn in one call (s6 + 144 a, B q to
// ts(:, l, k) of the a-th antisymmetric part and B q' to bd3[a]).
[[gnu::target("avx"), gnu::noinline]] void block_rows_avx(const double* s6, const double* q, const double* qdot,
                                                         double* ts, double (&bd3)[3][12]) {
#pragma GCC unroll 1
    for (int a = 0; a < 3; ++a) {
        const double* blk = s6 + 144 * a;
        double* bq = ts + 12 * (skew_pairs[static_cast<std::size_t>(a)][1] - 1) +
                     36 * (skew_pairs[static_cast<std::size_t>(a)][0] - 1);
        double* bd = bd3[a];
        __m256d rq[3], rd[3];
        {
            const __m256d x = _mm256_broadcast_sd(q), xd = _mm256_broadcast_sd(qdot);
#pragma GCC unroll 3
            for (int s = 0; s < 3; ++s) {
                const __m256d u = _mm256_loadu_pd(blk + 4 * s);
                rq[s] = _mm256_mul_pd(u, x);
                rd[s] = _mm256_mul_pd(u, xd);
            }
        }
        // Columns 1..10 two at a time (a loop kept as a loop, whose
        // broadcasts are not hoisted out of the loop over the blocks), then
        // column 11.
#pragma GCC unroll 1
        for (int j = 1; j < 11; j += 2) {
            add_column(blk + 12 * j, q + j, qdot + j, rq, rd);
            add_column(blk + 12 * j + 12, q + j + 1, qdot + j + 1, rq, rd);
        }
        add_column(blk + 132, q + 11, qdot + 11, rq, rd);
#pragma GCC unroll 3
        for (int s = 0; s < 3; ++s) {
            _mm256_storeu_pd(bq + 4 * s, rq[s]);
            _mm256_storeu_pd(bd + 4 * s, rd[s]);
        }
    }
}

}  // namespace

[[gnu::target("avx")]] void kernels::sklb_pass_avx(const double* sdiag, const double* s6, const double* q,
                                                   const double* qdot, double* ts,
                                                   std::array<std::array<double, 12>, 3>& cor) {
    symmetric_product_avx(sdiag, q, ts);
    alignas(32) double btqd[3][12], bd[3][12];
    column_sums_avx(s6, q, qdot, ts, btqd);
    block_rows_avx(s6, q, qdot, ts, bd);
    // B q' - B^T q'.
    for (int a = 0; a < 3; ++a) {
        double* co = cor[static_cast<std::size_t>(a)].data();
        for (int s = 0; s < 3; ++s)
            _mm256_storeu_pd(co + 4 * s,
                             _mm256_sub_pd(_mm256_load_pd(bd[a] + 4 * s), _mm256_load_pd(btqd[a] + 4 * s)));
    }
}

// moment_pass_sse2 with the rows j to j+3 four to a register, each lane with
// the operations of the lane of its row there. The sums over j take the
// products of the four rows in turn: those of four sums, one register each
// over the rows, are turned into one register per row, over the sums.
namespace {

// acc plus the rows of the products a, b, c, d of four sums, row by row.
[[gnu::target("avx")]] inline __m256d add_rows(__m256d acc, __m256d a, __m256d b, __m256d c, __m256d d) {
    const __m256d in[4] = {a, b, c, d};
    __m256d r[4];
    avx_lanes::transpose4(in, r);
    return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(acc, r[0]), r[1]), r[2]), r[3]);
}

}  // namespace

[[gnu::target("avx")]] void kernels::moment_pass_avx(const double* ib, const double* tb,
                                                     const std::array<std::array<double, 12>, 3>& cor,
                                                     const double* q, const double* qdot, const double* om,
                                                     const double* w, const double* ikl, double* qvq, double* mtq,
                                                     double* u2dot, double* u2) {
    constexpr auto blk = [](int k, int l) { return 12 * (k - 1) + 36 * (l - 1); };
    const double s = (w[0] + w[4]) + w[8];
    const __m256d c11 = _mm256_set1_pd(w[0] - s), c22 = _mm256_set1_pd(w[4] - s), c33 = _mm256_set1_pd(w[8] - s);
    const __m256d c12 = _mm256_set1_pd(w[3]), c13 = _mm256_set1_pd(w[6]), c23 = _mm256_set1_pd(w[7]);
    const __m256d o1 = _mm256_set1_pd(om[0]), o2 = _mm256_set1_pd(om[1]), o3 = _mm256_set1_pd(om[2]);
    const __m256d m2 = _mm256_set1_pd(-2.0);
    // U2DOT_ab of the row-major (a, b) numbers 0..3 and 4..7, and U2DOT_33.
    __m256d rate_lo = _mm256_setzero_pd(), rate_hi = _mm256_setzero_pd();
    double rate33 = 0.0;
    // (q^T SKLB_lk q, (IKLB_lk + IKLB_kl)^T q) of upper_pairs[2g] and [2g+1].
    __m256d quad_lin[3] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
#pragma GCC unroll 1
    for (int j = 0; j < 12; j += 4) {
        __m256d x[9];
#pragma GCC unroll 9
        for (int ab = 0; ab < 9; ++ab) {
            const int o = blk(ab / 3 + 1, ab % 3 + 1) + j;
            x[ab] = _mm256_add_pd(_mm256_loadu_pd(ib + o), _mm256_loadu_pd(tb + o));
        }
        const __m256d cen = _mm256_add_pd(
            _mm256_add_pd(
                _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c11, x[0]), _mm256_mul_pd(c22, x[4])),
                                            _mm256_mul_pd(c33, x[8])),
                              _mm256_mul_pd(c12, _mm256_add_pd(x[1], x[3]))),
                _mm256_mul_pd(c13, _mm256_add_pd(x[2], x[6]))),
            _mm256_mul_pd(c23, _mm256_add_pd(x[5], x[7])));
        const __m256d cori = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(o1, _mm256_loadu_pd(cor[0].data() + j)),
                                                         _mm256_mul_pd(o2, _mm256_loadu_pd(cor[1].data() + j))),
                                           _mm256_mul_pd(o3, _mm256_loadu_pd(cor[2].data() + j)));
        _mm256_storeu_pd(qvq + j, _mm256_add_pd(cen, _mm256_mul_pd(m2, cori)));
        __m256d v[3];
#pragma GCC unroll 3
        for (int k = 1; k <= 3; ++k) {
            const int kk = skew_pairs[static_cast<std::size_t>(k - 1)][0];
            const int ll = skew_pairs[static_cast<std::size_t>(k - 1)][1];
            v[k - 1] = _mm256_add_pd(
                _mm256_sub_pd(_mm256_loadu_pd(ib + blk(kk, ll) + j), _mm256_loadu_pd(ib + blk(ll, kk) + j)),
                _mm256_sub_pd(_mm256_loadu_pd(tb + blk(kk, ll) + j), _mm256_loadu_pd(tb + blk(ll, kk) + j)));
        }
        // Columns j..j+3 of MTQ, twelve doubles in a row, from the rows
        // v[k] = MTQ(k+1, j..j+3): (v0_0 v1_0 v2_0 v0_1 | v1_1 v2_1 v0_2 v1_2 | v2_2 v0_3 v1_3 v2_3).
        {
            const __m256d lo = _mm256_unpacklo_pd(v[0], v[1]);    // v0_0 v1_0 | v0_2 v1_2
            const __m256d mid = _mm256_shuffle_pd(v[2], v[0], 0xa);  // v2_0 v0_1 | v2_2 v0_3
            const __m256d hi = _mm256_unpackhi_pd(v[1], v[2]);    // v1_1 v2_1 | v1_3 v2_3
            _mm256_storeu_pd(mtq + 3 * j, _mm256_permute2f128_pd(lo, mid, 0x20));
            _mm256_storeu_pd(mtq + 3 * j + 4, _mm256_permute2f128_pd(hi, lo, 0x30));
            _mm256_storeu_pd(mtq + 3 * j + 8, _mm256_permute2f128_pd(mid, hi, 0x31));
        }

        // Rates of the moments.
        const __m256d qd = _mm256_loadu_pd(qdot + j);
        rate_lo = add_rows(rate_lo, _mm256_mul_pd(x[0], qd), _mm256_mul_pd(x[1], qd), _mm256_mul_pd(x[2], qd),
                           _mm256_mul_pd(x[3], qd));
        rate_hi = add_rows(rate_hi, _mm256_mul_pd(x[4], qd), _mm256_mul_pd(x[5], qd), _mm256_mul_pd(x[6], qd),
                           _mm256_mul_pd(x[7], qd));
        alignas(32) double p[4];
        _mm256_store_pd(p, _mm256_mul_pd(x[8], qd));
        rate33 = (((rate33 + p[0]) + p[1]) + p[2]) + p[3];

        // Second moments.
        const __m256d qj = _mm256_loadu_pd(q + j);
        __m256d prod[6][2];  // products of upper_pairs[u]: SKLB_lk^T q, IKLB_lk + IKLB_kl
#pragma GCC unroll 6
        for (int u = 0; u < 6; ++u) {
            const int l = upper_pairs[static_cast<std::size_t>(u)][0];
            const int k = upper_pairs[static_cast<std::size_t>(u)][1];
            const __m256d lin = _mm256_add_pd(_mm256_loadu_pd(ib + blk(l, k) + j), _mm256_loadu_pd(ib + blk(k, l) + j));
            prod[u][0] = _mm256_mul_pd(_mm256_loadu_pd(tb + blk(l, k) + j), qj);
            prod[u][1] = _mm256_mul_pd(lin, qj);
        }
#pragma GCC unroll 3
        for (int g = 0; g < 3; ++g)
            quad_lin[g] = add_rows(quad_lin[g], prod[2 * g][0], prod[2 * g][1], prod[2 * g + 1][0],
                                   prod[2 * g + 1][1]);
    }
    alignas(32) double r[8];
    _mm256_store_pd(r, rate_lo);
    _mm256_store_pd(r + 4, rate_hi);
    for (int ab = 0; ab < 8; ++ab) u2dot[ab / 3 + 3 * (ab % 3)] = r[ab];
    u2dot[8] = rate33;
    alignas(32) double ql[12];
    for (int g = 0; g < 3; ++g) _mm256_store_pd(ql + 4 * g, quad_lin[g]);
    for (int u = 0; u < 6; ++u) {
        const int l = upper_pairs[static_cast<std::size_t>(u)][0];
        const int k = upper_pairs[static_cast<std::size_t>(u)][1];
        const int o = l - 1 + 3 * (k - 1);
        u2[o] = (ql[2 * u] + ql[2 * u + 1]) + ikl[o];
    }
}

// translation_pass_sse2 with a column of three to a register (its fourth
// lane unused), each lane with the operations of its row there.
namespace {

// y + x_0 c_0 + x_1 c_1 + x_2 c_2 in turn (the product of gemv's columns
// with the broadcast coordinates).
[[gnu::target("avx")]] inline __m256d add_columns(__m256d y, __m256d x, const __m256d (&c)[3]) {
    y = _mm256_add_pd(y, _mm256_mul_pd(lane<0>(x), c[0]));
    y = _mm256_add_pd(y, _mm256_mul_pd(lane<1>(x), c[1]));
    return _mm256_add_pd(y, _mm256_mul_pd(lane<2>(x), c[2]));
}

}  // namespace

[[gnu::target("avx")]] void kernels::translation_pass_avx(const double* a, const double* ik, const double* sbar,
                                                          const double* q, const double* qdot,
                                                          const double* om_tilde, const double* om_tilde2,
                                                          double* mrt, double* mrq, double* qvr) {
    const __m256d ac[3] = {load3(a), load3(a + 3), load3(a + 6)};
    const __m256d zero = _mm256_setzero_pd(), two = _mm256_set1_pd(2.0);
    __m256d us = load3(ik), t3 = zero;
#pragma GCC unroll 1
    for (int j = 0; j < 12; ++j) {
        const double* c = sbar + 3 * j;
        const __m256d col = j < 11 ? _mm256_loadu_pd(c) : load3(c);
        us = _mm256_add_pd(us, _mm256_mul_pd(_mm256_broadcast_sd(q + j), col));
        t3 = _mm256_add_pd(t3, _mm256_mul_pd(_mm256_mul_pd(two, _mm256_broadcast_sd(qdot + j)), col));
        __m256d m = _mm256_add_pd(zero, _mm256_mul_pd(_mm256_broadcast_sd(c), ac[0]));
        m = _mm256_add_pd(m, _mm256_mul_pd(_mm256_broadcast_sd(c + 1), ac[1]));
        m = _mm256_add_pd(m, _mm256_mul_pd(_mm256_broadcast_sd(c + 2), ac[2]));
        // Column j; the fourth lane falls on column j+1, written next.
        if (j < 11)
            _mm256_storeu_pd(mrq + 3 * j, m);
        else
            store3(mrq + 3 * j, m);
    }
    // MRT = -A skew(us): column j of C is the sum over l of -skew(us)(l, j)
    // times column l of A, from zero.
    const __m256d nz = _mm256_set1_pd(-0.0);
    const __m256d u0 = lane<0>(us), u1 = lane<1>(us), u2 = lane<2>(us);
    const __m256d nu0 = _mm256_xor_pd(u0, nz), nu1 = _mm256_xor_pd(u1, nz), nu2 = _mm256_xor_pd(u2, nz);
    const __m256d t[3][3] = {{nz, nu2, u1}, {u2, nz, nu0}, {nu1, u0, nz}};
    __m256d mc[3];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        __m256d m = _mm256_add_pd(zero, _mm256_mul_pd(t[j][0], ac[0]));
        m = _mm256_add_pd(m, _mm256_mul_pd(t[j][1], ac[1]));
        mc[j] = _mm256_add_pd(m, _mm256_mul_pd(t[j][2], ac[2]));
    }
    _mm256_storeu_pd(mrt, mc[0]);
    _mm256_storeu_pd(mrt + 3, mc[1]);
    store3(mrt + 6, mc[2]);
    const __m256d w2[3] = {load3(om_tilde2), load3(om_tilde2 + 3), load3(om_tilde2 + 6)};
    const __m256d w1[3] = {load3(om_tilde), load3(om_tilde + 3), load3(om_tilde + 6)};
    const __m256d tt3 = add_columns(add_columns(zero, us, w2), t3, w1);
    store3(qvr, add_columns(zero, tt3, ac));
}

namespace {
// The build of the passes this processor runs, chosen once.
const bool passes_have_avx = small_blas::avx_available();
}  // namespace

// ---- Shape functions ---------------------------------------------------------------

void getshapefunction(double s, const fpm_element_type& fpm_data, mat6x12& nz) {
    const int np = fpm_data.nalpha.size(1) / 6;
    std::array<double, 16> nloc{};
    nloc[0] = 1.0;
    for (int p = 1; p < np; ++p) nloc[static_cast<std::size_t>(p)] = nloc[static_cast<std::size_t>(p - 1)] * s;
    // Row block p+1 of NALPHA holds the coefficients of s^p.
    for (int c = 1; c <= 12; ++c)
        for (int r = 1; r <= 6; ++r) {
            double v = 0.0;
            for (int p = 0; p < np; ++p) v += nloc[static_cast<std::size_t>(p)] * fpm_data.nalpha(r + 6 * p, c);
            nz(r, c) = v;
        }
}

void getshapefunction_ori(double s, element_section_type& section, const element_geometry_type& geometry,
                          mat6x12& nz) {
    const double l = geometry.l;
    const double phi_x = 12.0 * section.emod * section.iy / (section.kx * section.gmod * section.area * l * l);
    const double mu_x = 1.0 / (1.0 + phi_x);
    const double phi_y = 12.0 * section.emod * section.ix / (section.ky * section.gmod * section.area * l * l);
    const double mu_y = 1.0 / (1.0 + phi_y);
    const double xi = s / l;
    const double eta = 1.0 - xi;
    const double xs = section.xsc;
    const double ys = section.ysc;
    section.shear_factor_y = mu_y;
    section.shear_factor_x = mu_x;

    nz = 0.0;
    // Lateral motion of the shear centre, the axis following the twist.
    nz(1, 1) = mu_x * eta * (3.0 * eta - 2.0 * eta * eta + phi_x);
    nz(1, 5) = -l * mu_x * eta * (eta * eta - (1.0 - phi_x / 2.0) * eta - phi_x / 2.0);
    nz(1, 7) = mu_x * xi * (3.0 * xi - 2.0 * xi * xi + phi_x);
    nz(1, 11) = l * mu_x * xi * (xi * xi - (1.0 - phi_x / 2.0) * xi - phi_x / 2.0);
    nz(1, 6) = ys * (eta - nz(1, 1));
    nz(1, 12) = ys * (xi - nz(1, 7));
    nz(2, 2) = mu_y * eta * (3.0 * eta - 2.0 * eta * eta + phi_y);
    nz(2, 4) = l * mu_y * eta * (eta * eta - (1.0 - phi_y / 2.0) * eta - phi_y / 2.0);
    nz(2, 8) = mu_y * xi * (3.0 * xi - 2.0 * xi * xi + phi_y);
    nz(2, 10) = -l * mu_y * xi * (xi * xi - (1.0 - phi_y / 2.0) * xi - phi_y / 2.0);
    nz(2, 6) = -xs * (eta - nz(2, 2));
    nz(2, 12) = -xs * (xi - nz(2, 8));
    nz(3, 3) = eta;
    nz(3, 9) = xi;
    nz(4, 2) = 6.0 * xi * eta * mu_y / l;
    nz(4, 8) = -6.0 * xi * eta * mu_y / l;
    nz(4, 4) = mu_y * eta * (3.0 * eta - 2.0 + phi_y);
    nz(4, 10) = mu_y * xi * (3.0 * xi - 2.0 + phi_y);
    nz(4, 6) = xs * 6.0 * xi * eta * mu_y / l;
    nz(4, 12) = -xs * 6.0 * xi * eta * mu_y / l;
    nz(5, 1) = -6.0 * xi * eta * mu_x / l;
    nz(5, 7) = 6.0 * xi * eta * mu_x / l;
    nz(5, 5) = mu_x * eta * (3.0 * eta - 2.0 + phi_x);
    nz(5, 11) = mu_x * xi * (3.0 * xi - 2.0 + phi_x);
    nz(5, 6) = ys * 6.0 * xi * eta * mu_x / l;
    nz(5, 12) = -ys * 6.0 * xi * eta * mu_x / l;
    nz(6, 6) = eta;
    nz(6, 12) = xi;
}

void getnt(double x, double y, mat3x6& nt) {
    nt = 0.0;
    nt(1, 1) = 1.0;
    nt(2, 2) = 1.0;
    nt(3, 3) = 1.0;
    nt(1, 6) = -y;
    nt(2, 6) = x;
    nt(3, 4) = y;
    nt(3, 5) = -x;
}

void gets(body_element_type& element, double x, double y, double s, mat3x12& smat) {
    const mat33& r = element.geometry.local_vec;
    getnt(x, y, nt_w);
    shape_at(s, element.section, element.geometry, element.fpm_data, nz_w);
    gemm('N', 'N', 3, 6, 3, 1.0, r.data(), 3, nt_w.data(), 3, 0.0, t3_6.data(), 3);
    gemm('N', 'N', 3, 12, 6, 1.0, t3_6.data(), 3, nz_w.data(), 6, 0.0, t3_12.data(), 3);
    for (int k = 1; k <= 10; k += 3)
        gemm('N', 'T', 3, 3, 3, 1.0, &t3_12(1, k), 3, r.data(), 3, 0.0, &smat(1, k), 3);
}

// ---- Inertia shape integrals ---------------------------------------------------------

void getinttnt(const mat33& th, const element_section_type& section, mat66& q) {
    const double xc = section.x_cg;
    const double yc = section.y_cg;
    const double jxx = section.ri_y * section.ri_y;
    const double jyy = section.ri_x * section.ri_x;
    const double jxy = section.ri_xy * section.ri_xy;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) q(i, j) = th(i, j);
    for (int i = 1; i <= 3; ++i) {
        q(i, 4) = yc * th(i, 3);
        q(i, 5) = -xc * th(i, 3);
        q(i, 6) = xc * th(i, 2) - yc * th(i, 1);
    }
    for (int j = 1; j <= 3; ++j) {
        q(4, j) = yc * th(3, j);
        q(5, j) = -xc * th(3, j);
        q(6, j) = xc * th(2, j) - yc * th(1, j);
    }
    q(4, 4) = jyy * th(3, 3);
    q(5, 5) = jxx * th(3, 3);
    q(4, 5) = -jxy * th(3, 3);
    q(5, 4) = q(4, 5);
    q(4, 6) = jxy * th(3, 2) - jyy * th(3, 1);
    q(6, 4) = jxy * th(2, 3) - jyy * th(1, 3);
    q(5, 6) = jxy * th(3, 1) - jxx * th(3, 2);
    q(6, 5) = jxy * th(1, 3) - jxx * th(2, 3);
    q(6, 6) = jyy * th(1, 1) + jxx * th(2, 2) - jxy * (th(1, 2) + th(2, 1));
    for (double& v : q) v *= section.m;
}

void getirxytnt(const mat33& th, const element_section_type& section, fixed_array<double, 6>& ires) {
    const double xc = section.x_cg;
    const double yc = section.y_cg;
    const double jxx = section.ri_y * section.ri_y;
    const double jyy = section.ri_x * section.ri_x;
    const double jxy = section.ri_xy * section.ri_xy;
    ires(1) = xc * th(1, 1) + yc * th(2, 1);
    ires(2) = xc * th(1, 2) + yc * th(2, 2);
    ires(3) = xc * th(1, 3) + yc * th(2, 3);
    ires(4) = jxy * th(1, 3) + jyy * th(2, 3);
    ires(5) = -(jxx * th(1, 3) + jxy * th(2, 3));
    ires(6) = jxx * th(1, 2) - jyy * th(2, 1) + jxy * (th(2, 2) - th(1, 1));
    for (double& v : ires) v *= section.m;
}

void createinertiashapeintegrals(const element_geometry_type& geometry, element_section_type& section,
                                 const fpm_element_type& fpm_data, inertia_integrals_type& inertia) {
    const double l = geometry.l;
    const double m = section.m;
    const mat33& r = geometry.local_vec;
    const double half = l * 0.5;

    // Section mass model: first moment, second moments and the integrated
    // point-displacement matrix.
    fixed_array<double, 3, 6> ins;
    for (int i = 1; i <= 3; ++i) ins(i, i) = m;
    ins(1, 6) = -m * section.y_cg;
    ins(2, 6) = m * section.x_cg;
    ins(3, 4) = m * section.y_cg;
    ins(3, 5) = -m * section.x_cg;
    const vec3 irxy{m * section.x_cg, m * section.y_cg, 0.0};
    mat33 ir2xy;
    ir2xy(1, 1) = m * section.ri_y * section.ri_y;
    ir2xy(2, 2) = m * section.ri_x * section.ri_x;
    ir2xy(1, 2) = m * section.ri_xy * section.ri_xy;
    ir2xy(2, 1) = ir2xy(1, 2);
    // Four copies of R on the diagonal: element to body components, triple by triple.
    timoshenko::mat12 tes4;
    for (int b = 0; b < 4; ++b)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) tes4(3 * b + i, 3 * b + j) = r(i, j);
    // Theta_kl(i, j) = R(k, i) R(l, j).
    const auto theta = [&](int k, int l2) {
        mat33 th;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) th(i, j) = r(k, i) * r(l2, j);
        return th;
    };
    const auto r0 = [&](double s) {
        vec3 p;
        for (int i = 1; i <= 3; ++i) p(i) = geometry.r1(i) + (s / l) * geometry.r12(i);
        return p;
    };
    vec3 rirxy;  // R IRXY
    gemv('N', 3, 3, 1.0, r.data(), 3, irxy.data(), 0.0, rirxy.data());

    inertia.mass = m * l;

    // First moment of mass (one point).
    {
        const gauss_rule g = legendre(1);
        vec3 ik;
        for (int p = 0; p < g.n; ++p) {
            const double w = g.w[static_cast<std::size_t>(p)];
            const vec3 rz = r0((g.x[static_cast<std::size_t>(p)] + 1.0) * half);
            for (int i = 1; i <= 3; ++i) ik(i) += w * m * rz(i) + w * rirxy(i);
        }
        for (int i = 1; i <= 3; ++i) inertia.ik(i) = ik(i) * half;
    }

    // Second moments of mass (two points), exactly symmetric.
    {
        const gauss_rule g = legendre(2);
        mat33 ikl;
        mat33 r_ir2xy_rt;
        mat33 tmp;
        gemm('N', 'T', 3, 3, 3, 1.0, ir2xy.data(), 3, r.data(), 3, 0.0, tmp.data(), 3);
        gemm('N', 'N', 3, 3, 3, 1.0, r.data(), 3, tmp.data(), 3, 0.0, r_ir2xy_rt.data(), 3);
        for (int p = 0; p < g.n; ++p) {
            const double w = g.w[static_cast<std::size_t>(p)];
            const vec3 rz = r0((g.x[static_cast<std::size_t>(p)] + 1.0) * half);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i)
                    ikl(i, j) += w * (m * rz(i) * rz(j) + rirxy(i) * rz(j) + rz(i) * rirxy(j) + r_ir2xy_rt(i, j));
        }
        for (int j = 1; j <= 3; ++j)
            for (int i = j; i <= 3; ++i) {
                inertia.ikl(i, j) = ikl(i, j) * half;
                inertia.ikl(j, i) = inertia.ikl(i, j);
            }
    }

    // Integrated shape matrix (two points) and SBAR = R INS INZ TES4^T.
    mat6x12 inz;
    {
        const gauss_rule g = legendre(2);
        mat6x12 nz;
        for (int p = 0; p < g.n; ++p) {
            shape_at((g.x[static_cast<std::size_t>(p)] + 1.0) * half, section, geometry, fpm_data, nz);
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 6; ++i) inz(i, j) += g.w[static_cast<std::size_t>(p)] * nz(i, j);
        }
        for (double& v : inz) v = v * l * 0.5;
        fixed_array<double, 3, 6> rins;
        mat3x12 rinsinz;
        gemm('N', 'N', 3, 6, 3, 1.0, r.data(), 3, ins.data(), 3, 0.0, rins.data(), 3);
        gemm('N', 'N', 3, 12, 6, 1.0, rins.data(), 3, inz.data(), 6, 0.0, rinsinz.data(), 3);
        gemm('N', 'T', 3, 12, 12, 1.0, rinsinz.data(), 3, tes4.data(), 12, 0.0, inertia.sbar.data(), 3);
    }

    // SKLB (four points): (L/2) TES4 [sum W NZ^T Q_kl NZ] TES4^T.
    {
        const gauss_rule g = legendre(4);
        std::array<mat6x12, 4> nzg;
        for (int p = 0; p < g.n; ++p)
            shape_at((g.x[static_cast<std::size_t>(p)] + 1.0) * half, section, geometry, fpm_data,
                     nzg[static_cast<std::size_t>(p)]);
        for (int k = 1; k <= 3; ++k)
            for (int l2 = 1; l2 <= 3; ++l2) {
                mat66 q;
                getinttnt(theta(k, l2), section, q);
                timoshenko::mat12 pm;
                mat6x12 qnz;
                for (int p = 0; p < g.n; ++p) {
                    const mat6x12& nz = nzg[static_cast<std::size_t>(p)];
                    gemm('N', 'N', 6, 12, 6, 1.0, q.data(), 6, nz.data(), 6, 0.0, qnz.data(), 6);
                    gemm('T', 'N', 12, 12, 6, g.w[static_cast<std::size_t>(p)], nz.data(), 6, qnz.data(), 6, 1.0,
                         pm.data(), 12);
                }
                timoshenko::mat12 ptt;
                gemm('N', 'T', 12, 12, 12, 1.0, pm.data(), 12, tes4.data(), 12, 0.0, ptt.data(), 12);
                gemm('N', 'N', 12, 12, 12, half, tes4.data(), 12, ptt.data(), 12, 0.0,
                     &inertia.sklb(1, 1, k, l2), 12);
            }
    }

    // IKLB (three points): axis part r0_k (R INS NZ)_l and section offset part.
    {
        const gauss_rule g = legendre(3);
        std::array<mat6x12, 3> nzg;
        std::array<vec3, 3> rzg;
        for (int p = 0; p < g.n; ++p) {
            const double s = (g.x[static_cast<std::size_t>(p)] + 1.0) * half;
            shape_at(s, section, geometry, fpm_data, nzg[static_cast<std::size_t>(p)]);
            rzg[static_cast<std::size_t>(p)] = r0(s);
        }
        for (int k = 1; k <= 3; ++k)
            for (int l2 = 1; l2 <= 3; ++l2) {
                const mat33 th = theta(k, l2);
                fixed_array<double, 6> v;
                getirxytnt(th, section, v);
                fixed_array<double, 12> c;
                gemv('T', 6, 12, 1.0, inz.data(), 6, v.data(), 0.0, c.data());
                fixed_array<double, 12> b;
                for (int p = 0; p < g.n; ++p) {
                    const mat6x12& nz = nzg[static_cast<std::size_t>(p)];
                    mat3x12 insnz;
                    mat3x12 thinsnz;
                    mat3x12 rthinsnz;
                    gemm('N', 'N', 3, 12, 6, 1.0, ins.data(), 3, nz.data(), 6, 0.0, insnz.data(), 3);
                    gemm('N', 'N', 3, 12, 3, 1.0, th.data(), 3, insnz.data(), 3, 0.0, thinsnz.data(), 3);
                    gemm('N', 'N', 3, 12, 3, 1.0, r.data(), 3, thinsnz.data(), 3, 0.0, rthinsnz.data(), 3);
                    gemv('T', 3, 12, g.w[static_cast<std::size_t>(p)], rthinsnz.data(), 3,
                         rzg[static_cast<std::size_t>(p)].data(), 1.0, b.data());
                }
                fixed_array<double, 12> row;
                for (int j = 1; j <= 12; ++j) row(j) = half * b(j) + c(j);
                gemv('N', 12, 12, 1.0, tes4.data(), 12, row.data(), 0.0, &inertia.iklb(1, k, l2));
            }
    }

    // Antisymmetric parts.
    const auto& pairs = skew_pairs;
    for (int a = 1; a <= 3; ++a) {
        const int k = pairs[static_cast<std::size_t>(a - 1)][0];
        const int l2 = pairs[static_cast<std::size_t>(a - 1)][1];
        for (int j = 1; j <= 12; ++j) {
            for (int i = 1; i <= 12; ++i)
                inertia.sklb_skew(i, j, a) = inertia.sklb(i, j, k, l2) - inertia.sklb(i, j, l2, k);
            inertia.iklb_skew(j, a) = inertia.iklb(j, k, l2) - inertia.iklb(j, l2, k);
        }
    }

    // The parts of SKLB the update reads, side by side.
    // The symmetric blocks by their upper triangles: the entries of a
    // diagonal tile below its diagonal are those above it.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 4 * ((j - 1) / 4) + 4; ++i)
                inertia.sklb_diag(tile_column(j - 1) + i, k) =
                    i <= j ? inertia.sklb(i, j, k, k) : inertia.sklb(j, i, k, k);
    for (int a = 1; a <= 3; ++a) {
        const int k = pairs[static_cast<std::size_t>(a - 1)][0];
        const int l2 = pairs[static_cast<std::size_t>(a - 1)][1];
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 12; ++i) inertia.sklb_pair(i, j, a) = inertia.sklb(i, j, k, l2);
    }
}

// ---- Configuration and mass matrices ---------------------------------------------------

void mbe_timoshenko_initialise(body_element_type& element, int ndimr_body, int ndimt_body,
                               const farray<double, 2>& amat_body, const farray<double, 2>& gmat_body,
                               const farray<double, 2>& gdot_body) {
    ndimr = ndimr_body;
    amat = amat_body;
    gmat = gmat_body;
    gdot = gdot_body;
    ndimt = ndimt_body;

    // MRT, MTT, MTQ and QVT are held in the record at the extents of the
    // three rotation coordinates of every body frame.
    element.kbody.allocate(12, 12);
    element.cbody.allocate(12, 12);

    ++id;
    element.id = id;
}

void setcurrentconfiguration(std::span<const double> /*t*/, std::span<const double> tdot,
                             const farray<double, 2>& amat_body, const farray<double, 2>& gmat_body,
                             const farray<double, 2>& gdot_body) {
    amat = amat_body;
    gmat = gmat_body;
    gdot = gdot_body;
    for (int i = 1; i <= 3; ++i) om_v(i) = tdot[static_cast<std::size_t>(i - 1)];
    for (int i = 1; i <= 3; ++i)
        for (int j = i; j <= 3; ++j) {
            om_2(i, j) = om_v(i) * om_v(j);
            om_2(j, i) = om_2(i, j);
        }
    utils::asym(om_v, om_tilde);
    const mat33& w = om_2;
    om_tilde2(1, 1) = -(w(2, 2) + w(3, 3));
    om_tilde2(2, 2) = -(w(3, 3) + w(1, 1));
    om_tilde2(3, 3) = -(w(2, 2) + w(1, 1));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (i != j) om_tilde2(i, j) = w(j, i);
}

void calcmassmatrices(body_element_type& element, std::span<const double> qf, std::span<const double> qfdot,
                      bool fpm_mass) {
    inertia_integrals_type& in = element.inertia;
    const double* q = qf.data();
    const double* qdot = qfdot.data();
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = amat(i, j);

    // 1. Constant blocks, on the first call only.
    if (element.first_call) {
        element.first_call = false;
        in.mrr = 0.0;
        for (int i = 1; i <= 3; ++i) in.mrr(i, i) = in.mass;
        if (fpm_mass) {
            fpm_timoshenko::fpm_timoshenko_create(element.fpm_data);
            in.mqq = element.fpm_data.melem;
        } else {
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i)
                    in.mqq(i, j) = in.sklb(i, j, 1, 1) + in.sklb(i, j, 2, 2) + in.sklb(i, j, 3, 3);
        }
    }

    // 2.-4. and 8. First moment of the deformed element, the translation
    // blocks and the quadratic-velocity vector, R rows.
    if (passes_have_avx)
        kernels::translation_pass_avx(a.data(), in.ik.data(), in.sbar.data(), q, qdot, om_tilde.data(),
                                      om_tilde2.data(), in.mrt.data(), in.mrq.data(), in.qvr.data());
    else
        kernels::translation_pass_sse2(a.data(), in.ik.data(), in.sbar.data(), q, qdot, om_tilde.data(),
                                       om_tilde2.data(), in.mrt.data(), in.mrq.data(), in.qvr.data());

    // One pass over the six blocks of the second-moment integrals gives
    // ts(:, k, l) = SKLB_kl^T q for the nine (k, l) in the order (j, k, l) of
    // IKLB: a diagonal block, symmetric, by its product with q; an off-diagonal block
    // B = SKLB_kl by its column sums B^T q and its product B q, which stands
    // for SKLB_lk^T q. The same read gives B q' - B^T q', the Coriolis product
    // of the antisymmetric part SKLB_kl - SKLB_lk.
    std::array<double, 108> ts;
    std::array<std::array<double, 12>, 3> cor;
    if (passes_have_avx)
        kernels::sklb_pass_avx(in.sklb_diag.data(), in.sklb_pair.data(), q, qdot, ts.data(), cor);
    else
        kernels::sklb_pass_sse2(in.sklb_diag.data(), in.sklb_pair.data(), q, qdot, ts.data(), cor);

    // 5., 7., 9. and 12. from the rows j of ts and IKLB (see
    // kernels::moment_pass_sse2).
    mat33 u2dot, u2;
    if (passes_have_avx)
        kernels::moment_pass_avx(in.iklb.data(), ts.data(), cor, q, qdot, om_v.data(), om_2.data(), in.ikl.data(),
                                 in.qvq.data(), in.mtq.data(), u2dot.data(), u2.data());
    else
        kernels::moment_pass_sse2(in.iklb.data(), ts.data(), cor, q, qdot, om_v.data(), om_2.data(), in.ikl.data(),
                                  in.qvq.data(), in.mtq.data(), u2dot.data(), u2.data());

    // 6. Inertia tensor about the body origin.
    mat33 itt;
    itt(1, 1) = u2(2, 2) + u2(3, 3);
    itt(2, 2) = u2(3, 3) + u2(1, 1);
    itt(3, 3) = u2(2, 2) + u2(1, 1);
    itt(1, 2) = itt(2, 1) = -u2(1, 2);
    itt(1, 3) = itt(3, 1) = -u2(1, 3);
    itt(2, 3) = itt(3, 2) = -u2(2, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) in.mtt(i, j) = itt(i, j);

    // 10. Rate of the inertia tensor (not symmetric).
    mat33 ittdot;
    ittdot(1, 1) = u2dot(2, 2) + u2dot(3, 3);
    ittdot(2, 2) = u2dot(3, 3) + u2dot(1, 1);
    ittdot(3, 3) = u2dot(2, 2) + u2dot(1, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (i != j) ittdot(i, j) = -u2dot(j, i);

    // 11. Quadratic-velocity vector, theta rows.
    vec3 qvt, t3;
    small_blas::gemv('N', 3, 3, 2.0, ittdot.data(), 3, om_v.data(), 0.0, qvt.data());
    small_blas::gemv('N', 3, 3, 1.0, itt.data(), 3, om_v.data(), 0.0, t3.data());
    small_blas::gemv('N', 3, 3, 1.0, om_tilde.data(), 3, t3.data(), 1.0, qvt.data());
    for (int i = 1; i <= 3; ++i) in.qvt(i) = qvt(i);
}

}  // namespace mbe_timoshenko
