// The static solver: the numbering of the unknowns, the pattern and its
// first values, the assembly of every iteration, the solution of a small
// problem solved by hand, and the failures of the sparse solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NUM_LIB/source/imsl_ls.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/solver_static.h"
#include "model/modules/sparsemat.h"
#include "model/modules/structure_typesnvars.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/model/topologi/structure_test_support.h"

namespace {

using structure_rig::add_bodies;
using structure_rig::add_constraint;
using structure_rig::wave;

// Each test gets its own structure s, and gpstrc points into the fixture. The reset therefore runs
// before and after a test: first to drop what another suite left in the globals, then so that no
// global still points at an s that is about to be destroyed.
class StaticSolver : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        structure_typesnvars::gpstrc = &s;
    }
    void TearDown() override { reset(); }
    void reset() {
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        constraint_typesnvars::dlambda.deallocate();
        constraint_typesnvars::nceq = 0;
        structure_typesnvars::gpstrc = nullptr;
        solver_static::solver_statics = nullptr;
    }
    // An external system of n states with the stiffness given by rows.
    esys_type& add_esys(const std::vector<std::vector<double>>& k) {
        esys_type* e = nullptr;
        esys::esys_add(e);
        const int n = static_cast<int>(k.size());
        e->ndof = n;
        e->keff.allocate(n, n);
        // The rows come from zero-based vectors, while farray counts from 1, so k[0][1] becomes
        // keff(1, 2).
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) e->keff(i, j) = k[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        e->totres.allocate(n);
        e->inc.allocate(n);
        return *e;
    }
    // A constraint of neq equations on bodies and external systems (indices),
    // gradient blocks from wave().
    constraint_type& add_mixed(const std::vector<int>& bodies, const std::vector<int>& systems, int neq, int seed) {
        constraint_type& c = add_constraint(s, bodies, neq, seed);
        c.nesys = static_cast<int>(systems.size());
        const int nm = c.nbodies + c.nesys;
        // The gradient array needs one block per member, bodies first and systems after them. The
        // body blocks made by add_constraint are copied into a larger array, which then replaces
        // c.g.
        farray<constraint_matrix, 1> g;
        g.allocate(nm);
        for (int p = 1; p <= c.nbodies; ++p) g(p) = c.g(p);
        c.esys.allocate(std::max(c.nesys, 0));
        for (int p = 1; p <= c.nesys; ++p) {
            esys_type& e = esys::esyss(systems[static_cast<std::size_t>(p - 1)]);
            // The constraint keeps a plain pointer to an element of esyss. Add the external
            // systems before the constraints that use them, so that this element exists and is not
            // moved afterwards.
            c.esys(p).e = &e;
            g(c.nbodies + p).v.allocate(e.ndof, neq);
            for (int l = 1; l <= neq; ++l)
                for (int k = 1; k <= e.ndof; ++k) g(c.nbodies + p).v(k, l) = wave(seed + 50 + p, k, l);
        }
        c.g = g;
        return c;
    }
    // Call this after the last constraint is added, since it sums over those present. Inactive
    // constraints count too, because they keep their rows in the system; dlambda gets one place
    // per equation.
    void count_equations() {
        int n = 0;
        for (int k = 1; k <= s.ncstr; ++k) n += s.cstr(k).neq;
        constraint_typesnvars::nceq = n;
        constraint_typesnvars::dlambda.allocate(n);
    }
    // The system matrix as the set-up and the update should have made it.
    farray<double, 2> expected_matrix(const solver_static::solver_static_type& st) {
        // The unknowns are ordered as bodies, external systems, then constraint equations. The
        // index arrays hold offsets, so local row i of a block lies at offset + i.
        const int n = st.ndof + st.neq;
        farray<double, 2> a;
        a.allocate(n, n);
        for (int k = 1; k <= s.nbody; ++k) {
            const body_type& b = s.body(k);
            const int o = st.index_b(k);
            for (int i = 1; i <= b.ntot; ++i)
                for (int j = 1; j <= b.ntot; ++j) {
                    // kadd is optional and spans the whole body block, whereas kqq starts behind
                    // the first six unknowns. Entry (7, 7) is thus kadd(7, 7) + kqq(1, 1), and
                    // entry (6, 7) is kadd(6, 7) alone.
                    double v = b.kadd.allocated() ? b.kadd(i, j) : 0.0;
                    if (i > 6 && j > 6) v += b.kqq(i - 6, j - 6);
                    a(o + i, o + j) = v;
                }
        }
        for (int k = 1; k <= esys::nesys; ++k) {
            const esys_type& e = esys::esyss(k);
            for (int i = 1; i <= e.ndof; ++i)
                for (int j = 1; j <= e.ndof; ++j) a(st.index_e(k) + i, st.index_e(k) + j) = e.keff(i, j);
        }
        for (int k = 1; k <= s.ncstr; ++k) {
            const constraint_type& c = s.cstr(k);
            const int o = st.index_g(k);
            for (int p = 1; p <= c.nbodies + c.nesys; ++p) {
                int row0 = 0;
                if (p <= c.nbodies) {
                    // A constraint knows its bodies only by pointer, so the body's number, and
                    // with it the row offset, is found by comparing addresses.
                    for (int b = 1; b <= s.nbody; ++b)
                        if (&s.body(b) == c.body(p).b) row0 = st.index_b(b);
                } else {
                    row0 = st.index_e(c.esys(p - c.nbodies).e->iesys);
                }
                const farray<double, 2>& v = c.g(p).v;
                for (int r = 1; r <= v.size(1); ++r)
                    for (int l = 1; l <= c.neq; ++l) {
                        // Each gradient value goes in twice, once below and once right of the
                        // stiffness blocks. For an inactive constraint both places are zero, which
                        // uncouples its multiplier from the bodies and systems.
                        a(row0 + r, o + l) = c.active ? v(r, l) : 0.0;
                        a(o + l, row0 + r) = c.active ? v(r, l) : 0.0;
                    }
            }
            // With the gradients zeroed, the 1.0 on the diagonal keeps an inactive equation
            // solvable: it reduces to dlambda = right-hand side. An active equation has a zero
            // there.
            for (int l = 1; l <= c.neq; ++l) a(o + l, o + l) = c.active ? 0.0 : 1.0;
        }
        return a;
    }
    void expect_matrix(solver_static::solver_static_type& st) {
        const farray<double, 2> a = expected_matrix(st);
        // The dense copy is written into st.smat.d, which is why st is not const here.
        sparsemat::sparsemat_make_dense(st.smat);
        const int n = st.ndof + st.neq;
        int differ = 0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                if (st.smat.d(i, j) != a(i, j)) ++differ;
        EXPECT_EQ(differ, 0);
    }
    structur_type s;
    test_support::scratch_dir dir;
};

