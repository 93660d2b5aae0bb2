/*
 * Checks interpolation between two orthonormal triads as a rotation about one fixed axis, with the
 * angle scaled by the given fraction. Expected triads are built by multiplying a start triad from
 * the left with rotation_matrix and are compared element by element. The middle, both ends and the
 * case of equal triads are covered.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "COMMON_LIB/constants.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "model/modules/utils.h"

namespace {

void expect_near(const mat33& a, const mat33& b, double tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(InterpolatedTriad, HalfOfAQuarterTurnIsAnEighthTurnAboutTheSameAxis) {
    const double q = std::atan(1.0);  // 45 degrees
    // Start from a triad that is itself turned, so the result is not just the rotation.
    const mat33 t1 = misc_mat_fcn_mod::rotation_matrix(vec3{1.0, 0.0, 0.0}, 0.3);
    // Multiplying by the third unit vector picks column 3 of t1, so the turn is about an axis of
    // the start triad, expressed in global coordinates.
    const vec3 axis = utils::matmul(t1, vec3{0.0, 0.0, 1.0});
    const mat33 t2 = utils::matmul(misc_mat_fcn_mod::rotation_matrix(axis, 2.0 * q), t1);
    const mat33 half = misc_mat_fcn_mod::interpolated_triad(t1, t2, 0.5);
    expect_near(half, utils::matmul(misc_mat_fcn_mod::rotation_matrix(axis, q), t1), 1e-14);
    // Orthonormal.
    expect_near(utils::matmul(utils::transpose(half), half), constants::i_3, 1e-14);
}

TEST(InterpolatedTriad, EndsGiveTheEndTriads) {
    const mat33 t1 = misc_mat_fcn_mod::rotation_matrix(vec3{0.0, 1.0, 0.0}, 0.2);
    const mat33 t2 = misc_mat_fcn_mod::rotation_matrix(vec3{0.6, 0.0, 0.8}, 1.1);
    // The two axes differ, so the relative rotation has a general axis, and fractions 0 and 1 must
    // still return the given triads.
    expect_near(misc_mat_fcn_mod::interpolated_triad(t1, t2, 0.0), t1, 1e-14);
    expect_near(misc_mat_fcn_mod::interpolated_triad(t1, t2, 1.0), t2, 1e-14);
    // Equal triads: no rotation, no NaN.
    expect_near(misc_mat_fcn_mod::interpolated_triad(t2, t2, 0.4), t2, 1e-14);
}

}  // namespace
