// The plain-loop Cholesky solutions (dense and banded), the triangular band
// solves, the dense Cholesky factor and the transposed products of
// small_blas against the dense product with the matrix and against LAPACK on
// random matrices; the small LU solve against LAPACK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "lapack_prototypes.h"
#include "small_blas.h"

namespace {

// Whether two doubles have the same bits (a zero's sign counts).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A random symmetric positive definite matrix of bandwidth kd (dense, n x n).
std::vector<double> banded_spd(int n, int kd, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i < j; ++i) a[i + j * n] = a[j + i * n] = u(gen);
    for (int j = 0; j < n; ++j) a[j + j * n] = 2.0 * kd + 1.0 + u(gen);
    return a;
}

// LAPACK's dpotrf factor of the dense n x n matrix, stored with leading
// dimension lda.
std::vector<double> lapack_factor(const std::vector<double>& dense, int n, int lda, char uplo, int& info) {
    std::vector<double> f(static_cast<std::size_t>(lda) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) f[i + j * lda] = dense[i + j * n];
    dpotrf_(&uplo, &n, f.data(), &lda, &info);
    return f;
}

// Right-hand sides with columns of every kind the solve passes over: leading
// zero rows, a zero column, a single entry at the end, a full column.
std::vector<double> right_hand_sides(int n, int nrhs, int ldb, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(ldb) * nrhs, 0.0);
    for (int k = 0; k < nrhs; ++k) {
        double* c = b.data() + k * ldb;
        switch (k % 4) {
            case 0:
                for (int i = 0; i < n; ++i) c[i] = u(gen);
                break;
            case 1:
                for (int i = n / 2; i < n; ++i) c[i] = u(gen);
                break;
            case 2:
                if (k == 2) break;  // a zero column
                for (int i = 0; i < n; ++i) c[i] = u(gen);
                break;
            default:
                c[n - 1] = u(gen);
                break;
        }
    }
    return b;
}

// Largest entry of |A X - B| over the largest of |B|.
double relative_residual(int n, int nrhs, const std::vector<double>& a, const std::vector<double>& x, int ldx,
                         const std::vector<double>& b, int ldb) {
    double worst = 0.0, big = 0.0;
    for (int k = 0; k < nrhs; ++k)
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) s += a[i + j * n] * x[j + k * ldx];
            worst = std::max(worst, std::abs(s - b[i + k * ldb]));
            big = std::max(big, std::abs(b[i + k * ldb]));
        }
    return worst / big;
}

struct band_case {
    char uplo;
    int n, kd, nrhs;
};

class BandedCholeskySolve : public ::testing::TestWithParam<band_case> {};

TEST_P(BandedCholeskySolve, SolvesTheDenseSystemAndAgreesWithLapack) {
    const band_case c = GetParam();
    const int n = c.n, kd = c.kd, nrhs = c.nrhs, ldab = kd + 2, ldb = n + 3;
    const std::vector<double> a = banded_spd(n, kd, 11u + n + kd);
    std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= std::min(n - 1, j + kd); ++i) {
            if (c.uplo == 'U' && i <= j) ab[kd + i - j + j * ldab] = a[i + j * n];
            if (c.uplo == 'L' && i >= j) ab[i - j + j * ldab] = a[i + j * n];
        }
    int info = 0;
    dpbtrf_(&c.uplo, &n, &kd, ab.data(), &ldab, &info);
    ASSERT_EQ(info, 0);
    const std::vector<double> b = right_hand_sides(n, nrhs, ldb, 5u);
    std::vector<double> x = b, xl = b;
    small_blas::pbtrs(c.uplo, n, kd, nrhs, ab.data(), ldab, x.data(), ldb);
    dpbtrs_(&c.uplo, &n, &kd, &nrhs, ab.data(), &ldab, xl.data(), &ldb, &info);
    ASSERT_EQ(info, 0);
    EXPECT_LT(relative_residual(n, nrhs, a, x, ldb, b, ldb), 1e-13);
    for (int k = 0; k < nrhs; ++k) {
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i + k * ldb], xl[i + k * ldb], 1e-13) << i << " " << k;
        // The rows beyond n are not touched.
        for (int i = n; i < ldb; ++i) EXPECT_EQ(x[i + k * ldb], b[i + k * ldb]);
    }
    // The zero column stays zero.
    if (nrhs > 2) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(x[i + 2 * ldb], 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BandedCholeskySolve,
                         ::testing::Values(band_case{'U', 216, 11, 7}, band_case{'L', 216, 11, 7},
                                           band_case{'U', 30, 5, 1}, band_case{'L', 30, 5, 2},
                                           band_case{'U', 6, 5, 6}, band_case{'U', 9, 0, 3},
                                           band_case{'L', 12, 20, 5}));

TEST(DenseCholeskySolve, SolvesTheDenseSystemForBothTriangles) {
    const int n = 7, nrhs = 5, lda = 9, ldb = 8;
    const std::vector<double> dense = banded_spd(n, n - 1, 3u);
    for (char uplo : {'U', 'L'}) {
        int info = 0;
        std::vector<double> f = lapack_factor(dense, n, lda, uplo, info);
        ASSERT_EQ(info, 0);
        const std::vector<double> b = right_hand_sides(n, nrhs, ldb, 9u);
        std::vector<double> x = b;
        small_blas::potrs(uplo, n, nrhs, f.data(), lda, x.data(), ldb);
        EXPECT_LT(relative_residual(n, nrhs, dense, x, ldb, b, ldb), 1e-14) << uplo;
    }
}

