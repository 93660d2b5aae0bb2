// Values of the constants module as the common library is loaded, before the
// driver's start-up gives the unit factors their values.
#include <gtest/gtest.h>

#include "constants.h"

namespace {

// Product of a 3x3 matrix with a vector.
vec3 mul(const mat33& m, const vec3& v) {
    // The loop adds onto r, so the result relies on a new vec3 starting at zero.
    vec3 r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i) += m(i, j) * v(j);
    return r;
}

// The third index selects the matrix, so this copies s(:, :, k) with row and column order
// unchanged.
mat33 slice(const fixed_array<double, 3, 3, 3>& s, int k) {
    mat33 m;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = s(i, j, k);
    return m;
}

// Rows are written as they read on paper and stored from index 1. The bounds are not checked here,
// so pass at most three rows of three values.
mat33 matrix(std::initializer_list<std::initializer_list<double>> rows) {
    mat33 m;
    int i = 1;
    for (const auto& row : rows) {
        int j = 1;
        for (double x : row) m(i, j++) = x;
        ++i;
    }
    return m;
}

}  // namespace

TEST(Constants, PiIsTheSinglePrecisionValueWidened) {
    // Widening a float to double is exact, so equality is the right comparison. The value lies
    // about 8.7e-8 above the double nearest to pi, which the last check tells apart.
    EXPECT_EQ(constants::pi, 3.1415927410125732);
    EXPECT_EQ(constants::pi, static_cast<double>(3.14159265358979323846f));
    EXPECT_NE(constants::pi, 3.141592653589793);
}

TEST(Constants, UnitFactorsAreZeroAtLoad) {
    EXPECT_EQ(constants::degrad, 0.0);
    EXPECT_EQ(constants::raddeg, 0.0);
    EXPECT_EQ(constants::rpmrad, 0.0);
    EXPECT_EQ(constants::radrpm, 0.0);
}

TEST(Constants, FixedMatrices) {
    EXPECT_EQ(constants::i_3, matrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(constants::a0, matrix({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(constants::a1, matrix({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}));
    EXPECT_EQ(constants::b1, matrix({{0, 0, 1}, {0, 0, 0}, {-1, 0, 0}}));
    EXPECT_EQ(constants::tmat_tarvik2_to_qm2, matrix({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}));
    // Checked element by element because matrix() builds a 3x3 result.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(constants::i_6(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
}

TEST(Constants, AuxMatsAreCrossProductMatricesOfTheUnitVectors) {
    const auto& s = constants::aux_mats;
    EXPECT_EQ(slice(s, 1), matrix({{0, 0, 0}, {0, 0, -1}, {0, 1, 0}}));
    EXPECT_EQ(slice(s, 2), matrix({{0, 0, 1}, {0, 0, 0}, {-1, 0, 0}}));
    EXPECT_EQ(slice(s, 3), matrix({{0, -1, 0}, {1, 0, 0}, {0, 0, 0}}));
    // Pins the index order as row, column, matrix. Read in reverse, s(1, 2, 3) is -1, so swapped
    // indices would fail.
    EXPECT_EQ(s(3, 2, 1), 1.0);
    EXPECT_EQ(slice(s, 2), constants::b1);

    // e_k x v for v = (2, -3, 5), worked by hand.
    const vec3 v{2.0, -3.0, 5.0};
    // e_1 x v = (0*5 - 0*(-3), 0*2 - 1*5, 1*(-3) - 0*2) = (0, -5, -3).
    EXPECT_EQ(mul(slice(s, 1), v), (vec3{0.0, -5.0, -3.0}));
    EXPECT_EQ(mul(slice(s, 2), v), (vec3{5.0, 0.0, -2.0}));
    EXPECT_EQ(mul(slice(s, 3), v), (vec3{3.0, 2.0, 0.0}));
}
