// Cholesky factorisation, its solve and the lower-triangular solve of the
// noise tools: factors checked by their product, solutions by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "model/aeroload/aeroload_noise/linear_algebra_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace la = linear_algebra_mod;
using noise_test::filled;
using noise_test::vec;

namespace {

// Builds an n by n matrix from values listed row by row. The running index counts from 0 and the
// array from 1: for n = 3, index 5 goes to row 2, column 3. The list should hold n * n values; a
// shorter one leaves elements unassigned.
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

}  // namespace

// The input is read from the diagonal and upper triangle, so -99 is a decoy that L(2,1) = 2 / 2 =
// 1 overwrites. The factor's diagonal goes to d: sqrt(4) = 2 and sqrt(3 - 1). The solve then gives
// y = (1, 0) and x = (0.5, 0).
TEST(NoiseCholesky, TwoByTwoFactorAndSolve) {
    auto a = matrix(2, {4.0, 2.0, -99.0, 3.0});
    auto d = filled(2, 0.0);
    la::cholesky_decomposition(2, a, d);
    EXPECT_EQ(d(1), 2.0);
    EXPECT_EQ(d(2), std::sqrt(2.0));
    EXPECT_EQ(a(2, 1), 1.0);
    EXPECT_EQ(a(1, 1), 4.0);
    EXPECT_EQ(a(1, 2), 2.0);
    EXPECT_EQ(a(2, 2), 3.0);
    auto x = filled(2, 0.0);
    la::cholesky_solve(2, a, d, vec({2.0, 1.0}), x);
    EXPECT_NEAR(x(1), 0.5, 1e-15);
    EXPECT_NEAR(x(2), 0.0, 1e-15);
}

// The 7, 8 and 9 below the diagonal are decoys as well. Because the diagonal and upper triangle
// survive, the product can be checked against a itself and the matrix can be factored again.
TEST(NoiseCholesky, ThreeByThreeProductAndSolveInPlace) {
    auto a = matrix(3, {4.0, 2.0, 2.0, 7.0, 5.0, 3.0, 8.0, 9.0, 6.0});
    auto d = filled(3, 0.0);
    la::cholesky_decomposition(3, a, d);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(d(i), 2.0);
    EXPECT_EQ(a(2, 1), 1.0);
    EXPECT_EQ(a(3, 1), 1.0);
    EXPECT_EQ(a(3, 2), 1.0);
    // L L^T gives back the upper triangle.
    auto lij = [&](int i, int j) { return i == j ? d(i) : (i > j ? a(i, j) : 0.0); };
    for (int i = 1; i <= 3; ++i)
        for (int j = i; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += lij(i, k) * lij(j, k);
            EXPECT_NEAR(s, a(i, j), 1e-14);
        }
    // A second decomposition gives the same factor.
    la::cholesky_decomposition(3, a, d);
    EXPECT_EQ(a(3, 2), 1.0);
    // The right side holds the row sums of the symmetric matrix, such as 4 + 2 + 2 = 8, so the
    // solution is all ones. Passing b twice checks that it may be overwritten while solving.
    auto b = vec({8.0, 10.0, 11.0});
    la::cholesky_solve(3, a, d, b, b);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b(i), 1.0, 1e-15);
}

// The value -1 would fail as a pivot if it were read, so this also shows that a size of 0 or less
// returns before any check.
TEST(NoiseCholesky, EmptySystemsTouchNothing) {
    auto a = matrix(1, {-1.0});
    auto d = vec({7.0});
    auto x = vec({5.0});
    la::cholesky_decomposition(0, a, d);
    la::cholesky_solve(-1, a, d, vec({1.0}), x);
    la::lowtriangular_solve(0, a, vec({1.0}), x);
    EXPECT_EQ(a(1, 1), -1.0);
    EXPECT_EQ(d(1), 7.0);
    EXPECT_EQ(x(1), 5.0);
}

// Forward substitution by hand: 2 / 2 = 1, (-3 - 1) / -4 = 1 and (10 - 3 - 2) / 5 = 1.
TEST(NoiseCholesky, LowerTriangularSolveAndItsConditioningBound) {
    // Upper triangle ignored; signs do not count in the test.
    auto l = matrix(3, {2.0, 99.0, 99.0, 1.0, -4.0, 99.0, 3.0, 2.0, 5.0});
    auto b = vec({2.0, -3.0, 10.0});
    auto x = filled(3, 0.0);
    la::lowtriangular_solve(3, l, b, x);
    EXPECT_EQ(x(1), 1.0);
    EXPECT_EQ(x(2), 1.0);
    EXPECT_EQ(x(3), 1.0);
    la::lowtriangular_solve(3, l, b, b);
    EXPECT_EQ(b(3), 1.0);
    // A ratio of exactly 1e7 passes.
    auto l2 = matrix(2, {1.0e7, 0.0, 1.0, 1.0});
    // The bound compares the largest and smallest diagonal magnitudes, and equality is still
    // accepted.
    la::lowtriangular_solve(2, l2, vec({1.0e7, 2.0}), x);
    EXPECT_EQ(x(1), 1.0);
    EXPECT_EQ(x(2), 1.0);
}

TEST(NoiseCholeskyDeath, FailedPivotAndConditioningStop) {
    const std::vector<std::string> chol{" !!", " !! CHOLESKY DECOMPOSTION FAILED BECAUSE",
                                        " !! INPUT MATRIX IS NOT POSITIVE-DEFINITE",
                                        " !! IN SUBROUTINE 'CHOLESKY_DECOMPOSITION' ", " !!! STOP COMPUTING !!!"};
    auto d = filled(2, 0.0);
    // Row 2 has the pivot sum 1 - 2*2 = -3.
    auto a = matrix(2, {1.0, 2.0, 0.0, 1.0});
    EXPECT_NOISE_STOP(la::cholesky_decomposition(2, a, d), {chol[0], chol[1], chol[2], chol[3], chol[4]});
    // A pivot of exactly 0 stops as a negative one does, since the factor would later be divided
    // by it.
    auto z = matrix(1, {0.0});
    EXPECT_NOISE_STOP(la::cholesky_decomposition(1, z, d), {chol[0], chol[1], chol[2], chol[3], chol[4]});
    auto x = filled(2, 0.0);
    // The first two diagonals have ratios of 2e7 and 1e8, above the limit of 1e7. The third has a
    // zero, which ends in the same stop rather than a division by 0.
    for (const auto& diag : {std::pair{2.0e7, 1.0}, std::pair{1.0, 1.0e-8}, std::pair{0.0, 1.0}}) {
        auto l = matrix(2, {diag.first, 0.0, 1.0, diag.second});
        EXPECT_NOISE_STOP(la::lowtriangular_solve(2, l, vec({1.0, 1.0}), x),
                          {" !!", " !! PROBLEM OF CONDITIONING OF THE MATRIX",
                           " !! IN SUBROUTINE 'LOWTRIANGULAR_SOLVE' ", " !!! STOP COMPUTING !!!"});
    }
}