// The solves by products with the reciprocals of the diagonal against
// LAPACK's dpotrs on the same factor, both triangles, for every pass: one
// column at a time (and every order above 32, here that of the constraint
// system of a three-bladed turbine), two at a time, four and eight at a time
// (AVX); every entry within 8 n units in the last place of the solution's
// largest entry (n terms to a sum).
TEST(DenseCholeskySolve, AgreesWithLapackWithinRounding) {
    for (const int n : {3, 7, 32, 54}) {
        const int lda = n + 1, ldb = n + 2;
        const std::vector<double> dense = banded_spd(n, n - 1, 11u + n);
        for (const char uplo : {'U', 'L'}) {
            int info = 0;
            std::vector<double> f = lapack_factor(dense, n, lda, uplo, info);
            ASSERT_EQ(info, 0);
            for (const int nrhs : {1, 2, 4, 8, 11}) {
                const std::vector<double> b = right_hand_sides(n, nrhs, ldb, 5u + nrhs);
                std::vector<double> x = b, xl = b;
                small_blas::potrs(uplo, n, nrhs, f.data(), lda, x.data(), ldb);
                dpotrs_(&uplo, &n, &nrhs, f.data(), &lda, xl.data(), &ldb, &info);
                ASSERT_EQ(info, 0);
                for (int k = 0; k < nrhs; ++k) {
                    double size = 0.0;
                    for (int i = 0; i < n; ++i) size = std::max(size, std::fabs(xl[i + k * ldb]));
                    for (int i = 0; i < n; ++i)
                        EXPECT_NEAR(x[i + k * ldb], xl[i + k * ldb], 8.0 * n * 0x1p-52 * size)
                            << uplo << " " << n << " " << nrhs << " " << k << " " << i;
                    for (int i = n; i < ldb; ++i) EXPECT_EQ(x[i + k * ldb], b[i + k * ldb]);
                }
            }
        }
    }
}

// The upper factor's solve takes two columns at a time (orders up to 32):
// every column of a solve of several is that column solved alone, bit for
// bit, and solves the system; orders 1, 6, 7, 32 and 33 (one column at a
// time again), the zero column among them staying zero.
TEST(DenseCholeskySolve, ColumnPairsAreEachColumnSolvedAloneBitForBit) {
    for (const int n : {1, 6, 7, 32, 33}) {
        const int lda = n + 1, ldb = n + 2;
        const std::vector<double> dense = banded_spd(n, n - 1, 7u + n);
        std::vector<double> fu(static_cast<std::size_t>(lda) * n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) fu[i + j * lda] = dense[i + j * n];
        int info = 0;
        dpotrf_("U", &n, fu.data(), &lda, &info);
        ASSERT_EQ(info, 0);
        // Up to thirteen columns: those that go four or eight at a time
        // (AVX), two at a time and one by one.
        for (int nrhs = 1; nrhs <= 13; ++nrhs) {
            const std::vector<double> b = right_hand_sides(n, nrhs, ldb, 3u + nrhs);
            std::vector<double> x = b;
            small_blas::potrs('U', n, nrhs, fu.data(), lda, x.data(), ldb);
            EXPECT_LT(relative_residual(n, nrhs, dense, x, ldb, b, ldb), 1e-13) << n << " " << nrhs;
            for (int k = 0; k < nrhs; ++k) {
                std::vector<double> one(b.begin() + k * ldb, b.begin() + (k + 1) * ldb);
                small_blas::potrs('U', n, 1, fu.data(), lda, one.data(), ldb);
                for (int i = 0; i < ldb; ++i)
                    EXPECT_TRUE(same_bits(x[i + k * ldb], one[static_cast<std::size_t>(i)]))
                        << n << " " << nrhs << " " << k << " " << i;
            }
            if (nrhs > 2) {
                for (int i = 0; i < n; ++i) EXPECT_TRUE(same_bits(x[i + 2 * ldb], 0.0)) << n << " " << i;
            }
        }
    }
}

// The triangle of a banded Cholesky factor (band storage ab, leading
// dimension ldab) written out densely: T(i, j) of op(T) X = B.
std::vector<double> dense_triangle(char uplo, char trans, int n, int kd, const std::vector<double>& ab, int ldab) {
    std::vector<double> t(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= std::min(n - 1, j + kd); ++i) {
            double v = 0.0;
            if (uplo == 'U' && i <= j) v = ab[kd + i - j + j * ldab];
            if (uplo == 'L' && i >= j) v = ab[i - j + j * ldab];
            if (trans == 'N')
                t[i + j * n] = v;
            else
                t[j + i * n] = v;
        }
    return t;
}

class TriangularBandSolve : public ::testing::TestWithParam<band_case> {};

