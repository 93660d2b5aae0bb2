#include "model/modules/mbe_timoshenko_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "small_blas.h"
#include "tests/support/lane_values.h"

namespace {

using cor_type = std::array<std::array<double, 12>, 3>;

// Integrals and coordinates of one call of the pass over the second-moment
// integrals: the three symmetric blocks in the tiles of their upper
// triangles (column j from 0 down to row 4 (j / 4) + 3), the three
// off-diagonal blocks SKLB_23, SKLB_31, SKLB_12 column-major, q and q'.
struct pass_input {
    std::array<double, 3 * 96> sdiag{};
    std::array<double, 3 * 144> s6{};
    std::array<double, 12> q{}, qdot{};
};

// Entries of random sign over many orders of magnitude, some of them zero,
// so that the sums of every lane round in their own way.
pass_input random_input(std::mt19937& gen) {
    test_support::lane_values value(gen, 6.0, 16, false);
    pass_input in;
    for (double& v : in.sdiag) v = value();
    for (double& v : in.s6) v = value();
    for (double& v : in.q) v = value();
    for (double& v : in.qdot) v = value();
    return in;
}

struct pass_output {
    std::array<double, 108> ts{};
    cor_type cor{};
};

pass_output run_sse2(const pass_input& in) {
    pass_output out;
    mbe_timoshenko::kernels::sklb_pass_sse2(in.sdiag.data(), in.s6.data(), in.q.data(), in.qdot.data(),
                                            out.ts.data(), out.cor);
    return out;
}
pass_output run_avx(const pass_input& in) {
    pass_output out;
    mbe_timoshenko::kernels::sklb_pass_avx(in.sdiag.data(), in.s6.data(), in.q.data(), in.qdot.data(),
                                           out.ts.data(), out.cor);
    return out;
}

// The results of both builds, bit for bit (signs of zeros included).
void expect_same_bits(const pass_output& a, const pass_output& b, const char* what) {
    for (std::size_t i = 0; i < a.ts.size(); ++i)
        EXPECT_EQ(std::memcmp(&a.ts[i], &b.ts[i], sizeof(double)), 0)
            << what << ": ts[" << i << "] " << a.ts[i] << " vs " << b.ts[i];
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_EQ(std::memcmp(&a.cor[k][i], &b.cor[k][i], sizeof(double)), 0)
                << what << ": cor[" << k << "][" << i << "] " << a.cor[k][i] << " vs " << b.cor[k][i];
}

// The same quantities by plain loops over the full blocks, from what the
// storage stands for: ts(:, k, l) = SKLB_kl^T q with SKLB_kk symmetric and
// SKLB_lk = SKLB_kl^T, and cor[a] = (B - B^T) q' for B the a-th off-diagonal
// block. Each entry with the sum of the magnitudes of its terms, the scale
// of its rounding.
void reference(const pass_input& in, std::array<double, 108>& ts, std::array<double, 108>& ts_scale, cor_type& cor,
               cor_type& cor_scale) {
    // SKLB_bb(i, j), 0-based: the entry of column j where that column holds
    // row i (down to the end of its diagonal tile), else the entry (j, i) of
    // column i; each column follows the rows of the columns before.
    // Random entries below the diagonal of a diagonal tile stand for
    // themselves, so that a pass that took (j, i) for (i, j) there is seen.
    const auto diag = [&](int b, int i, int j) {
        const auto start = [](int c) {
            int n = 0;
            for (int k = 0; k < c; ++k) n += 4 * (k / 4) + 4;
            return n;
        };
        const int r = i <= 4 * (j / 4) + 3 ? i : j, c = i <= 4 * (j / 4) + 3 ? j : i;
        return in.sdiag[static_cast<std::size_t>(96 * b + start(c) + r)];
    };
    const auto pair = [&](int a, int i, int j) { return in.s6[static_cast<std::size_t>(144 * a + i + 12 * j)]; };
    constexpr int kl[3][2] = {{1, 2}, {2, 0}, {0, 1}};  // (k, l) of the off-diagonal blocks, 0-based
    const auto at = [](int i, int k, int l) { return static_cast<std::size_t>(i + 12 * k + 36 * l); };
    // Row i of SKLB_bb q (SKLB_bb^T q where the block is symmetric).
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 12; ++i) {
            double s = 0.0, m = 0.0;
            for (int j = 0; j < 12; ++j) {
                s += diag(b, i, j) * in.q[static_cast<std::size_t>(j)];
                m += std::abs(diag(b, i, j) * in.q[static_cast<std::size_t>(j)]);
            }
            ts[at(i, b, b)] = s;
            ts_scale[at(i, b, b)] = m;
        }
    for (int a = 0; a < 3; ++a) {
        const int k = kl[a][0], l = kl[a][1];
        for (int j = 0; j < 12; ++j) {
            double bt = 0.0, btm = 0.0, bq = 0.0, bqm = 0.0, c = 0.0, cm = 0.0;
            for (int i = 0; i < 12; ++i) {
                const double qi = in.q[static_cast<std::size_t>(i)], di = in.qdot[static_cast<std::size_t>(i)];
                bt += pair(a, i, j) * qi;
                btm += std::abs(pair(a, i, j) * qi);
                bq += pair(a, j, i) * qi;
                bqm += std::abs(pair(a, j, i) * qi);
                c += (pair(a, j, i) - pair(a, i, j)) * di;
                cm += (std::abs(pair(a, j, i)) + std::abs(pair(a, i, j))) * std::abs(di);
            }
            ts[at(j, k, l)] = bt;
            ts_scale[at(j, k, l)] = btm;
            ts[at(j, l, k)] = bq;
            ts_scale[at(j, l, k)] = bqm;
            cor[static_cast<std::size_t>(a)][static_cast<std::size_t>(j)] = c;
            cor_scale[static_cast<std::size_t>(a)][static_cast<std::size_t>(j)] = cm;
        }
    }
}

