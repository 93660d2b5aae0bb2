// Steady-state solution of a point and the sweep over the operational points
// on a small rotor held in memory.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/compute_steadystate_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "tests/support/rotor_model.h"
#include "tests/support/test_files.h"

namespace {

// Each test builds its own model, because the cases differ in number of points and in aerodynamic
// sections. The solver reads its inputs from global data, so what a test sets there stays until
// TearDown puts it back.
class SteadyState : public ::testing::Test {
protected:
    // Allocation follows the degree-of-freedom count, so ndofs is set before allocate_matrices.
    // The point matrices run from 0 to nopstate: slot 0 is the reference state and gets its
    // kinematics too, which means a model with nopstate = 0 still has one slot. A test may call
    // this twice, hence the deallocation first.
    void build(const std::vector<double>& radii, int nopstate) {
        test_support::build_rotor_model(radii, 63.0, 8.0, 1.2, nopstate);
        // The analysis matrices allocated and the kinematics computed, as the translation leaves them.
        system_data::ndofs = model_data::ndofs_global;
        model_translator_mod::deallocate_matrices();
        system_data::opstate_mat.allocate(bnd{0, nopstate});
        for (int iop = 0; iop <= nopstate; ++iop) model_kinematics_mod::element_position_rotation(iop);
        model_translator_mod::allocate_matrices();
        system_data::fext0.deallocate();
        system_data::include_torsiondeform = true;
        system_data::verbose = 0;
        system_data::compute_grads = false;
        model_dynamic_stall_mod::initial_ds_data();
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        // A default-constructed limits object undoes the zero iteration limit or the huge
        // tolerance of a test, which would otherwise carry over into later tests of the same
        // program.
        system_data::steady_state_convergence_limits = convergence_limits_type{};
        system_data::include_torsiondeform = true;
        system_data::verbose = 0;
        quenmarglobals::error_flag = false;
        quenmarglobals::runcomputation = false;
    }
    // Returns a reference into the last body of substructure 3, so tests can seed a section before
    // the solve and read the result from the same place.
    aerosec_state_type& state(int i, int iop = 1) {
        auto& sub = model_data::substructure(3);
        return sub.opstate(iop).body_aero_state(sub.nbodies).aerosec_state(i);
    }
    test_support::scratch_dir dir_;
};

TEST_F(SteadyState, IterationLimitOfZeroFailsTheFirstOuterIteration) {
    build({20.0, 40.0}, 1);
    test_support::captured_log log(dir_);
    system_data::steady_state_convergence_limits.steady_max_iterations = 0;
    // A marker value: the completion steps would overwrite it with torque times rotor speed.
    model_data::substructure(3).opstate(1).aero_power = 123.0;
    int iop = 1;
    compute_bem_eqs_mod::compute_steadystate_solution(iop);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log.lines().back(), " ERROR in steady state computation. No convergence, outer iteration  1");
    // The completion steps did not run.
    EXPECT_EQ(model_data::substructure(3).opstate(1).aero_power, 123.0);
    EXPECT_TRUE(system_data::blade_only);
}