// Each of the four triangles solves its own dense system; the forward and
// backward triangles of one factor in turn are the Cholesky solve itself,
// to the last digit; and the backward solve of the upper triangle asked
// only from a row on gives those rows of the whole solve, to the last digit.
TEST_P(TriangularBandSolve, SolvesEachTriangleAndMakesUpTheCholeskySolve) {
    const band_case c = GetParam();
    const int n = c.n, kd = c.kd, nrhs = c.nrhs, ldab = kd + 2, ldb = n + 3;
    const std::vector<double> a = banded_spd(n, kd, 23u + n + kd);
    std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= std::min(n - 1, j + kd); ++i) {
            if (c.uplo == 'U' && i <= j) ab[kd + i - j + j * ldab] = a[i + j * n];
            if (c.uplo == 'L' && i >= j) ab[i - j + j * ldab] = a[i + j * n];
        }
    int info = 0;
    dpbtrf_(&c.uplo, &n, &kd, ab.data(), &ldab, &info);
    ASSERT_EQ(info, 0);
    const std::vector<double> b = right_hand_sides(n, nrhs, ldb, 7u);
    for (char trans : {'N', 'T'}) {
        std::vector<double> x = b;
        small_blas::tbtrs(c.uplo, trans, n, kd, nrhs, ab.data(), ldab, x.data(), ldb);
        const std::vector<double> t = dense_triangle(c.uplo, trans, n, kd, ab, ldab);
        EXPECT_LT(relative_residual(n, nrhs, t, x, ldb, b, ldb), 1e-13) << trans;
        for (int k = 0; k < nrhs; ++k)
            for (int i = n; i < ldb; ++i) EXPECT_EQ(x[i + k * ldb], b[i + k * ldb]);
    }
    const char first = c.uplo == 'U' ? 'T' : 'N', second = c.uplo == 'U' ? 'N' : 'T';
    std::vector<double> x = b, xp = b;
    small_blas::tbtrs(c.uplo, first, n, kd, nrhs, ab.data(), ldab, x.data(), ldb);
    small_blas::tbtrs(c.uplo, second, n, kd, nrhs, ab.data(), ldab, x.data(), ldb);
    small_blas::pbtrs(c.uplo, n, kd, nrhs, ab.data(), ldab, xp.data(), ldb);
    EXPECT_EQ(x, xp);
    if (c.uplo == 'U') {
        const int n0 = n / 3;
        std::vector<double> y = b;
        small_blas::tbtrs('U', 'T', n, kd, nrhs, ab.data(), ldab, y.data(), ldb);
        std::vector<double> part = y;
        small_blas::tbtrs('U', 'N', n - n0, kd, nrhs, ab.data() + n0 * ldab, ldab, part.data() + n0, ldb);
        for (int k = 0; k < nrhs; ++k) {
            for (int i = 0; i < n0; ++i) EXPECT_EQ(part[i + k * ldb], y[i + k * ldb]);
            for (int i = n0; i < n; ++i) EXPECT_EQ(part[i + k * ldb], x[i + k * ldb]) << i << " " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangularBandSolve,
                         ::testing::Values(band_case{'U', 216, 11, 7}, band_case{'L', 216, 11, 7},
                                           band_case{'U', 30, 5, 1}, band_case{'L', 30, 5, 2},
                                           band_case{'U', 6, 5, 6}, band_case{'U', 9, 0, 3},
                                           band_case{'L', 12, 20, 5}));

// Up to eight columns go through the rows together: every column of a solve
// of several is that column solved alone, to the last digit, for the four
// triangles and group sizes from one to nine columns (a group of eight and
// the rest); columns with leading or trailing zero rows of their own are
// among them.
TEST(TriangularBandSolveColumns, EachColumnIsItsOwnSolve) {
    const int n = 40, kd = 11, ldab = kd + 1, ldb = n + 2;
    for (char uplo : {'U', 'L'}) {
        const std::vector<double> a = banded_spd(n, kd, 5u);
        std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - kd); i <= std::min(n - 1, j + kd); ++i) {
                if (uplo == 'U' && i <= j) ab[kd + i - j + j * ldab] = a[i + j * n];
                if (uplo == 'L' && i >= j) ab[i - j + j * ldab] = a[i + j * n];
            }
        int info = 0;
        dpbtrf_(&uplo, &n, &kd, ab.data(), &ldab, &info);
        ASSERT_EQ(info, 0);
        for (int nrhs = 1; nrhs <= 9; ++nrhs) {
            std::vector<double> b = right_hand_sides(n, nrhs, ldb, 11u + nrhs);
            for (int k = 1; k < nrhs; k += 3)
                for (int i = 0; i < 7 + k; ++i) b[i + k * ldb] = 0.0;
            for (int k = 2; k < nrhs; k += 3)
                for (int i = n - 9; i < n; ++i) b[i + k * ldb] = 0.0;
            for (char trans : {'N', 'T'}) {
                std::vector<double> x = b;
                small_blas::tbtrs(uplo, trans, n, kd, nrhs, ab.data(), ldab, x.data(), ldb);
                const std::vector<double> t = dense_triangle(uplo, trans, n, kd, ab, ldab);
                EXPECT_LT(relative_residual(n, nrhs, t, x, ldb, b, ldb), 1e-13) << uplo << trans << nrhs;
                for (int k = 0; k < nrhs; ++k) {
                    std::vector<double> one(b.begin() + k * ldb, b.begin() + (k + 1) * ldb);
                    small_blas::tbtrs(uplo, trans, n, kd, 1, ab.data(), ldab, one.data(), ldb);
                    for (int i = 0; i < ldb; ++i)
                        EXPECT_EQ(x[i + k * ldb], one[static_cast<std::size_t>(i)]) << uplo << trans << nrhs << k << i;
                }
            }
        }
    }
}

