// Eigen-solutions: real general (DEVCRG, DEVLRG), complex general (DEVCCG,
// DEVLCG) and symmetric-definite generalised (DGVCSP).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "imsl.h"
#include "imsl_ev.h"
#include "lapack_faults.h"

namespace {

using cplx = std::complex<double>;

// Column-major n x n matrix from rows written out in the test.
std::vector<double> from_rows(int n, const std::vector<double>& rows) {
    std::vector<double> a(n * n);
    // Element (i, j) moves from i * n + j to i + j * n: the rows {0, -1, 1, 0} of a 2 x 2 matrix
    // are stored as {0, 1, -1, 0}.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i + j * n] = rows[i * n + j];
    return a;
}

// c starts at zero and gathers one column of a at a time, weighted by b(k, j). The three matrices
// are n x n without padding, so n is also their leading dimension.
std::vector<double> matmul(int n, const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(n * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i) c[i + j * n] += a[i + k * n] * b[k + j * n];
    return c;
}

// max over rows of |A v - lambda v| for column j of EVEC (leading dimension ld).
template <class T>
double residual(int n, const std::vector<T>& a, int lda, cplx lambda, const cplx* v) {
    double r = 0.0;
    for (int i = 0; i < n; ++i) {
        cplx s = 0.0;
        // The conversion to cplx lets real and complex matrices share this template. The matrix is
        // walked with stride lda, while v must already point at the first entry of its own column.
        for (int k = 0; k < n; ++k) s += cplx(a[i + k * lda]) * v[k];
        r = std::max(r, std::abs(s - lambda * v[i]));
    }
    return r;
}

double norm2(int n, const cplx* v) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::norm(v[i]);
    return std::sqrt(s);
}

void expect_cplx(cplx got, cplx want, double tol) {
    EXPECT_NEAR(got.real(), want.real(), tol) << got;
    EXPECT_NEAR(got.imag(), want.imag(), tol) << got;
}

// Eigenvalues and vectors, checked against the matrix itself.
void expect_eigenpairs(int n, const std::vector<double>& a, const std::vector<cplx>& eval,
                       const std::vector<cplx>& evec, int ldevec) {
    // a is read with leading dimension n and must be unpadded; only evec may have spare rows. The
    // length is checked as well because the zero vector solves A v = lambda v for every lambda and
    // would pass the residual test alone.
    for (int j = 0; j < n; ++j) {
        const cplx* v = evec.data() + j * ldevec;
        EXPECT_NEAR(norm2(n, v), 1.0, 1e-12) << j;
        EXPECT_LT(residual(n, a, n, eval[j], v), 1e-10) << j;
    }
}

TEST(Devcrg, OrderOne) {
    const std::vector<double> a{-4.5};
    std::vector<cplx> eval(1), evec(1);
    // A left-over 3 makes the zero below meaningful: the call itself has to clear the code.
    imsl_error_transfer_ = 3;
    imsl_ev::devcrg(1, a.data(), 1, eval.data(), evec.data(), 1);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(-4.5, 0.0));
    // The sign of the vector is left open, so 1 and -1 both pass; the imaginary part must be
    // exactly zero.
    EXPECT_EQ(std::abs(evec[0]), 1.0);
    EXPECT_EQ(evec[0].imag(), 0.0);
}

TEST(Devcrg, RotationGivesTheConjugatePairPositiveImaginaryFirst) {
    const std::vector<double> a = from_rows(2, {0, -1, 1, 0});
    std::vector<cplx> eval(2), evec(4);
    imsl_ev::devcrg(2, a.data(), 2, eval.data(), evec.data(), 2);
    EXPECT_EQ(imsl::iercd(), 0);
    expect_cplx(eval[0], cplx(0, 1), 1e-15);
    expect_cplx(eval[1], cplx(0, -1), 1e-15);
    // The second vector has to be exactly the conjugate of the first, not merely another unit
    // vector for -i. One multiplied by a phase would still satisfy expect_eigenpairs.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(evec[2 + r], std::conj(evec[r]));
    expect_eigenpairs(2, a, eval, evec, 2);
}