TEST_F(SteadyState, HugeToleranceRunsOnlyTheCompletionSteps) {
    build({20.0, 40.0}, 1);
    test_support::captured_log log(dir_);
    // Any residual is below this tolerance, so no iteration changes the seeded state and the
    // expected results follow from the seeds alone.
    system_data::steady_state_convergence_limits.steady_tolerance = 1e9;
    system_data::verbose = 1;
    auto& op = model_data::substructure(3).opstate(1);
    op.torque = 2.0e6;
    // Nonzero seeds show that the gradients are actively cleared and not just left at zero.
    state(1).dcl_dbeta = state(1).dcd_dbeta = state(1).dcm_dbeta = 7.0;
    state(1).axial_induction = 0.2;
    state(2).axial_induction = 0.3;
    // A steady state of the sections as the BEM solution would leave it.
    for (int i = 1; i <= 2; ++i) {
        state(i).aoa = 0.1;
        state(i).v_rel = 30.0;
    }
    int iop = 1;
    compute_bem_eqs_mod::compute_steadystate_solution(iop);
    // Power is torque times the rotor speed of 1.2 given in build, 2.4e6 here. The mean induction
    // is (0.2 + 0.3) / 2 = 0.25.
    EXPECT_DOUBLE_EQ(op.aero_power, 2.0e6 * 1.2);
    EXPECT_DOUBLE_EQ(op.mean_induction, 0.25);
    // Without a flap the flap gradients are zero.
    EXPECT_EQ(state(1).dcl_dbeta, 0.0);
    EXPECT_EQ(state(1).dcm_dbeta, 0.0);
    // No iteration lines; the timing line ends the log.
    EXPECT_FALSE(log.has("iter. no.:"));
    const std::string last = log.lines().back();
    EXPECT_EQ(last.rfind("Time used for steady state computations:", 0), 0u);
    // The label has 40 characters and 12 more follow it. The measured time varies between runs, so
    // the length is checked and not the number.
    EXPECT_EQ(last.size(), 40u + 10u + 2u);
}

TEST_F(SteadyState, SweepOverNoPointsOrAStoppedRun) {
    build({}, 0);
    test_support::captured_log log(dir_);
    system_data::turbine_basis = system_data::blade_basis = true;
    quenmarglobals::runcomputation = true;
    compute_steadystate_mod::compute_steadystate();
    EXPECT_EQ(log.lines(), std::vector<std::string>{" ...done"});
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_FALSE(system_data::turbine_basis);
    EXPECT_FALSE(system_data::blade_basis);

    // The log still holds the first sweep's lines, so a second " ...done" brings the count to 2. A
    // stopped run skips its points but still resets the basis flag.
    build({}, 2);
    system_data::turbine_basis = true;
    quenmarglobals::runcomputation = false;
    compute_steadystate_mod::compute_steadystate();
    EXPECT_FALSE(log.has("Processing computation no."));
    EXPECT_EQ(log.count(" ...done"), 2);
    EXPECT_FALSE(system_data::turbine_basis);
}

TEST_F(SteadyState, SweepSeedsEachPointWithThePreviousDeflection) {
    build({}, 3);
    test_support::captured_log log(dir_);
    system_data::steady_state_convergence_limits.steady_tolerance = 1e9;
    auto& sub = model_data::substructure(3);
    sub.opstate(1).body_kine(1).element_kine(2).steady_dofs(3) = 0.01;
    // This seed must be lost: point 3 starts from point 2, which itself started from the 0.01 of
    // point 1.
    sub.opstate(3).body_kine(1).element_kine(2).steady_dofs(3) = 0.5;
    // Marking the matrices as set up lets the loop after the sweep show that setup_done is
    // withdrawn at each point.
    for (int k = 1; k <= 3; ++k) system_data::opstate_mat(k).setup_done = system_data::opstate_mat(k).full_model_done = true;
    quenmarglobals::runcomputation = true;
    compute_steadystate_mod::compute_steadystate();
    EXPECT_EQ(sub.opstate(2).body_kine(1).element_kine(2).steady_dofs(3), 0.01);
    EXPECT_EQ(sub.opstate(3).body_kine(1).element_kine(2).steady_dofs(3), 0.01);
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(system_data::opstate_mat(k).setup_done);
    // With verbose at 0 a converged point writes one line, so index 2 is the line of point 3.
    EXPECT_EQ(log.lines()[0], "Processing computation no.  1 of  3");
    EXPECT_EQ(log.lines()[2], "Processing computation no.  3 of  3");
    EXPECT_EQ(log.lines().back(), " ...done");
    EXPECT_FALSE(quenmarglobals::runcomputation);

    compute_steadystate_mod::start_compute_steadystate();
    EXPECT_TRUE(quenmarglobals::runcomputation);
    EXPECT_EQ(log.lines().back(), "********************* Computing steady states *********************");
    compute_steadystate_mod::done_compute_steadystate();
    EXPECT_FALSE(quenmarglobals::runcomputation);
}

}  // namespace
