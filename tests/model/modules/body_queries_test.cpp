#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "body_test_support.h"
#include "imsl_ls.h"
#include "model/general/global_vars.h"

namespace {

using body_test::beam_data;
using body_test::make_beam;

class BodyQueries : public body_test::saved_run_state {};

void turn_about_z(body_type& b, double angle) {
    b.euler = utils::vec4{std::cos(angle / 2.0), 0.0, 0.0, std::sin(angle / 2.0)};
    body::body_transformations_t(b, false);
}

TEST_F(BodyQueries, PointStatesOfAnUndeformedAndASpinningBody) {
    body_type b;
    make_beam(b, 2);
    turn_about_z(b, M_PI / 2.0);
    b.qall(1) = 1.0;
    b.qall(2) = 2.0;
    b.qall(3) = 3.0;
    const fixed_array<double, 2> xy{0.1, 0.2};
    vec3 pos, vel, acc{9.0, 9.0, 9.0};
    body::body_get_state(b, b.elem(2), 0.25, xy, true, true, true, pos, vel, acc);
    // Frame point (0.1, 0.2, 1.25) turned to (-0.2, 0.1, 1.25) and shifted.
    EXPECT_NEAR(pos(1), 0.8, 1e-15);
    EXPECT_NEAR(pos(2), 2.1, 1e-15);
    EXPECT_NEAR(pos(3), 4.25, 1e-15);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(vel(i), 0.0);
        EXPECT_EQ(acc(i), 0.0);
    }
    vec3 nacc{7.0, 7.0, 7.0};
    body::body_get_nodeacc(b, 1, 1, xy, nacc);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(nacc(i), 0.0);

    // Constant spin about frame x: centripetal acceleration -w^2 times the
    // distance from the axis, the same from the end-node query in frame axes.
    b.qalldot(4) = 3.0;
    vec3 keep{5.0, 5.0, 5.0};
    body::body_get_state(b, b.elem(2), 1.0, xy, false, true, true, keep, vel, acc);
    EXPECT_EQ(keep, (vec3{5.0, 5.0, 5.0}));
    const vec3 u{0.1, 0.2, 2.0};
    const vec3 frame_acc{0.0, -9.0 * u(2), -9.0 * u(3)};
    const vec3 global_acc{-frame_acc(2), frame_acc(1), frame_acc(3)};
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(acc(i), global_acc(i), 1e-12);
    EXPECT_NEAR(vel(1), 3.0 * u(3), 1e-14);
    EXPECT_NEAR(vel(2), 0.0, 1e-14);
    EXPECT_NEAR(vel(3), 3.0 * u(2), 1e-14);
    body::body_get_nodeacc(b, 2, 2, xy, nacc);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(nacc(i), frame_acc(i), 1e-12);

    // Elements and ends that do not exist leave the result alone.
    for (int ielem : {0, 3}) {
        vec3 a{4.0, 4.0, 4.0};
        body::body_get_nodeacc(b, ielem, 1, xy, a);
        EXPECT_EQ(a, (vec3{4.0, 4.0, 4.0}));
    }
    vec3 a{4.0, 4.0, 4.0};
    body::body_get_nodeacc(b, 1, 3, xy, a);
    EXPECT_EQ(a, (vec3{4.0, 4.0, 4.0}));
}

// The shape functions carry the node motion to the element ends: the point
// at x = L moves with the second node's translation and rotation.
TEST_F(BodyQueries, DeformedElementEndsAndSectionRotations) {
    body_type b;
    make_beam(b, 2);
    const double phi = 0.3;
    // Node 3 (element 2, second node): translation (0.01, 0, 0), rotation phi about z.
    b.qall(13) = 0.01;
    b.qall(18) = phi;
    const fixed_array<double, 2> xy{0.0, 0.5};
    vec3 pos, vel, acc;
    body::body_get_state(b, b.elem(2), 1.0, xy, true, false, false, pos, vel, acc);
    EXPECT_NEAR(pos(1), 0.01 - phi * 0.5, 1e-12);
    EXPECT_NEAR(pos(2), 0.5, 1e-12);
    EXPECT_NEAR(pos(3), 2.0, 1e-12);

    mat33 mat;
    body::body_get_state_rot2(b, b.elem(2), 1.0, mat);
    const double c = std::cos(phi), s = std::sin(phi);
    const double rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(mat(i, j), rz[i - 1][j - 1], 1e-12);
    utils::vec4 e;
    vec3 omega{8.0, 8.0, 8.0}, alpha{8.0, 8.0, 8.0};
    body::body_get_state_rot(b, b.elem(2), 1.0, true, false, false, e, omega, alpha);
    EXPECT_NEAR(e(1), std::cos(phi / 2.0), 1e-12);
    EXPECT_NEAR(e(4), std::sin(phi / 2.0), 1e-12);
    EXPECT_EQ(omega, (vec3{8.0, 8.0, 8.0}));

    // Undeformed first element in a turned frame: mat = A E.
    turn_about_z(b, M_PI / 2.0);
    body::body_get_state_rot2(b, b.elem(1), 0.0, mat);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(mat(i, j), b.amat(i, j), 1e-15);

    // Angular velocity: the frame's alone without elastic rates, plus the
    // section's rate about z at the second node.
    b.qalldot(4) = 1.0;
    b.qalldot(18) = 0.5;
    b.qalldot2(6) = 2.0;
    body::body_get_state_rot(b, b.elem(1), 0.0, false, true, true, e, omega, alpha);
    EXPECT_NEAR(omega(1), 0.0, 1e-15);
    EXPECT_NEAR(omega(2), 1.0, 1e-15);
    EXPECT_NEAR(omega(3), 0.0, 1e-15);
    EXPECT_NEAR(alpha(3), 2.0, 1e-15);
    body::body_get_state_rot(b, b.elem(2), 1.0, false, true, false, e, omega, alpha);
    EXPECT_NEAR(omega(3), 0.5, 1e-12);
}

