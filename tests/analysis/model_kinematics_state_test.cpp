// Element states of the steady deflection, the deflection inside an element,
// the chord systems of the sections, the linear motion matrices and the
// release of the analysis model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "model/modules/utils.h"
#include "tests/support/kinematics_fd.h"
#include "tests/support/rotation_reference.h"
#include "tests/support/test_files.h"

namespace {

using test_support::rz;

element_kine_type& element(int s, int b, int e, int iop = 0) {
    return model_data::substructure(s).opstate(iop).body_kine(b).element_kine(e);
}

void expect_mat_near(const mat33& a, const mat33& b, double tol, const std::string& what = "") {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << what << " " << i << "," << j;
}

void expect_orthonormal(const mat33& a, double tol, const std::string& what) {
    expect_mat_near(utils::matmul(utils::transpose(a), a), constants::i_3, tol, what);
}

// Increment of substructure s: every entry of its DOF vector set by f(local index).
template <class F>
farray<double, 1> increment(int s, F f) {
    const auto& sub = model_data::substructure(s);
    farray<double, 1> x;
    x.allocate(sub.ndofs);
    for (int i = 1; i <= sub.ndofs; ++i) x(i) = f(i);
    return x;
}

void update(int s, const farray<double, 1>& x, int iop = 0) {
    model_kinematics_mod::update_element_systems_and_states(s, iop, x, model_data::substructure(s).ndofs);
}

// Local index of DOF c (1..6) of element e of body b of substructure s.
int local(int s, int b, int e, int c) {
    const auto& sub = model_data::substructure(s);
    return sub.body_data(b).element_data(e).idof_global(c) - sub.idof_first + 1;
}

class ElementStates : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::build_analysis_model({{{0, 2, 1.0}}, {{1, 1, 1.0}}, {{1, 1, 0.5}, {1, 3, 2.0}}}, 0);
        system_data::ndofs = model_data::ndofs_global;
        model_translator_mod::deallocate_matrices();
        system_data::opstate_mat.allocate(bnd{0, 0});
        model_kinematics_mod::element_position_rotation(0);
        model_translator_mod::allocate_matrices();
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { quenmarglobals::error_flag = false; }
};

TEST_F(ElementStates, AxialTransverseAndTwistIncrements) {
    // Axial only: the axis stays, the elongation grows by the value.
    const int k = local(3, 2, 1, 3);
    update(3, increment(3, [&](int i) { return i == k ? 0.02 : 0.0; }));
    auto& e1 = element(3, 2, 1);
    EXPECT_NEAR(e1.elongation(), 0.02, 1e-15);
    expect_mat_near(e1.rotation_rel, constants::i_3, 1e-15);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // Transverse along axis 1: the axis tilts towards (u, 0, L0 + e), the
    // elongation grows although the axial entry is zero.
    const double u = 0.3, le = 2.0 + 0.02;
    const int t = local(3, 2, 1, 1);
    update(3, increment(3, [&](int i) { return i == t ? u : 0.0; }));
    const double len = std::sqrt(u * u + le * le);
    EXPECT_NEAR(e1.elongation(), len - 2.0, 1e-15);
    EXPECT_NEAR(e1.rotation_rel(1, 3), u / len, 1e-15);
    EXPECT_NEAR(e1.rotation_rel(2, 3), 0.0, 1e-15);
    EXPECT_NEAR(e1.rotation_rel(3, 3), le / len, 1e-15);

    // Twist (0, 0, phi) of the second node of the hub's element with identity
    // triads: the frame turns by phi / 2, the node triads by -phi / 2 and phi / 2.
    const double phi = 0.8;
    const int r = local(3, 1, 1, 6);
    update(3, increment(3, [&](int i) { return i == r ? phi : 0.0; }));
    auto& e2 = element(3, 1, 1);
    expect_mat_near(e2.triad_node1(), rz(-phi / 2), 1e-14);
    expect_mat_near(e2.triad_node2(), rz(phi / 2), 1e-14);
    EXPECT_NEAR(e2.theta_node1()(3), -phi / 2, 1e-14);
    EXPECT_NEAR(e2.theta_node2()(3), phi / 2, 1e-14);
    EXPECT_NEAR(e2.theta_node2()(1), 0.0, 1e-14);
    // First element of its body: the relative rotation is the old one times E.
    expect_mat_near(e2.rotation_rel, rz(phi / 2), 1e-14);
    EXPECT_NEAR(e2.elongation(), 0.0, 1e-15);
}