TEST_F(StaticSolver, UnknownsPatternAndFirstValues) {
    add_bodies(s, 2);
    add_esys({{4, 1, 0}, {1, 5, 2}, {0, 2, 6}});
    add_constraint(s, {1, 2}, 3, 1);
    // A constraint without equations takes no row, so the constraint after it must start at the
    // same offset.
    add_constraint(s, {2}, 0, 2);
    add_mixed({1}, {1}, 2, 3);
    add_mixed({2}, {}, 1, 4);
    s.cstr(4).active = false;
    count_equations();
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st, solver_static::solver_statics);
    // 2 bodies of 12, one system of 3; equations 3 + 0 + 2 + 1.
    EXPECT_EQ(st->ndof, 27);
    EXPECT_EQ(st->neq, 6);
    // A constraint contributes its gradients twice plus one diagonal entry per equation. The sum
    // is 144 + 144 + 9 + 147 + 0 + 62 + 25 = 531. The inactive fourth constraint is counted in
    // full, so the pattern does not depend on which constraints are active.
    EXPECT_EQ(st->nnz, 144 + 144 + 9 + (2 * 3 * 12 * 2 + 3) + 0 + (2 * 2 * 12 + 2 * 2 * 3 + 2) + (2 * 1 * 12 + 1));
    EXPECT_EQ(st->smat.nelem, st->nnz);
    EXPECT_EQ(st->smat.maxelem, st->nnz);
    EXPECT_EQ(st->smat.nrows, 33);
    // Offsets count the unknowns that come before a block: 12 for body 2, 24 for the system, 27
    // for the first equation, then 27 + 3 = 30, 30 + 0 = 30 and 30 + 2 = 32.
    EXPECT_EQ(st->index_b(1), 0);
    EXPECT_EQ(st->index_b(2), 12);
    EXPECT_EQ(st->index_e(1), 24);
    EXPECT_EQ(st->index_g(1), 27);
    EXPECT_EQ(st->index_g(2), 30);
    EXPECT_EQ(st->index_g(3), 30);
    EXPECT_EQ(st->index_g(4), 32);
    EXPECT_EQ(st->rhs.size(1), 33);
    EXPECT_EQ(st->sol.size(2), 1);
    EXPECT_EQ(st->iparm[26], 1);
    // Every row holds its diagonal; the pattern is structurally symmetric.
    for (int i = 1; i <= 33; ++i) {
        double v = 0.0;
        // The return value matters here, not v: the diagonal of an active equation is zero in
        // value but must still be stored.
        EXPECT_TRUE(sparsemat::sparsemat_get_element(st->smat, i, i, v)) << i;
    }
    expect_matrix(*st);
}

