// The Newton step of the coupled structure: the coupling terms of the Schur
// complement, the sparse pattern, and the increments of bodies and
// multipliers against a direct solution of the whole linearised system
// [K A; A^T 0] [dq; dlambda] = -[r; g], dense and sparse alike.
#include <gtest/gtest.h>

#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "model/general/global_vars.h"
#include "model/modules/esys.h"
#include "model/modules/solver.h"
#include "model/modules/structur.h"
#include "tests/model/modules/structure_rig.h"

namespace {

using structure_rig::add_bodies;
using structure_rig::add_constraint;

class Solver : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        esys::nesys = 0;
        constraint_typesnvars::lambda.deallocate();
        constraint_typesnvars::dlambda.deallocate();
        solver::bfirstcall = true;
        solver::use_sparse_solver = true;
        solver::init_sparse_solver = true;
        solver::smat = nullptr;
        global_vars::global.solvertype = 1;
    }

    // Multipliers set, every body moved off its state, then the residuals.
    static void prepare(structur_type& s, int solvertype) {
        global_vars::global.solvertype = solvertype;
        structur::structure_initialise_globals(s);
        for (int k = 1; k <= constraint_typesnvars::nceq; ++k) constraint_typesnvars::lambda(k) = 0.3 * k - 1.0;
        for (int i = 1; i <= s.nbody; ++i)
            for (int k = 1; k <= s.body(i).ntot; ++k) s.body(i).totres(k) = structure_rig::wave(7 * i, k, 3) * 100.0;
        solver::solver_initialise();
    }
};

// The direct solution of the linearised system; an inactive constraint's
// equations become dlambda = -lambda and its gradients leave the bodies'
// equations.
void direct_solution(structur_type& s, std::vector<double>& dq, std::vector<double>& dl) {
    std::vector<int> offset(static_cast<std::size_t>(s.nbody) + 1, 0);
    int nq = 0;
    for (int i = 1; i <= s.nbody; ++i) {
        offset[static_cast<std::size_t>(i)] = nq;
        nq += s.body(i).ntot;
    }
    const int nceq = constraint_typesnvars::nceq;
    const int n = nq + nceq;
    farray<double, 2> m;
    m.allocate(n, n);
    std::vector<double> rhs(static_cast<std::size_t>(n), 0.0);
    for (int i = 1; i <= s.nbody; ++i) {
        const farray<double, 2> k = structure_rig::assembled_keff(s.body(i));
        const int o = offset[static_cast<std::size_t>(i)];
        for (int a = 1; a <= s.body(i).ntot; ++a) {
            rhs[static_cast<std::size_t>(o + a - 1)] = -s.body(i).totres(a);
            for (int b = 1; b <= s.body(i).ntot; ++b) m(o + a, o + b) = k(a, b);
        }
    }
    int e = 1;
    for (int c = 1; c <= s.ncstr; ++c) {
        const constraint_type& cs = s.cstr(c);
        for (int k = 1; k <= cs.neq; ++k) {
            const int row = nq + e + k - 1;
            if (!cs.active) {
                m(row, row) = 1.0;
                rhs[static_cast<std::size_t>(row - 1)] = -cs.lambda(k);
                continue;
            }
            rhs[static_cast<std::size_t>(row - 1)] = -cs.geq(k);
            for (int p = 1; p <= cs.nbodies; ++p) {
                const int o = offset[static_cast<std::size_t>(cs.body(p).b->id)];
                for (int a = 1; a <= cs.body(p).b->ntot; ++a) {
                    m(o + a, row) += cs.g(p).v(a, k);
                    m(row, o + a) += cs.g(p).v(a, k);
                }
            }
        }
        e += cs.neq;
    }
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int info = 0;
    const int one = 1;
    dgesv_(&n, &one, m.data(), &n, ipiv.data(), rhs.data(), &n, &info);
    ASSERT_EQ(info, 0);
    dq.assign(rhs.begin(), rhs.begin() + nq);
    dl.assign(rhs.begin() + nq, rhs.end());
}

void expect_matches_direct(structur_type& s) {
    std::vector<double> dq, dl;
    direct_solution(s, dq, dl);
    double scale = 0.0;
    for (double v : dq) scale = std::max(scale, std::fabs(v));
    std::size_t pos = 0;
    for (int i = 1; i <= s.nbody; ++i)
        for (int k = 1; k <= s.body(i).ntot; ++k, ++pos)
            EXPECT_NEAR(s.body(i).inc(k), dq[pos], 1e-9 * scale) << "body " << i << " dof " << k;
    double lscale = 0.0;
    for (double v : dl) lscale = std::max(lscale, std::fabs(v));
    for (int k = 1; k <= constraint_typesnvars::nceq; ++k)
        EXPECT_NEAR(constraint_typesnvars::dlambda(k), dl[static_cast<std::size_t>(k - 1)], 1e-9 * lscale) << k;
}

