// Forward kinematics of the analysis model and the chord systems of the
// aerodynamic sections.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/model_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "model/modules/utils.h"
#include "analysis/model_kinematics_mod.h"
#include "tests/support/analysis_model.h"

namespace {

using test_support::body_shape;
using test_support::build_analysis_model;

void expect_mat_near(const mat33& a, const mat33& b, double tol = 1e-14) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(ElementPositionRotation, StraightChainAndElongation) {
    build_analysis_model({{{0, 3, 2.0}}, {{1, 2, 1.0}}, {{1, 4, 1.5}}});
    auto& s1 = model_data::substructure(1);
    model_kinematics_mod::element_position_rotation(0);
    // Element i + 1 starts L0 further along axis 3; every frame is the identity.
    for (int e = 1; e <= 3; ++e) {
        const auto& ek = s1.opstate(0).body_kine(1).element_kine(e);
        EXPECT_DOUBLE_EQ(ek.position(3), 2.0 * (e - 1));
        EXPECT_DOUBLE_EQ(ek.position(1), 0.0);
        expect_mat_near(ek.rotation, constants::i_3, 0.0);
    }
    // Substructures start again at their own origin.
    EXPECT_DOUBLE_EQ(model_data::substructure(2).opstate(0).body_kine(1).element_kine(1).position(3), 0.0);
    auto& op3 = model_data::substructure(3).opstate(0);
    EXPECT_DOUBLE_EQ(op3.tip_position(3), 6.0);
    EXPECT_DOUBLE_EQ(op3.rotor_radius, 6.0);

    // An elongation of element 1 moves everything after it along its axis.
    s1.opstate(0).body_kine(1).element_kine(1).steady_dofs(1) = 0.25;
    model_kinematics_mod::element_position_rotation(0);
    EXPECT_DOUBLE_EQ(s1.opstate(0).body_kine(1).element_kine(2).position(3), 2.25);
    EXPECT_DOUBLE_EQ(s1.opstate(0).body_kine(1).element_kine(3).position(3), 4.25);
}

TEST(ElementPositionRotation, BaseRotationFollowsTheLastElementBefore) {
    build_analysis_model({{{0, 2, 1.0}}, {{1, 1, 1.0}}, {{1, 2, 1.0}}}, 1);
    const mat33 r = misc_mat_fcn_mod::rot3_matrix(0.3);
    const mat33 base = misc_mat_fcn_mod::rotation_matrix(vec3{1.0, 0.0, 0.0}, 0.5);
    auto& s1 = model_data::substructure(1);
    auto& s2 = model_data::substructure(2);
    s1.opstate(1).body_kine(1).element_kine(2).rotation_rel = r;
    s2.unit_vectors = base;
    model_kinematics_mod::element_position_rotation(1);
    expect_mat_near(s2.rotation, utils::matmul(r, base));
    // The first body of substructure 2 sits at its origin with its own relative frame.
    const auto& bk = s2.opstate(1).body_kine(1);
    expect_mat_near(bk.rotation_sub, constants::i_3, 0.0);
    EXPECT_DOUBLE_EQ(bk.position_sub(3), 0.0);
    // Substructure 3 hangs on the last element of substructure 2.
    expect_mat_near(model_data::substructure(3).rotation, constants::i_3, 0.0);
}

TEST(ElementPositionRotation, RotorRadiusIgnoresAxisTwo) {
    build_analysis_model({{}, {}, {{0, 1, 1.0}}});
    // Turn the blade so that its single element ends at (3, 50, 4) from (0, 0, 0).
    const double len = std::sqrt(9.0 + 2500.0 + 16.0);
    auto& body = model_data::substructure(3).body_data(1);
    body.element_data(1).length = len;
    const vec3 e3{3.0 / len, 50.0 / len, 4.0 / len};
    mat33 frame;
    misc_mat_fcn_mod::chord_system(e3, 0.0, frame);
    model_data::substructure(3).opstate(0).body_kine(1).rotation = frame;
    model_kinematics_mod::element_position_rotation(0);
    const auto& op = model_data::substructure(3).opstate(0);
    EXPECT_NEAR(op.tip_position(2), 50.0, 1e-12);
    EXPECT_NEAR(op.rotor_radius, 5.0, 1e-12);
}

TEST(ChordPositionRotation, SectionsInSubstructureAxes) {
    build_analysis_model({{}, {}, {{0, 2, 2.0}}}, 1);
    auto& s3 = model_data::substructure(3);
    s3.body_aero_data.allocate(1);
    auto& aero = s3.body_aero_data(1);
    aero.naerosections = 2;
    aero.aerosec_data.allocate(2);
    aero.aerosec_data(1).ielem = 1;
    aero.aerosec_data(2).ielem = 2;
    const mat33 r = misc_mat_fcn_mod::rot3_matrix(0.4);
    s3.opstate(1).body_kine(1).rotation = r;
    model_kinematics_mod::element_position_rotation(1);
    auto& st = s3.opstate(1).body_aero_state;
    st.allocate(1);
    st(1).aerosec_state.allocate(2);
    const mat33 c = misc_mat_fcn_mod::rotation_matrix(vec3{0.0, 0.0, 1.0}, -0.2);
    for (int i = 1; i <= 2; ++i) {
        st(1).aerosec_state(i).position_elem = vec3{0.1, -0.2, 0.5};
        st(1).aerosec_state(i).rotation_elem = c;
    }
    model_kinematics_mod::chord_position_rotation(1);
    // Section 2 on element 2: element origin (0, 0, 2) plus R o; axes R C = Rz(0.2).
    const auto& sec = st(1).aerosec_state(2);
    const vec3 ro = utils::matmul(r, vec3{0.1, -0.2, 0.5});
    EXPECT_NEAR(sec.position(1), ro(1), 1e-15);
    EXPECT_NEAR(sec.position(2), ro(2), 1e-15);
    EXPECT_NEAR(sec.position(3), 2.0 + ro(3), 1e-15);
    expect_mat_near(sec.rotation, misc_mat_fcn_mod::rot3_matrix(0.2));
    // Idempotent: a second call reads only the element-axis values.
    const vec3 before = sec.position;
    model_kinematics_mod::chord_position_rotation(1);
    EXPECT_EQ(sec.position, before);
}

}  // namespace
