// Complex-by-real product of the mode-shape expansion.
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/dzgemm_layer.h"
#include "tests/support/test_files.h"

namespace {

using zc = std::complex<double>;

// The reference is a plain triple sum over the same arrays. The padding rows of a hold 99 and
// those of b hold 77 + 77i, so a product that walked the columns with the wrong stride would pick
// them up and miss the 1e-13 tolerance.
TEST(Dzgemm, MatchesTheComplexProductWithLeadingDimensionsAboveTheRows) {
    const int m = 3, n = 2, k = 4, lda = 5, ldb = 6, ldc = 4;
    std::vector<double> a(lda * k, 99.0);
    std::vector<zc> b(ldb * n, zc(77.0, 77.0));
    std::vector<zc> c(ldc * n, zc(-5.0, 5.0));
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < m; ++i) a[j * lda + i] = 0.5 * (i + 1) - 0.25 * (j + 1) * (j + 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < k; ++i) b[j * ldb + i] = zc(1.0 + i - 2.0 * j, 0.5 * i * j - 1.0);
    // With beta zero the old -5 + 5i in the first three rows of c must be replaced, not added to
    // the product.
    dzgemm_layer::dzgemm("N", "N", m, n, k, zc(1.0, 0.0), a.data(), lda, b.data(), ldb, zc(0.0, 0.0), c.data(), ldc);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            zc expect(0.0, 0.0);
            for (int l = 0; l < k; ++l) expect += zc(a[l * lda + i], 0.0) * b[j * ldb + l];
            EXPECT_NEAR(c[j * ldc + i].real(), expect.real(), 1e-13);
            EXPECT_NEAR(c[j * ldc + i].imag(), expect.imag(), 1e-13);
        }
        // Rows beyond m in the leading dimension are not touched.
        EXPECT_EQ(c[j * ldc + 3], zc(-5.0, 5.0));
    }
}

TEST(Dzgemm, RefusesOtherFlagsAndFactorsWithAnErrorLine) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const double a[4] = {1.0, 2.0, 3.0, 4.0};
    const zc b[4] = {zc(1, 1), zc(2, 0), zc(0, 1), zc(1, -1)};
    struct flags {
        const char* ta;
        const char* tb;
        zc alpha, beta;
    };
    const flags cases[] = {{"T", "N", 1.0, 0.0}, {"N", "C", 1.0, 0.0}, {"N", "N", 2.0, 0.0}, {"N", "N", 1.0, 1.0}};
    // The four cases depart from the accepted call in one argument: A transposed, B
    // conjugate-transposed, alpha 2, beta 1.
    for (const auto& f : cases) {
        zc c[4] = {zc(7, 7), zc(7, 7), zc(7, 7), zc(7, 7)};
        // Cleared for each case; otherwise the flag raised by the first refusal would satisfy the
        // check of the later ones.
        quenmarglobals::error_flag = false;
        dzgemm_layer::dzgemm(f.ta, f.tb, 2, 2, 2, f.alpha, a, 2, b, 2, f.beta, c, 2);
        EXPECT_TRUE(quenmarglobals::error_flag);
        for (const auto& z : c) EXPECT_EQ(z, zc(7, 7));
    }
    // The last refusal left the flag set; it has to be down for the lower-case call below to show
    // that it raises none.
    quenmarglobals::error_flag = false;
    EXPECT_EQ(log.count("Error: the complex-by-real product dzgemm serves only C = A B"), 4);
    // Lower-case flags are the same flags.
    zc c[4];
    dzgemm_layer::dzgemm("n", "n", 2, 2, 2, 1.0, a, 2, b, 2, 0.0, c, 2);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(c[0], zc(1.0 + 3.0 * 2.0, 1.0));  // a(1,1) b(1,1) + a(1,2) b(2,1)
}

}  // namespace
