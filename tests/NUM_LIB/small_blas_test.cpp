// The small-operand products against a product worked out entry by entry,
// for every transpose, with leading dimensions larger than the rows, and
// the BLAS rules for alpha and beta (a beta of zero does not read the output).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NUM_LIB/source/small_blas.h"

namespace {

// Column-major m x n matrix with leading dimension ld: entry (i, j) is
// a small integer pattern, so that every product is exact in doubles.
std::vector<double> pattern(int m, int n, int ld, int seed) {
    std::vector<double> a(static_cast<std::size_t>(ld) * n, 1e300);  // padding that must never be read
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) a[static_cast<std::size_t>(j) * ld + i] = ((i * 7 + j * 3 + seed) % 11) - 5;
    return a;
}

double entry(const std::vector<double>& a, int ld, bool t, int i, int j) {
    return t ? a[static_cast<std::size_t>(i) * ld + j] : a[static_cast<std::size_t>(j) * ld + i];
}

struct product_case {
    char ta, tb;
    int m, n, k;
};

class SmallBlasProduct : public testing::TestWithParam<product_case> {};

TEST_P(SmallBlasProduct, GemmEqualsTheSumOverTheInnerIndex) {
    const auto c = GetParam();
    const bool at = c.ta == 'T', bt = c.tb == 'T';
    const int ar = at ? c.k : c.m, ac = at ? c.m : c.k;
    const int br = bt ? c.n : c.k, bc = bt ? c.k : c.n;
    const int lda = ar + 2, ldb = br + 1, ldc = c.m + 3;
    const auto a = pattern(ar, ac, lda, 1), b = pattern(br, bc, ldb, 4);
    auto out = pattern(c.m, c.n, ldc, 9);
    const auto before = out;
    small_blas::gemm(c.ta, c.tb, c.m, c.n, c.k, 2.0, a.data(), lda, b.data(), ldb, -0.5, out.data(), ldc);
    for (int j = 0; j < c.n; ++j)
        for (int i = 0; i < c.m; ++i) {
            double s = 0.0;
            for (int l = 0; l < c.k; ++l) s += entry(a, lda, at, i, l) * entry(b, ldb, bt, l, j);
            const std::size_t p = static_cast<std::size_t>(j) * ldc + i;
            EXPECT_EQ(out[p], 2.0 * s - 0.5 * before[p]) << i << "," << j;
        }
    // Rows below m of each column of C are left as they were.
    for (int j = 0; j < c.n; ++j)
        for (int i = c.m; i < ldc; ++i) EXPECT_EQ(out[static_cast<std::size_t>(j) * ldc + i], 1e300);
}

TEST_P(SmallBlasProduct, GemvEqualsTheSumOverTheColumnsOrRows) {
    const auto c = GetParam();
    const bool t = c.ta == 'T';
    const int lda = c.m + 2;
    const auto a = pattern(c.m, c.n, lda, 2);
    const int nx = t ? c.m : c.n, ny = t ? c.n : c.m;
    std::vector<double> x(static_cast<std::size_t>(nx)), y(static_cast<std::size_t>(ny));
    for (int i = 0; i < nx; ++i) x[static_cast<std::size_t>(i)] = (i % 5) - 2;
    for (int i = 0; i < ny; ++i) y[static_cast<std::size_t>(i)] = (i % 3) + 1;
    const auto y0 = y;
    small_blas::gemv(c.ta, c.m, c.n, 3.0, a.data(), lda, x.data(), 2.0, y.data());
    for (int i = 0; i < ny; ++i) {
        double s = 0.0;
        for (int l = 0; l < nx; ++l) s += (t ? entry(a, lda, false, l, i) : entry(a, lda, false, i, l)) * x[l];
        EXPECT_EQ(y[static_cast<std::size_t>(i)], 3.0 * s + 2.0 * y0[static_cast<std::size_t>(i)]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Transposes, SmallBlasProduct,
                         testing::Values(product_case{'N', 'N', 3, 4, 5}, product_case{'N', 'T', 4, 3, 6},
                                         product_case{'T', 'N', 12, 2, 12}, product_case{'T', 'T', 2, 5, 3},
                                         product_case{'N', 'N', 1, 1, 1}, product_case{'T', 'N', 6, 6, 0}));

TEST(SmallBlas, ZeroBetaOverwritesWithoutReadingTheOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double a[4] = {1.0, 2.0, 3.0, 4.0};  // [[1 3], [2 4]]
    const double x[2] = {1.0, -1.0};
    double y[2] = {nan, nan};
    small_blas::gemv('N', 2, 2, 1.0, a, 2, x, 0.0, y);
    EXPECT_EQ(y[0], -2.0);
    EXPECT_EQ(y[1], -2.0);
    double yt[2] = {nan, nan};
    small_blas::gemv('T', 2, 2, 1.0, a, 2, x, 0.0, yt);
    EXPECT_EQ(yt[0], -1.0);
    EXPECT_EQ(yt[1], -1.0);
    double c[4] = {nan, nan, nan, nan};
    small_blas::gemm('N', 'N', 2, 2, 2, 1.0, a, 2, a, 2, 0.0, c, 2);
    EXPECT_EQ(c[0], 7.0);
    EXPECT_EQ(c[1], 10.0);
    EXPECT_EQ(c[2], 15.0);
    EXPECT_EQ(c[3], 22.0);
    EXPECT_EQ(small_blas::dot(2, a, x), -1.0);
}

}  // namespace