// The upper band factor of a random banded matrix: ab with ldab = kd + 1.
std::vector<double> upper_band_factor(int n, int kd, unsigned seed) {
    const int ldab = kd + 1;
    const std::vector<double> a = banded_spd(n, kd, seed);
    std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= j; ++i) ab[kd + i - j + j * ldab] = a[i + j * n];
    const char uplo = 'U';
    int info = 0;
    dpbtrf_(&uplo, &n, &kd, ab.data(), &ldab, &info);
    EXPECT_EQ(info, 0);
    return ab;
}

// The columns of potrs_columns and tbtrs_columns at places of their own, in
// any order, are the columns of one matrix solved by potrs and tbtrs, to
// the last bit; the four-wide pass of potrs (where the processor has AVX)
// takes every column of four and eight as the plain pass does.
TEST(ColumnListSolves, ColumnsAtTheirOwnPlacesAreTheColumnsOfOneMatrix) {
    const int n = 6, nrhs = 11;
    const int lda = n;
    const std::vector<double> dense = banded_spd(n, n - 1, 21u);
    std::vector<double> fu = dense;
    int info = 0;
    dpotrf_("U", &n, fu.data(), &lda, &info);
    ASSERT_EQ(info, 0);
    const std::vector<double> b = right_hand_sides(n, nrhs, n, 8u);
    std::vector<double> whole = b;
    small_blas::potrs('U', n, nrhs, fu.data(), lda, whole.data(), n);
    // Column k at place nrhs-1-k, each in a vector of its own.
    std::vector<std::vector<double>> cols(nrhs);
    std::vector<double*> x(nrhs);
    for (int k = 0; k < nrhs; ++k) {
        cols[nrhs - 1 - k].assign(b.begin() + k * n, b.begin() + (k + 1) * n);
    }
    for (int k = 0; k < nrhs; ++k) x[k] = cols[nrhs - 1 - k].data();
    small_blas::potrs_columns('U', n, nrhs, fu.data(), lda, x.data());
    for (int k = 0; k < nrhs; ++k)
        for (int i = 0; i < n; ++i) EXPECT_TRUE(same_bits(x[k][i], whole[i + k * n])) << k << " " << i;
    if (small_blas::detail::solves_have_avx) {
        for (const int m : {1, 5, 6, 17, 32})
            for (const int ncol : {4, 7, 8, 12}) {
                const std::vector<double> dm = banded_spd(m, m - 1, 30u + m);
                std::vector<double> fm = dm;
                dpotrf_("U", &m, fm.data(), &m, &info);
                ASSERT_EQ(info, 0);
                const std::vector<double> bm = right_hand_sides(m, ncol, m, 9u + ncol);
                std::vector<double> wide = bm, plain = bm;
                std::vector<double*> xw(ncol);
                for (int k = 0; k < ncol; ++k) xw[k] = wide.data() + k * m;
                EXPECT_EQ(small_blas::detail::potrs_upper_avx(m, ncol, fm.data(), m, xw.data()), ncol - ncol % 4);
                for (int k = 0; k < ncol - ncol % 4; ++k) {
                    double* one = plain.data() + k * m;
                    small_blas::potrs('U', m, 1, fm.data(), m, one, m);
                    for (int i = 0; i < m; ++i) EXPECT_TRUE(same_bits(wide[i + k * m], one[i])) << m << ncol << k << i;
                }
            }
    }
    // The triangular band solves, forward and backward.
    const int nb = 30, kd = 11, ldab = kd + 1;
    const std::vector<double> ab = upper_band_factor(nb, kd, 4u);
    const std::vector<double> bb = right_hand_sides(nb, nrhs, nb, 12u);
    for (char trans : {'T', 'N'}) {
        std::vector<double> all = bb;
        small_blas::tbtrs('U', trans, nb, kd, nrhs, ab.data(), ldab, all.data(), nb);
        std::vector<std::vector<double>> own(nrhs);
        std::vector<double*> xb(nrhs);
        for (int k = 0; k < nrhs; ++k) {
            own[k].assign(bb.begin() + k * nb, bb.begin() + (k + 1) * nb);
            xb[nrhs - 1 - k] = own[k].data();
        }
        small_blas::tbtrs_columns('U', trans, nb, kd, nrhs, ab.data(), ldab, xb.data());
        for (int k = 0; k < nrhs; ++k)
            for (int i = 0; i < nb; ++i) EXPECT_EQ(own[k][i], all[i + k * nb]) << trans << " " << k << " " << i;
    }
}