// Four bodies: a 3-equation joint of bodies 1 and 2, a 1-equation joint of
// 2 and 3, a 2-equation joint of 3 and 4, and 2 equations on body 1 alone.
void chain(structur_type& s) {
    add_bodies(s, 4);
    add_constraint(s, {1, 2}, 3, 1);
    add_constraint(s, {2, 3}, 1, 2);
    add_constraint(s, {3, 4}, 2, 3);
    add_constraint(s, {1}, 2, 4);
}

TEST_F(Solver, DenseStepMatchesTheDirectSolution) {
    structur_type s;
    chain(s);
    prepare(s, 1);
    solver::solver_solve(s);
    EXPECT_FALSE(solver::use_sparse_solver);
    expect_matches_direct(s);
}

// The sums of the dense matrix are laid out once with the book-keeping: a
// second step after the matrix is allocated anew (solver_initialise) must
// make them again for the new matrix, and give the direct solution again.
TEST_F(Solver, DenseStepAfterTheMatrixIsAllocatedAgain) {
    structur_type s;
    chain(s);
    prepare(s, 1);
    solver::solver_solve(s);
    expect_matches_direct(s);
    // The old place taken by another array, so that the new matrix lies elsewhere.
    solver::gmg.deallocate();
    farray<double, 2> hold;
    hold.allocate(constraint_typesnvars::nceq, constraint_typesnvars::nceq);
    solver::solver_initialise();
    for (int i = 1; i <= s.nbody; ++i)
        for (int k = 1; k <= s.body(i).ntot; ++k) s.body(i).totres(k) = structure_rig::wave(5 * i, k, 2) * 40.0;
    solver::solver_solve(s);
    EXPECT_FALSE(solver::use_sparse_solver);
    expect_matches_direct(s);
}

// Gradient blocks that reach only frame rows (bodies 2 and 4) or the frame
// and the last node (bodies 1 and 3): the member and residual solves stop
// at the rows the gradients reach, and the step still is the direct
// solution, dense and sparse.
TEST_F(Solver, GradientsOnFrameAndLastNodeRowsMatchTheDirectSolution) {
    for (const int solvertype : {1, 2}) {
        SetUp();
        structur_type s;
        add_bodies(s, 4, 3);
        add_constraint(s, {1, 2}, 3, 1);
        add_constraint(s, {2, 3}, 1, 2);
        add_constraint(s, {3, 4}, 2, 3);
        add_constraint(s, {1}, 2, 4);
        for (int i = 1; i <= s.ncstr; ++i) {
            constraint_type& c = s.cstr(i);
            for (int p = 1; p <= c.nbodies; ++p) {
                const body_type& b = *c.body(p).b;
                const bool frame_only = b.id % 2 == 0;
                for (int e = 1; e <= c.neq; ++e)
                    for (int k = b.nr + 1; k <= b.ntot; ++k)
                        if (frame_only || k <= b.ntot - 6) c.g(p).v(k, e) = 0.0;
            }
        }
        prepare(s, solvertype);
        solver::solver_solve(s);
        EXPECT_EQ(solver::use_sparse_solver, solvertype != 1);
        for (int i = 1; i <= 4; ++i) {
            const body_type& b = s.body(i);
            ASSERT_GT(b.nq, 6);
            EXPECT_EQ(solver::elastic_rows_from(i), i % 2 == 0 ? b.nq + 1 : b.nq - 5) << i;
        }
        expect_matches_direct(s);
        solver::reset_state();
    }
}

TEST_F(Solver, SparseStepMatchesTheDirectSolution) {
    structur_type s;
    chain(s);
    prepare(s, 2);
    solver::solver_solve(s);
    EXPECT_TRUE(solver::use_sparse_solver);
    EXPECT_FALSE(solver::init_sparse_solver);
    expect_matches_direct(s);
    // A second step with new values reuses the pattern and the analysis.
    for (int k = 1; k <= s.body(2).ntot; ++k) s.body(2).totres(k) += 5.0 * k;
    s.cstr(3).geq(1) = -0.7;
    solver::solver_solve(s);
    expect_matches_direct(s);
}

// The path is fixed at the first step with constraints.
TEST_F(Solver, PathChosenOnceAtTheFirstConstrainedStep) {
    structur_type s;
    chain(s);
    prepare(s, 2);
    solver::solver_solve(s);
    global_vars::global.solvertype = 1;
    solver::solver_solve(s);
    EXPECT_TRUE(solver::use_sparse_solver);
    expect_matches_direct(s);
}