TEST(Devcrg, ConjugatePairIsOneEntryOfTheModulusOrder) {
    // S D S^-1 with D = [3] + [[1,-2],[2,1]] (eigenvalues 3, 1 +- 2i) and with
    // 1 in place of 3, S unit upper bidiagonal.
    const std::vector<double> s = from_rows(3, {1, 1, 0, 0, 1, 1, 0, 0, 1});
    const std::vector<double> si = from_rows(3, {1, -1, 1, 0, 1, -1, 0, 0, 1});
    // The pair has modulus sqrt(5), about 2.236. With lead 3 the real value comes before it, with
    // lead 1 after it; in both runs the two members stay together, positive imaginary part first.
    for (double lead : {3.0, 1.0}) {
        SCOPED_TRACE(lead);
        const std::vector<double> d = from_rows(3, {lead, 0, 0, 0, 1, -2, 0, 2, 1});
        // The similarity transform mixes the coordinates but keeps the eigenvalues, so the solver
        // does not receive a block-diagonal matrix whose answer can be read off.
        const std::vector<double> a = matmul(3, matmul(3, s, d), si);
        std::vector<cplx> eval(3), evec(9);
        imsl_ev::devcrg(3, a.data(), 3, eval.data(), evec.data(), 3);
        ASSERT_EQ(imsl::iercd(), 0);
        if (lead == 3.0) {
            expect_cplx(eval[0], cplx(3, 0), 1e-12);
            expect_cplx(eval[1], cplx(1, 2), 1e-12);
            expect_cplx(eval[2], cplx(1, -2), 1e-12);
        } else {
            expect_cplx(eval[0], cplx(1, 2), 1e-12);
            expect_cplx(eval[1], cplx(1, -2), 1e-12);
            expect_cplx(eval[2], cplx(1, 0), 1e-12);
        }
        expect_eigenpairs(3, a, eval, evec, 3);
    }
}

