// Structure-level procedures on the state of the bodies: the constraint
// stiffness against central differences of the reactions, the kinetic and
// strain energies against the block mass and stiffness matrices, and the
// initial accelerations and multipliers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/general/global_vars.h"
#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/modules/structur.h"
#include "tests/model/modules/constraint_test_support.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"

namespace {

using constraint_test::rotation;
using constraint_test::synthetic_body;

class StructureState : public ::testing::Test {
protected:
    void SetUp() override {
        esys::nesys = 0;
        global_vars::global.time = 0.0;
        constraint_typesnvars::lambda.deallocate();
        constraint_typesnvars::dlambda.deallocate();
    }
};

// ---- Constraint stiffness ------------------------------------------------------------------

// Two synthetic bodies, turned and apart, joined node to node (type 4).
void joined_bodies(structur_type& s) {
    s.nbody = 2;
    s.body.allocate(2);
    synthetic_body(s.body(1), 2, rotation(vec3{0.0, 0.6, 0.8}, 0.7), vec3{1.0, -2.0, 0.5});
    synthetic_body(s.body(2), 2, rotation(vec3{1.0, 0.0, 0.0}, -0.3), vec3{0.2, 0.4, 3.0});
    for (int i = 1; i <= 2; ++i) {
        s.body(i).wrkndof.allocate(s.body(i).ntot);
        s.body(i).qall(s.body(i).nr + 2) = 0.05 * i;  // some deflection of node 2
    }
    structur::inc_constraint_array(s);
    constraint_type& c = s.cstr(1);
    constraint::constraint_create(c, 4);
    c.body(1).b = &s.body(1);
    c.body(2).b = &s.body(2);
    c.node(1) = 2;
    c.node(2) = 3;
    constraint::constraint_initialise(c);
    structur::structure_initialise_globals(s);
    for (int k = 1; k <= 3; ++k) constraint_typesnvars::lambda(k) = 100.0 * k - 150.0;
}

// Reaction of body p at a state moved by h along DOF j (rotations turn the
// frame about its own axis).
std::vector<double> reaction_at(structur_type& s, int p, int j, double h) {
    body_type& b = s.body(p);
    const farray<double, 1> q0 = b.qall;
    const utils::vec4 e0 = b.euler;
    if (j >= 4 && j <= 6) {
        const utils::vec4 de = rotation(vec3{j == 4 ? 1.0 : 0.0, j == 5 ? 1.0 : 0.0, j == 6 ? 1.0 : 0.0}, h);
        utils::vec4 e;
        utils::sumrotrel(e0, de, e);
        constraint_test::set_frame(b, e);
    } else {
        b.qall(j) += h;
    }
    constraint_type& c = s.cstr(1);
    constraint::constraint_update_t(c, 0.0);
    std::vector<double> r(static_cast<std::size_t>(b.ntot), 0.0);
    for (int e = 1; e <= c.neq; ++e)
        for (int i = 1; i <= b.ntot; ++i) r[static_cast<std::size_t>(i - 1)] += c.g(p).v(i, e) * c.lambda(e);
    b.qall = q0;
    constraint_test::set_frame(b, e0);
    return r;
}

TEST_F(StructureState, ConstraintStiffnessIsTheDerivativeOfTheReactions) {
    structur_type s;
    joined_bodies(s);
    const farray<double, 1> q1 = s.body(1).qall;
    const utils::vec4 e1 = s.body(1).euler;
    structur::structure_calc_constraint_stiffness(s);
    for (int p = 1; p <= 2; ++p) {
        body_type& b = s.body(p);
        ASSERT_TRUE(b.kadd.allocated());
        double scale = 0.0;
        for (double v : b.kadd) scale = std::max(scale, std::fabs(v));
        EXPECT_GT(scale, 1.0);
        const double h = 1e-5;
        for (int j = 1; j <= b.ntot; ++j) {
            const std::vector<double> rp = reaction_at(s, p, j, h), rm = reaction_at(s, p, j, -h);
            for (int i = 1; i <= b.ntot; ++i) {
                const double expect = (rp[static_cast<std::size_t>(i - 1)] - rm[static_cast<std::size_t>(i - 1)]) / (2 * h);
                EXPECT_NEAR(b.kadd(i, j), expect, 1e-6 * scale + 1e-3) << p << " " << i << " " << j;
            }
        }
    }
    // The states are as they were, the constraint evaluated there.
    for (int k = 1; k <= s.body(1).ntot; ++k) {
        EXPECT_EQ(s.body(1).qall(k), q1(k));
        EXPECT_EQ(s.body(1).wrkndof(k), q1(k));
    }
    EXPECT_EQ(s.body(1).euler, e1);
    mat33 a;
    utils::camat(e1, a);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.body(1).amat(i, j), a(i, j));
    // A second call adds the same stiffness again.
    const farray<double, 2> once = s.body(2).kadd;
    structur::structure_calc_constraint_stiffness(s);
    for (int j = 1; j <= s.body(2).ntot; ++j)
        for (int i = 1; i <= s.body(2).ntot; ++i) EXPECT_DOUBLE_EQ(s.body(2).kadd(i, j), 2.0 * once(i, j));
}