TEST_F(StaticSolver, UpdateWritesEveryValueAndTheRightHandSide) {
    add_bodies(s, 2);
    add_esys({{4, 1}, {1, 5}});
    add_constraint(s, {1, 2}, 2, 1);
    add_mixed({2}, {1}, 1, 2);
    count_equations();
    body_type& b2 = s.body(2);
    b2.kadd.allocate(12, 12);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) b2.kadd(i, j) = 0.01 * i - 0.02 * j;
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    // New state: residuals, equation values, gradients, stiffness, activity.
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 12; ++i) s.body(k).totres(i) = 10.0 * k + i;
    esys::esyss(1).totres(1) = 7.0;
    esys::esyss(1).totres(2) = 8.0;
    esys::esyss(1).keff(1, 2) = 1.5;
    s.cstr(1).geq(2) = 0.25;
    s.cstr(2).g(1).v(3, 1) = 9.0;
    s.cstr(1).active = false;
    // Every stored value is overwritten with NaN, so an entry that the update leaves out cannot
    // pass by still holding its value from the set-up.
    for (int k = 1; k <= st->nnz; ++k) st->smat.vals(k) = std::nan("");
    solver_static::solver_static_update_static(*st);
    for (int k = 1; k <= st->nnz; ++k) {
        ASSERT_FALSE(std::isnan(st->smat.vals(k))) << k;
    }
    expect_matrix(*st);
    // Rows 1 to 24 belong to the bodies, 25 and 26 to the system, 27 and 28 to the first
    // constraint and 29 to the second.
    EXPECT_EQ(st->rhs(1, 1), -11.0);
    EXPECT_EQ(st->rhs(24, 1), -32.0);
    EXPECT_EQ(st->rhs(25, 1), -7.0);
    EXPECT_EQ(st->rhs(26, 1), -8.0);
    // The first constraint is inactive, yet its right-hand side is still minus its equation value;
    // only its matrix entries change.
    EXPECT_EQ(st->rhs(28, 1), -0.25);
    EXPECT_EQ(st->rhs(29, 1), -s.cstr(2).geq(1));
}

TEST_F(StaticSolver, SmallProblemAgainstItsHandSolution) {
    // One external system with K = [11 -1; -1 12] and residual (1, 2); its
    // first state held by an active equation with value 0.5, and an
    // inactive equation with value 0.7.
    add_esys({{11, -1}, {-1, 12}});
    esys::esyss(1).totres(1) = 1.0;
    esys::esyss(1).totres(2) = 2.0;
    add_mixed({}, {1}, 1, 1);
    add_mixed({}, {1}, 1, 2);
    constraint_type& fix = s.cstr(1);
    // The random-looking gradient is replaced by (1, 0), so the equation acts on the first state
    // alone and the arithmetic stays short.
    fix.g(1).v(1, 1) = 1.0;
    fix.g(1).v(2, 1) = 0.0;
    fix.geq(1) = 0.5;
    constraint_type& off = s.cstr(2);
    off.active = false;
    off.geq(1) = 0.7;
    count_equations();
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    solver_static::solver_static_update_static(*st);
    solver_static::solver_static_solve_static(*st);
    // dq1 = -0.5; -dq1 + 12 dq2 = -2; 11 dq1 - dq2 + dl = -1.
    EXPECT_NEAR(esys::esyss(1).inc(1), -0.5, 1e-14);
    // Putting dq1 = -0.5 into the second row gives 12 dq2 = -2.5, hence -5/24. The first row then
    // gives dl = -1 + 5.5 - 5/24 = 103/24.
    EXPECT_NEAR(esys::esyss(1).inc(2), -5.0 / 24.0, 1e-14);
    EXPECT_NEAR(constraint_typesnvars::dlambda(1), 103.0 / 24.0, 1e-13);
    // The inactive equation has only its unit diagonal, so its multiplier increment is minus 0.7
    // whatever the states do.
    EXPECT_NEAR(constraint_typesnvars::dlambda(2), -0.7, 1e-14);
    EXPECT_EQ(st->iparm[26], 1);

    // Deleting releases the matrix values but leaves the right-hand side, the record itself and
    // the global pointer to it. Code that reads the record afterwards has to check what is still
    // allocated.
    solver_static::solver_static_delete(*st);
    EXPECT_FALSE(st->smat.vals.allocated());
    EXPECT_TRUE(st->rhs.allocated());
    EXPECT_EQ(solver_static::solver_statics, st);
}