TEST_F(Solver, CouplingTermsOfTwoJoints) {
    structur_type s;
    add_bodies(s, 3);
    add_constraint(s, {1, 2}, 3, 1);
    add_constraint(s, {2, 3}, 1, 2);
    prepare(s, 1);
    solver::solver_solve(s);
    ASSERT_EQ(solver::gmg_nterms, 5);
    const int expect[5][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                              {1, 1, 2, 2, 2, 1, 1, 1},
                              {1, 2, 2, 2, 1, 1, 4, 1},
                              {2, 2, 1, 1, 1, 4, 4, 1},
                              {2, 2, 2, 2, 2, 4, 4, 1}};
    for (int t = 1; t <= 5; ++t)
        for (int r = 1; r <= 8; ++r) EXPECT_EQ(solver::gmg_book(r, t), expect[t - 1][r - 1]) << t << " " << r;
    expect_matches_direct(s);
}

// Two constraints of three equations coupled through body 2: the upper
// triangle holds 21 entries.
TEST_F(Solver, SparsePatternOfTwoCoupledJoints) {
    structur_type s;
    add_bodies(s, 3);
    add_constraint(s, {1, 2}, 3, 1);
    add_constraint(s, {2, 3}, 3, 2);
    prepare(s, 2);
    solver::solver_solve(s);
    ASSERT_NE(solver::smat, nullptr);
    const sparsemat_type& m = *solver::smat;
    EXPECT_EQ(m.nrows, 6);
    ASSERT_EQ(m.vals.size(1), 21);
    const int vindex[] = {1, 7, 12, 16, 19, 21, 22};
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(m.vindex(r), vindex[r - 1]) << r;
    // Each row starts at its diagonal and runs to column 6.
    for (int r = 1; r <= 6; ++r)
        for (int p = m.vindex(r); p < m.vindex(r + 1); ++p) EXPECT_EQ(m.cindex(p), r + (p - m.vindex(r))) << r;
    EXPECT_EQ(solver::sparse_book(1, 2).v(2, 3), 11);
    EXPECT_FALSE(solver::sparse_book(2, 1).v.allocated());
    expect_matches_direct(s);
}

TEST_F(Solver, WithoutConstraintsEachBodyAlone) {
    structur_type s;
    add_bodies(s, 2);
    prepare(s, 2);
    solver::solver_solve(s);
    EXPECT_TRUE(solver::bfirstcall);
    expect_matches_direct(s);
}

// An inactive constraint in the dense path: its multipliers go to zero and
// the other constraints act as if it were not there.
TEST_F(Solver, InactiveConstraintInTheDensePath) {
    structur_type s;
    chain(s);
    prepare(s, 1);
    s.cstr(3).active = false;
    solver::solver_solve(s);
    EXPECT_DOUBLE_EQ(constraint_typesnvars::dlambda(5), -constraint_typesnvars::lambda(5));
    EXPECT_DOUBLE_EQ(constraint_typesnvars::dlambda(6), -constraint_typesnvars::lambda(6));
    expect_matches_direct(s);
}

TEST_F(Solver, InactiveConstraintStopsTheSparsePath) {
    structur_type s;
    chain(s);
    prepare(s, 2);
    s.cstr(2).active = false;
    EXPECT_EXIT(solver::solver_solve(s), ::testing::ExitedWithCode(1), "Sparse solver does not .yet. work with disabled constraints - stopping!");
}

// Two equal constraints make the Schur complement singular.
TEST_F(Solver, FailedCholeskyFactorisationStops) {
    structur_type s;
    add_bodies(s, 1);
    add_constraint(s, {1}, 2, 1);
    add_constraint(s, {1}, 2, 1);
    prepare(s, 1);
    EXPECT_EXIT(solver::solver_solve(s), ::testing::ExitedWithCode(1), "Cholesky factorisation of the constraint equations failed");
}

TEST_F(Solver, SparseSolverErrorStops) {
    structur_type s;
    add_bodies(s, 1);
    add_constraint(s, {1}, 2, 1);
    add_constraint(s, {1}, 2, 1);
    prepare(s, 2);
    EXPECT_EXIT(solver::solver_solve(s), ::testing::ExitedWithCode(1), "in sparse solver -  the following ERROR was detected: +-5");
}

TEST_F(Solver, ConstraintWithoutMembersIsRefusedBySparseBookKeeping) {
    structur_type s;
    add_bodies(s, 1);
    add_constraint(s, {1}, 2, 1);
    add_constraint(s, {}, 1, 2);
    prepare(s, 2);
    EXPECT_EXIT(solver::solver_solve(s), ::testing::ExitedWithCode(1), "constraint +2 has no body and no external system");
}

TEST_F(Solver, InitialiseSizesTheDenseArrays) {
    constraint_typesnvars::nceq = 7;
    solver::solver_initialise();
    EXPECT_EQ(solver::gmg.size(1), 7);
    EXPECT_EQ(solver::gmg.size(2), 7);
    EXPECT_EQ(solver::lg.size(1), 7);
    solver::bfirstcall = false;
    constraint_typesnvars::nceq = 0;
    solver::solver_initialise();
    EXPECT_EQ(solver::lg.size(1), 0);
    EXPECT_FALSE(solver::bfirstcall);
}

}  // namespace