TEST_F(StructureState, ConstraintStiffnessOfZeroOrInactiveConstraints) {
    structur_type s;
    joined_bodies(s);
    constraint_typesnvars::lambda.fill(0.0);
    structur::structure_calc_constraint_stiffness(s);
    ASSERT_TRUE(s.body(1).kadd.allocated());
    for (double v : s.body(1).kadd) EXPECT_EQ(v, 0.0);
    structur_type t;
    joined_bodies(t);
    t.cstr(1).active = false;
    structur::structure_calc_constraint_stiffness(t);
    EXPECT_FALSE(t.body(1).kadd.allocated());
    EXPECT_FALSE(t.body(2).kadd.allocated());
}

// ---- Energies -------------------------------------------------------------------------------

TEST_F(StructureState, EnergiesFromTheBlockMatrices) {
    structur_type empty;
    EXPECT_EQ(structur::structure_ekin(empty), 0.0);
    EXPECT_EQ(structur::structure_epot(empty), 0.0);
    structur_type s;
    structure_rig::add_bodies(s, 2, 2);
    double ekin = 0.0, epot = 0.0;
    for (int p = 1; p <= 2; ++p) {
        body_type& b = s.body(p);
        const int nr = b.nr, n = b.ntot;
        for (int k = 1; k <= n; ++k) {
            b.qalldot(k) = structure_rig::wave(p, k, 1);
            b.qall(k) = 0.01 * structure_rig::wave(p, k, 2);
        }
        // The full symmetric matrices from the upper triangles.
        auto m = [&](int i, int j) {
            if (i > j) std::swap(i, j);
            if (j <= nr) return b.mrr(i, j);
            if (i <= nr) return b.mqr(j - nr, i);
            return b.mqq(i - nr, j - nr);
        };
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) ekin += 0.5 * b.qalldot(i) * m(i, j) * b.qalldot(j);
        for (int i = 1; i <= b.nq; ++i)
            for (int j = 1; j <= b.nq; ++j)
                epot += 0.5 * b.q(i) * b.kqq(std::min(i, j), std::max(i, j)) * b.q(j);
        // Entries below the diagonals of MRR and KQQ are not read.
        b.mrr(2, 1) = 1e9;
        b.kqq(3, 1) = -1e9;
    }
    EXPECT_NEAR(structur::structure_ekin(s), ekin, 1e-10 * std::fabs(ekin));
    EXPECT_NEAR(structur::structure_epot(s), epot, 1e-10 * std::fabs(epot));
    // A body at rest and undeformed adds nothing.
    for (int p = 1; p <= 2; ++p) {
        s.body(p).qalldot.fill(0.0);
        s.body(p).qall.fill(0.0);
    }
    EXPECT_EQ(structur::structure_ekin(s), 0.0);
    EXPECT_EQ(structur::structure_epot(s), 0.0);
}

// ---- Initial conditions ----------------------------------------------------------------------