// The forward solve of the upper factor given its first n0 rows: with the
// rows of the whole solve it is the whole solve to the last digit, from the
// first row, the middle, past the band and at the end; with other known rows
// it solves the system whose first rows those are.
TEST(TriangularBandSolveColumns, ForwardSolveFromKnownRowsGoesOnAsTheWholeSolve) {
    const int n = 50, kd = 11, ldab = kd + 1;
    const std::vector<double> ab = upper_band_factor(n, kd, 17u);
    const std::vector<double> b = right_hand_sides(n, 1, n, 3u);
    std::vector<double> whole = b;
    small_blas::tbtrs('U', 'T', n, kd, 1, ab.data(), ldab, whole.data(), n);
    for (const int n0 : {0, 1, 5, 11, 12, 30, 49, 50}) {
        std::vector<double> x = b;
        for (int i = 0; i < n0; ++i) x[static_cast<std::size_t>(i)] = whole[static_cast<std::size_t>(i)];
        small_blas::tbtrs_upper_forward_from(n, kd, n0, ab.data(), ldab, x.data());
        EXPECT_EQ(x, whole) << n0;
    }
    // Known rows of another solution: U**T x = c with c that solution's
    // product in the first rows and b below.
    const int n0 = 20;
    std::vector<double> x = b;
    for (int i = 0; i < n0; ++i) x[static_cast<std::size_t>(i)] = 0.1 * (i + 1);
    std::vector<double> known(x.begin(), x.begin() + n0);
    small_blas::tbtrs_upper_forward_from(n, kd, n0, ab.data(), ldab, x.data());
    const std::vector<double> t = dense_triangle('U', 'T', n, kd, ab, ldab);
    for (int i = 0; i < n0; ++i) EXPECT_EQ(x[static_cast<std::size_t>(i)], known[static_cast<std::size_t>(i)]);
    for (int i = n0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += t[i + j * n] * x[static_cast<std::size_t>(j)];
        EXPECT_NEAR(s, b[static_cast<std::size_t>(i)], 1e-13 * (1.0 + std::fabs(b[static_cast<std::size_t>(i)]))) << i;
    }
}

// The forward solve U**T X = B on nb columns held by rows side by side, with
// its call after each solved row, for one factor and one set of columns.
struct rows_case {
    int n, kd, first;  // first: the first row that is not zero in every column
};

template <int nb>
void check_forward_rows(const rows_case& c) {
    const int n = c.n, kd = c.kd, ldab = kd + 1;
    const std::vector<double> ab = upper_band_factor(n, kd, 41u + n + kd);
    // Column 0 starts at the common first row, the others one or two rows
    // later; every fourth row of the last column is zero inside.
    std::mt19937 gen(static_cast<unsigned>(7 + nb + n + c.first));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(n) * nb, 0.0);
    for (int k = 0; k < nb; ++k)
        for (int i = std::min(n, c.first + (k % 3 == 0 ? 0 : k % 3)); i < n; ++i)
            if (!(nb > 1 && k == nb - 1 && i % 4 == 0)) b[static_cast<std::size_t>(k) * n + i] = u(gen);
    std::vector<double> w(static_cast<std::size_t>(n) * nb);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < nb; ++k) w[static_cast<std::size_t>(i) * nb + k] = b[static_cast<std::size_t>(k) * n + i];
    std::vector<int> called;
    std::vector<const double*> where;
    std::vector<double> seen;
    small_blas::tbtrs_upper_forward_rows<nb>(n, kd, ab.data(), ldab, w.data(), [&](int i, const double* wi) {
        called.push_back(i);
        where.push_back(wi);
        seen.insert(seen.end(), wi, wi + nb);
    });
    // One call per row from the first on, in increasing order, each with
    // its own row of w, already solved (the values it holds on return).
    ASSERT_EQ(static_cast<int>(called.size()), n - c.first);
    for (int m = 0; m < n - c.first; ++m) {
        const int i = c.first + m;
        EXPECT_EQ(called[m], i);
        EXPECT_EQ(where[m], w.data() + static_cast<std::size_t>(i) * nb);
        for (int k = 0; k < nb; ++k)
            EXPECT_TRUE(same_bits(seen[static_cast<std::size_t>(m) * nb + k], w[static_cast<std::size_t>(i) * nb + k]))
                << i << " " << k;
    }
    const std::vector<double> t = dense_triangle('U', 'T', n, kd, ab, ldab);
    for (int k = 0; k < nb; ++k) {
        // The column solved alone by tbtrs, and by the plain loop down the
        // columns of U**T (the same operations in the same order).
        std::vector<double> alone(b.begin() + static_cast<long>(k) * n, b.begin() + static_cast<long>(k + 1) * n);
        small_blas::tbtrs('U', 'T', n, kd, 1, ab.data(), ldab, alone.data(), n);
        std::vector<double> plain(b.begin() + static_cast<long>(k) * n, b.begin() + static_cast<long>(k + 1) * n);
        for (int j = 0; j < n; ++j) {
            plain[j] /= ab[kd + j * ldab];
            for (int i = j + 1; i <= std::min(n - 1, j + kd); ++i) plain[i] -= ab[kd + j - i + i * ldab] * plain[j];
        }
        for (int i = 0; i < n; ++i) {
            const double x = w[static_cast<std::size_t>(i) * nb + k];
            EXPECT_TRUE(same_bits(x, alone[i])) << nb << " " << i << " " << k << ": " << x << " " << alone[i];
            EXPECT_TRUE(same_bits(x, plain[i])) << nb << " " << i << " " << k << ": " << x << " " << plain[i];
            // The leading rows passed over stay zero.
            if (i < c.first) {
                EXPECT_TRUE(same_bits(x, 0.0)) << i << " " << k;
            }
        }
        // And it solves its system.
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) s += t[i + j * n] * w[static_cast<std::size_t>(j) * nb + k];
            worst = std::max(worst, std::fabs(s - b[static_cast<std::size_t>(k) * n + i]));
        }
        EXPECT_LT(worst, 1e-13) << nb << " " << k;
    }
}