TEST_F(ElementStates, ZeroIncrementChangesNothingAndJointsStayRigid) {
    // Some general increments of the blade, then the invariants.
    const auto& s3 = model_data::substructure(3);
    std::vector<mat33> node1_in_body;
    std::vector<mat33> joints;
    auto invariants = [&] {
        std::vector<mat33> v;
        for (int b = 1; b <= s3.nbodies; ++b) {
            const auto& bk = s3.opstate(0).body_kine(b);
            v.push_back(utils::matmul(bk.element_kine(1).rotation_rel, bk.element_kine(1).triad_node1()));
            for (int e = 2; e <= s3.body_data(b).nelem; ++e)
                v.push_back(utils::matmul(utils::transpose(bk.element_kine(e - 1).triad_node2()),
                                          utils::matmul(bk.element_kine(e).rotation_rel, bk.element_kine(e).triad_node1())));
        }
        return v;
    };
    const auto before = invariants();
    for (int step = 1; step <= 4; ++step) {
        update(3, increment(3, [&](int i) { return 0.05 * std::sin(1.7 * i + step) * (i % 6 == 0 ? 2.0 : 1.0); }));
        const auto now = invariants();
        for (std::size_t n = 0; n < now.size(); ++n) expect_mat_near(now[n], before[n], 1e-13, "joint");
    }
    // Frames stay orthonormal.
    for (int b = 1; b <= s3.nbodies; ++b)
        for (int e = 1; e <= s3.body_data(b).nelem; ++e) {
            const auto& ek = element(3, b, e);
            expect_orthonormal(ek.triad_node1(), 1e-14, "node 1");
            expect_orthonormal(ek.triad_node2(), 1e-14, "node 2");
            expect_orthonormal(ek.rotation_rel, 1e-14, "relative");
            expect_orthonormal(ek.rotation, 1e-13, "element");
            // The angles describe the triads.
            expect_mat_near(misc_mat_fcn_mod::t_matrix(ek.theta_node1()), ek.triad_node1(), 1e-14, "angles 1");
            expect_mat_near(misc_mat_fcn_mod::t_matrix(ek.theta_node2()), ek.triad_node2(), 1e-14, "angles 2");
        }
    // A zero increment: everything stays.
    const auto state = s3.opstate(0);
    update(3, increment(3, [](int) { return 0.0; }));
    for (int b = 1; b <= s3.nbodies; ++b)
        for (int e = 1; e <= s3.body_data(b).nelem; ++e) {
            const auto& a = state.body_kine(b).element_kine(e);
            const auto& n = element(3, b, e);
            EXPECT_NEAR(n.elongation(), a.elongation(), 1e-15);
            expect_mat_near(n.triad_node1(), a.triad_node1(), 1e-14, "zero node 1");
            expect_mat_near(n.triad_node2(), a.triad_node2(), 1e-14, "zero node 2");
            expect_mat_near(n.rotation_rel, a.rotation_rel, 1e-14, "zero relative");
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(n.theta_node2()(c), a.theta_node2()(c), 1e-14);
        }
    // Substructures 1 and 2 keep their element states.
    EXPECT_EQ(element(1, 1, 2).elongation(), 0.0);
    EXPECT_EQ(element(2, 1, 1).rotation_rel, constants::i_3);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(ElementStates, ElementFoldedBackIsRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    auto& e1 = element(3, 2, 1);
    const element_kine_type before = e1;
    // The second node of element 1 onto its first node; element 2 turns.
    const int k = local(3, 2, 1, 3);
    const int r = local(3, 2, 2, 4);
    update(3, increment(3, [&](int i) { return i == k ? -2.0 : i == r ? 0.2 : 0.0; }));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log.count("Error"), 1);
    EXPECT_EQ(e1.steady_dofs, before.steady_dofs);
    EXPECT_EQ(e1.rotation_rel, before.rotation_rel);
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(element(3, 2, 3).position(c)));
    EXPECT_GT(std::abs(element(3, 2, 2).theta_node2()(1)), 0.0);
    // A NaN increment is refused as well.
    quenmarglobals::error_flag = false;
    update(3, increment(3, [&](int i) { return i == k ? std::nan("") : 0.0; }));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(e1.steady_dofs, before.steady_dofs);
}