double max_abs(const farray<double, 1>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST_F(StructureState, InitialAccelerationsCancelEachBodysResidual) {
    structur_type s;
    structure_rig::add_bodies(s, 2, 2);
    structur::structure_initialise_globals(s);
    for (int p = 1; p <= 2; ++p) s.body(p).qalldot(1) = 0.5;  // moving, under gravity
    structur::structure_initial_acceleration(s);
    for (int p = 1; p <= 2; ++p) {
        EXPECT_GT(max_abs(s.body(p).qalldot2), 1.0) << p;
        EXPECT_LT(max_abs(s.body(p).totres), 1e-6 * max_abs(s.body(p).qres) + 1e-8) << p;
    }
}

// The multipliers of the first constraint solve the normal equations
// G^T G lambda = -G^T QRES of the first body; the second's stay.
TEST_F(StructureState, InitialMultipliersOfTheFirstConstraint) {
    structur_type s;
    structure_rig::add_bodies(s, 1);
    structure_rig::add_constraint(s, {1}, 2, 1);
    structure_rig::add_constraint(s, {1}, 1, 2);
    structur::structure_initialise_globals(s);
    constraint_typesnvars::lambda(3) = 7.0;
    s.cstr(1).type = 0;  // its gradients as set: the evaluation leaves them
    structur::structure_update_predictor(s);  // the frame update follows the prediction
    structur::structure_initial_lagrange(s);
    const body_type& b = s.body(1);
    const constraint_type& c = s.cstr(1);
    for (int e = 1; e <= 2; ++e) {
        double n = 0.0, scale = 0.0;
        for (int i = 1; i <= b.ntot; ++i) {
            double gl = 0.0;
            for (int k = 1; k <= 2; ++k) gl += c.g(1).v(i, k) * constraint_typesnvars::lambda(k);
            n += c.g(1).v(i, e) * (gl + b.qres(i));
            scale = std::max(scale, std::fabs(b.qres(i)));
        }
        EXPECT_NEAR(n, 0.0, 1e-9 * scale) << e;
    }
    EXPECT_EQ(constraint_typesnvars::lambda(3), 7.0);
}

TEST_F(StructureState, InitialLagrangeNeedsAConstraintOnTheFirstBody) {
    structur_type s;
    structure_rig::add_bodies(s, 1);
    structur::structure_initialise_globals(s);
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    structur::structure_initial_lagrange(s);
    EXPECT_TRUE(log.has("Initial multipliers need a first constraint on the first body"));
}

// Accelerations and multipliers together: the residuals of the bodies vanish
// with the smallest multipliers; an unsatisfied constraint is reported with
// the Euclidean norm of its equation values.
TEST_F(StructureState, InitialAccelerationsAndMultipliersTogether) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    structur_type s;
    structure_rig::add_bodies(s, 1);
    structure_rig::add_constraint(s, {1}, 2, 1);
    s.cstr(1).geq(1) = 3.0e-8;
    s.cstr(1).geq(2) = 4.0e-8;
    structur::structure_initialise_globals(s);
    structur::structure_initial_lagacc(s);
    EXPECT_EQ(structure_typesnvars::gpstrc, &s);
    EXPECT_EQ(log.count("*** ERROR *** Not all constraints are satisfied: SUM(ABS(g(i))) = "), 1);
    // The Euclidean norm of (3e-8, 4e-8), not a sum of absolute values.
    EXPECT_TRUE(log.has("SUM(ABS(g(i))) = 5.000000000000000E-008")) << log.text();
    const body_type& b = s.body(1);
    EXPECT_LT(max_abs(b.totres), 1e-4 * max_abs(b.qres));
    // The objective of the minimiser: the squared multipliers, the residuals
    // of the bodies, the state left at the point.
    std::vector<double> x(static_cast<std::size_t>(b.ntot + 2), 0.25);
    std::vector<double> g(static_cast<std::size_t>(b.ntot), 0.0);
    double f = 0.0;
    const int m = b.ntot, n = b.ntot + 2;
    structur::structure_minfunc(m, m, n, x.data(), nullptr, f, g.data());
    EXPECT_DOUBLE_EQ(f, 0.125);
    EXPECT_EQ(constraint_typesnvars::lambda(2), 0.25);
    EXPECT_EQ(s.body(1).qalldot2(3), 0.25);
    for (int i = 1; i <= m; ++i) EXPECT_EQ(g[static_cast<std::size_t>(i - 1)], s.body(1).totres(i));
}

TEST_F(StructureState, SatisfiedConstraintsWriteNoMessage) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    structur_type s;
    structure_rig::add_bodies(s, 1);
    structure_rig::add_constraint(s, {1}, 1, 1);
    s.cstr(1).geq(1) = 1.0e-8;  // exactly at the limit
    structur::structure_initialise_globals(s);
    structur::structure_initial_lagacc(s);
    EXPECT_FALSE(log.has("Not all constraints are satisfied"));
}

}  // namespace
