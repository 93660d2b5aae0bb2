// The error line of an analysis whose eigen-solution failed: the solver's own
// line gives only its code (and does not count as an error line of the
// log), so the analysis adds one that names the computation, the order of
// the state matrix and the values of it that are not finite.
#include <gtest/gtest.h>

#include <limits>

#include "analysis/compute_eigensol_mod.h"
#include "tests/analysis/eigen_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace eigen_test;
namespace ce = compute_eigensol_mod;

using EigensolFailure = eigen_fixture;

TEST_F(EigensolFailure, NonFiniteValuesOfTheStateMatrixAreCountedAndTheFirstNamed) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(3, 1);
    mat a;
    a.allocate(3, 3);
    a.fill(1.0);
    a(3, 1) = std::numeric_limits<double>::infinity();  // column 1, row 3: the first in column order
    a(1, 2) = std::numeric_limits<double>::quiet_NaN();
    int ierr = 0;
    ce::eigensol(3, a, ierr);
    ASSERT_NE(ierr, 0);
    ce::log_solver_failure(3, a, ierr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(" error with LAPack-routine dgeevx", 0), 0u);
    EXPECT_EQ(lines[1],
              "Error: the eigen-solution of computation no.   1 failed: its state matrix of order     3 holds 2 "
              "values that are not finite (the first in row     3, column     1).");
}

TEST_F(EigensolFailure, FiniteMatrixGetsTheSolverCode) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(2, 1);
    mat a;
    a.allocate(2, 2);
    a.fill(1.0);
    ce::log_solver_failure(2, a, -4);
    EXPECT_EQ(log.lines().back(),
              "Error: the eigen-solution of computation no.   1 failed: the solver stopped with info =  -4 on its "
              "state matrix of order     2.");
}

TEST_F(EigensolFailure, NothingForAMatrixTheStoreRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(2, 1);
    const mat a = diag({1.0, 2.0, 3.0});
    int ierr = 0;
    ce::eigensol(3, a, ierr);
    ASSERT_NE(ierr, 0);
    const std::size_t n = log.lines().size();
    ce::log_solver_failure(3, a, ierr);
    EXPECT_EQ(log.lines().size(), n);
}

}  // namespace