class ForwardSolveByRows : public ::testing::TestWithParam<rows_case> {};

// Every column of the solve by rows is that column solved alone, to the last
// bit, for one to eight columns; the call after each row comes once per row
// in order from the first row that is not zero in some column; rows in front
// of it stay zero and are not called for. The cases take the two rows at a
// time with an odd and an even count of rows, no band (kd 0) and a band
// wider than the matrix.
TEST_P(ForwardSolveByRows, EachColumnIsItsOwnSolveAndEveryRowIsCalledOnceInOrder) {
    const rows_case c = GetParam();
    check_forward_rows<1>(c);
    check_forward_rows<2>(c);
    check_forward_rows<3>(c);
    check_forward_rows<4>(c);
    check_forward_rows<5>(c);
    check_forward_rows<6>(c);
    check_forward_rows<7>(c);
    check_forward_rows<8>(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardSolveByRows,
                         ::testing::Values(rows_case{1, 0, 0}, rows_case{1, 3, 0}, rows_case{1, 0, 1},
                                           rows_case{2, 0, 0}, rows_case{2, 2, 0}, rows_case{2, 5, 1},
                                           rows_case{7, 0, 0}, rows_case{7, 3, 0}, rows_case{7, 7, 2},
                                           rows_case{7, 9, 3}, rows_case{40, 0, 0}, rows_case{40, 11, 0},
                                           rows_case{40, 11, 9}, rows_case{40, 11, 20}, rows_case{40, 40, 1},
                                           rows_case{40, 45, 17}, rows_case{40, 11, 40}));

// A symmetric positive definite matrix of 6 x 6 blocks coupled along a
// chain with a branch (block 2 to 3 and 4, block 3 to 5), so that most of
// its columns begin far below the first row.
std::vector<double> coupled_blocks(int& n) {
    const int nb = 6, blocks = 5;
    n = nb * blocks;
    const int pairs[][2] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}};
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    auto block = [&](int bi, int bj) {
        for (int j = 0; j < nb; ++j)
            for (int i = 0; i < nb; ++i) {
                const int r = bi * nb + i, col = bj * nb + j;
                if (r >= col) continue;
                a[r + col * n] = a[col + r * n] = u(gen);
            }
    };
    for (int k = 0; k < blocks; ++k) block(k, k);
    for (const auto& p : pairs) block(p[0], p[1]);
    for (int j = 0; j < n; ++j) a[j + j * n] = 3.0 * nb + u(gen);
    return a;
}

// The factor of both triangles against LAPACK's, the zero entries in front
// of a column's envelope kept, the other triangle not touched; a matrix that
// is not positive definite gives LAPACK's info.
TEST(DenseCholeskyFactor, AgreesWithLapackAndKeepsTheEnvelope) {
    int n = 0;
    const std::vector<double> a = coupled_blocks(n);
    const int lda = n + 2;
    for (char uplo : {'U', 'L'}) {
        std::vector<double> f(static_cast<std::size_t>(lda) * n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) f[i + j * lda] = a[i + j * n];
        std::vector<double> fl = f;
        auto other = [&](int i, int j) { return uplo == 'U' ? i > j : i < j; };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                if (other(i, j)) f[i + j * lda] = fl[i + j * lda] = 99.0;
        int info = -1;
        small_blas::potrf(uplo, n, f.data(), lda, info);
        EXPECT_EQ(info, 0);
        dpotrf_(&uplo, &n, fl.data(), &lda, &info);
        ASSERT_EQ(info, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < lda; ++i) {
                if (i >= n || other(i, j))
                    EXPECT_EQ(f[i + j * lda], fl[i + j * lda]) << uplo << " " << i << " " << j;
                else
                    EXPECT_NEAR(f[i + j * lda], fl[i + j * lda], 1e-13) << uplo << " " << i << " " << j;
            }
        // The leading zeros of the last block's columns (coupled to block 3
        // only) stay zero.
        const int r0 = uplo == 'U' ? 0 : n - 1, c0 = uplo == 'U' ? n - 1 : 0;
        EXPECT_EQ(f[r0 + c0 * lda], 0.0);
    }
    // A negative pivot in the 8th leading minor.
    for (char uplo : {'U', 'L'}) {
        std::vector<double> f = a, fl = a;
        f[7 + 7 * n] = fl[7 + 7 * n] = -1.0;
        int info = 0, infol = 0;
        small_blas::potrf(uplo, n, f.data(), n, info);
        dpotrf_(&uplo, &n, fl.data(), &n, &infol);
        EXPECT_EQ(info, infol) << uplo;
        EXPECT_EQ(info, 8);
    }
    // The factor solves the system through potrs.
    std::vector<double> f = a;
    int info = 0;
    small_blas::potrf('U', n, f.data(), n, info);
    ASSERT_EQ(info, 0);
    const std::vector<double> b = right_hand_sides(n, 3, n, 13u);
    std::vector<double> x = b;
    small_blas::potrs('U', n, 3, f.data(), n, x.data(), n);
    EXPECT_LT(relative_residual(n, 3, a, x, n, b, n), 1e-14);
}