TEST(SteadyStateDeflection, NodalDofsAndDeflection) {
    element_kine_type ek;
    ek.elongation() = 0.01;
    ek.set_theta_node1(vec3{0.1, 0.2, 0.3});
    ek.set_theta_node2(vec3{-0.1, -0.2, -0.3});
    const auto q = model_kinematics_mod::steady_state_nodal_dofs(ek);
    const double expected[9] = {0.1, 0.2, 0.3, 0.0, 0.0, 0.01, -0.1, -0.2, -0.3};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(q(i), expected[i - 1]);

    // Shape functions of an axial row only: u3 = zeta * e + z.
    model_kinematics_mod::shape_fcn_type n;
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 9; ++c) n(r, c) = 0.01 * r + 0.1 * c;
    model_kinematics_mod::deflection_type u;
    mat33 tsect;
    mat66 du;
    model_kinematics_mod::nodal_dofs_type zero{};
    model_kinematics_mod::steady_state_deflection(n, 1.5, zero, u, tsect, du);
    EXPECT_EQ(u, (model_kinematics_mod::deflection_type{0, 0, 1.5, 0, 0, 0}));
    EXPECT_EQ(tsect, constants::i_3);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(du(r, c), n(r, c + 3));

    model_kinematics_mod::shape_fcn_type axial{};
    const double zeta = 0.4, l0 = 2.0, e = 0.05;
    axial(3, 6) = zeta;
    model_kinematics_mod::nodal_dofs_type elong{};
    elong(6) = e;
    // At the undeformed axial coordinate the point lies on the stretched
    // element at (l0 + e) zeta: the uniform strain e / l0 moves it by e zeta.
    model_kinematics_mod::steady_state_deflection(axial, l0 * zeta, elong, u, tsect, du);
    EXPECT_DOUBLE_EQ(u(3), (l0 + e) * zeta);

    // Angles of the point make a finite rotation R1 R2 R3.
    model_kinematics_mod::shape_fcn_type rot{};
    rot(4, 1) = 1.0;
    rot(5, 2) = 1.0;
    rot(6, 3) = 1.0;
    model_kinematics_mod::nodal_dofs_type angles{};
    angles(1) = 0.3, angles(2) = -0.7, angles(3) = 1.1;
    model_kinematics_mod::steady_state_deflection(rot, 0.0, angles, u, tsect, du);
    expect_mat_near(tsect, test_support::mul(test_support::rx(0.3), test_support::mul(test_support::ry(-0.7), rz(1.1))),
                    1e-14);
}

// Blade of two elements with two sections; the translator's undeformed
// chord values.
void blade_with_sections() {
    test_support::build_analysis_model({{}, {}, {{1, 2, 2.0}}}, 0);
    auto& s3 = model_data::substructure(3);
    s3.body_aero_data.allocate(1);
    auto& aero = s3.body_aero_data(1);
    aero.naerosections = 2;
    aero.aerosec_data.allocate(2);
    auto& st = s3.opstate(0).body_aero_state;
    st.allocate(1);
    st(1).aerosec_state.allocate(2);
    for (int i = 1; i <= 2; ++i) {
        auto& a = aero.aerosec_data(i);
        a.ielem = i;
        a.zrel = 0.25 * i;
        a.offset = vec3{0.1 * i, -0.05, 7.0};
        a.chord_mat = misc_mat_fcn_mod::rotation_matrix(vec3{0.0, 0.0, 1.0}, 0.2 * i);
        a.nsb_mat(3, 6) = a.zrel;  // axial row of the shape functions
        auto& sec = st(1).aerosec_state(i);
        sec.position_elem = vec3{a.offset(1), a.offset(2), a.zrel * 2.0};
        sec.rotation_elem = a.chord_mat;
    }
    model_kinematics_mod::element_position_rotation(0);
}

