#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "body_test_support.h"
#include "model/general/global_vars.h"

namespace {

using body_test::add_mass;
using body_test::beam_data;
using body_test::diag3;
using body_test::make_beam;

class BodyMasses : public body_test::saved_run_state {};


TEST_F(BodyMasses, RecordListGrowsByOneAndKeepsRecords) {
    farray<body_conc_mass_type, 1> list;
    int n = 0;
    body::inc_body_conc_mass_array(list, n);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(list.size(1), 1);
    EXPECT_FALSE(list(1).initialised);
    list(1).node = 3;
    list(1).initialised = true;
    list(1).m_q_q(2, 5) = 1.5;
    body::inc_body_conc_mass_array(list, n);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(list.size(1), 2);
    EXPECT_EQ(list(1).node, 3);
    EXPECT_TRUE(list(1).initialised);
    EXPECT_EQ(list(1).m_q_q(2, 5), 1.5);
    EXPECT_EQ(list(2).node, 0);
    EXPECT_FALSE(list(2).initialised);
}

TEST_F(BodyMasses, MassTermsAtTheBodyState) {
    body_type b;
    make_beam(b, 2);
    const mat33 j = diag3(1.0, 2.0, 3.0);
    add_mass(b, 3, vec3{0.0, 0.0, 0.0}, 5.0, j);       // tip, no offset
    add_mass(b, 1, vec3{0.5, 0.0, 0.0}, 2.0, j);       // on the frame-fixed node
    add_mass(b, 2, vec3{0.0, 0.3, 0.0}, 1.0, j);
    body::body_update_concentrated_mass(b);
    const body_conc_mass_type& tip = b.conc_mass(1);
    EXPECT_TRUE(tip.initialised);
    EXPECT_EQ(tip.node_pos0, (vec3{0.0, 0.0, 2.0}));
    EXPECT_EQ(tip.dof_trans, 13);
    EXPECT_EQ(tip.dof_rot, 16);
    // Zero offset: m_q_q = [m I, 0; 0, J]; A = I and x = (0, 0, L): the rotation
    // block is J + m diag(L^2, L^2, 0).
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) {
            double e = 0.0;
            if (r == c && r <= 3) e = 5.0;
            if (r > 3 && c > 3) e = j(r - 3, c - 3);
            EXPECT_EQ(tip.m_q_q(r, c), e);
        }
    const mat33 rr = diag3(1.0 + 5.0 * 4.0, 2.0 + 5.0 * 4.0, 3.0);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(tip.m_rot_rot(r, c), rr(r, c), 1e-14);

    // Node 1 keeps its undeformed position whatever QALL holds; node 2 moves
    // with its translation and the rotation of its offset.
    b.qall(7) = 0.1;      // node 2 along x
    b.qall(12) = 0.2;     // node 2 rotation about z
    b.qall(4) = 9.0;      // frame rotation coordinate: not read
    body::body_update_concentrated_mass(b);
    EXPECT_EQ(b.conc_mass(2).pos, (vec3{0.5, 0.0, 0.0}));
    const vec3 p = b.conc_mass(3).pos;
    EXPECT_NEAR(p(1), 0.1 - 0.2 * 0.3, 1e-15);
    EXPECT_NEAR(p(2), 0.3, 1e-15);
    EXPECT_NEAR(p(3), 1.0, 1e-15);

    // Offset and inertia changed after the first update change nothing.
    b.conc_mass(3).offset = vec3{5.0, 5.0, 5.0};
    b.conc_mass(3).inertia = diag3(9.0, 9.0, 9.0);
    body::body_update_concentrated_mass(b);
    EXPECT_EQ(b.conc_mass(3).pos, p);

    // Spin about z: centrifugal force m w^2 r outwards, no gyroscopic moment
    // about the spin axis of a principal inertia.
    b.qalldot(6) = 2.0;
    body::body_update_concentrated_mass(b);
    const body_conc_mass_type& n1 = b.conc_mass(2);
    EXPECT_NEAR(n1.qv_trans(1), -2.0 * 4.0 * 0.5, 1e-14);
    EXPECT_NEAR(n1.qv_q(1), -2.0 * 4.0 * 0.5, 1e-14);
    for (int i = 4; i <= 6; ++i) EXPECT_NEAR(n1.qv_q(i), 0.0, 1e-14);
}

