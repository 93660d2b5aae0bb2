// Linear systems: LU, Cholesky, band, indefinite and complex solvers,
// inverses, QR with pivoting and singular values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <string>
#include <vector>

#include "farray.h"
#include "imsl.h"
#include "imsl_ls.h"
#include "lapack_faults.h"

namespace {

using cplx = std::complex<double>;

std::vector<double> from_rows(int n, const std::vector<double>& rows) {
    std::vector<double> a(n * n);
    // {2, 1, 4, 3} by rows is stored as {2, 4, 1, 3}, the column order LAPACK expects.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i + j * n] = rows[i * n + j];
    return a;
}

void expect_vec(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    // The loop indexes want by the size of got, so a mismatch must stop it. The assertion leaves
    // this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

// A = [[2, 1], [4, 3]]: A x = (5, 13) for x = (1, 3); A^T x = (10, 7) for x = (1, 2).
const std::vector<double> a2 = from_rows(2, {2, 1, 4, 3});

TEST(Dlslrg, SolvesPlainAndTransposedSystems) {
    struct c {
        int ipath;
        std::vector<double> b, x;
    };
    // Path 0 has the same right-hand side and solution as path 1, so of these three only path 2
    // selects the transposed system.
    for (const c& k : {c{1, {5, 13}, {1, 3}}, c{0, {5, 13}, {1, 3}}, c{2, {10, 7}, {1, 2}}}) {
        SCOPED_TRACE(k.ipath);
        std::vector<double> x(2);
        const std::vector<double> a = a2;
        imsl_error_transfer_ = 9;
        imsl_ls::dlslrg(2, a.data(), 2, k.b.data(), k.ipath, x.data());
        EXPECT_EQ(imsl::iercd(), 0);
        expect_vec(x, k.x, 1e-14);
        // LU elimination works in place, so the equality shows that the caller's matrix is not
        // used as workspace.
        EXPECT_EQ(a, a2);
        // The right-hand side may be the solution array.
        std::vector<double> bx = k.b;
        imsl_ls::dlslrg(2, a.data(), 2, bx.data(), k.ipath, bx.data());
        expect_vec(bx, k.x, 1e-14);
    }
}

TEST(Dlslrg, SingularMatrixLeavesTheRightHandSide) {
    const std::vector<double> a = from_rows(3, {1, 2, 3, 2, 4, 6, 1, 0, 1});
    const std::vector<double> b{1, 2, 3};
    std::vector<double> x(3, -1.0);
    imsl_ls::dlslrg(3, a.data(), 3, b.data(), 1, x.data());
    EXPECT_GT(imsl::iercd(), 0);
    // x began as -1 and ends as the right-hand side: the failed call still has b copied into x.
    // dlsarg below leaves its solution array alone instead.
    EXPECT_EQ(x, b);
}

TEST(Dlslrg, LargerSystemHasASmallResidual) {
    const int n = 60;
    // The matrix is symmetric, with 3 on the diagonal and 1/2, 1/3 and so on away from it. No
    // solution is known in advance, so A x - b is computed below.
    std::vector<double> a(n * n), b(n), x(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[i + j * n] = 1.0 / (1.0 + std::abs(i - j)) + (i == j ? 2.0 : 0.0);
    for (int i = 0; i < n; ++i) b[i] = std::sin(0.1 * i);
    imsl_ls::dlslrg(n, a.data(), n, b.data(), 1, x.data());
    ASSERT_EQ(imsl::iercd(), 0);
    for (int i = 0; i < n; ++i) {
        double r = -b[i];
        for (int k = 0; k < n; ++k) r += a[i + k * n] * x[k];
        EXPECT_NEAR(r, 0.0, 1e-12);
    }
}

TEST(Lslrg, SolvesAFourByFourSystemInSinglePrecision) {
    // Cubic through four points: rows (1, t, t^2, t^3), solution (1, -1, 0.5, 2).
    const float ts[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    std::vector<float> a(16), b(4), x(4);
    const float c[4] = {1.0f, -1.0f, 0.5f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        float p = 1.0f;
        b[i] = 0.0f;
        for (int j = 0; j < 4; ++j) {
            // p holds t^j: at t = 2 the row is (1, 2, 4, 8) and b = 1 - 2 + 2 + 16 = 17.
            a[i + 4 * j] = p;
            b[i] += c[j] * p;
            p *= ts[i];
        }
    }
    imsl_ls::lslrg(4, a.data(), 4, b.data(), 1, x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], c[j], 1e-5f);
    // In place, transposed: A^T y = b.
    std::vector<float> y = b;
    // y holds the right-hand side on entry and the solution on return, so the residual below is
    // formed with the saved b.
    imsl_ls::lslrg(4, a.data(), 4, y.data(), 2, y.data());
    for (int i = 0; i < 4; ++i) {
        float r = -b[i];
        for (int k = 0; k < 4; ++k) r += a[k + 4 * i] * y[k];
        EXPECT_NEAR(r, 0.0f, 1e-3f);
    }
}

TEST(Dlsarg, TransposesForEveryPathButOne) {
    struct c {
        int ipath;
        std::vector<double> b, x;
    };
    // Path 0 transposes here, unlike dlslrg, where it solves the plain system; the case list
    // differs from that test in just this entry.
    for (const c& k : {c{1, {5, 13}, {1, 3}}, c{0, {10, 7}, {1, 2}}, c{2, {10, 7}, {1, 2}}}) {
        SCOPED_TRACE(k.ipath);
        std::vector<double> x(2);
        imsl_ls::dlsarg(2, a2.data(), 2, k.b.data(), k.ipath, x.data());
        EXPECT_EQ(imsl::iercd(), 0);
        expect_vec(x, k.x, 1e-15);
    }
}

TEST(Dlsarg, SingularMatrixLeavesTheSolutionUntouched) {
    const std::vector<double> a = from_rows(2, {1, 2, 2, 4});
    const std::vector<double> b{1, 1};
    std::vector<double> x{-5, -6};
    imsl_ls::dlsarg(2, a.data(), 2, b.data(), 1, x.data());
    // Partial pivoting brings (2, 4) to the top; half of it subtracted from (1, 2) leaves (0, 0),
    // so the second pivot is zero and the code is 2.
    EXPECT_EQ(imsl::iercd(), 2);
    EXPECT_EQ(x, (std::vector<double>{-5, -6}));
}

TEST(Dlslsf, SymmetricSystems) {
    // [[4, 1, 2], [1, -3, 0], [2, 0, 5]] x = A (1, 2, -1).
    const std::vector<double> a = from_rows(3, {4, 1, 2, 1, -3, 0, 2, 0, 5});
    const std::vector<double> xt{1, 2, -1};
    std::vector<double> b(3, 0.0);
    // b comes out as (4, -5, -3).
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) b[i] += a[i + 3 * k] * xt[k];
    std::vector<double> x(3);
    imsl_ls::dlslsf(3, a.data(), 3, b.data(), x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(x, xt, 1e-14);

    // The indefinite factorisation reads the upper triangle only.
    std::vector<double> g = a;
    // Offsets 1, 2 and 5 are the three positions below the diagonal; the solution stays right only
    // if they are ignored.
    g[1] = 1e3;
    g[2] = -7e5;
    g[5] = 3.0;
    std::vector<double> y = b;
    imsl_ls::dlslsf0(3, g.data(), 3, y.data(), y.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(y, xt, 1e-14);

    // Singular: the factorisation's index, X untouched.
    const std::vector<double> s = from_rows(2, {1, 1, 1, 1});
    std::vector<double> z{8, 9};
    imsl_ls::dlslsf(2, s.data(), 2, b.data(), z.data());
    EXPECT_EQ(imsl::iercd(), 2);
    EXPECT_EQ(z, (std::vector<double>{8, 9}));
    const std::vector<double> zero(4, 0.0);
    imsl_ls::dlslsf0(2, zero.data(), 2, b.data(), z.data());
    EXPECT_GT(imsl::iercd(), 0);
    EXPECT_EQ(z, (std::vector<double>{8, 9}));
}

TEST(Dlftrg, FactorInPlaceAndWithAWiderFactor) {
    const std::vector<double> a = from_rows(3, {2, -1, 0, -1, 2, -1, 0, -1, 2});
    const std::vector<double> b{1, 0, 1};  // x = (1, 1, 1)
    // In place.
    std::vector<double> f = a;
    std::vector<int> ipvt(3);
    imsl_ls::dlftrg(3, f.data(), 3, f.data(), 3, ipvt.data());
    EXPECT_EQ(imsl::iercd(), 0);
    std::vector<double> x(3);
    // dlfsrg needs the factor and the pivots of one dlftrg call together; the row exchanges
    // recorded in ipvt have to be applied to b before the triangular solves.
    imsl_ls::dlfsrg(3, f.data(), 3, ipvt.data(), b.data(), 1, x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(x, {1, 1, 1}, 1e-14);
    // LDFAC = 5 > LDA, solution in the right-hand side's place, transposed.
    std::vector<double> wide(15, -1.0);
    // The factor gets five rows per column, of which the last two must keep their -1. ipvt is
    // refilled here and now belongs to wide.
    imsl_ls::dlftrg(3, a.data(), 3, wide.data(), 5, ipvt.data());
    std::vector<double> y = b;
    // The matrix is symmetric, so the transposed solve gives the same (1, 1, 1).
    imsl_ls::dlfsrg(3, wide.data(), 5, ipvt.data(), y.data(), 2, y.data());
    expect_vec(y, {1, 1, 1}, 1e-14);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(wide[3 + 5 * j], -1.0);
        EXPECT_EQ(wide[4 + 5 * j], -1.0);
    }
    // A zero pivot.
    const std::vector<double> s = from_rows(2, {0, 0, 0, 1});
    std::vector<double> fs(4);
    // The first column is zero, so no row exchange can supply a first pivot and the code is 1.
    imsl_ls::dlftrg(2, s.data(), 2, fs.data(), 2, ipvt.data());
    EXPECT_EQ(imsl::iercd(), 1);
}

TEST(Dlinrg, KnownInverse) {
    // [[4, 7], [2, 6]]^-1 = [[0.6, -0.7], [-0.2, 0.4]].
    const std::vector<double> a = from_rows(2, {4, 7, 2, 6});
    // The determinant is 4 * 6 - 7 * 2 = 10.
    const std::vector<double> inv = from_rows(2, {0.6, -0.7, -0.2, 0.4});
    std::vector<double> ai = a;
    imsl_error_transfer_ = 3;
    imsl_ls::dlinrg(2, ai.data(), 2, ai.data(), 2);  // in place
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(ai, inv, 1e-15);
    // A different leading dimension for the inverse.
    std::vector<double> wide(8, 5.0);
    imsl_ls::dlinrg(2, a.data(), 2, wide.data(), 4);
    EXPECT_NEAR(wide[0], 0.6, 1e-15);
    EXPECT_NEAR(wide[1], -0.2, 1e-15);
    EXPECT_NEAR(wide[4], -0.7, 1e-15);
    EXPECT_NEAR(wide[5], 0.4, 1e-15);
    // With stride 4 the columns start at 0 and 4, so 2 and 7 are samples from the padding rows 3
    // and 4.
    EXPECT_EQ(wide[2], 5.0);
    EXPECT_EQ(wide[7], 5.0);
    // Singular.
    const std::vector<double> s = from_rows(2, {1, 2, 2, 4});
    std::vector<double> si(4);
    imsl_ls::dlinrg(2, s.data(), 2, si.data(), 2);
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(Cholesky, FactorAndSolve) {
    // [[4, 2], [2, 3]] x = (8, 7): x = (1.25, 1.5).
    const std::vector<double> a = from_rows(2, {4, 2, 2, 3});
    std::vector<double> fac(4);
    imsl_ls::dlftds(2, a.data(), 2, fac.data(), 2);
    EXPECT_EQ(imsl::iercd(), 0);
    // The entries follow from U^T U = A: sqrt(4) = 2, 2 / 2 = 1, sqrt(3 - 1 * 1) = sqrt(2).
    EXPECT_DOUBLE_EQ(fac[0], 2.0);  // U = [[2, 1], [0, sqrt 2]]
    EXPECT_DOUBLE_EQ(fac[2], 1.0);
    EXPECT_DOUBLE_EQ(fac[3], std::sqrt(2.0));
    std::vector<double> x{8, 7};
    // Forward with U^T: y = (4, 3 / sqrt 2). Back with U: x2 = 1.5, x1 = (4 - 1.5) / 2 = 1.25.
    imsl_ls::dlfsds(2, fac.data(), 2, x.data(), x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(x, {1.25, 1.5}, 1e-15);
    // Second leading minor negative.
    const std::vector<double> b = from_rows(2, {1, 2, 2, 1});
    // The minor of order 2 is 1 - 4 = -3, and its order is the code.
    imsl_ls::dlftds(2, b.data(), 2, fac.data(), 2);
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(Cholesky, BandStorageTridiagonal) {
    // tridiag(-1, 2, -1) of order 4, x = (1, 2, 3, 4): b = (0, 0, 0, 5).
    const int n = 4, ncoda = 1;
    std::vector<double> band(2 * n, 0.0);
    // Upper band storage keeps two entries per column: the diagonal at 1 + 2 * j and the entry
    // above it at 2 * j. Column 1 has nothing above its diagonal, so offset 0 is free.
    for (int j = 0; j < n; ++j) band[1 + 2 * j] = 2.0;
    for (int j = 1; j < n; ++j) band[0 + 2 * j] = -1.0;
    band[0] = 1e9;  // above the band: never referenced
    std::vector<double> fac = band;
    imsl_ls::dlftqs(n, fac.data(), 2, ncoda, fac.data(), 2);  // in place
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_DOUBLE_EQ(fac[1], std::sqrt(2.0));
    std::vector<double> x(n);
    const std::vector<double> b{0, 0, 0, 5};
    imsl_ls::dlfsqs(n, fac.data(), 2, ncoda, b.data(), x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(x, {1, 2, 3, 4}, 1e-14);
    // Not positive definite at order 2: [[1, 2], [2, 1]].
    std::vector<double> bad{0, 1, 2, 1};
    // Stored by columns: (unused, 1) and (2, 1). After the first step the second pivot is 1 - 2 *
    // 2 = -3, hence code 2.
    imsl_ls::dlftqs(2, bad.data(), 2, 1, bad.data(), 2);
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(SymmetricIndefinite, FactorAndSolveFromTheUpperTriangle) {
    // [[0, 1, 2], [1, 0, 3], [2, 3, 0]] (1, 1, 2) = (5, 7, 5); garbage below the diagonal.
    const std::vector<double> a = from_rows(3, {0, 1, 2, 1, 0, 3, 2, 3, 0});
    std::vector<double> g = a;
    g[1] = 50.0;
    g[2] = -50.0;
    g[5] = 1e-3;
    std::vector<double> fac(9);
    std::vector<int> ipvt(3);
    // The diagonal is zero throughout, so a factorisation without pivoting would divide by zero at
    // once. ipvt records the exchanges and blocks chosen and has to reach dlfssf unchanged,
    // together with fac.
    imsl_ls::dlftsf(3, g.data(), 3, fac.data(), 3, ipvt.data());
    EXPECT_EQ(imsl::iercd(), 0);
    std::vector<double> x{5, 7, 5};
    imsl_ls::dlfssf(3, fac.data(), 3, ipvt.data(), x.data(), x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_vec(x, {1, 1, 2}, 1e-14);
    // Exactly singular block diagonal: the zero matrix.
    const std::vector<double> z(4, 0.0);
    imsl_ls::dlftsf(2, z.data(), 2, fac.data(), 2, ipvt.data());
    EXPECT_GT(imsl::iercd(), 0);
}

TEST(ComplexSystems, SolveWithRefinementAndResidual) {
    // A = [[1, i], [2, 1 + i]] (column-major below); A x = b with x = (1 - i, 2).
    const std::vector<cplx> a{cplx(1, 0), cplx(2, 0), cplx(0, 1), cplx(1, 1)};
    const std::vector<cplx> xt{cplx(1, -1), cplx(2, 0)};
    std::vector<cplx> fact(4);
    std::vector<int> ipvt(2);
    imsl_ls::dlftcg(2, a.data(), 2, fact.data(), 2, ipvt.data());
    // Stops here on failure, because both paths below reuse this one factor and its pivots.
    ASSERT_EQ(imsl::iercd(), 0);
    for (int ipath : {1, 2}) {
        SCOPED_TRACE(ipath);
        // b = op(A) xt, op the plain transpose (not conjugated) for IPATH 2.
        std::vector<cplx> b(2);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k) b[i] += (ipath == 1 ? a[i + 2 * k] : a[k + 2 * i]) * xt[k];
        // 9 + 9i in res makes a residual that was not written fail the bound below.
        std::vector<cplx> x(2), res(2, cplx(9, 9));
        // The unfactored a is passed beside its factor: the factor serves the solves, the original
        // matrix the residual op(A) x - b.
        imsl_ls::dlficg(2, a.data(), 2, fact.data(), 2, ipvt.data(), b.data(), ipath, x.data(), res.data());
        EXPECT_EQ(imsl::iercd(), 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(std::abs(x[i] - xt[i]), 0.0, 1e-14);
            EXPECT_LT(std::abs(res[i]), 1e-14);
        }
    }
    // The residual has the sign of op(A) X - B: a wrong B shows it.
    const std::vector<cplx> b1{cplx(1, 0), cplx(0, 0)};
    std::vector<cplx> x(2), res(2);
    imsl_ls::dlficg(2, a.data(), 2, fact.data(), 2, ipvt.data(), b1.data(), 1, x.data(), res.data());
    for (int i = 0; i < 2; ++i) {
        cplx r = -b1[i];
        for (int k = 0; k < 2; ++k) r += a[i + 2 * k] * x[k];
        EXPECT_LT(std::abs(res[i] - r), 1e-14);
    }
    // Zero pivot.
    const std::vector<cplx> s{cplx(1, 1), cplx(2, 2), cplx(1, 1), cplx(2, 2)};
    // Both columns are equal, so elimination leaves an exact zero in the second pivot.
    imsl_ls::dlftcg(2, s.data(), 2, fact.data(), 2, ipvt.data());
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(Dlinds, FullSymmetricInverse) {
    // [[4, 2], [2, 3]]^-1 = [[3, -2], [-2, 4]] / 8.
    const std::vector<double> a = from_rows(2, {4, 2, 2, 3});
    std::vector<double> inv(4, 0.0);
    imsl_ls::dlinds(2, a.data(), 2, inv.data(), 2);
    EXPECT_EQ(imsl::iercd(), 0);
    // Both off-diagonal entries must be -0.25. LAPACK's inverse from a Cholesky factor fills one
    // triangle, so the full matrix needs the other one mirrored.
    expect_vec(inv, {0.375, -0.25, -0.25, 0.5}, 1e-15);
    // Indefinite at order 2.
    const std::vector<double> b = from_rows(2, {1, 2, 2, 1});
    imsl_ls::dlinds(2, b.data(), 2, inv.data(), 2);
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(Dlqrrr, PivotedQrReproducesTheColumns) {
    // 4 x 3 with growing column norms.
    const int m = 4, n = 3;
    // The squared column norms are 2, 9 and 50.
    const std::vector<double> a{1, 0, 1, 0, 2, 2, 0, 1, 0, 3, 4, 5};
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        std::vector<int> ipvt(n, 0);
        // A nonzero entry pins a column to the front; zeros leave the columns free to be moved.
        if (forced) ipvt[0] = 1;  // column 1 kept in front
        std::vector<double> qr(m * n), qraux(n);
        imsl_ls::dlqrrr(m, n, a.data(), m, 1, ipvt.data(), qr.data(), m, qraux.data(), nullptr);
        EXPECT_EQ(imsl::iercd(), 0);
        std::vector<int> sorted = ipvt;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3}));
        if (forced) {
            EXPECT_EQ(ipvt[0], 1);
        } else {
            EXPECT_EQ(ipvt[0], 3);  // the largest column first
        }
        // R^T R = (A P)^T (A P): the Gram matrix of the permuted columns.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double g = 0.0, rr = 0.0;
                for (int r = 0; r < m; ++r) g += a[r + m * (ipvt[i] - 1)] * a[r + m * (ipvt[j] - 1)];
                // R sits in the upper triangle of qr, so the sum stops at min(i, j). Q drops out
                // of the product since Q^T Q = I, and qraux is not needed.
                for (int k = 0; k <= std::min(i, j); ++k) rr += qr[k + m * i] * qr[k + m * j];
                EXPECT_NEAR(rr, g, 1e-12) << i << " " << j;
            }
    }
}

TEST(Dlsvrr, RankAndDecomposition) {
    struct c {
        const char* what;
        int m, n;
        std::vector<double> a;  // column-major
        int rank;
    };
    const std::vector<c> cases{
        {"rank one 3 x 2", 3, 2, {1, 2, 3, 2, 4, 6}, 1},
        {"full rank 3 x 2", 3, 2, {1, 0, 1, 0, 1, 1}, 2},
        {"full rank 2 x 3", 2, 3, {1, 0, 0, 1, 1, 1}, 2},
        {"zero matrix", 3, 2, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int mn = std::min(k.m, k.n);
        std::vector<double> s(mn), u(k.m * k.m), v(k.n * k.n);
        int irank = -1;
        const std::vector<double> a0 = k.a;
        // A successful dlsvrr leaves the code as it is, so the zero must be set beforehand; the
        // check then shows that no failure was recorded.
        imsl_error_transfer_ = 0;
        imsl_ls::dlsvrr(k.m, k.n, k.a.data(), k.m, 0, 1e-10, irank, s.data(), u.data(), k.m, v.data(), k.n);
        EXPECT_EQ(irank, k.rank);
        EXPECT_EQ(imsl::iercd(), 0);
        EXPECT_EQ(k.a, a0);
        // A = U S V^T with V's columns the right singular vectors.
        for (int i = 0; i < k.m; ++i)
            for (int j = 0; j < k.n; ++j) {
                double r = 0.0;
                // LAPACK's dgesvd returns V^T, while the index j + n * l reads V with the vectors
                // in its columns, so the routine has to transpose before returning.
                for (int l = 0; l < mn; ++l) r += u[i + k.m * l] * s[l] * v[j + k.n * l];
                EXPECT_NEAR(r, k.a[i + k.m * j], 1e-12);
            }
    }
}

TEST(Dlsvrr, DecompositionThatDoesNotConvergeIsReported) {
    const std::vector<double> a{1, 0, 0, 1};
    std::vector<double> s(2), u(4), v(4);
    int irank = -1;
    imsl_error_transfer_ = 0;
    // The identity converges on its own; status 1 comes from the injected fault, and the code was
    // zeroed first so that the 1 cannot be a leftover.
    lapack_faults::scoped<lapack_faults::gesvd_fault> fault(lapack_faults::gesvd, {false, 1});
    imsl_ls::dlsvrr(2, 2, a.data(), 2, 0, 1e-10, irank, s.data(), u.data(), 2, v.data(), 2);
    EXPECT_EQ(imsl::iercd(), 1);
}

}  // namespace