TEST_F(StaticSolver, BodiesHeldByConstraintsAgainstADenseSolve) {
    add_bodies(s, 2);
    // Both bodies' rigid degrees of freedom tied: six equations on body 1
    // alone, six between the bodies.
    add_constraint(s, {1}, 6, 1);
    add_constraint(s, {1, 2}, 6, 2);
    constraint_type& c1 = s.cstr(1);
    constraint_type& c2 = s.cstr(2);
    // The gradients are unit columns: the first constraint takes degree of freedom l of body 1,
    // the second the difference between the two bodies. Rows 7 to 12 stay zero, so the elastic
    // unknowns are not tied directly. kqq adds nothing to the first six rows, which is why they
    // need these constraints.
    for (int l = 1; l <= 6; ++l)
        for (int k = 1; k <= 12; ++k) {
            c1.g(1).v(k, l) = k == l ? 1.0 : 0.0;
            c2.g(1).v(k, l) = k == l ? 1.0 : 0.0;
            c2.g(2).v(k, l) = k == l ? -1.0 : 0.0;
        }
    count_equations();
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 12; ++i) s.body(k).totres(i) = wave(k, i, 1);
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    solver_static::solver_static_update_static(*st);
    solver_static::solver_static_solve_static(*st);
    // The same system, solved densely.
    const farray<double, 2> a = expected_matrix(*st);
    // Two bodies of 12 unknowns and two constraints of 6 equations give 24 + 12.
    const int n = 36;
    std::vector<double> dense(static_cast<std::size_t>(n * n)), b(static_cast<std::size_t>(n)), x(b.size());
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) dense[static_cast<std::size_t>((j - 1) * n + i - 1)] = a(i, j);
    // The right-hand side is read after the sparse solve, so this comparison relies on the solve
    // leaving st->rhs unchanged.
    for (int i = 1; i <= n; ++i) b[static_cast<std::size_t>(i - 1)] = st->rhs(i, 1);
    imsl_ls::dlslrg(n, dense.data(), n, b.data(), 1, x.data());
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 12; ++i)
            EXPECT_NEAR(s.body(k).inc(i), x[static_cast<std::size_t>(12 * (k - 1) + i - 1)], 1e-9) << k << " " << i;
    for (int l = 1; l <= 12; ++l) {
        // The multipliers follow the 24 body unknowns, so multiplier 1 is at zero-based position
        // 24.
        EXPECT_NEAR(constraint_typesnvars::dlambda(l), x[static_cast<std::size_t>(23 + l)], 1e-7) << l;
    }
    // Body 1's first six increments are held by the first constraint: -GEQ.
    for (int i = 1; i <= 6; ++i) {
        // Equation i has a unit gradient on unknown i and the value 0.1 i, so the increment has to
        // be its negative, for example -0.3 for i = 3.
        EXPECT_NEAR(s.body(1).inc(i), -0.1 * i, 1e-12);
    }
}

// With no unknowns at all, each stage from set-up to delete must return normally; dlambda has not
// even been allocated.
TEST_F(StaticSolver, EmptyStructureNeedsNoSolver) {
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    EXPECT_EQ(st->nnz, 0);
    solver_static::solver_static_update_static(*st);
    solver_static::solver_static_solve_static(*st);
    solver_static::solver_static_delete(*st);
}

TEST_F(StaticSolver, SingularSystemStopsBeforeAnyIncrement) {
    // The zeros are still part of the pattern. Set-up and update run outside the stop check and
    // must succeed, so the failure may come only from the solve.
    add_esys({{0, 0}, {0, 0}});
    solver_static::solver_static_type* st = nullptr;
    solver_static::solver_static_init_static(st);
    solver_static::solver_static_update_static(*st);
    EXPECT_STRUCTURE_STOP(solver_static::solver_static_solve_static(*st),
                          "*** ERROR *** in sparse solver -  the following error was detected: ", "-4", "\n1\n");
}

}  // namespace