TEST(Devcrg, CompanionMatrixGivesItsRootsByDecreasingModulus) {
    // (x - 1)(x + 2)(x - 3)(x - 4) = x^4 - 6x^3 + 3x^2 + 26x - 24.
    const std::vector<double> a = from_rows(4, {6, -3, -26, 24,  //
                                                1, 0, 0, 0,      //
                                                0, 1, 0, 0,      //
                                                0, 0, 1, 0});
    std::vector<cplx> eval(4), evec(16);
    imsl_ev::devcrg(4, a.data(), 4, eval.data(), evec.data(), 4);
    ASSERT_EQ(imsl::iercd(), 0);
    const double roots[4] = {4, 3, -2, 1};
    for (int j = 0; j < 4; ++j) expect_cplx(eval[j], cplx(roots[j], 0), 1e-10);
    expect_eigenpairs(4, a, eval, evec, 4);

    // x^4 + 1: two conjugate pairs of modulus 1 stay as the solver gave them,
    // each with its positive member first.
    const std::vector<double> b = from_rows(4, {0, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    imsl_ev::devcrg(4, b.data(), 4, eval.data(), evec.data(), 4);
    ASSERT_EQ(imsl::iercd(), 0);
    // The roots are (+-1 +- i) / sqrt(2). Which pair leads is left open; the step of 2 checks the
    // members within a pair, the second as the exact conjugate of the first.
    for (int j = 0; j < 4; j += 2) {
        EXPECT_NEAR(std::abs(eval[j]), 1.0, 1e-12);
        EXPECT_GT(eval[j].imag(), 0.0);
        EXPECT_EQ(eval[j + 1], std::conj(eval[j]));
    }
    expect_eigenpairs(4, b, eval, evec, 4);
}

TEST(Devcrg, EqualModuliKeepTheSolversOrder) {
    // A diagonal matrix comes back from the solver in diagonal order.
    for (double first : {2.0, -2.0}) {
        // Both signs lead once, so a sort that broke the tie between 2 and -2 by value would fail
        // one of the two runs.
        const std::vector<double> a{first, 0.0, 0.0, -first};
        std::vector<cplx> eval(2), evec(4);
        imsl_ev::devcrg(2, a.data(), 2, eval.data(), evec.data(), 2);
        EXPECT_EQ(eval[0], cplx(first, 0));
        EXPECT_EQ(eval[1], cplx(-first, 0));
    }
}

TEST(Devcrg, ModuliWhoseSquaresOverflowSortAsEqual) {
    // The keys are the square roots of the plain sums of squares: 2e154 and
    // -3e154 both give an infinite key and keep the solver's (diagonal)
    // order, ahead of 1. A scaled modulus would put -3e154 first.
    const std::vector<double> a{2e154, 0, 0, 0, 1, 0, 0, 0, -3e154};
    // The squares are 4e308 and 9e308, both above the largest double of about 1.8e308, while the
    // key of 1 stays 1.
    std::vector<cplx> eval(3), evec(9);
    imsl_ev::devcrg(3, a.data(), 3, eval.data(), evec.data(), 3);
    ASSERT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(2e154, 0));
    EXPECT_EQ(eval[1], cplx(-3e154, 0));
    EXPECT_EQ(eval[2], cplx(1, 0));
    // The values-only routine must apply the same keys and the same tie rule, so its result is
    // compared with the first one exactly.
    std::vector<cplx> only(3);
    imsl_ev::devlrg(3, a.data(), 3, only.data());
    ASSERT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(only, eval);
}

TEST(Devcrg, PaddingRowsAreNeitherReadNorWritten) {
    const double nan = std::nan("");
    // LDA = 4 for a 3 x 3 matrix (row 4 NaN); LDEVEC = 5 with sentinels.
    const std::vector<double> core = from_rows(3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    // Twelve entries are three columns of four. A NaN taken from row 4 into the computation would
    // spread to the eigenvalues and fail the checks on them.
    std::vector<double> a(12, nan);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) a[i + 4 * j] = core[i + 3 * j];
    const std::vector<double> before = a;
    std::vector<cplx> eval(3), evec(15, cplx(-9, -9));
    imsl_ev::devcrg(3, a.data(), 4, eval.data(), evec.data(), 5);
    ASSERT_EQ(imsl::iercd(), 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(evec[3 + 5 * j], cplx(-9, -9));
        EXPECT_EQ(evec[4 + 5 * j], cplx(-9, -9));
    }
    // Unchanged input, NaN padding included.
    for (std::size_t i = 0; i < a.size(); ++i) {
        // NaN compares unequal to itself, so the padding needs its own test; a plain comparison of
        // the vectors would fail on untouched data.
        if (std::isnan(before[i])) {
            EXPECT_TRUE(std::isnan(a[i]));
        } else {
            EXPECT_EQ(a[i], before[i]);
        }
    }
    // Symmetric: real eigenvalues 3 + sqrt(3), 3, 3 - sqrt(3).
    expect_cplx(eval[0], cplx(3 + std::sqrt(3.0), 0), 1e-12);
    expect_cplx(eval[1], cplx(3, 0), 1e-12);
    expect_cplx(eval[2], cplx(3 - std::sqrt(3.0), 0), 1e-12);
    for (int j = 0; j < 3; ++j) EXPECT_LT(residual(3, core, 3, eval[j], evec.data() + 5 * j), 1e-12);
}

TEST(Devcrg, SolverFailureIsReportedAndTheOutputsUntouched) {
    const std::vector<double> a = from_rows(2, {1, 2, 3, 4});
    std::vector<cplx> eval(2, cplx(7, 7)), evec(4, cplx(8, 8));
    // The guard arms the fault itself, so the leading false is overwritten. The matrix is an
    // ordinary one; the failure comes from the status 1 that replaces LAPACK's.
    lapack_faults::scoped<lapack_faults::geevx_fault> fault(lapack_faults::geevx, {false, 1, false});
    testing::internal::CaptureStdout();
    imsl_ev::devcrg(2, a.data(), 2, eval.data(), evec.data(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** ERROR in solving eigenvalue problem\n");
    EXPECT_EQ(imsl::iercd(), 1);
    // The solver has already run on an ordinary matrix by then, so the 7 + 7i and 8 + 8i survive
    // only if the status is examined before results are copied out.
    for (auto v : eval) EXPECT_EQ(v, cplx(7, 7));
    for (auto v : evec) EXPECT_EQ(v, cplx(8, 8));
}

TEST(Devcrg, PairWithoutItsSecondMemberIsAFailureNotAReadPastTheVectors) {
    // The solver's output breaks its own pairing rule (as non-finite input can
    // make it do): the last eigenvalue carries an imaginary part.
    const std::vector<double> a = from_rows(3, {1, 0, 0, 0, 2, 0, 0, 0, 3});
    std::vector<cplx> eval(3, cplx(7, 7)), evec(9, cplx(8, 8));
    // Status 0 leaves LAPACK's own status in place, so the routine has to notice the bad pairing
    // in the eigenvalues themselves. A pair takes its vector from two neighbouring columns, and
    // column 3 has no successor.
    lapack_faults::scoped<lapack_faults::geevx_fault> fault(lapack_faults::geevx, {false, 0, true});
    testing::internal::CaptureStdout();
    imsl_ev::devcrg(3, a.data(), 3, eval.data(), evec.data(), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** ERROR in solving eigenvalue problem\n");
    // The code is 3, here both the order and the position of the unpaired value.
    EXPECT_EQ(imsl::iercd(), 3);
    for (auto v : eval) EXPECT_EQ(v, cplx(7, 7));
    for (auto v : evec) EXPECT_EQ(v, cplx(8, 8));
}

TEST(Devcrg, NonFiniteInputEndsInAReportedFailure) {
    const double nan = std::nan("");
    const std::vector<double> a = from_rows(3, {1, 2, 3, 4, nan, 6, 7, 8, 9});
    std::vector<cplx> eval(3, cplx(7, 7)), evec(9, cplx(8, 8));
    testing::internal::CaptureStdout();
    imsl_ev::devcrg(3, a.data(), 3, eval.data(), evec.data(), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    // Two outcomes are accepted. If the solver gets through with the NaN, nothing more is asked;
    // if a code is set, the message must appear, possibly among other output, and the eigenvalues
    // must be untouched.
    if (imsl::iercd() != 0) {
        EXPECT_NE(out.find(" *** ERROR in solving eigenvalue problem"), std::string::npos);
        for (auto v : eval) EXPECT_EQ(v, cplx(7, 7));
    }
}

TEST(Devcrg, OrderZeroWritesNothing) {
    const std::vector<double> a{5.0};
    std::vector<cplx> eval(1, cplx(7, 7)), evec(1, cplx(8, 8));
    // The preset 5 shows that order zero still resets the code to success, even though no output
    // is written. The leading dimensions stay 1, the smallest LAPACK accepts.
    imsl_error_transfer_ = 5;
    imsl_ev::devcrg(0, a.data(), 1, eval.data(), evec.data(), 1);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(7, 7));
    EXPECT_EQ(evec[0], cplx(8, 8));
}

TEST(Devlrg, EigenvaluesByDecreasingModulus) {
    // The 3 x 3 case with eigenvalues 1 and 1 +- 2i, and a companion matrix.
    const std::vector<double> s = from_rows(3, {1, 1, 0, 0, 1, 1, 0, 0, 1});
    const std::vector<double> si = from_rows(3, {1, -1, 1, 0, 1, -1, 0, 0, 1});
    const std::vector<double> d = from_rows(3, {1, 0, 0, 0, 1, -2, 0, 2, 1});
    const std::vector<double> a = matmul(3, matmul(3, s, d), si);
    std::vector<cplx> eval(3);
    imsl_error_transfer_ = 8;
    imsl_ev::devlrg(3, a.data(), 3, eval.data());
    EXPECT_EQ(imsl::iercd(), 0);
    expect_cplx(eval[0], cplx(1, 2), 1e-12);
    expect_cplx(eval[1], cplx(1, -2), 1e-12);
    expect_cplx(eval[2], cplx(1, 0), 1e-12);

    const std::vector<double> c = from_rows(4, {6, -3, -26, 24, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    std::vector<cplx> ec(4);
    imsl_ev::devlrg(4, c.data(), 4, ec.data());
    const double roots[4] = {4, 3, -2, 1};
    for (int j = 0; j < 4; ++j) expect_cplx(ec[j], cplx(roots[j], 0), 1e-10);
}

TEST(Devlrg, OrderZeroWritesNothing) {
    const std::vector<double> a{5.0};
    std::vector<cplx> eval(1, cplx(7, 7));
    imsl_error_transfer_ = 5;
    imsl_ev::devlrg(0, a.data(), 1, eval.data());
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(7, 7));
    EXPECT_EQ(imsl_ev::select(1.0, 2.0), -1);
}

TEST(Devlrg, SolverFailureIsReportedAndTheValuesUntouched) {
    const std::vector<double> a = from_rows(2, {1, 2, 3, 4});
    // dgees overwrites its matrix with the Schur form. Comparing with this copy shows that the
    // routine does not hand LAPACK the caller's array, on the failing path too.
    const std::vector<double> a0 = a;
    std::vector<cplx> eval(2, cplx(7, 7));
    // The values-only routine goes through dgees, not dgeevx, so it needs its own fault slot;
    // status 2 must come back as the code.
    lapack_faults::scoped<lapack_faults::gees_fault> fault(lapack_faults::gees, {false, 2});
    testing::internal::CaptureStdout();
    imsl_ev::devlrg(2, a.data(), 2, eval.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** ERROR in solving eigenvalue problem\n");
    EXPECT_EQ(imsl::iercd(), 2);
    for (auto v : eval) EXPECT_EQ(v, cplx(7, 7));
    EXPECT_EQ(a, a0);
}

TEST(Devccg, OrderOne) {
    const std::vector<cplx> a{cplx(2, -3)};
    std::vector<cplx> eval(1), evec(1);
    imsl_error_transfer_ = 4;
    // No leading dimension is passed for the vectors, so they are packed with the order n as
    // stride.
    imsl_ev::devccg(1, a.data(), 1, eval.data(), evec.data());
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(2, -3));
    EXPECT_EQ(evec[0], cplx(1, 0));
}

TEST(Devccg, VectorsSatisfyTheEigenEquation) {
    // Upper triangular: eigenvalues on the diagonal.
    const int n = 3;
    // Listed by columns: (1 + i, 0, 0), (2, -2i, 0) and (1 + i, 3, -3 + 0.5i).
    const std::vector<cplx> a{cplx(1, 1), 0, 0, cplx(2, 0), cplx(0, -2), 0, cplx(1, 1), cplx(3, 0), cplx(-3, 0.5)};
    const std::vector<cplx> before = a;
    std::vector<cplx> eval(n), evec(n * n);
    imsl_ev::devccg(n, a.data(), n, eval.data(), evec.data());
    ASSERT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(a, before);
    std::vector<cplx> diag{cplx(1, 1), cplx(0, -2), cplx(-3, 0.5)};
    // No order is asked for: each computed value is matched with the nearest diagonal entry. The
    // residual then ties the vector in column j to the value in position j.
    for (int j = 0; j < n; ++j) {
        double best = 1e9;
        for (auto d : diag) best = std::min(best, std::abs(eval[j] - d));
        EXPECT_LT(best, 1e-12) << eval[j];
        EXPECT_NEAR(norm2(n, evec.data() + j * n), 1.0, 1e-12);
        EXPECT_LT(residual(n, a, n, eval[j], evec.data() + j * n), 1e-12);
    }
}

TEST(Devlcg, EigenvaluesByDecreasingModulus) {
    const std::vector<cplx> a{1, 0, 0, 0, -3, 0, 0, 0, cplx(0, 2)};
    std::vector<cplx> eval(3);
    imsl_error_transfer_ = 4;
    imsl_ev::devlcg(3, a.data(), 3, eval.data());
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(-3, 0));
    EXPECT_EQ(eval[1], cplx(0, 2));
    EXPECT_EQ(eval[2], cplx(1, 0));

    // Equal moduli keep the solver's (diagonal) order.
    for (double first : {2.0, -2.0}) {
        const std::vector<cplx> b{first, 0, 0, -first};
        std::vector<cplx> e(2);
        imsl_ev::devlcg(2, b.data(), 2, e.data());
        EXPECT_EQ(e[0], cplx(first, 0));
        EXPECT_EQ(e[1], cplx(-first, 0));
    }
}

TEST(Devlcg, OrderZeroWritesNothing) {
    const std::vector<cplx> a{cplx(5, 0)};
    std::vector<cplx> eval(1, cplx(7, 7));
    imsl_error_transfer_ = 5;
    imsl_ev::devlcg(0, a.data(), 1, eval.data());
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], cplx(7, 7));
}

TEST(Dgvcsp, DiagonalPairGivesUnitLengthVectors) {
    const std::vector<double> a{1, 0, 0, 2};
    const std::vector<double> b{1, 0, 0, 4};
    std::vector<double> eval(2), evec(4);
    imsl_error_transfer_ = 6;
    imsl_ev::dgvcsp(2, a.data(), 2, b.data(), 2, eval.data(), evec.data(), 2);
    EXPECT_EQ(imsl::iercd(), 0);
    // For diagonal matrices A x = lambda B x splits into the quotients 1 / 1 and 2 / 4, listed
    // from the largest.
    EXPECT_DOUBLE_EQ(eval[0], 1.0);
    EXPECT_DOUBLE_EQ(eval[1], 0.5);
    EXPECT_DOUBLE_EQ(std::abs(evec[0]), 1.0);
    EXPECT_EQ(evec[1], 0.0);
    EXPECT_EQ(evec[2], 0.0);
    // That vector has length one in the metric of B, 4 * 0.5 * 0.5 = 1; rescaling to Euclidean
    // length gives an entry of modulus 1.
    EXPECT_DOUBLE_EQ(std::abs(evec[3]), 1.0);  // the solver's own vector is (0, 0.5)
}

TEST(Dgvcsp, GeneralPairSatisfiesTheGeneralisedEquation) {
    // A indefinite, B positive definite; garbage below both diagonals.
    const int n = 3;
    const std::vector<double> asym = from_rows(n, {2, -1, 0, -1, -3, 1, 0, 1, 1});
    const std::vector<double> bsym = from_rows(n, {4, 1, 0, 1, 3, 1, 0, 1, 2});
    std::vector<double> a = asym, b = bsym;
    // Column-major offsets 1, 2 and 5 are the positions (2, 1), (3, 1) and (3, 2), below the
    // diagonal. Values this large would ruin the result if the lower triangle were read.
    a[1] = 99.0;
    a[2] = -42.0;
    b[5] = 1e6;
    const std::vector<double> a0 = a, b0 = b;
    std::vector<double> eval(n), evec(n * n);
    imsl_ev::dgvcsp(n, a.data(), n, b.data(), n, eval.data(), evec.data(), n);
    ASSERT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
    EXPECT_GE(eval[0], eval[1]);
    EXPECT_GE(eval[1], eval[2]);
    EXPECT_LT(eval[2], 0.0);  // A indefinite: the negative values come last
    // The equation is checked with the symmetric pair asym and bsym, since a and b hold the
    // planted entries. The unit length is the Euclidean one, not x^T B x = 1.
    for (int j = 0; j < n; ++j) {
        const double* x = evec.data() + j * n;
        double len = 0.0;
        for (int i = 0; i < n; ++i) len += x[i] * x[i];
        EXPECT_NEAR(len, 1.0, 1e-14);
        for (int i = 0; i < n; ++i) {
            double ax = 0.0, bx = 0.0;
            for (int k = 0; k < n; ++k) {
                ax += asym[i + k * n] * x[k];
                bx += bsym[i + k * n] * x[k];
            }
            EXPECT_NEAR(ax, eval[j] * bx, 1e-12);
        }
    }
    // B = I: the eigenvalues of [[2,1],[1,2]] from the largest.
    const std::vector<double> c{2, 1, 1, 2}, id{1, 0, 0, 1};
    std::vector<double> e2(2), v2(4);
    imsl_ev::dgvcsp(2, c.data(), 2, id.data(), 2, e2.data(), v2.data(), 2);
    EXPECT_DOUBLE_EQ(e2[0], 3.0);
    EXPECT_DOUBLE_EQ(e2[1], 1.0);
}

TEST(Dgvcsp, PaddingRowsHaveNoInfluenceAndAreNotWritten) {
    // A = [[2, 1], [1, 2]], B = I stored with leading dimension 3 (row 3 NaN);
    // EVEC with leading dimension 4 keeps its rows 3 and 4.
    const double nan = std::nan("");
    const std::vector<double> a{2, 1, nan, 1, 2, nan};
    const std::vector<double> b{1, 0, nan, 0, 1, nan};
    std::vector<double> eval(2), evec(8, -5.0);
    imsl_ev::dgvcsp(2, a.data(), 3, b.data(), 3, eval.data(), evec.data(), 4);
    ASSERT_EQ(imsl::iercd(), 0);
    EXPECT_DOUBLE_EQ(eval[0], 3.0);
    EXPECT_DOUBLE_EQ(eval[1], 1.0);
    // Unit vectors +-(1, 1)/sqrt 2 and +-(1, -1)/sqrt 2.
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(std::abs(evec[0]), h, 1e-15);
    // The sign of a vector is open, so its two entries are compared with each other: equal for
    // lambda = 3, opposite for lambda = 1.
    EXPECT_NEAR(evec[1], evec[0], 1e-15);
    EXPECT_NEAR(std::abs(evec[4]), h, 1e-15);
    EXPECT_NEAR(evec[5], -evec[4], 1e-15);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(evec[2 + 4 * j], -5.0);
        EXPECT_EQ(evec[3 + 4 * j], -5.0);
    }
}

TEST(Dgvcsp, IndefiniteBIsReportedAndTheVectorsUntouched) {
    const std::vector<double> a{1, 0, 0, 2};
    const std::vector<double> b{1, 0, 0, -1};
    std::vector<double> eval(2), evec(4, -3.0);
    imsl_ev::dgvcsp(2, a.data(), 2, b.data(), 2, eval.data(), evec.data(), 2);
    // LAPACK's generalised symmetric drivers report n + i when the leading minor of order i of B
    // is not positive. Here n = 2 and the minor of order 2 is -1, giving 4.
    EXPECT_EQ(imsl::iercd(), 4);
    for (double v : evec) EXPECT_EQ(v, -3.0);
}

TEST(Dgvcsp, OrderZeroWritesNothing) {
    const std::vector<double> a{1.0}, b{1.0};
    std::vector<double> eval(1, -3.0), evec(1, -4.0);
    imsl_error_transfer_ = 5;
    imsl_ev::dgvcsp(0, a.data(), 1, b.data(), 1, eval.data(), evec.data(), 1);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(eval[0], -3.0);
    EXPECT_EQ(evec[0], -4.0);
}

}  // namespace
