// LU factorisation, solve and inverse of the noise tools: the weighted pivot
// choice, factors checked by their product, the zero-pivot floor and the
// stop of a zero row.
#include <gtest/gtest.h>

#include "model/aeroload/aeroload_noise/linear_algebra_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace la = linear_algebra_mod;
using noise_test::filled;
using noise_test::vec;

namespace {

farray<double, 2> matrix(int n, std::initializer_list<double> by_rows) {
    farray<double, 2> a;
    a.allocate(n, n);
    int idx = 0;
    for (double v : by_rows) {
        a(idx / n + 1, idx % n + 1) = v;
        ++idx;
    }
    return a;
}

farray<int, 1> ints(int n) {
    farray<int, 1> v;
    v.allocate(n);
    v.fill(0);
    return v;
}

}  // namespace

TEST(NoiseLu, TieGoesToTheLaterRowAndInverse) {
    auto a = matrix(2, {4.0, 3.0, 6.0, 3.0});
    auto indx = ints(2);
    la::lu_decomposition(2, a, indx);
    EXPECT_EQ(indx(1), 2);
    EXPECT_EQ(indx(2), 2);
    EXPECT_EQ(a(1, 1), 6.0);
    EXPECT_EQ(a(1, 2), 3.0);
    EXPECT_DOUBLE_EQ(a(2, 1), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a(2, 2), 1.0);
    auto b = vec({10.0, 12.0});
    auto x = filled(2, 0.0);
    la::lu_solve(2, a, indx, b, x);
    EXPECT_NEAR(x(1), 1.0, 1e-15);
    EXPECT_NEAR(x(2), 2.0, 1e-15);
    EXPECT_EQ(b(1), 10.0);
    la::lu_solve(2, a, indx, b, b);
    EXPECT_NEAR(b(2), 2.0, 1e-15);
    auto m = matrix(2, {4.0, 3.0, 6.0, 3.0});
    auto inv = matrix(2, {0.0, 0.0, 0.0, 0.0});
    la::lu_inverse(2, m, inv);
    EXPECT_NEAR(inv(1, 1), -0.5, 1e-15);
    EXPECT_NEAR(inv(1, 2), 0.5, 1e-15);
    EXPECT_NEAR(inv(2, 1), 1.0, 1e-15);
    EXPECT_NEAR(inv(2, 2), -2.0 / 3.0, 1e-15);
    EXPECT_EQ(m(1, 1), 6.0);  // replaced by its factors
}

TEST(NoiseLu, WeightedPivotKeepsTheFirstRowAndFactorsReproduceTheMatrix) {
    const auto a0 = matrix(3, {2.0, 1.0, 1.0, 4.0, -6.0, 0.0, -2.0, 7.0, 2.0});
    auto a = a0;
    auto indx = ints(3);
    la::lu_decomposition(3, a, indx);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(indx(i), i);
    const double lu[3][3] = {{2.0, 1.0, 1.0}, {2.0, -8.0, -2.0}, {-1.0, -1.0, 1.0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), lu[i - 1][j - 1]);
    // L U gives back the matrix.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) {
                const double l = i == k ? 1.0 : (i > k ? a(i, k) : 0.0);
                const double u = k <= j ? a(k, j) : 0.0;
                s += l * u;
            }
            EXPECT_EQ(s, a0(i, j));
        }
    auto x = filled(3, 0.0);
    la::lu_solve(3, a, indx, vec({5.0, -2.0, 9.0}), x);
    EXPECT_EQ(x(1), 1.0);
    EXPECT_EQ(x(2), 1.0);
    EXPECT_EQ(x(3), 2.0);
}

// The row weight travels with the row a pivot moves: after the first swap
// the row (0, 2, 2) sits in place 3 with its weight 1/2, and in column 2 its
// weighted candidate 1/2 * 2 = 1 beats the row (10, 0, 0), whose -5 weighs
// 1/10 * 5 = 1/2. With the weight left behind it would weigh 1/10 * 2 and
// lose, giving INDX (3, 2, 3).
TEST(NoiseLu, RowWeightMovesWithItsRow) {
    const auto a0 = matrix(3, {0.0, 2.0, 2.0, 10.0, 0.0, 0.0, 10.0, 5.0, 1.0});
    auto a = a0;
    auto indx = ints(3);
    la::lu_decomposition(3, a, indx);
    EXPECT_EQ(indx(1), 3);
    EXPECT_EQ(indx(2), 3);
    EXPECT_EQ(indx(3), 3);
    // By hand: rows (10, 5, 1), (0, 2, 2), (10, 0, 0) give L = (1; 0 1; 1 -2.5 1)
    // and U = (10 5 1; 2 2; 4).
    const double lu[3][3] = {{10.0, 5.0, 1.0}, {0.0, 2.0, 2.0}, {1.0, -2.5, 4.0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), lu[i - 1][j - 1]) << i << " " << j;
    // The solve undoes the row exchanges: A (1, 2, 3) = (10, 10, 23).
    auto x = filled(3, 0.0);
    la::lu_solve(3, a, indx, vec({10.0, 10.0, 23.0}), x);
    EXPECT_NEAR(x(1), 1.0, 1e-15);
    EXPECT_NEAR(x(2), 2.0, 1e-15);
    EXPECT_NEAR(x(3), 3.0, 1e-15);
}

TEST(NoiseLu, SingularWithoutZeroRowAndPermutation) {
    auto a = matrix(2, {1.0, 2.0, 2.0, 4.0});
    auto indx = ints(2);
    la::lu_decomposition(2, a, indx);
    EXPECT_EQ(indx(1), 2);
    EXPECT_EQ(indx(2), 2);
    EXPECT_EQ(a(2, 1), 0.5);
    EXPECT_EQ(a(2, 2), 1.0e-20);
    auto p = matrix(2, {0.0, 1.0, 1.0, 0.0});
    la::lu_decomposition(2, p, indx);
    EXPECT_EQ(indx(1), 2);
    EXPECT_EQ(indx(2), 2);
    EXPECT_EQ(p(1, 1), 1.0);
    EXPECT_EQ(p(2, 1), 0.0);
    EXPECT_EQ(p(1, 2), 0.0);
    EXPECT_EQ(p(2, 2), 1.0);
    auto x = filled(2, 0.0);
    la::lu_solve(2, p, indx, vec({0.0, 3.0}), x);
    EXPECT_EQ(x(1), 3.0);
    EXPECT_EQ(x(2), 0.0);
    // Empty systems touch nothing.
    auto e = matrix(1, {5.0});
    auto ie = ints(1);
    auto xe = vec({7.0});
    la::lu_decomposition(0, e, ie);
    la::lu_solve(-1, e, ie, vec({1.0}), xe);
    la::lu_inverse(0, e, e);
    EXPECT_EQ(e(1, 1), 5.0);
    EXPECT_EQ(xe(1), 7.0);
}

TEST(NoiseLuDeath, ZeroRowStops) {
    auto indx = ints(2);
    for (const auto& rows : {std::initializer_list<double>{1.0, 2.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 2.0}}) {
        auto a = matrix(2, rows);
        EXPECT_NOISE_STOP(la::lu_decomposition(2, a, indx),
                          {" !!", " !! LU DECOMPOSTION FAILED BECAUSE", " !! INPUT MATRIX IS SINGULAR",
                           " !! IN SUBROUTINE 'LU_DECOMPOSITION' ", " !!! STOP COMPUTING !!!"});
    }
}
