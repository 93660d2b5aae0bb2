/*
 * Checks the 6x6 mass matrix of a rigid body about a chosen global point against closed forms.
 * Each test places a synthetic body, fills its frame mass block for a known mass and centre, and
 * has body_rigid_global_mass turn that block into the global matrix; the expected values are built
 * separately from the mass position R + A*c. The first test isolates a point mass, the second a
 * body that needs neither turning nor shifting, the third the sum of two bodies about one point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "constraint_test_support.h"

namespace {

using constraint_test::rotation;
using constraint_test::synthetic_body;

// Frame mass block of a point mass m at c (body axes) with inertia j0 about
// its own centre: [m*I, -m*A*c~; (.)^T, j0 - m*c~*c~]; the lower left block
// is left as noise, which the routine never reads.
void point_mass_mrr(body_type& b, double m, const vec3& c, const mat33& j0) {
    b.mrr.allocate(6, 6);
    mat33 ct;
    utils::asym(c, ct);
    for (int i = 1; i <= 3; ++i) {
        b.mrr(i, i) = m;
        for (int j = 1; j <= 3; ++j) {
            double act = 0.0, cc = 0.0;
            for (int l = 1; l <= 3; ++l) {
                act += b.amat(i, l) * ct(l, j);
                cc += ct(i, l) * ct(l, j);
            }
            b.mrr(i, 3 + j) = -m * act;
            // The term -m*c~*c~ equals m*(|c|^2*I - c*c^T), the parallel-axis share. With m = 3
            // and c = (0.3, 0.4, -1.2), |c|^2 is 1.69 and entry (1, 1) gains 3*(1.69 - 0.09) =
            // 4.8.
            b.mrr(3 + i, 3 + j) = j0(i, j) - m * cc;
            b.mrr(3 + i, j) = 99.0 + i + j;
        }
    }
}

// Global position of the mass: R + A*c.
vec3 position(const body_type& b, const vec3& c) {
    vec3 p;
    for (int i = 1; i <= 3; ++i) p(i) = b.qall(i) + b.amat(i, 1) * c(1) + b.amat(i, 2) * c(2) + b.amat(i, 3) * c(3);
    return p;
}

TEST(BodyRigidMass, PointMassAboutTheOrigin) {
    body_type b;
    synthetic_body(b, 1, rotation(vec3{0.0, 0.6, 0.8}, 0.9), vec3{1.0, -2.0, 0.5});
    const double m = 3.0;
    const vec3 c{0.3, 0.4, -1.2};
    point_mass_mrr(b, m, c, mat33{});
    mat66 mr;
    mr.fill(-7.0);  // every entry is overwritten
    body::body_rigid_global_mass(b, vec3{0.0, 0.0, 0.0}, mr);
    const vec3 p = position(b, c);
    const double p2 = p(1) * p(1) + p(2) * p(2) + p(3) * p(3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(mr(3 + i, 3 + j), m * ((i == j ? p2 : 0.0) - p(i) * p(j)), 1e-13);
            EXPECT_EQ(mr(i, j), i == j ? m : 0.0);
            // The lower left block has to be the exact transpose of the upper right one; the noise
            // stored in mrr must not come through.
            EXPECT_EQ(mr(3 + j, i), mr(i, 3 + j));
        }
    // The centre of gravity as the callers read it back.
    EXPECT_NEAR(mr(2, 6) / m, p(1), 1e-14);
    EXPECT_NEAR(-mr(1, 6) / m, p(2), 1e-14);
    EXPECT_NEAR(mr(1, 5) / m, p(3), 1e-14);
}

TEST(BodyRigidMass, AboutTheFrameOriginWithoutRotation) {
    body_type b;
    // The unit quaternion and an origin equal to the frame position leave nothing to rotate or
    // shift, so the result is mrr itself apart from its lower left block.
    synthetic_body(b, 1, utils::vec4{1.0, 0.0, 0.0, 0.0}, vec3{2.0, 1.0, 0.0});
    const mat33 j0{2.0, -0.1, 0.2, -0.1, 3.0, 0.05, 0.2, 0.05, 4.0};
    point_mass_mrr(b, 5.0, vec3{0.1, 0.0, 0.7}, j0);
    mat66 mr;
    body::body_rigid_global_mass(b, vec3{2.0, 1.0, 0.0}, mr);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            if (i > 3 && j <= 3) {
                EXPECT_EQ(mr(i, j), b.mrr(j, i));  // the transpose, not the stored block
            } else {
                EXPECT_NEAR(mr(i, j), b.mrr(i, j), 1e-15);
            }
        }
}

TEST(BodyRigidMass, BodiesAddUpAboutACommonPoint) {
    body_type b1, b2;
    synthetic_body(b1, 1, rotation(vec3{1.0, 0.0, 0.0}, 0.5), vec3{0.0, 0.0, 3.0});
    synthetic_body(b2, 1, rotation(vec3{0.0, 0.0, 1.0}, -1.1), vec3{4.0, 1.0, -1.0});
    const double m1 = 2.0, m2 = 7.0;
    const vec3 c1{0.0, 0.0, 1.5}, c2{0.5, -0.2, 0.0};
    const mat33 j1{0.4, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.6};
    point_mass_mrr(b1, m1, c1, j1);
    point_mass_mrr(b2, m2, c2, mat33{});
    const vec3 origin{1.0, 2.0, 3.0};
    mat66 a1, a2;
    body::body_rigid_global_mass(b1, origin, a1);
    body::body_rigid_global_mass(b2, origin, a2);
    vec3 p1 = position(b1, c1), p2 = position(b2, c2);
    for (int i = 1; i <= 3; ++i) {
        // Both positions are now relative to the common point. Body 2 turns about axis 3, so its
        // mass stays at height -1 and p2(3) becomes -1 - 3 = -4.
        p1(i) -= origin(i);
        p2(i) -= origin(i);
    }
    // A*J1*A^T of body 1's own inertia plus both parallel-axis terms.
    mat33 rj;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            // j1 is diagonal, so a single sum over k gives A*J1*A^T.
            for (int k = 1; k <= 3; ++k) s += b1.amat(i, k) * j1(k, k) * b1.amat(j, k);
            rj(i, j) = s;
        }
    const double q1 = p1(1) * p1(1) + p1(2) * p1(2) + p1(3) * p1(3);
    const double q2 = p2(1) * p2(1) + p2(2) * p2(2) + p2(3) * p2(3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double expected = rj(i, j) + m1 * ((i == j ? q1 : 0.0) - p1(i) * p1(j)) +
                                    m2 * ((i == j ? q2 : 0.0) - p2(i) * p2(j));
            EXPECT_NEAR(a1(3 + i, 3 + j) + a2(3 + i, 3 + j), expected, 1e-12);
        }
    const double m = a1(1, 1) + a2(1, 1);
    EXPECT_EQ(m, 9.0);
    // The summed matrix yields the centre of gravity relative to origin, the mean of p1 and p2
    // weighted by 2/9 and 7/9.
    EXPECT_NEAR((a1(2, 6) + a2(2, 6)) / m, (m1 * p1(1) + m2 * p2(1)) / m, 1e-14);
    EXPECT_NEAR(-(a1(1, 6) + a2(1, 6)) / m, (m1 * p1(2) + m2 * p2(2)) / m, 1e-14);
    EXPECT_NEAR((a1(1, 5) + a2(1, 5)) / m, (m1 * p1(3) + m2 * p2(3)) / m, 1e-14);
}

}  // namespace