void expect_reference(const pass_input& in, const pass_output& got, const char* what) {
    std::array<double, 108> ts{}, ts_scale{};
    cor_type cor{}, cor_scale{};
    reference(in, ts, ts_scale, cor, cor_scale);
    constexpr double tol = 64 * 2.2e-16;
    for (std::size_t i = 0; i < ts.size(); ++i)
        EXPECT_NEAR(got.ts[i], ts[i], tol * ts_scale[i]) << what << ": ts[" << i << "]";
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(got.cor[k][i], cor[k][i], tol * cor_scale[k][i]) << what << ": cor[" << k << "][" << i << "]";
}

TEST(SecondMomentPass, TwoDoubleBuildGivesTheBlockProducts) {
    std::mt19937 gen(20261219);
    for (int trial = 0; trial < 20; ++trial) {
        const pass_input in = random_input(gen);
        expect_reference(in, run_sse2(in), "sse2");
    }
}

TEST(SecondMomentPass, AvxBuildGivesTheSameBitsAsTheTwoDoubleBuild) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 gen(7);
    for (int trial = 0; trial < 200; ++trial) {
        const pass_input in = random_input(gen);
        const pass_output narrow = run_sse2(in), wide = run_avx(in);
        expect_same_bits(narrow, wide, "random");
        expect_reference(in, wide, "avx");
        if (HasFailure()) return;
    }
    // Zero coordinates of either sign: every sum is a zero whose sign
    // depends on the order of the operations.
    for (double qz : {0.0, -0.0})
        for (double dz : {0.0, -0.0}) {
            pass_input in = random_input(gen);
            for (std::size_t i = 0; i < 12; ++i) {
                in.q[i] = i % 3 == 0 ? qz : -qz;
                in.qdot[i] = i % 2 == 0 ? dz : -dz;
            }
            expect_same_bits(run_sse2(in), run_avx(in), "signed zeros");
        }
}

// ---- The pass over the rows of IKLB and ts ---------------------------------------------

