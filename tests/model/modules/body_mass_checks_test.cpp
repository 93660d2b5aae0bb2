// Worked values of the concentrated-mass terms and of the definiteness check
// of the body matrices, on synthetic body records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "body_test_support.h"
#include "constraint_test_support.h"

namespace {

using body_test::add_mass;
using body_test::diag3;
using constraint_test::rotation;
using constraint_test::synthetic_body;

void prepare(body_type& b) { b.qalldot.allocate(b.ntot); }

// A mass at x = (0, 0, L) on a frame without rotation: J + m*diag(L^2, L^2, 0).
TEST(BodyMassChecks, RotationBlockOfAMassOnTheFrameAxis) {
    const double l = 2.0, m = 5.0;
    body_type b;
    synthetic_body(b, 2);  // node 3 at (0, 0, 2)
    prepare(b);
    add_mass(b, 3, vec3{0.0, 0.0, 0.0}, m, diag3(1.0, 2.0, 3.0));
    body::body_update_concentrated_mass(b);
    const body_conc_mass_type& cm = b.conc_mass(1);
    const mat33 expected = diag3(1.0 + m * l * l, 2.0 + m * l * l, 3.0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(cm.m_rot_rot(i, j), expected(i, j));
    EXPECT_EQ(cm.dof_trans, 13);
    EXPECT_EQ(cm.dof_rot, 16);
    // Zero offset: node block [m*I, 0; 0, J], no frame-rotation coupling of the node rotation.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(cm.m_q_q(i, 3 + j), 0.0);
            EXPECT_EQ(cm.m_q_q(3 + i, 3 + j), cm.inertia(i, j));
            EXPECT_EQ(cm.m_trans_q(i, 3 + j), 0.0);
        }
}

// The frame mass block of a single mass moved to the global origin is the
// inertia of the mass there: A*J*A^T + m*(|p|^2 I - p p^T).
TEST(BodyMassChecks, FrameBlockOfAMassAsRigidBodyInertia) {
    body_type b;
    synthetic_body(b, 1, rotation(vec3{0.0, 0.6, 0.8}, 0.5), vec3{1.0, 2.0, -1.0});
    prepare(b);
    const double m = 4.0;
    const mat33 j = diag3(0.3, 0.4, 0.5);
    const vec3 d{0.2, -0.1, 0.3};
    add_mass(b, 2, d, m, j);
    for (int i = 1; i <= 6; ++i) b.qall(6 + i) = 0.01 * i;  // node 2 moved and turned
    body::body_update_concentrated_mass(b);
    const body_conc_mass_type& cm = b.conc_mass(1);
    b.mrr.allocate(6, 6);
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) {
            b.mrr(i, k) = cm.m_trans_trans(i, k);
            b.mrr(i, 3 + k) = cm.m_trans_rot(i, k);
            b.mrr(3 + k, i) = cm.m_trans_rot(i, k);
            b.mrr(3 + i, 3 + k) = cm.m_rot_rot(i, k);
        }
    mat66 mr;
    body::body_rigid_global_mass(b, vec3{0.0, 0.0, 0.0}, mr);
    // x = node position + translation + theta x d, in body axes.
    const vec3 theta{0.04, 0.05, 0.06};
    const vec3 td = utils::crossprod(theta, d);
    vec3 x;
    for (int i = 1; i <= 3; ++i) x(i) = (i == 3 ? 1.0 : 0.0) + 0.01 * i + td(i) + d(i);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(cm.pos(i), x(i), 1e-15);
    vec3 p;
    for (int i = 1; i <= 3; ++i) p(i) = b.qall(i) + b.amat(i, 1) * x(1) + b.amat(i, 2) * x(2) + b.amat(i, 3) * x(3);
    const double p2 = p(1) * p(1) + p(2) * p(2) + p(3) * p(3);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            double aja = 0.0;
            for (int k = 1; k <= 3; ++k) aja += b.amat(r, k) * j(k, k) * b.amat(c, k);
            EXPECT_NEAR(mr(3 + r, 3 + c), aja + m * ((r == c ? p2 : 0.0) - p(r) * p(c)), 1e-13);
        }
    EXPECT_NEAR(mr(2, 6) / m, p(1), 1e-14);
    EXPECT_NEAR(mr(1, 5) / m, p(3), 1e-14);
}

TEST(BodyMassChecks, SetUpKeptMassReadEveryCall) {
    body_type b;
    synthetic_body(b, 1);
    prepare(b);
    body_conc_mass_type& cm = add_mass(b, 1, vec3{0.0, 0.5, 0.0}, 2.0, diag3(1.0, 1.0, 1.0));
    b.qalldot(6) = 3.0;  // spin about frame axis 3
    body::body_update_concentrated_mass(b);
    // Centrifugal force m*w^2 towards the axis: FCF = m*Omega~^2*x = (0, -m w^2 0.5, 0).
    EXPECT_DOUBLE_EQ(cm.qv_q(2), -2.0 * 9.0 * 0.5);
    EXPECT_EQ(cm.qv_q(1), 0.0);
    b.conc_mass(1).offset = vec3{0.0, 9.0, 0.0};  // no effect after the set-up
    b.conc_mass(1).mass = 4.0;                    // read afresh
    for (int i = 1; i <= 6; ++i) b.qall(6 + i) = 1.0;  // node 1: no coordinates of its own
    body::body_update_concentrated_mass(b);
    EXPECT_EQ(b.conc_mass(1).pos(2), 0.5);
    EXPECT_DOUBLE_EQ(b.conc_mass(1).qv_q(2), -4.0 * 9.0 * 0.5);
    EXPECT_EQ(b.conc_mass(1).m_trans_trans(1, 1), 2.0);  // from the set-up
    b.qalldot(6) = 0.0;
    body::body_update_concentrated_mass(b);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(b.conc_mass(1).qv_trans(i) + b.conc_mass(1).qv_rot(i), 0.0);
}

int check(const std::vector<double>& a, int n) {
    int info = 5;
    body::check_def(n, a.data(), n, info);
    return info;
}

std::vector<double> diag(const std::vector<double>& d) {
    const std::size_t n = d.size();
    std::vector<double> a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) a[i * n + i] = d[i];
    return a;
}

TEST(BodyMassChecks, DefinitenessOfDiagonalMatricesAndAnImaginaryPair) {
    EXPECT_EQ(check(diag({10.0, 1.0, -1e-14}), 3), 0);
    EXPECT_EQ(check(diag({1.0, -2e-14}), 2), -1);
    EXPECT_EQ(check(diag({1.0, -1e-14}), 2), 0);
    EXPECT_EQ(check(diag({-3.0, -1.0}), 2), 0);
    EXPECT_EQ(check(diag({-3.0, 0.0, 0.0}), 3), 0);
    EXPECT_EQ(check(diag({-5.0}), 1), 0);
    EXPECT_EQ(check({}, 0), 0);
    // Dominant pair +-3i with zero real part: a negative eigenvalue fails,
    // a positive one passes.
    EXPECT_EQ(check({0.0, 3.0, 0.0, -3.0, 0.0, 0.0, 0.0, 0.0, -0.5}, 3), -1);
    EXPECT_EQ(check({0.0, 3.0, 0.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.5}, 3), 0);
}

}  // namespace
