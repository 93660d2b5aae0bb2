// The example turbine's initialisation ends with the dense Newton step's
// work arrays sized by its 53 constraint equations.
#include <gtest/gtest.h>

#include <filesystem>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/solver.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/topologi/structure_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the example from its own directory, because the input file is opened by a bare name, and
// clears the shared model state before and after.
class SolverExample : public ::testing::Test {
protected:
    void SetUp() override {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        saved = fs::current_path();
        fs::current_path(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw");
    }
    void TearDown() override {
        fs::current_path(saved);
        // The model lives in globals, so it is replaced by empty values here to keep it from
        // reaching later tests.
        multibodyproto::strc = structur_type{};
        body_typesnvars::bodies = vec_view_t<body_type>{};
        structure_typesnvars::gpstrc = nullptr;
        structure_test::reset_structure();
        general_test::reset_analysis_state();
    }
    structure_test::scratch_dir dir;
    fs::path saved;
};

TEST_F(SolverExample, Nrel5mwInitialisationSizesTheMultiplierMatrix) {
    multibodyproto::strc = structur_type{};
    structure_test::captured_log log(dir);
    multibodyproto::readinput("nrel5mw.wmx");
    multibodyproto::initialize();
    // Cleared ahead of the checks, since a failing ASSERT_EQ leaves the function at once.
    quenmarglobals::error_flag = false;
    EXPECT_EQ(esys::nesys, 0);
    // Fatal on mismatch, because the sizes below are only meaningful for this count.
    ASSERT_EQ(constraint_typesnvars::nceq, 53);
    // The matrix is square, with one row and one column per constraint equation; lg has one entry
    // for each.
    EXPECT_EQ(solver::gmg.size(1), 53);
    EXPECT_EQ(solver::gmg.size(2), 53);
    EXPECT_EQ(solver::lg.size(1), 53);
}

}  // namespace