// Inputs of one call of the pass over the rows: IKLB and ts (108 each, the
// nine 12-rows at j + 12 (k-1) + 36 (l-1)), cor, q, q', omega with
// w = omega omega^T (column-major) and IKL (column-major, symmetric).
struct rows_input {
    std::array<double, 108> iklb{}, ts{};
    cor_type cor{};
    std::array<double, 12> q{}, qdot{};
    std::array<double, 3> om{};
    std::array<double, 9> w{}, ikl{};
};

rows_input random_rows_input(std::mt19937& gen) {
    test_support::lane_values value(gen, 6.0, 16, false);
    rows_input in;
    for (double& v : in.iklb) v = value();
    for (double& v : in.ts) v = value();
    for (auto& c : in.cor)
        for (double& v : c) v = value();
    for (double& v : in.q) v = value();
    for (double& v : in.qdot) v = value();
    for (double& v : in.om) v = value();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) in.w[static_cast<std::size_t>(a + 3 * b)] = in.om[a] * in.om[b];
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
            in.ikl[static_cast<std::size_t>(a + 3 * b)] = in.ikl[static_cast<std::size_t>(b + 3 * a)] = value();
    return in;
}

struct rows_output {
    std::array<double, 12> qvq{};
    std::array<double, 36> mtq{};
    std::array<double, 9> u2dot{}, u2{};
};

rows_output run_rows(const rows_input& in, bool avx) {
    rows_output out;
    const auto f = avx ? mbe_timoshenko::kernels::moment_pass_avx : mbe_timoshenko::kernels::moment_pass_sse2;
    f(in.iklb.data(), in.ts.data(), in.cor, in.q.data(), in.qdot.data(), in.om.data(), in.w.data(), in.ikl.data(),
      out.qvq.data(), out.mtq.data(), out.u2dot.data(), out.u2.data());
    return out;
}

// The entries of u2 the pass writes: the upper triangle.
constexpr std::array<int, 6> u2_upper = {0, 3, 6, 4, 7, 8};

void expect_same_bits(const rows_output& a, const rows_output& b, const char* what) {
    const auto same = [&](const double* x, const double* y, std::size_t n, const char* name) {
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(std::memcmp(x + i, y + i, sizeof(double)), 0)
                << what << ": " << name << "[" << i << "] " << x[i] << " vs " << y[i];
    };
    same(a.qvq.data(), b.qvq.data(), 12, "qvq");
    same(a.mtq.data(), b.mtq.data(), 36, "mtq");
    same(a.u2dot.data(), b.u2dot.data(), 9, "u2dot");
    for (int o : u2_upper) same(a.u2.data() + o, b.u2.data() + o, 1, "u2");
}