TEST(ChordSystems, UndeformedSectionsKeepTheTranslatorsValues) {
    blade_with_sections();
    auto& st = model_data::substructure(3).opstate(0).body_aero_state(1);
    const auto init = st;
    model_kinematics_mod::update_chord_systems(0);
    for (int i = 1; i <= 2; ++i) {
        const auto& a = init.aerosec_state(i);
        const auto& b = st.aerosec_state(i);
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(b.position_elem(c), a.position_elem(c), 1e-15);
        expect_mat_near(b.rotation_elem, a.rotation_elem, 1e-15);
    }
    // Section 2 on element 2: in substructure axes it sits 2 m further out.
    EXPECT_NEAR(st.aerosec_state(2).position(3), 2.0 + 0.5 * 2.0, 1e-15);
}

// An element of 2 m stretched by e under a uniform axial strain e / 2 m:
// a section at a quarter of it moves out by the strain times its distance
// from the first node, e / 4, and one at its end lies where the next
// element starts, e further out than unstretched. Per unit elongation the
// section moves by its shape-function entry (a central difference of the
// chord systems against it).
TEST(ChordSystems, ElongationStretchesTheElementOnce) {
    blade_with_sections();
    auto& s3 = model_data::substructure(3);
    const double e = 0.04;
    element(3, 1, 1).elongation() = e;
    s3.body_aero_data(1).aerosec_data(1).offset(3) = -100.0;  // not used
    model_kinematics_mod::element_position_rotation(0);
    model_kinematics_mod::update_chord_systems(0);
    const auto& sec = s3.opstate(0).body_aero_state(1).aerosec_state(1);
    EXPECT_DOUBLE_EQ(sec.position_elem(3), 2.0 * 0.25 + (e / 2.0) * 0.25 * 2.0);
    expect_mat_near(sec.rotation_elem, s3.body_aero_data(1).aerosec_data(1).chord_mat, 0.0);
    // Element 2 starts e further out.
    EXPECT_DOUBLE_EQ(s3.opstate(0).body_aero_state(1).aerosec_state(2).position(3), 2.0 + e + 1.0);

    const double h = 1e-6;
    auto axial_at = [&](double elongation) {
        element(3, 1, 1).elongation() = elongation;
        model_kinematics_mod::element_position_rotation(0);
        model_kinematics_mod::update_chord_systems(0);
        return sec.position(3);
    };
    const double slope = (axial_at(e + h) - axial_at(e - h)) / (2.0 * h);
    EXPECT_NEAR(slope, s3.body_aero_data(1).aerosec_data(1).nsb_mat(3, 6), 1e-9);

    // The section moved to the end of element 1 meets element 2's start.
    auto& a1 = s3.body_aero_data(1).aerosec_data(1);
    a1.zrel = 1.0;
    a1.nsb_mat(3, 6) = 1.0;
    axial_at(e);
    EXPECT_NEAR(sec.position(3), element(3, 1, 2).position(3), 1e-15);
    // No sections: nothing changes and nothing is read.
    s3.body_aero_data(1).naerosections = 0;
    model_kinematics_mod::update_chord_systems(0);
}

// Motion matrices ------------------------------------------------------------------

constexpr double h = 1e-6;

// End node of element e of body b of substructure s at state 0.
vec3 end_node(int s, int b, int e) {
    const auto& ek = element(s, b, e);
    const double l = model_data::substructure(s).body_data(b).element_data(e).length + ek.elongation();
    const vec3 tv = utils::matmul(ek.rotation, vec3{0.0, 0.0, l});
    return vec3{ek.position(1) + tv(1), ek.position(2) + tv(2), ek.position(3) + tv(3)};
}