// A cantilever under a tip force P along x, solved statically: the root
// section carries P and the moment (0, P L, 0) of the part beyond it.
TEST_F(BodyQueries, SectionLoadsOfAStaticCantilever) {
    body_type b;
    const beam_data d;
    make_beam(b, 3, d);
    b.gravity = 0.0;
    body::body_update_t(b, false, true);
    const double p = 1000.0;
    std::vector<double> f(static_cast<std::size_t>(b.nq), 0.0), x(f.size(), 0.0);
    f[12] = p;  // node 4, translation along x
    imsl_ls::dlslrg(b.nq, b.kqq.data(), b.nq, f.data(), 1, x.data());
    for (int i = 1; i <= b.nq; ++i) b.q(i) = x[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(x[12], p * 27.0 / (3.0 * d.emod * d.ix), 1e-3 * x[12]);  // P L^3 / (3 EI)

    vec3 v;
    body::body_get_node_forces(b, b.elem(1), 1, 1, v);
    EXPECT_NEAR(v(1), p, 1e-6 * p);
    EXPECT_NEAR(v(2), 0.0, 1e-6 * p);
    body::body_get_node_moments(b, b.elem(1), 1, 1, v);
    EXPECT_NEAR(v(2), p * 3.0, 1e-6 * p);
    // At the second node of element 2 the part beyond carries P and P * 1 m.
    body::body_get_node_forces(b, b.elem(2), 2, 1, v);
    EXPECT_NEAR(v(1), p, 1e-6 * p);
    body::body_get_node_moments(b, b.elem(2), 0, 0, v);
    EXPECT_NEAR(v(2), p * 1.0, 1e-6 * p);

    // Global and element axes in a turned frame.
    turn_about_z(b, M_PI / 2.0);
    body::body_get_node_forces(b, b.elem(1), 1, 2, v);
    EXPECT_NEAR(v(2), p, 1e-6 * p);
    body::body_get_node_forces(b, b.elem(1), 1, 3, v);
    EXPECT_NEAR(v(1), p, 1e-6 * p);
    body::body_get_node_dofs_defl(b, b.elem(3), 2, 4, v);
    EXPECT_EQ(v(1), x[12]);
    body::body_get_node_dofs_rot(b, b.elem(1), 1, 2, v);
    EXPECT_EQ(v, (vec3{0.0, 0.0, 0.0}));
}

TEST_F(BodyQueries, SectionLoadsFromTheElementLoadAlone) {
    body_type b;
    make_beam(b, 2);
    b.gravity = 0.0;
    body::body_update_t(b, false, true);
    vec3 v;
    for (int iend : {1, 2})
        for (int icoord : {1, 2, 3}) {
            body::body_get_node_forces(b, b.elem(2), iend, icoord, v);
            EXPECT_EQ(v, (vec3{0.0, 0.0, 0.0}));
            body::body_get_node_moments(b, b.elem(2), iend, icoord, v);
            EXPECT_EQ(v, (vec3{0.0, 0.0, 0.0}));
        }
    for (int j = 1; j <= 3; ++j) {
        b.elem(2).elem_load(j) = j;
        b.elem(2).elem_load(6 + j) = j;
    }
    body::body_get_node_forces(b, b.elem(2), 1, 1, v);
    EXPECT_EQ(v, (vec3{1.0, 2.0, 3.0}));
    body::body_get_node_forces(b, b.elem(2), 3, 1, v);
    EXPECT_EQ(v, (vec3{-1.0, -2.0, -3.0}));
}

}  // namespace