// The same quantities from their formulas, each with the sum of the
// magnitudes of its terms: XB_ab = IKLB_ab + ts_ab; the q rows of the
// quadratic-velocity vector sum_ab (skew(omega)^2)_ab XB_ab
// - 2 sum_k omega_k cor_k with skew(omega)^2 = omega omega^T - |omega|^2 I;
// MTQ(k, :) = (IKLB_kl - IKLB_lk) + (ts_kl - ts_lk) for (k, l) of the k-th
// antisymmetric part; U2DOT_ab = XB_ab^T q'; U2_lk = ts_lk^T q
// + (IKLB_lk + IKLB_kl)^T q + IKL_lk.
void expect_rows_reference(const rows_input& in, const rows_output& got, const char* what) {
    const auto at = [](int j, int k, int l) { return static_cast<std::size_t>(j + 12 * (k - 1) + 36 * (l - 1)); };
    const auto xb = [&](int j, int a, int b) { return in.iklb[at(j, a, b)] + in.ts[at(j, a, b)]; };
    constexpr double tol = 64 * 2.2e-16;
    const double s = in.om[0] * in.om[0] + in.om[1] * in.om[1] + in.om[2] * in.om[2];
    for (int j = 0; j < 12; ++j) {
        double v = 0.0, m = 0.0;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) {
                const double c = in.w[static_cast<std::size_t>(a - 1 + 3 * (b - 1))] - (a == b ? s : 0.0);
                v += c * xb(j, a, b);
                m += std::abs(c) * (std::abs(in.iklb[at(j, a, b)]) + std::abs(in.ts[at(j, a, b)]));
            }
        for (int k = 0; k < 3; ++k) {
            v -= 2.0 * in.om[k] * in.cor[k][j];
            m += 2.0 * std::abs(in.om[k] * in.cor[k][j]);
        }
        EXPECT_NEAR(got.qvq[j], v, tol * m) << what << ": qvq[" << j << "]";
    }
    constexpr int kl[3][2] = {{2, 3}, {3, 1}, {1, 2}};
    for (int j = 0; j < 12; ++j)
        for (int k = 0; k < 3; ++k) {
            const int a = kl[k][0], b = kl[k][1];
            const double v = (in.iklb[at(j, a, b)] - in.iklb[at(j, b, a)]) + (in.ts[at(j, a, b)] - in.ts[at(j, b, a)]);
            const double m = std::abs(in.iklb[at(j, a, b)]) + std::abs(in.iklb[at(j, b, a)]) +
                             std::abs(in.ts[at(j, a, b)]) + std::abs(in.ts[at(j, b, a)]);
            EXPECT_NEAR(got.mtq[static_cast<std::size_t>(k + 3 * j)], v, tol * m) << what << ": mtq";
        }
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            double v = 0.0, m = 0.0;
            for (int j = 0; j < 12; ++j) {
                v += xb(j, a, b) * in.qdot[j];
                m += (std::abs(in.iklb[at(j, a, b)]) + std::abs(in.ts[at(j, a, b)])) * std::abs(in.qdot[j]);
            }
            EXPECT_NEAR(got.u2dot[static_cast<std::size_t>(a - 1 + 3 * (b - 1))], v, tol * m) << what << ": u2dot";
        }
    for (int l = 1; l <= 3; ++l)
        for (int k = l; k <= 3; ++k) {
            const std::size_t o = static_cast<std::size_t>(l - 1 + 3 * (k - 1));
            double v = in.ikl[o], m = std::abs(in.ikl[o]);
            for (int j = 0; j < 12; ++j) {
                v += (in.ts[at(j, l, k)] + (in.iklb[at(j, l, k)] + in.iklb[at(j, k, l)])) * in.q[j];
                m += (std::abs(in.ts[at(j, l, k)]) + std::abs(in.iklb[at(j, l, k)]) + std::abs(in.iklb[at(j, k, l)])) *
                     std::abs(in.q[j]);
            }
            EXPECT_NEAR(got.u2[o], v, tol * m) << what << ": u2(" << l << ", " << k << ")";
        }
}

TEST(MomentRowsPass, TwoDoubleBuildGivesTheRowSums) {
    std::mt19937 gen(1912);
    for (int trial = 0; trial < 20; ++trial) {
        const rows_input in = random_rows_input(gen);
        expect_rows_reference(in, run_rows(in, false), "sse2");
    }
}

TEST(MomentRowsPass, AvxBuildGivesTheSameBitsAsTheTwoDoubleBuild) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 gen(11);
    for (int trial = 0; trial < 200; ++trial) {
        const rows_input in = random_rows_input(gen);
        const rows_output narrow = run_rows(in, false), wide = run_rows(in, true);
        expect_same_bits(narrow, wide, "random");
        expect_rows_reference(in, wide, "avx");
        if (HasFailure()) return;
    }
    // Zero coordinates and rates of either sign: the sums over the rows are
    // zeros whose signs depend on the order of the operations.
    for (double qz : {0.0, -0.0})
        for (double dz : {0.0, -0.0}) {
            rows_input in = random_rows_input(gen);
            for (std::size_t i = 0; i < 12; ++i) {
                in.q[i] = i % 3 == 0 ? qz : -qz;
                in.qdot[i] = i % 2 == 0 ? dz : -dz;
            }
            expect_same_bits(run_rows(in, false), run_rows(in, true), "signed zeros");
        }
}