// Central difference by DOF q (state 0) of a node of element e of body b of
// substructure s, its end node or (first_node) its first node: translation
// in body axes and, for frames that are the identity, the element's turn.
fixed_array<double, 6> node_motion_fd(int s, int b, int e, int q, bool first_node = false) {
    const mat33 bt = utils::transpose(model_data::substructure(s).opstate(0).body_kine(b).rotation_sub);
    const auto saved = model_data::substructure;
    const auto node = [&] { return first_node ? element(s, b, e).position : end_node(s, b, e); };
    test_support::apply_dof(q, h, 0);
    model_kinematics_mod::element_position_rotation(0);
    const vec3 xp = node();
    const mat33 rp = element(s, b, e).rotation;
    model_data::substructure = saved;
    test_support::apply_dof(q, -h, 0);
    model_kinematics_mod::element_position_rotation(0);
    const vec3 xm = node();
    const mat33 rm = element(s, b, e).rotation;
    model_data::substructure = saved;
    model_kinematics_mod::element_position_rotation(0);
    vec3 dx;
    for (int c = 1; c <= 3; ++c) dx(c) = (xp(c) - xm(c)) / (2 * h);
    const vec3 bx = utils::matmul(bt, dx);
    mat33 dr;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) dr(i, j) = (rp(i, j) - rm(i, j)) / (2 * h);
    return fixed_array<double, 6>{bx(1), bx(2), bx(3), dr(3, 2), dr(1, 3), dr(2, 1)};
}

// A straight model (every frame the identity, no elongation) with its matrices.
void straight_model() {
    test_support::build_analysis_model({{{1, 2, 1.0}, {0, 2, 1.5}}, {{1, 1, 1.0}}, {{1, 3, 2.0}}}, 0);
    system_data::ndofs = model_data::ndofs_global;
    model_translator_mod::deallocate_matrices();
    system_data::opstate_mat.allocate(bnd{0, 0});
    model_kinematics_mod::element_position_rotation(0);
    model_translator_mod::allocate_matrices();
}

TEST(LinearMotion, BodyMatrixAgainstNodeMotions) {
    straight_model();
    const int s = 1, b = 2;
    model_kinematics_mod::create_linear_body_motion_matrix(s, 0, b);
    const auto& bd = model_data::substructure(s).body_data(b);
    const auto& bk = model_data::substructure(s).opstate(0).body_kine(b);
    const auto& full = bk.linear_motion_mat_full;
    for (int i = 1; i <= bd.nelem; ++i)
        for (int j = 1; j <= bd.nelem; ++j)
            for (int k = 1; k <= 6; ++k) {
                const int c = 6 * (j - 1) + k;
                const int q = bd.element_data(j).idof_global(k);
                fixed_array<double, 6> expect{};
                if (j < i && test_support::dof_applicable(q)) {
                    expect = node_motion_fd(s, b, i, q);
                    if (k <= 3) expect(4) = expect(5) = expect(6) = 0.0;
                } else if (j < i) {
                    expect(k) = 1.0;  // translation across the element, identity frames
                } else if (j == i) {
                    expect(k) = 1.0;  // own block: B^T R and the identity
                }
                for (int m = 1; m <= 6; ++m)
                    EXPECT_NEAR(full(6 * (i - 1) + m, c), expect(m), 1e-8) << "node " << i << " column " << c << " row " << m;
                // Reduced rows: x, y and the turn about z.
                EXPECT_EQ(bk.linear_motion_mat(3 * (i - 1) + 1, c), full(6 * (i - 1) + 1, c));
                EXPECT_EQ(bk.linear_motion_mat(3 * (i - 1) + 2, c), full(6 * (i - 1) + 2, c));
                EXPECT_EQ(bk.linear_motion_mat(3 * (i - 1) + 3, c), full(6 * (i - 1) + 6, c));
            }
    // A second call gives the same matrices.
    const auto first = full;
    model_kinematics_mod::create_linear_body_motion_matrix(s, 0, b);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), first.begin()));
}

