// The Jacobian check of a Newton step: every body's effective matrix times
// its increment plus its constraint gradients times the multiplier
// increments gives back minus its residual after a solved step.
#include <gtest/gtest.h>

#include <cmath>

#include "model/general/global_vars.h"
#include "model/modules/esys.h"
#include "model/modules/solver.h"
#include "model/modules/structur.h"
#include "tests/model/modules/structure_rig.h"

namespace {

using structure_rig::add_bodies;
using structure_rig::add_constraint;

// The solver keeps its state in namespace variables that outlive a test, so both ends of the
// fixture put the first-call flag back. Without that, a test could meet book-keeping made for
// another structure.
class JacobianCheck : public ::testing::Test {
protected:
    void SetUp() override {
        esys::nesys = 0;
        constraint_typesnvars::lambda.deallocate();
        constraint_typesnvars::dlambda.deallocate();
        solver::bfirstcall = true;
        solver::use_sparse_solver = true;
        solver::init_sparse_solver = true;
        solver::smat = nullptr;
        global_vars::global.solvertype = 1;
    }
    void TearDown() override { solver::bfirstcall = true; }
};

TEST_F(JacobianCheck, SolvedStepGivesBackTheResiduals) {
    structur_type s;
    add_bodies(s, 3, 2);
    add_constraint(s, {1, 2}, 3, 1);
    add_constraint(s, {2, 3}, 2, 2);
    add_constraint(s, {1}, 2, 3);
    structur::structure_initialise_globals(s);
    for (int i = 1; i <= s.nbody; ++i)
        for (int k = 1; k <= s.body(i).ntot; ++k) s.body(i).totres(k) = structure_rig::wave(5 * i, k, 2) * 50.0;
    solver::solver_initialise();
    solver::solver_solve(s);
    solver::check_jacobian_solution(s);
    for (int i = 1; i <= s.nbody; ++i) {
        const body_type& b = s.body(i);
        // The tolerance scales with the body's largest residual, because a row with a small
        // residual still carries the rounding of the larger terms that cancel in it.
        double scale = 0.0;
        for (int k = 1; k <= b.ntot; ++k) scale = std::max(scale, std::fabs(b.totres(k)));
        for (int k = 1; k <= b.ntot; ++k) EXPECT_NEAR(b.wrkndof(k), -b.totres(k), 1e-8 * scale) << i << " " << k;
    }
}

TEST_F(JacobianCheck, WithoutConstraintsTheProductOfTheBlockMatrix) {
    structur_type s;
    add_bodies(s, 1, 2);
    body_type& b = s.body(1);
    ASSERT_EQ(b.nr, 6);
    ASSERT_EQ(b.ntot, 18);
    // No solve runs here. The increments are set by hand, and with no constraints the check must
    // leave the plain product of matrix and increment in wrkndof.
    for (int k = 1; k <= 18; ++k) b.inc(k) = structure_rig::wave(3, k, 1);
    solver::check_jacobian_solution(s);
    // The coupling block is stored once and must appear in both off-diagonal places: keffqr(1, 1)
    // is expected at (7, 1) and at (1, 7). The comparison is exact because values are only copied.
    for (int j = 1; j <= 6; ++j)
        for (int i = 7; i <= 18; ++i) {
            EXPECT_EQ(b.wrkndofndof(i, j), b.keffqr(i - 6, j));
            EXPECT_EQ(b.wrkndofndof(j, i), b.keffqr(i - 6, j));
        }
    const farray<double, 2> k = structure_rig::assembled_keff(b);
    for (int i = 1; i <= 18; ++i) {
        double v = 0.0;
        for (int j = 1; j <= 18; ++j) v += k(i, j) * b.inc(j);
        // The floor of 1.0 keeps the tolerance from vanishing when a product is close to zero.
        EXPECT_NEAR(b.wrkndof(i), v, 1e-9 * std::max(1.0, std::fabs(v))) << i;
    }
}

}  // namespace