// ---- The pass over the translation blocks ------------------------------------------------

// Inputs of one call: a rotation-like 3 x 3 matrix A, IK, SBAR (3 x 12), q,
// q', and skew(omega), skew(omega)^2 of a random omega (all column-major).
struct translation_input {
    std::array<double, 9> a{}, om_tilde{}, om_tilde2{};
    std::array<double, 3> ik{};
    std::array<double, 36> sbar{};
    std::array<double, 12> q{}, qdot{};
};

translation_input random_translation_input(std::mt19937& gen) {
    test_support::lane_values value(gen, 6.0, 16, false);
    translation_input in;
    for (double& v : in.a) v = value();
    for (double& v : in.ik) v = value();
    for (double& v : in.sbar) v = value();
    for (double& v : in.q) v = value();
    for (double& v : in.qdot) v = value();
    const double w[3] = {value(), value(), value()};
    in.om_tilde = {0.0, w[2], -w[1], -w[2], 0.0, w[0], w[1], -w[0], 0.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double t = 0.0;
            for (int l = 0; l < 3; ++l) t += in.om_tilde[static_cast<std::size_t>(i + 3 * l)] *
                                             in.om_tilde[static_cast<std::size_t>(l + 3 * j)];
            in.om_tilde2[static_cast<std::size_t>(i + 3 * j)] = t;
        }
    return in;
}

struct translation_output {
    std::array<double, 9> mrt{};
    std::array<double, 36> mrq{};
    std::array<double, 3> qvr{};
};

translation_output run_translation(const translation_input& in, bool avx) {
    translation_output out;
    const auto f =
        avx ? mbe_timoshenko::kernels::translation_pass_avx : mbe_timoshenko::kernels::translation_pass_sse2;
    f(in.a.data(), in.ik.data(), in.sbar.data(), in.q.data(), in.qdot.data(), in.om_tilde.data(),
      in.om_tilde2.data(), out.mrt.data(), out.mrq.data(), out.qvr.data());
    return out;
}

void expect_same_bits(const translation_output& a, const translation_output& b, const char* what) {
    const auto same = [&](const double* x, const double* y, std::size_t n, const char* name) {
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(std::memcmp(x + i, y + i, sizeof(double)), 0)
                << what << ": " << name << "[" << i << "] " << x[i] << " vs " << y[i];
    };
    same(a.mrt.data(), b.mrt.data(), 9, "mrt");
    same(a.mrq.data(), b.mrq.data(), 36, "mrq");
    same(a.qvr.data(), b.qvr.data(), 3, "qvr");
}

// C = A B of column-major matrices (m x k times k x n), and the same of
// their magnitudes, the scale of the rounding.
void product(const double* a, const double* b, int m, int k, int n, double* c, const double* as, const double* bs,
             double* cs) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double v = 0.0, vs = 0.0;
            for (int l = 0; l < k; ++l) {
                v += a[i + m * l] * b[l + k * j];
                vs += as[i + m * l] * bs[l + k * j];
            }
            c[i + m * j] = v;
            cs[i + m * j] = vs;
        }
}