TEST(LinearMotion, BentBodyTranslationsAgainstNodeMotions) {
    test_support::allocate_bent_model();
    // The end-node offsets use the undeformed length: without elongations the
    // translations are the node motions.
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        for (int b = 1; b <= sub.nbodies; ++b)
            for (int e = 1; e <= sub.body_data(b).nelem; ++e) element(s, b, e).elongation() = 0.0;
    }
    model_kinematics_mod::element_position_rotation(0);
    model_data::substructure(1).opstate(0).derivatives_pending = true;
    model_kinematics_mod::element_position_rotation_derivatives(0);
    const int s = 3, b = 2;
    model_kinematics_mod::create_linear_body_motion_matrix(s, 0, b);
    const auto& bd = model_data::substructure(s).body_data(b);
    const auto& full = model_data::substructure(s).opstate(0).body_kine(b).linear_motion_mat_full;
    for (int i = 2; i <= bd.nelem; ++i)
        for (int j = 1; j < i; ++j)
            for (int k = 1; k <= 6; ++k) {
                const int q = bd.element_data(j).idof_global(k);
                if (!test_support::dof_applicable(q)) continue;
                const auto fd = node_motion_fd(s, b, i, q);
                for (int m = 1; m <= 3; ++m)
                    EXPECT_NEAR(full(6 * (i - 1) + m, 6 * (j - 1) + k), fd(m), 1e-8) << i << " " << j << " " << k;
            }
    // Own block of node 1: B^T R_1.
    const auto& bk = model_data::substructure(s).opstate(0).body_kine(b);
    const mat33 btr = utils::matmul(utils::transpose(bk.rotation_sub), bk.element_kine(1).rotation);
    for (int m = 1; m <= 3; ++m)
        for (int n = 1; n <= 3; ++n) EXPECT_NEAR(full(m, n), btr(m, n), 1e-15);
}

TEST(LinearMotion, SubstructureMatrixAgainstNodeMotions) {
    straight_model();
    const int s = 1;
    const auto& sub = model_data::substructure(s);
    model_kinematics_mod::create_linear_substructure_motion_matrix(s, 0);
    const auto& mat = sub.opstate(0).linear_motion_mat_full;
    ASSERT_EQ(mat.size(1), 6 * (2 + 4));
    ASSERT_EQ(mat.size(2), sub.ndofs);
    int r = 0;
    for (int b = 1; b <= sub.nbodies; ++b) {
        const auto& bd = sub.body_data(b);
        for (int node = 0; node <= bd.nelem; ++node)
            for (int c = 1; c <= sub.ndofs; ++c) {
                const int q = sub.idof_first + c - 1;
                // Node 0 is the first node of element 1: the end node of what comes before.
                const int own_first = node == 0 ? bd.idof_first + bd.nbear : bd.element_data(node).idof_global(1);
                fixed_array<double, 6> expect{};
                if (q < own_first && test_support::dof_applicable(q)) {
                    expect = node >= 1 ? node_motion_fd(s, b, node, q) : node_motion_fd(s, b, 1, q, true);
                } else if (q < own_first) {
                    expect(model_data::global_dof_data(q).idir) = 1.0;
                } else if (node >= 1 && q <= own_first + 5) {
                    expect(q - own_first + 1) = 1.0;
                }
                for (int m = 1; m <= 6; ++m)
                    EXPECT_NEAR(mat(r + 6 * node + m, c), expect(m), 1e-8)
                        << "body " << b << " node " << node << " column " << c << " row " << m;
            }
        r += 6 * (bd.nelem + 1);
    }
}

