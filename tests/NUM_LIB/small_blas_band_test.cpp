// The band matrix-vector product of the small-operand products, against
// BLAS's dense product of the same matrix stored in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/small_blas.h"

namespace {

struct band_case {
    int m, n, kl, ku;
    double alpha, beta;
};

class SmallBlasBand : public ::testing::TestWithParam<band_case> {};

// A random m x n matrix with kl rows below and ku above the diagonal, in full
// storage (leading dimension m + 2) and in band storage (leading dimension
// kl + ku + 2, one spare row); entries outside the band of the band storage
// hold a large value that must not be read.
TEST_P(SmallBlasBand, MatchesTheDenseProductBothWays) {
    const band_case c = GetParam();
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int lda = c.m + 2, ldab = c.kl + c.ku + 2;
    std::vector<double> full(static_cast<std::size_t>(lda * c.n), 0.0);
    std::vector<double> band(static_cast<std::size_t>(ldab * c.n), 1e30);
    for (int j = 0; j < c.n; ++j)
        for (int i = std::max(0, j - c.ku); i <= std::min(c.m - 1, j + c.kl); ++i) {
            const double v = u(gen);
            full[static_cast<std::size_t>(j * lda + i)] = v;
            band[static_cast<std::size_t>(j * ldab + c.ku + i - j)] = v;
        }
    for (const char trans : {'N', 'T'}) {
        const int nx = trans == 'N' ? c.n : c.m, ny = trans == 'N' ? c.m : c.n;
        std::vector<double> x(static_cast<std::size_t>(nx)), y0(static_cast<std::size_t>(ny));
        for (double& v : x) v = u(gen);
        for (double& v : y0) v = u(gen);
        std::vector<double> ref = y0, y = y0;
        const int one = 1;
        dgemv_(&trans, &c.m, &c.n, &c.alpha, full.data(), &lda, x.data(), &one, &c.beta, ref.data(), &one);
        small_blas::gbmv(trans, c.m, c.n, c.kl, c.ku, c.alpha, band.data(), ldab, x.data(), c.beta, y.data());
        double scale = 1.0;
        for (double v : ref) scale = std::max(scale, std::fabs(v));
        for (int i = 0; i < ny; ++i)
            EXPECT_NEAR(y[static_cast<std::size_t>(i)], ref[static_cast<std::size_t>(i)], 1e-14 * scale * c.n)
                << trans << " row " << i;
        // The full-storage product of the same loops agrees to the last digit.
        std::vector<double> yf = y0;
        small_blas::gemv(trans, c.m, c.n, c.alpha, full.data(), lda, x.data(), c.beta, yf.data());
        for (int i = 0; i < ny; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i)], yf[static_cast<std::size_t>(i)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SmallBlasBand,
                         ::testing::Values(band_case{40, 40, 11, 11, 1.0, 1.0},    // a body's elastic matrices
                                           band_case{30, 30, 0, 0, -2.0, 0.0},     // diagonal, y overwritten
                                           band_case{25, 17, 3, 6, 0.5, -1.5},     // wide upper band, m > n
                                           band_case{12, 20, 14, 2, 1.0, 1.0},     // band wider than the rows
                                           band_case{6, 6, 5, 5, 1.0, 0.25}));     // band the whole matrix

TEST(SmallBlasBandEdge, ZeroAlphaOnlyScalesAndEmptyLeavesY) {
    const double a[3] = {1e30, 1e30, 1e30};
    const double x[3] = {1.0, 2.0, 3.0};
    double y[3] = {1.0, -2.0, 4.0};
    small_blas::gbmv('N', 3, 3, 0, 0, 0.0, a, 1, x, 0.5, y);
    EXPECT_EQ(y[0], 0.5);
    EXPECT_EQ(y[1], -1.0);
    EXPECT_EQ(y[2], 2.0);
    small_blas::gbmv('N', 0, 3, 0, 0, 1.0, a, 1, x, 0.0, y);
    EXPECT_EQ(y[0], 0.5);
}

}  // namespace
