#include <gtest/gtest.h>

#include <vector>

#include "model/modules/body.h"

namespace {

// Column-major n x n matrix from its diagonal.
std::vector<double> diag(const std::vector<double>& d) {
    const std::size_t n = d.size();
    std::vector<double> a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) a[i * n + i] = d[i];
    return a;
}

int info_of(const std::vector<double>& a, int n, int lda) {
    int info = 7;
    body::check_def(n, a.data(), lda, info);
    return info;
}

TEST(BodyCheckDef, SignsOfTheRealPartsAgainstTheDominantOne) {
    struct c {
        std::vector<double> d;
        int info;
    } cases[] = {
        {{4.0, 2.0, 1.0}, 0},         // positive definite
        {{-4.0, -2.0, -1.0}, 0},      // negative definite passes as well
        {{0.0, 0.0, 0.0}, 0},         // zero matrix: every real part counts as positive
        {{3.0, 0.0, 1.0}, 0},         // positive semi-definite
        {{-3.0, 0.0, -1.0}, 0},       // negative semi-definite: the zero is not compared
        {{10.0, 1.0, -1e-14}, 0},     // ratio 1e-15
        {{1.0, -2e-14}, -1},          // ratio above the threshold
        {{1.0, -1e-14}, 0},           // the ratio must exceed the threshold
        {{5.0, -1.0, 2.0}, -1},       // indefinite
        {{-7.0}, 0},                  // order 1 passes whatever its value
    };
    for (const auto& k : cases) {
        const int n = static_cast<int>(k.d.size());
        EXPECT_EQ(info_of(diag(k.d), n, n), k.info) << k.d[0] << " " << n;
    }
    EXPECT_EQ(info_of({}, 0, 1), 0);
}

TEST(BodyCheckDef, LeadingDimensionAndComplexPairs) {
    // diag(2, -1) stored with leading dimension 3 (row 3 holds noise).
    const std::vector<double> a = {2.0, 0.0, 99.0, 0.0, -1.0, -99.0};
    EXPECT_EQ(info_of(a, 2, 3), -1);
    const std::vector<double> b = {2.0, 0.0, -99.0, 0.0, 1.0, -99.0};
    EXPECT_EQ(info_of(b, 2, 3), 0);

    // A purely imaginary dominant pair (+-2i) with a negative eigenvalue: the
    // ratio to a zero real part is infinite.
    const std::vector<double> r = {0.0, 2.0, 0.0, -2.0, 0.0, 0.0, 0.0, 0.0, -1.0};
    EXPECT_EQ(info_of(r, 3, 3), -1);
    // A pair 1 +- 2i with a positive eigenvalue passes: only real parts count.
    const std::vector<double> p = {1.0, 2.0, 0.0, -2.0, 1.0, 0.0, 0.0, 0.0, 0.5};
    EXPECT_EQ(info_of(p, 3, 3), 0);
}

}  // namespace