// The upper factor goes four columns at a time (the last ones one by one), the
// lower one row of L at a time, each entry with the same sums in the same
// order: the two factors of one matrix are each other's transpose bit for
// bit, for orders that leave every remainder (30, 29, 9, 7, 2, 1), the
// matrix of coupled blocks and full ones. A failure in any column of a group
// of four (orders 5 to 8 and 13) or in a column after the groups (order 29
// of 30) gives LAPACK's info and leaves the columns after it as they were.
TEST(DenseCholeskyFactor, UpperByColumnGroupsIsTheTransposeOfLowerBitForBit) {
    int nc = 0;
    const std::vector<double> blocks = coupled_blocks(nc);
    struct matrix {
        int n;
        std::vector<double> a;
    };
    const matrix cases[] = {{nc, blocks}, {nc - 1, {}}, {9, banded_spd(9, 8, 21u)}, {7, banded_spd(7, 6, 5u)}, {1, {4.0}}, {2, banded_spd(2, 1, 3u)}};
    for (const matrix& m0 : cases) {
        const int n = m0.n;
        std::vector<double> a = m0.a;
        if (a.empty()) {
            // The leading n x n block of the coupled blocks.
            a.resize(static_cast<std::size_t>(n) * n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) a[i + j * n] = blocks[i + j * nc];
        }
        std::vector<double> fu = a, fl = a;
        int iu = -1, il = -1;
        small_blas::potrf('U', n, fu.data(), n, iu);
        small_blas::potrf('L', n, fl.data(), n, il);
        ASSERT_EQ(iu, 0);
        ASSERT_EQ(il, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) EXPECT_TRUE(same_bits(fu[i + j * n], fl[j + i * n])) << n << " " << i << " " << j;
    }
    for (const int order : {5, 6, 7, 8, 13, 29}) {
        std::vector<double> f = blocks, fl = blocks;
        const int k = order - 1;
        f[k + k * nc] = fl[k + k * nc] = -200.0;
        const std::vector<double> before = f;
        int info = 0, infol = 0;
        small_blas::potrf('U', nc, f.data(), nc, info);
        dpotrf_("U", &nc, fl.data(), &nc, &infol);
        EXPECT_EQ(info, infol);
        EXPECT_EQ(info, order);
        for (int j = order; j < nc; ++j)
            for (int i = 0; i < nc; ++i) EXPECT_TRUE(same_bits(f[i + j * nc], before[i + j * nc])) << order << " " << i << " " << j;
    }
}

// A symmetric positive definite matrix whose column j begins at a random row
// (its envelope), the entries over many orders of magnitude, some zeros of
// either sign inside the envelope and a negative zero leading some columns.
std::vector<double> random_envelope_spd(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(0, 7), pick(0, 15);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
        const int f = std::uniform_int_distribution<int>(0, j)(gen);
        for (int i = f; i < j; ++i) {
            const int kind = pick(gen);
            double v = u(gen) * std::pow(10.0, -magnitude(gen));
            if (kind == 0) v = 0.0;
            if (kind == 1 || (kind == 2 && i == f)) v = -0.0;
            a[i + j * n] = a[j + i * n] = v;
        }
        a[j + j * n] = n + 1.0 + u(gen);
    }
    return a;
}

// The AVX pass of the upper factor's groups of four columns against the
// plain pass, bit for bit over the whole storage (the lower triangle and the
// rows past n untouched), for orders that leave every remainder by four,
// full and random envelopes; both against the plain lower factor's
// transpose bit for bit and against LAPACK within rounding. A failed
// diagonal in any column of a group, or after the groups, gives the same
// info and leaves the same entries in both.
TEST(DenseCholeskyFactor, AvxGroupsAreThePlainPassBitForBit) {
    if (!small_blas::detail::solves_have_avx) GTEST_SKIP() << "no AVX on this processor";
    unsigned seed = 1;
    for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 17, 30, 31, 46, 64, 67}) {
        for (const bool full : {true, false}) {
            const std::vector<double> a = full ? banded_spd(n, n - 1, seed++) : random_envelope_spd(n, seed++);
            const int lda = n + 3;
            std::vector<double> f(static_cast<std::size_t>(lda) * n, 7.0);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) f[i + j * lda] = a[i + j * n];
            std::vector<double> fp = f, fv = f, fl = f, lap = f;
            int ip = -1, iv = -1, il = -1, info = -1;
            small_blas::detail::potrf_columns('U', n, fp.data(), lda, ip, false);
            small_blas::detail::potrf_columns('U', n, fv.data(), lda, iv, true);
            small_blas::detail::potrf_columns('L', n, fl.data(), lda, il, false);
            dpotrf_("U", &n, lap.data(), &lda, &info);
            ASSERT_EQ(ip, 0);
            ASSERT_EQ(iv, 0);
            ASSERT_EQ(il, 0);
            ASSERT_EQ(info, 0);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < lda; ++i) {
                    const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * lda;
                    ASSERT_TRUE(same_bits(fv[at], fp[at])) << n << " " << full << " " << i << " " << j;
                    if (i > j) continue;
                    ASSERT_TRUE(same_bits(fv[at], fl[j + static_cast<std::size_t>(i) * lda])) << n << " " << i << " " << j;
                    EXPECT_NEAR(fv[at], lap[at], 1e-13 * std::max(1.0, std::fabs(lap[at]))) << n << " " << i << " " << j;
                }
        }
    }
    const int n = 23;
    const std::vector<double> a = random_envelope_spd(n, 77u);
    for (const int order : {1, 2, 3, 4, 5, 6, 7, 8, 11, 20, 21, 23}) {
        std::vector<double> fp = a;
        const int k = order - 1;
        fp[k + k * n] = -50.0;
        std::vector<double> fv = fp, lap = fp;
        int ip = 0, iv = 0, info = 0;
        small_blas::detail::potrf_columns('U', n, fp.data(), n, ip, false);
        small_blas::detail::potrf_columns('U', n, fv.data(), n, iv, true);
        dpotrf_("U", &n, lap.data(), &n, &info);
        EXPECT_EQ(iv, info) << order;
        EXPECT_EQ(ip, info) << order;
        for (std::size_t e = 0; e < fp.size(); ++e) ASSERT_TRUE(same_bits(fv[e], fp[e])) << order << " " << e;
    }
}