// Masses reach MQQ (node 2 and up), MRR and gravity; a mass on node 1 only
// the frame terms.
TEST_F(BodyMasses, MassesInTheBodyMatrices) {
    body_type plain, node1, node2;
    make_beam(plain, 2);
    make_beam(node1, 2);
    make_beam(node2, 2);
    add_mass(node1, 1, vec3{0.0, 0.0, 0.0}, 7.0, diag3(1.0, 1.0, 1.0));
    add_mass(node2, 2, vec3{0.0, 0.0, 0.0}, 7.0, diag3(1.0, 1.0, 1.0));
    for (body_type* b : {&plain, &node1, &node2}) body::body_update_t(*b, false, true);
    EXPECT_TRUE(std::equal(plain.mqq.begin(), plain.mqq.end(), node1.mqq.begin()));
    EXPECT_TRUE(std::equal(plain.keffqq.begin(), plain.keffqq.end(), node1.keffqq.begin()));
    EXPECT_TRUE(std::equal(plain.mqr.begin(), plain.mqr.end(), node1.mqr.begin()));
    EXPECT_NEAR(node1.mrr(1, 1) - plain.mrr(1, 1), 7.0, 1e-12);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) EXPECT_NEAR(node2.mqq(r, c) - plain.mqq(r, c), r == c ? (r <= 3 ? 7.0 : 1.0) : 0.0, 1e-9);
    EXPECT_NEAR(node2.mqq(7, 7), plain.mqq(7, 7), 1e-12);
    EXPECT_NEAR(node2.qextall(3) - plain.qextall(3), 9.816 * 7.0, 1e-9);
    EXPECT_NEAR(node2.qextall(9) - plain.qextall(9), 9.816 * 7.0, 1e-9);
    for (int j = 1; j <= 12; ++j) EXPECT_EQ(node2.elem(1).elem_load(j), plain.elem(1).elem_load(j));
}

TEST_F(BodyMasses, AddedMatricesOnDemand) {
    body_type b;
    make_beam(b, 2);
    EXPECT_FALSE(b.kadd.allocated());
    body::body_allocate_additional_stiffness(b);
    ASSERT_TRUE(b.kadd.allocated());
    EXPECT_FALSE(b.cadd.allocated());
    EXPECT_FALSE(b.madd.allocated());
    EXPECT_EQ(b.kadd.size(1), 18);
    b.kaddrq(2, 3) = 4.0;
    EXPECT_EQ(b.kadd(2, 9), 4.0);
    b.kaddqr(1, 6) = 2.5;
    EXPECT_EQ(b.kadd(7, 6), 2.5);
    body::body_allocate_additional_stiffness(b);
    EXPECT_EQ(b.kadd(2, 9), 4.0);
    EXPECT_EQ(b.kadd(7, 6), 2.5);
    body::body_allocate_mhyd(b);
    ASSERT_TRUE(b.mhydc.allocated());
    b.mhydc(1, 1) = 3.0;
    body::body_allocate_mhyd(b);
    EXPECT_EQ(b.mhydc(1, 1), 3.0);

    body_type r;
    body_test::fill_beam(r, 0);
    body::body_initialise(r);
    body::body_allocate_additional_damping(r);
    EXPECT_EQ(r.caddrr.size(1), 6);
    EXPECT_EQ(r.caddqq.size(1), 0);
}

// Added, damping and hydrodynamic terms of the effective blocks; bdynamic 0
// leaves the added stiffness only.
TEST_F(BodyMasses, AddedTermsOfTheEffectiveMatrix) {
    body_type b, plain;
    make_beam(b, 2);
    make_beam(plain, 2);
    body::body_allocate_additional_stiffness(b);
    body::body_allocate_additional_mass(b);
    body::body_allocate_mhyd(b);
    for (int i = 1; i <= 18; ++i) {
        b.kadd(i, i) = 10.0;
        b.madd(i, i) = 0.5;
    }
    b.mhydc(1, 4) = 2.0;   // translation row, rotation column
    b.mhydc(4, 1) = 99.0;  // replaced by the transpose of the row above
    b.mhydc(1, 8) = 3.0;   // translation row, elastic column
    b.mhydc(8, 8) = 1.0;
    body::body_update_t(b, false, true);
    body::body_update_t(plain, false, true);
    const double cm = body::newmark.acc_per_dq;
    EXPECT_EQ(b.mhyd(4, 1), 2.0);
    EXPECT_EQ(b.mhyd(8, 1), 3.0);
    EXPECT_EQ(b.mhyd(8, 8), 1.0);
    EXPECT_NEAR(b.keffqq(2, 2) - plain.keffqq(2, 2), 10.0 + cm * (0.5 + 1.0), 1e-6);
    EXPECT_NEAR(b.keffrr(1, 1) - plain.keffrr(1, 1), 10.0 + cm * 0.5, 1e-6);
    EXPECT_NEAR(b.keffrr(4, 1) - plain.keffrr(4, 1), cm * 2.0, 1e-6);
    EXPECT_NEAR(b.keffqr(2, 1) - plain.keffqr(2, 1), cm * 3.0, 1e-6);
    EXPECT_NEAR(b.keffrq(1, 2) - plain.keffrq(1, 2), cm * 3.0, 1e-6);

    body::newmark.bdynamic = 0.0;
    body_type s;
    make_beam(s, 2);
    body::body_allocate_additional_stiffness(s);
    s.kadd(3, 3) = 10.0;
    s.kadd(9, 9) = 10.0;
    body::body_update_t(s, false, true);
    for (int j = 1; j <= s.nq; ++j)
        for (int i = 1; i <= s.nq; ++i) EXPECT_EQ(s.keffqq(i, j), s.kqq(i, j) + (i == 3 && j == 3 ? 10.0 : 0.0));
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.keffrr(i, j), i == 3 && j == 3 ? 10.0 : 0.0);
}

