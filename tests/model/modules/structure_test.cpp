// The structure record: growth of its body and constraint arrays with the
// body view, the global multipliers and their views, the coupled residual
// with the constraint forces, the predictor and the relaxed increment.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/modules/structur.h"
#include "tests/model/modules/structure_rig.h"

namespace {

using structure_rig::add_bodies;
using structure_rig::add_constraint;

class Structure : public ::testing::Test {
protected:
    void SetUp() override {
        esys::nesys = 0;
        esys::esyss.deallocate();
        constraint_typesnvars::nceq = 0;
        constraint_typesnvars::lambda.deallocate();
        constraint_typesnvars::dlambda.deallocate();
    }
};

TEST_F(Structure, AppendedBodiesKeepTheirContentsAndTheViewFollows) {
    structur_type s;
    structur::inc_body_array(s);
    EXPECT_EQ(s.nbody, 1);
    EXPECT_EQ(s.body.size(1), 1);
    EXPECT_EQ(body_typesnvars::bodies.size(), 1);
    EXPECT_EQ(&body_typesnvars::bodies(1), &s.body(1));
    s.body(1).name = "tower";
    s.body(1).qall.allocate(3);
    s.body(1).qall(2) = 7.0;
    structur::inc_body_array(s);
    s.body(2).name = "shaft";
    s.body(2).nelem = 4;
    structur::inc_body_array(s);
    ASSERT_EQ(s.nbody, 3);
    EXPECT_EQ(s.body.size(1), 3);
    EXPECT_EQ(s.body(1).name, "tower");
    EXPECT_EQ(s.body(1).qall(2), 7.0);
    EXPECT_EQ(s.body(2).name, "shaft");
    EXPECT_EQ(s.body(2).nelem, 4);
    EXPECT_EQ(s.body(3).name, "");
    EXPECT_EQ(s.body(3).id, 0);
    ASSERT_EQ(body_typesnvars::bodies.size(), 3);
    body_typesnvars::bodies(2).nelem = 9;
    EXPECT_EQ(s.body(2).nelem, 9);
}

TEST_F(Structure, AppendedConstraintIsADefaultRecord) {
    structur_type s;
    structur::inc_constraint_array(s);
    ASSERT_EQ(s.ncstr, 1);
    EXPECT_TRUE(s.cstr(1).active);
    EXPECT_EQ(s.cstr(1).disable_at, -1.0);
    EXPECT_EQ(s.cstr(1).enable_at, -1.0);
    EXPECT_EQ(s.cstr(1).neq, 0);
    s.cstr(1).neq = 3;
    structur::inc_constraint_array(s);
    EXPECT_EQ(s.cstr(1).neq, 3);
    EXPECT_EQ(s.cstr.size(1), 2);
}

TEST_F(Structure, NewSlotsGrowByFiveRecords) {
    structur_type s;
    body_type& b1 = structur::structure_new_body(s);
    EXPECT_EQ(s.nbody, 1);
    EXPECT_EQ(s.body.size(1), 5);
    EXPECT_EQ(&b1, &s.body(1));
    b1.name = "first";
    for (int k = 2; k <= 5; ++k) {
        body_type& b = structur::structure_new_body(s);
        EXPECT_EQ(&b, &s.body(k));
        EXPECT_EQ(s.body.size(1), 5);
        b.nelem = k;
    }
    structur::structure_new_body(s);
    EXPECT_EQ(s.nbody, 6);
    EXPECT_EQ(s.body.size(1), 10);
    EXPECT_EQ(s.body(1).name, "first");
    EXPECT_EQ(s.body(5).nelem, 5);
    EXPECT_EQ(body_typesnvars::bodies.data(), s.body.data());

    constraint_type& c = structur::structure_new_constraint(s);
    EXPECT_EQ(s.ncstr, 1);
    EXPECT_EQ(s.cstr.size(1), 5);
    EXPECT_TRUE(c.active);
}

TEST_F(Structure, InitialiseFromPresetCounts) {
    structur_type s;
    s.nbody = 3;
    s.ncstr = 2;
    structur::structur_initialise(s);
    ASSERT_EQ(s.body.size(1), 3);
    EXPECT_EQ(s.cstr.size(1), 2);
    EXPECT_EQ(s.distload.size(1), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(s.body(i).id, i);
    EXPECT_EQ(body_typesnvars::bodies.size(), 3);
    EXPECT_EQ(&body_typesnvars::bodies(3), &s.body(3));
}

// Constraints of 6, 0, 3 and 1 equations: the blocks follow each other, the
// empty one takes no room.
TEST_F(Structure, EquationNumberingAndMultiplierViews) {
    structur_type s;
    const int neqs[] = {6, 0, 3, 1};
    for (int n : neqs) {
        structur::inc_constraint_array(s);
        s.cstr(s.ncstr).neq = n;
    }
    structur::structure_initialise_globals(s);
    using constraint_typesnvars::lambda;
    ASSERT_EQ(constraint_typesnvars::nceq, 10);
    ASSERT_EQ(lambda.size(1), 10);
    EXPECT_EQ(constraint_typesnvars::dlambda.size(1), 10);
    for (double v : lambda) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s.cstr(1).lambda.data(), &lambda(1));
    EXPECT_EQ(s.cstr(1).lambda.size(), 6);
    EXPECT_FALSE(s.cstr(2).lambda.associated());
    EXPECT_EQ(s.cstr(3).lambda.data(), &lambda(7));
    EXPECT_EQ(s.cstr(3).lambda.size(), 3);
    EXPECT_EQ(s.cstr(4).lambda.data(), &lambda(10));
    s.cstr(3).lambda(2) = 5.0;
    EXPECT_EQ(lambda(8), 5.0);
    // A second call gives new zero multipliers and views of them.
    structur::structure_initialise_globals(s);
    EXPECT_EQ(constraint_typesnvars::lambda(8), 0.0);
    EXPECT_EQ(s.cstr(4).lambda.data(), &constraint_typesnvars::lambda(10));
}

TEST_F(Structure, GlobalsWithoutConstraints) {
    structur_type s;
    structur::structure_initialise_globals(s);
    EXPECT_EQ(constraint_typesnvars::nceq, 0);
    EXPECT_TRUE(constraint_typesnvars::lambda.allocated());
    EXPECT_EQ(constraint_typesnvars::lambda.size(1), 0);
    EXPECT_TRUE(constraint_typesnvars::dlambda.allocated());
}

// One equation with the column (1, 2, 3) on the frame translations and
// lambda = 2: GRES = (2, 4, 6, 0, ...), TOTRES = QRES + GRES.
TEST_F(Structure, ConstraintForcesInTheResidual) {
    structur_type s;
    add_bodies(s, 1);
    constraint_type& c = add_constraint(s, {1}, 1, 1);
    c.g(1).v.fill(0.0);
    for (int i = 1; i <= 3; ++i) c.g(1).v(i, 1) = i;
    structur::structure_initialise_globals(s);
    constraint_typesnvars::lambda(1) = 2.0;
    structur::structure_residual(s);
    const body_type& b = s.body(1);
    EXPECT_EQ(b.gres(1), 2.0);
    EXPECT_EQ(b.gres(2), 4.0);
    EXPECT_EQ(b.gres(3), 6.0);
    for (int k = 4; k <= b.ntot; ++k) EXPECT_EQ(b.gres(k), 0.0);
    body_type copy = b;
    body::body_residual(copy);
    for (int k = 1; k <= b.ntot; ++k) {
        EXPECT_EQ(b.qres(k), copy.qres(k));
        EXPECT_EQ(b.totres(k), b.qres(k) + b.gres(k));
    }
}

// Two bodies, constraints of 2, 0 and 3 equations; the middle one takes no
// multipliers, and the two others add up on body 2.
TEST_F(Structure, ForcesOfSeveralConstraintsAddUp) {
    structur_type s;
    add_bodies(s, 2);
    add_constraint(s, {1, 2}, 2, 1);
    add_constraint(s, {1}, 0, 2);
    add_constraint(s, {2}, 3, 3);
    structur::structure_initialise_globals(s);
    for (int k = 1; k <= 5; ++k) constraint_typesnvars::lambda(k) = 0.5 * k - 1.2;
    structur::structure_residual(s);
    const auto& lam = constraint_typesnvars::lambda;
    for (int b = 1; b <= 2; ++b) {
        const body_type& bd = s.body(b);
        for (int i = 1; i <= bd.ntot; ++i) {
            double expect = 0.0;
            for (int e = 1; e <= 2; ++e) expect += s.cstr(1).g(b).v(i, e) * lam(e);
            if (b == 2)
                for (int e = 1; e <= 3; ++e) expect += s.cstr(3).g(1).v(i, e) * lam(2 + e);
            EXPECT_NEAR(bd.gres(i), expect, 1e-14) << b << " " << i;
            EXPECT_EQ(bd.totres(i), bd.qres(i) + bd.gres(i));
        }
    }
}

// Gradient blocks as the constraints leave them: a few nonzero rows (frame
// entries and a node or two) among runs of zeros, some of them -0, on bodies
// whose coordinate count is not a multiple of eight. GRES is the product of
// the full blocks with the multipliers, column by column, to the last bit.
TEST_F(Structure, SparseGradientBlocksGiveTheFullProduct) {
    structur_type s;
    add_bodies(s, 2, 4);
    const int n1 = s.body(1).ntot, n2 = s.body(2).ntot;
    // Whole zero runs between the kept rows, and a short last run.
    ASSERT_GE(n1, 30);
    ASSERT_NE(n1 % 8, 0);
    add_constraint(s, {1, 2}, 3, 1);
    add_constraint(s, {2}, 1, 2);
    constraint_type& c1 = s.cstr(1);  // after the list has stopped growing
    constraint_type& c2 = s.cstr(2);
    // Keep rows 1-6 and the last node's six rows of c1 on body 1, rows 1-6,
    // one row inside a run and the last row on body 2, a single row of c2;
    // the others zero, every third of them -0.
    auto zero = [](int i) { return i % 3 == 0 ? -0.0 : 0.0; };
    for (int e = 1; e <= 3; ++e) {
        for (int i = 7; i <= n1 - 6; ++i) c1.g(1).v(i, e) = zero(i);
        for (int i = 7; i < n2; ++i)
            if (i != 11) c1.g(2).v(i, e) = zero(i);
    }
    for (int i = 1; i <= n2; ++i)
        if (i != 14) c2.g(1).v(i, 1) = zero(i);
    structur::structure_initialise_globals(s);
    for (int k = 1; k <= 4; ++k) constraint_typesnvars::lambda(k) = 0.7 * k - 1.9;
    structur::structure_residual(s);

    // Plain product: every term of every column, in column order.
    const auto& lam = constraint_typesnvars::lambda;
    std::vector<double> g1(static_cast<std::size_t>(n1), 0.0), g2(static_cast<std::size_t>(n2), 0.0);
    for (int e = 1; e <= 3; ++e) {
        for (int i = 1; i <= n1; ++i) g1[static_cast<std::size_t>(i - 1)] += lam(e) * c1.g(1).v(i, e);
        for (int i = 1; i <= n2; ++i) g2[static_cast<std::size_t>(i - 1)] += lam(e) * c1.g(2).v(i, e);
    }
    for (int i = 1; i <= n2; ++i) g2[static_cast<std::size_t>(i - 1)] += lam(4) * c2.g(1).v(i, 1);
    // Same value and same sign, zeros included.
    auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    for (int i = 1; i <= n1; ++i)
        EXPECT_TRUE(same(s.body(1).gres(i), g1[static_cast<std::size_t>(i - 1)])) << i;
    for (int i = 1; i <= n2; ++i)
        EXPECT_TRUE(same(s.body(2).gres(i), g2[static_cast<std::size_t>(i - 1)])) << i;
    EXPECT_NE(s.body(2).gres(11), 0.0);
    EXPECT_NE(s.body(2).gres(14), 0.0);
    EXPECT_NE(s.body(2).gres(n2), 0.0);
    EXPECT_EQ(s.body(2).gres(12), 0.0);
}

// Constraints of the kinds the models use, as their updates leave their
// gradient blocks: GRES takes only the rows each kind writes, and is the
// product of the full blocks with the multipliers, column by column, to the
// last bit.
TEST_F(Structure, TypedConstraintsGiveTheFullProduct) {
    structur_type s;
    add_bodies(s, 2, 4);
    const int n1 = s.body(1).ntot, n2 = s.body(2).ntot;
    ASSERT_EQ(n1, 30);
    for (body_type* b : {&s.body(1), &s.body(2)})
        for (int i = 7; i <= b->ntot; ++i) b->qall(i) = 1.0e-2 * std::sin(0.7 * i);
    struct kind {
        int code, b1, n1, b2, n2;
    };
    // Node to node (inner nodes and a frame origin), a relative rotation at
    // the last node, a node held in space, the whole frame and an imposed angle.
    const kind kinds[] = {{4, 1, 3, 2, 2}, {4, 2, 5, 1, 1}, {6, 1, 5, 2, 1}, {1, 2, 4, 0, 0},
                          {3, 1, 0, 0, 0}, {13, 2, 3, 1, 4}};
    for (std::size_t i = 0; i < std::size(kinds); ++i) structur::inc_constraint_array(s);
    for (int i = 1; i <= s.ncstr; ++i) {
        const kind& k = kinds[i - 1];
        constraint_type& c = s.cstr(i);
        constraint::constraint_create(c, k.code);
        c.body(1).b = &s.body(k.b1);
        c.node(1) = k.n1;
        if (c.nbodies >= 2) {
            c.body(2).b = &s.body(k.b2);
            c.node(2) = k.n2;
        }
        if (k.code == 6)
            for (int m = 1; m <= 6; ++m) c.fix(m) = m == 1 || m == 5 ? 1.0 : 0.0;
        if (k.code == 13)
            for (int m = 1; m <= 7; ++m) c.fix(m) = m == 1 ? 0.3 : m == 2 || m == 6 ? 1.0 : 0.0;
        constraint::constraint_initialise(c);
    }
    // The bodies moved on from where the constraints were fixed.
    for (body_type* b : {&s.body(1), &s.body(2)})
        for (int i = 7; i <= b->ntot; ++i) b->qall(i) += 3.0e-3 * std::cos(1.3 * i);
    for (int i = 1; i <= s.ncstr; ++i) constraint::constraint_update(s.cstr(i));
    structur::structure_initialise_globals(s);
    const auto& lam = constraint_typesnvars::lambda;
    for (int k = 1; k <= lam.size(1); ++k) constraint_typesnvars::lambda(k) = 0.7 * k - 4.9;
    structur::structure_residual(s);

    // Plain product: every term of every column, constraint by constraint.
    std::vector<double> g[2] = {std::vector<double>(static_cast<std::size_t>(n1), 0.0),
                                std::vector<double>(static_cast<std::size_t>(n2), 0.0)};
    int first = 1;
    for (int i = 1; i <= s.ncstr; ++i) {
        const constraint_type& c = s.cstr(i);
        for (int p = 1; p <= c.nbodies; ++p) {
            std::vector<double>& y = g[c.body(p).b == &s.body(1) ? 0 : 1];
            for (int e = 1; e <= c.neq; ++e)
                for (int r = 1; r <= c.body(p).b->ntot; ++r)
                    y[static_cast<std::size_t>(r - 1)] += lam(first + e - 1) * c.g(p).v(r, e);
        }
        first += c.neq;
    }
    auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    for (int b = 1; b <= 2; ++b)
        for (int r = 1; r <= s.body(b).ntot; ++r)
            EXPECT_TRUE(same(s.body(b).gres(r), g[b - 1][static_cast<std::size_t>(r - 1)])) << b << " " << r;
    // The translations of the nodes held in place have their forces, and the
    // rotation about z of the last node of body 1 (the two vectors of the
    // relative rotation lie in the xy plane); the nodes that no constraint
    // reaches have none.
    for (int r : {13, 14, 15, 30}) EXPECT_NE(s.body(1).gres(r), 0.0) << r;
    for (int r : {7, 8, 9, 10, 11, 12, 19, 20, 21, 25, 26, 27}) EXPECT_EQ(s.body(1).gres(r), 0.0) << r;
    for (int r : {7, 8, 9, 19, 20, 21, 25, 26, 27}) EXPECT_NE(s.body(2).gres(r), 0.0) << r;
    for (int r : {10, 11, 12, 13, 14, 15, 22, 23, 24}) EXPECT_EQ(s.body(2).gres(r), 0.0) << r;
}

TEST_F(Structure, ResidualWithoutConstraints) {
    structur_type s;
    add_bodies(s, 2);
    structur::structure_initialise_globals(s);
    structur::structure_residual(s);
    for (int b = 1; b <= 2; ++b)
        for (int i = 1; i <= s.body(b).ntot; ++i) {
            EXPECT_EQ(s.body(b).gres(i), 0.0);
            EXPECT_EQ(s.body(b).totres(i), s.body(b).qres(i));
        }
}

// The library residual of the test system: QRES += 10*QALL.
void esys_test_residual(std::int64_t*, double* qall, double*, double*, double* qres) {
    for (int i = 0; i < 2; ++i) qres[i] += 10.0 * qall[i];
}

void make_esys(esys_type& e) {
    e.ndof = 2;
    for (auto* v : {&e.qall, &e.qalldot, &e.qalldot2, &e.gres, &e.qres, &e.totres, &e.inc, &e.wrkndof})
        v->allocate(2);
    e.qall(1) = 1.0;
    e.qall(2) = -3.0;
    e.proc_residual = &esys_test_residual;
}

// An external system receives its force from the gradient block that
// follows those of the constraint's bodies; its library residual starts from
// that force.
TEST_F(Structure, ExternalSystemForceFollowsTheBodyBlocks) {
    esys::esyss.allocate(1);
    esys::nesys = 1;
    make_esys(esys::esyss(1));
    structur_type s;
    add_bodies(s, 1);
    constraint_type& c = add_constraint(s, {1}, 2, 4);
    c.nesys = 1;
    c.esys.allocate(1);
    c.esys(1).e = &esys::esyss(1);
    c.g.grow(2);
    c.g(2).v.allocate(2, 2);
    c.g(2).v(1, 1) = 1.0;
    c.g(2).v(2, 1) = 2.0;
    c.g(2).v(1, 2) = 3.0;
    c.g(2).v(2, 2) = 4.0;
    structur::structure_initialise_globals(s);
    constraint_typesnvars::lambda(1) = 1.0;
    constraint_typesnvars::lambda(2) = -1.0;
    structur::structure_residual(s);
    const esys_type& e = esys::esyss(1);
    EXPECT_EQ(e.gres(1), -2.0);
    EXPECT_EQ(e.gres(2), -2.0);
    EXPECT_EQ(e.qres(1), -2.0 + 10.0);
    EXPECT_EQ(e.qres(2), -2.0 - 30.0);
    EXPECT_EQ(e.totres(1), e.qres(1) + e.gres(1));
    EXPECT_EQ(e.totres(2), e.qres(2) + e.gres(2));
}

TEST_F(Structure, RelaxedIncrement) {
    esys::esyss.allocate(1);
    esys::nesys = 1;
    make_esys(esys::esyss(1));
    esys::esyss(1).inc(1) = 4.0;
    esys::esyss(1).inc(2) = 2.0;
    structur_type s;
    add_bodies(s, 1);
    add_constraint(s, {1}, 2, 1);
    structur::structure_initialise_globals(s);
    body_type& b = s.body(1);
    for (int k = 1; k <= b.ntot; ++k) {
        b.qall(k) = k;
        b.inc(k) = 2.0 * k;
    }
    constraint_typesnvars::lambda(1) = 1.0;
    constraint_typesnvars::dlambda(1) = 4.0;
    constraint_typesnvars::dlambda(2) = -2.0;
    structur::structure_increment(s, 0.5);
    for (int k = 1; k <= b.ntot; ++k) EXPECT_EQ(b.qall(k), 2.0 * k);
    EXPECT_EQ(constraint_typesnvars::lambda(1), 3.0);
    EXPECT_EQ(constraint_typesnvars::lambda(2), -1.0);
    EXPECT_EQ(esys::esyss(1).qall(1), 3.0);
    EXPECT_EQ(esys::esyss(1).qall(2), -2.0);
    structur::structure_increment(s, 1.0);
    EXPECT_EQ(b.qall(3), 12.0);
    EXPECT_EQ(constraint_typesnvars::lambda(1), 7.0);
    structur::structure_increment(s, 0.0);
    EXPECT_EQ(b.qall(3), 12.0);
    EXPECT_EQ(constraint_typesnvars::lambda(1), 7.0);
}

TEST_F(Structure, IncrementWithoutMultipliers) {
    structur_type s;
    add_bodies(s, 1);
    structur::structure_initialise_globals(s);
    body_type& b = s.body(1);
    b.inc.fill(1.0);
    const double q1 = b.qall(1);
    structur::structure_increment(s, 1.0);
    EXPECT_EQ(b.qall(1), q1 + 1.0);
}

TEST_F(Structure, PredictorOfEveryBody) {
    structur_type empty;
    structur::structure_update_predictor(empty);
    structur_type s;
    add_bodies(s, 2);
    s.body(2).qalldot(1) = 3.0;
    structur::structure_update_predictor(s);
    const double dt = body::newmark.deltat;
    EXPECT_DOUBLE_EQ(s.body(2).predq(1), s.body(2).qall(1) + dt * 3.0);
    EXPECT_EQ(s.body(1).predq(1), s.body(1).qall(1));
}

}  // namespace
