#include "model/modules/mbe_timoshenko_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace {

using cor_type = std::array<std::array<double, 12>, 3>;

// Integrals and coordinates of one call of the pass over the second-moment
// integrals: the three symmetric blocks packed (upper triangles column by
// column), the three off-diagonal blocks SKLB_23, SKLB_31, SKLB_12
// column-major, q and q'.
struct pass_input {
    std::array<double, 3 * 78> sdiag{};
    std::array<double, 3 * 144> s6{};
    std::array<double, 12> q{}, qdot{};
};

// Entries of random sign over many orders of magnitude, some of them zero,
// so that the sums of every lane round in their own way.
pass_input random_input(std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> zero(0, 15);
    const auto value = [&] { return zero(gen) == 0 ? 0.0 : u(gen) * std::pow(10.0, 6.0 * u(gen)); };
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
    const auto diag = [&](int b, int i, int j) {  // SKLB_bb(i, j), 0-based
        const int r = std::min(i, j), c = std::max(i, j);
        return in.sdiag[static_cast<std::size_t>(78 * b + r + c * (c + 1) / 2)];
    };
    const auto pair = [&](int a, int i, int j) { return in.s6[static_cast<std::size_t>(144 * a + i + 12 * j)]; };
    constexpr int kl[3][2] = {{1, 2}, {2, 0}, {0, 1}};  // (k, l) of the off-diagonal blocks, 0-based
    const auto at = [](int i, int k, int l) { return static_cast<std::size_t>(i + 12 * k + 36 * l); };
    for (int b = 0; b < 3; ++b)
        for (int j = 0; j < 12; ++j) {
            double s = 0.0, m = 0.0;
            for (int i = 0; i < 12; ++i) {
                s += diag(b, i, j) * in.q[static_cast<std::size_t>(i)];
                m += std::abs(diag(b, i, j) * in.q[static_cast<std::size_t>(i)]);
            }
            ts[at(j, b, b)] = s;
            ts_scale[at(j, b, b)] = m;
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
    if (!mbe_timoshenko::kernels::avx_available()) GTEST_SKIP() << "this processor has no AVX";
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

}  // namespace