// MRT = -A skew(IK + SBAR q), MRQ = A SBAR, QVR = A (skew(omega)^2 us
// + skew(omega) (2 SBAR q')) by plain products.
void expect_translation_reference(const translation_input& in, const translation_output& got, const char* what) {
    const auto abs_of = [](const auto& x) {
        auto y = x;
        for (double& v : y) v = std::abs(v);
        return y;
    };
    const auto a_s = abs_of(in.a), ot_s = abs_of(in.om_tilde), ot2_s = abs_of(in.om_tilde2);
    const auto sbar_s = abs_of(in.sbar);
    const auto q_s = abs_of(in.q), qd_s = abs_of(in.qdot);
    std::array<double, 3> us{}, us_s{};
    product(in.sbar.data(), in.q.data(), 3, 12, 1, us.data(), sbar_s.data(), q_s.data(), us_s.data());
    for (int i = 0; i < 3; ++i) {
        us[static_cast<std::size_t>(i)] += in.ik[static_cast<std::size_t>(i)];
        us_s[static_cast<std::size_t>(i)] += std::abs(in.ik[static_cast<std::size_t>(i)]);
    }
    const std::array<double, 9> skew = {0.0, us[2], -us[1], -us[2], 0.0, us[0], us[1], -us[0], 0.0};
    const std::array<double, 9> skew_s = {0.0, us_s[2], us_s[1], us_s[2], 0.0, us_s[0], us_s[1], us_s[0], 0.0};
    std::array<double, 9> mrt{}, mrt_s{};
    product(in.a.data(), skew.data(), 3, 3, 3, mrt.data(), a_s.data(), skew_s.data(), mrt_s.data());
    std::array<double, 36> mrq{}, mrq_s{};
    product(in.a.data(), in.sbar.data(), 3, 3, 12, mrq.data(), a_s.data(), sbar_s.data(), mrq_s.data());
    std::array<double, 3> t3{}, t3_s{}, v1{}, v1_s{}, v2{}, v2_s{}, qvr{}, qvr_s{};
    product(in.sbar.data(), in.qdot.data(), 3, 12, 1, t3.data(), sbar_s.data(), qd_s.data(), t3_s.data());
    for (int i = 0; i < 3; ++i) {
        t3[static_cast<std::size_t>(i)] *= 2.0;
        t3_s[static_cast<std::size_t>(i)] *= 2.0;
    }
    product(in.om_tilde2.data(), us.data(), 3, 3, 1, v1.data(), ot2_s.data(), us_s.data(), v1_s.data());
    product(in.om_tilde.data(), t3.data(), 3, 3, 1, v2.data(), ot_s.data(), t3_s.data(), v2_s.data());
    for (int i = 0; i < 3; ++i) {
        v1[static_cast<std::size_t>(i)] += v2[static_cast<std::size_t>(i)];
        v1_s[static_cast<std::size_t>(i)] += v2_s[static_cast<std::size_t>(i)];
    }
    product(in.a.data(), v1.data(), 3, 3, 1, qvr.data(), a_s.data(), v1_s.data(), qvr_s.data());
    constexpr double tol = 64 * 2.2e-16;
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(got.mrt[i], -mrt[i], tol * mrt_s[i]) << what << ": mrt[" << i << "]";
    for (std::size_t i = 0; i < 36; ++i)
        EXPECT_NEAR(got.mrq[i], mrq[i], tol * mrq_s[i]) << what << ": mrq[" << i << "]";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got.qvr[i], qvr[i], tol * qvr_s[i]) << what << ": qvr[" << i << "]";
}

TEST(TranslationPass, TwoDoubleBuildGivesTheTranslationBlocks) {
    std::mt19937 gen(303);
    for (int trial = 0; trial < 20; ++trial) {
        const translation_input in = random_translation_input(gen);
        expect_translation_reference(in, run_translation(in, false), "sse2");
    }
}

TEST(TranslationPass, AvxBuildGivesTheSameBitsAsTheTwoDoubleBuild) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 gen(5);
    for (int trial = 0; trial < 200; ++trial) {
        const translation_input in = random_translation_input(gen);
        const translation_output narrow = run_translation(in, false), wide = run_translation(in, true);
        expect_same_bits(narrow, wide, "random");
        expect_translation_reference(in, wide, "avx");
        if (HasFailure()) return;
    }
    // Zero first moments and coordinates of either sign: the diagonal zeros
    // of skew(IK + SBAR q) and the sums from zero leave signed zeros.
    for (double z : {0.0, -0.0}) {
        translation_input in = random_translation_input(gen);
        for (std::size_t i = 0; i < 12; ++i) in.q[i] = in.qdot[i] = i % 2 == 0 ? z : -z;
        in.ik = {z, -z, z};
        expect_same_bits(run_translation(in, false), run_translation(in, true), "signed zeros");
    }
}

}  // namespace