// A one-element body: the band storage holds the whole upper triangle, and a
// hydrodynamic model (symmetry 2) takes the LU path.
TEST_F(BodyMasses, FactorisationsOfTheElasticBlock) {
    body_type b;
    make_beam(b, 1);
    body::body_update_t(b, false, true);
    EXPECT_EQ(b.bfackeffqq.size(1), 6);
    body::newmark.symmetric = false;
    body_type d;
    make_beam(d, 1);
    body::body_update_t(d, false, true);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= j; ++i) EXPECT_NEAR(b.bfackeffqq(6 + i - j, j), d.fackeffqq(i, j), 1e-9 * std::fabs(d.fackeffqq(j, j)));
    body::newmark.symmetry = 2;
    body_type l;
    make_beam(l, 2);
    body::body_update_t(l, false, true);
    EXPECT_FALSE(l.bfackeffqq.allocated());
    int moved = 0;
    for (int i = 1; i <= l.nq; ++i) moved += l.ipvt(i) != 0 ? 1 : 0;
    EXPECT_EQ(moved, l.nq);
}

TEST_F(BodyMasses, IndefiniteMassOrSingularEffectiveMatrixEndsTheRun) {
    body_type b;
    make_beam(b, 2, beam_data{}, "blade_2");
    add_mass(b, 3, vec3{0.0, 0.0, 0.0}, -1.0e6, diag3(1.0, 1.0, 1.0));
    // The band Cholesky factorisation of the effective block fails first.
    EXPECT_EXIT(body::body_update_t(b, false, true), ::testing::ExitedWithCode(1),
                "EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE IN BODY: blade_2");
    // With the LU factorisation the mass check names the mass matrix.
    body::newmark.symmetry = 2;
    body::newmark.symmetric = false;
    EXPECT_EXIT(body::body_update_t(b, false, true), ::testing::ExitedWithCode(1),
                "MATRIX IS NOT DEFINITE: MASS MATRIX IN BODY: blade_2");
    // Without stiffness or inertia factors the elastic block is singular.
    body_type z;
    make_beam(z, 2, beam_data{}, "tower");
    for (int e = 1; e <= 2; ++e) {
        z.elem(e).section.emod = 0.0;
        z.elem(e).section.gmod = 1.0e-300;
    }
    body::newmark.bdynamic = 0.0;
    EXPECT_EXIT(body::body_update_t(z, false, true), ::testing::ExitedWithCode(1),
                "EFFECTIVE MATRIX IS SINGULAR IN BODY: tower");
}

// The numerical stiffness of the gravity loads: a beam along frame z turned
// about frame x carries the moment of its weight, g m L^2 / 2 per radian.
TEST_F(BodyMasses, NumericalAddedStiffnessOfGravity) {
    body_type b;
    const beam_data d;
    make_beam(b, 3, d);
    body::body_update_t(b, false, true);
    for (int e = 1; e <= 3; ++e) b.elem(e).elem_load.fill(0.25);
    b.qextall.fill(0.0);
    b.qextall(2) = 1.5;
    const farray<double, 1> q0 = b.qall;
    const utils::vec4 e0 = b.euler;
    farray<double, 2> k;
    k.allocate(b.ntot, b.ntot);
    body::body_added_stiffness(b, k);
    const double len = 3.0 * d.length;
    EXPECT_NEAR(k(4, 4), 9.816 * d.m * len * len / 2.0, 1e-3);
    EXPECT_NEAR(k(5, 5), 9.816 * d.m * len * len / 2.0, 1e-3);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(k(j, 4), 0.0, 1e-6);  // the weight itself does not turn
        EXPECT_EQ(k(j, 1), 0.0);           // nor depends on the frame position
    }
    EXPECT_TRUE(std::equal(q0.begin(), q0.end(), b.qall.begin()));
    EXPECT_EQ(b.euler, e0);
    EXPECT_EQ(b.qextall(2), 1.5);
    EXPECT_EQ(b.qextall(3), 0.0);
    for (int e = 1; e <= 3; ++e)
        for (int j = 1; j <= 12; ++j) EXPECT_EQ(b.elem(e).elem_load(j), 0.25);

    // Without gravity the update adds nothing that depends on the coordinates.
    body_type w;
    make_beam(w, 2, d);
    w.gravity = 0.0;
    farray<double, 2> kw;
    kw.allocate(w.ntot, w.ntot);
    kw.fill(3.0);
    body::body_added_stiffness(w, kw);
    for (double x : kw) EXPECT_EQ(x, 0.0);
}

}  // namespace