TEST(LinearMotion, ApplyingTheSubstructureMatrices) {
    straight_model();
    const auto& subs = model_data::substructure;
    const int n = subs(1).ndofs + subs(2).ndofs + 3 * subs(3).ndofs;
    farray<std::complex<double>, 2> dof, lin;
    dof.allocate(n, 2);
    lin.allocate(n, 2);
    const std::complex<double> mark(-7.0, 7.0);
    lin.fill(mark);
    // Nothing at all from a first substructure beyond 3, and no vector with nv = 0.
    model_kinematics_mod::linear_motion_of_substructure(4, n, 2, 0, dof, lin);
    model_kinematics_mod::linear_motion_of_substructure(1, n, 0, 0, dof, lin);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(lin(i, 1), mark);
    // Equal blocks of substructure 3 give equal results.
    const int o3 = subs(1).ndofs + subs(2).ndofs, nd3 = subs(3).ndofs;
    for (int i = 1; i <= nd3; ++i)
        for (int blk = 0; blk < 3; ++blk) dof(o3 + blk * nd3 + i, 2) = std::complex<double>(0.1 * i, -0.02 * i);
    model_kinematics_mod::linear_motion_of_substructure(1, n, 2, 0, dof, lin);
    for (int i = 1; i <= nd3; ++i) {
        EXPECT_EQ(lin(o3 + i, 2), lin(o3 + nd3 + i, 2));
        EXPECT_EQ(lin(o3 + i, 2), lin(o3 + 2 * nd3 + i, 2));
    }
    // The first block holds the leading node motions of M y.
    const auto& m3 = subs(3).opstate(0).linear_motion_mat_full;
    std::complex<double> y1(0.0, 0.0);
    for (int j = 1; j <= nd3; ++j) y1 += m3(1, j) * dof(o3 + j, 2);
    EXPECT_EQ(lin(o3 + 1, 2), y1);
    // Arrays shorter than the model: nothing is read or written beyond them.
    farray<std::complex<double>, 2> small_dof, small_lin;
    small_dof.allocate(5, 1);
    small_lin.allocate(5, 1);
    small_lin.fill(mark);
    model_kinematics_mod::linear_motion_of_substructure(2, n, 1, 0, small_dof, small_lin);
    for (int i = 1; i <= 5; ++i) EXPECT_NE(small_lin(i, 1), mark);
}

TEST(LinearMotion, BaseMotionMatricesCopyTheBaseDerivatives) {
    test_support::allocate_bent_model(1);
    auto& subs = model_data::substructure;
    auto& op = subs(2).opstate(1);
    op.linear_sub_base_translation_mat.fill(5.0);
    model_kinematics_mod::create_linear_substructure_base_motion_matrix(1, 1);  // nothing
    EXPECT_FALSE(subs(1).opstate(1).linear_sub_base_translation_mat.allocated());
    for (int s = 2; s <= 3; ++s) {
        model_kinematics_mod::create_linear_substructure_base_motion_matrix(s, 1);
        const auto& o = subs(s).opstate(1);
        ASSERT_EQ(o.linear_sub_base_orientation_mat.size(2), subs(s).idof_first - 1);
        for (int g = 1; g < subs(s).idof_first; ++g) {
            const auto& d = subs(s).first_derivative(g);
            for (int m = 1; m <= 3; ++m) {
                EXPECT_EQ(o.linear_sub_base_translation_mat(m, g), d.position(m));
                for (int a = 1; a <= 3; ++a) EXPECT_EQ(o.linear_sub_base_orientation_mat(3 * (a - 1) + m, g), d.rotation(m, a));
            }
        }
    }
}

TEST(DeallocateModel, ReleasesWhatExists) {
    test_support::allocate_bent_model(1);
    model_data::f_input.allocate(2);
    model_data::b_output.allocate(3);
    model_data::global_dof_data.allocate(4);
    model_translator_mod::deallocate_model();
    EXPECT_FALSE(model_data::substructure.allocated());
    EXPECT_FALSE(model_data::global_dof_data.allocated());
    EXPECT_FALSE(model_data::b_output.allocated());
    EXPECT_TRUE(model_data::f_input.allocated());
    EXPECT_TRUE(system_data::fint0.allocated());
    EXPECT_TRUE(system_data::opstate_mat.allocated());
    // A second release and a release of a model built only in part.
    model_translator_mod::deallocate_model();
    model_data::substructure.allocate(3);
    model_data::substructure(3).nbodies = 2;
    model_translator_mod::deallocate_model();
    EXPECT_FALSE(model_data::substructure.allocated());
    model_data::f_input.deallocate();
    model_translator_mod::deallocate_matrices();
}

}  // namespace