// The transposed products against the sums written out, for sizes that are
// and are not multiples of the four columns taken together.
TEST(TransposedProducts, MatchTheSumsInIndexOrder) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int m : {1, 5, 8, 13})
        for (int n : {1, 3, 4, 9}) {
            const int k = 11, lda = k + 1, ldb = k + 2, ldc = m + 1;
            std::vector<double> a(static_cast<std::size_t>(lda) * std::max(m, n)), b(static_cast<std::size_t>(ldb) * n),
                c(static_cast<std::size_t>(ldc) * n), x(k), y(n);
            for (double& v : a) v = u(gen);
            for (double& v : b) v = u(gen);
            for (double& v : c) v = u(gen);
            for (double& v : x) v = u(gen);
            for (double& v : y) v = u(gen);
            std::vector<double> c0 = c, y0 = y;
            small_blas::gemm('T', 'N', m, n, k, -0.5, a.data(), lda, b.data(), ldb, 1.0, c.data(), ldc);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < m; ++i) {
                    double s = 0.0;
                    for (int l = 0; l < k; ++l) s += a[l + i * lda] * b[l + j * ldb];
                    EXPECT_EQ(c[i + j * ldc], c0[i + j * ldc] + -0.5 * s) << m << " " << n;
                }
            small_blas::gemv('T', k, n, 2.0, a.data(), lda, x.data(), 1.0, y.data());
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int l = 0; l < k; ++l) s += a[l + j * lda] * x[l];
                EXPECT_EQ(y[j], 2.0 * s + y0[j]) << n;
            }
        }
}

// The small LU solve: a system whose pivoting is worked by hand, random
// systems of orders 1 to 9 (leading dimension beyond the order) against
// LAPACK's dgetrf and dgetrs and against the residual of the original
// matrix, zero entries of the right-hand side and a zero pivot.
TEST(SmallLuSolve, PivotsByHandAndMatchesLapack) {
    // [[0, 2], [4, 1]] x = [2, 9]: the rows swap, x = (2, 1).
    double a2[4] = {0.0, 4.0, 2.0, 1.0}, b2[2] = {2.0, 9.0};
    ASSERT_EQ(small_blas::lu_solve(2, a2, 2, b2), 0);
    EXPECT_EQ(b2[0], 2.0);
    EXPECT_EQ(b2[1], 1.0);
    // Factors in place: U = [[4, 1], [0, 2]], L's entry 0.
    EXPECT_EQ(a2[0], 4.0);
    EXPECT_EQ(a2[1], 0.0);
    EXPECT_EQ(a2[2], 1.0);
    EXPECT_EQ(a2[3], 2.0);

    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 9; ++n) {
        const int lda = n + 2;
        std::vector<double> a(static_cast<std::size_t>(lda) * n), b(n);
        for (double& v : a) v = u(gen);
        for (int i = 0; i < n; ++i) b[i] = (i % 3 == 1) ? 0.0 : u(gen);
        std::vector<double> lu = a, x = b, f = a, y = b;
        ASSERT_EQ(small_blas::lu_solve(n, lu.data(), lda, x.data()), 0) << n;
        std::vector<int> ipiv(n);
        int info = 0, one = 1;
        dgetrf_(&n, &n, f.data(), &lda, ipiv.data(), &info);
        ASSERT_EQ(info, 0);
        dgetrs_("N", &n, &one, f.data(), &lda, ipiv.data(), y.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);
        double xs = 0.0;
        for (int i = 0; i < n; ++i) xs = std::max(xs, std::fabs(y[i]));
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], y[i], 1e-11 * (1.0 + xs)) << n << " " << i;
        for (int i = 0; i < n; ++i) {
            double r = -b[i];
            for (int j = 0; j < n; ++j) r += a[i + static_cast<std::size_t>(j) * lda] * x[j];
            EXPECT_NEAR(r, 0.0, 1e-12 * (1.0 + xs)) << n << " " << i;
        }
    }

    // A zero column: the second pivot is zero.
    double s[9] = {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 4.0, 5.0, 7.0}, c[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(small_blas::lu_solve(3, s, 3, c), 2);
}

}  // namespace
