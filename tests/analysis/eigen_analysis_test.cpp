// Structural modal and stability analyses over their points: the paths that
// end before a system is built (too many modes, a point count the model
// cannot serve, no points), the counts of the modal problem and the settings
// given back after a failed structural pass.
#include <gtest/gtest.h>

#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_stability_mod.h"
#include "tests/support/test_files.h"

namespace {

// Drives the modal and stability analyses through their start and compute calls on a model that
// has counts but no matrices, so the runs must end before a system is assembled. SetUp gives the
// globals a small valid configuration, and a test changes the one or two values that steer the run
// to its early exit. The outcome is read from the run flags, the log text and the sizes of the
// result arrays. The start call has to come before the compute call, which otherwise handles no
// points.
class EigenAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        model_data::nopstate = 4;
        model_data::substructure.deallocate();
        model_data::substructure.allocate(3);
        model_data::substructure(3).opstate.allocate(bnd{0, model_data::nopstate});
        // Substructure 3 carries the counts of one blade, 3 modal coordinates and 30 DOFs, against
        // 11 and 90 for the whole turbine below. The different numbers reveal which set an
        // analysis used.
        model_data::substructure(3).nphis = 3;
        model_data::substructure(3).ndofs = 30;
        system_data::nphis = 11;
        system_data::ndofs = 90;
        system_data::npoints = 1;
        system_data::blade_only = false;
        system_data::include_controller = false;
        system_data::modal_vs_wind = false;
        system_data::turbine_basis = false;
        system_data::blade_basis = false;
        system_data::quasi_steady_ds = false;
        system_data::dyninflow = 0;
        system_data::naerostates_ds = 0;
        system_data::naerostates_di = 0;
        system_data::naeroforces = 0;
        result_data::nmodes = 10;
        result_data::naemodes = 10;
        quenmarglobals::error_flag = false;
        // Starts false so that a true value after the run must come from the analysis itself.
        quenmarglobals::can_draw = false;
    }
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

TEST_F(EigenAnalysis, ModalTooManyModesLeavesZeroResultsAndEndsTheRun) {
    system_data::npoints = 3;
    result_data::nmodes = 20;
    // The limit is the number of modal coordinates, so 20 requested modes exceed 12. The
    // first-order system has two states per coordinate, hence ndim = 24.
    system_data::nphis = 12;
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_TRUE(log.has("ERROR: Too many modes requested  20, but maximum is  12\n"));
    EXPECT_FALSE(log.has("...done"));
    EXPECT_EQ(system_data::ndim, 24);
    // The results are allocated and zeroed although the run fails, with the requested 20 modes as
    // first extent, so a later reader finds zeros and not stale or absent arrays.
    ASSERT_TRUE(result_data::modalfreq.allocated());
    EXPECT_EQ(result_data::modalfreq.size(1), 20);
    EXPECT_EQ(result_data::realmode.size(1), 90);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(result_data::modalfreq(1, p), 0.0);
    EXPECT_EQ(compute_eigensol_mod::noffset, 0);
}

TEST_F(EigenAnalysis, ModalBladeOnlyCountsOneBlade) {
    system_data::blade_only = true;
    system_data::blade_basis = true;
    system_data::turbine_basis = true;
    result_data::nmodes = 4;  // one blade has 3 modal coordinates
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_EQ(compute_eigensol_mod::nphis_modal, 3);
    EXPECT_EQ(compute_eigensol_mod::ndofs_modal, 30);
    EXPECT_EQ(system_data::ndim, 6);
    // A blade-only run withdraws the blade basis and leaves the turbine basis as it was; the
    // failed run does not set the flag again.
    EXPECT_FALSE(system_data::blade_basis);
    EXPECT_TRUE(system_data::turbine_basis);
    EXPECT_EQ(result_data::realmode.size(1), 90);  // all DOFs of the model
    EXPECT_TRUE(log.has("ERROR: Too many modes requested   4, but maximum is   3\n"));
}

TEST_F(EigenAnalysis, ModalWithoutPointsLogsDoneAndEnds) {
    // Zero points is a valid request: the loop has nothing to do, yet the store is still sized,
    // with 2 * 11 = 22 rows and no computations, and the run counts as successful.
    system_data::npoints = 0;
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_TRUE(log.has("\n ...done\n"));
    EXPECT_FALSE(log.has("Processing computation"));
    EXPECT_EQ(system_data::ceval.size(2), 0);
    EXPECT_EQ(system_data::cevecs.size(1), 22);
}

TEST_F(EigenAnalysis, ModalWithoutStartComputesNothingAndStaysOpen) {
    system_data::npoints = 2;
    // SetUp does not touch this flag, so it is cleared here to stand for a run that was never
    // started. The closing log line still appears, but can_draw stays false.
    quenmarglobals::runcomputation = false;
    compute_modal_mod::compute_modal();
    EXPECT_TRUE(log.has(" ...done"));
    EXPECT_FALSE(log.has("Processing computation"));
    EXPECT_FALSE(quenmarglobals::can_draw);
    EXPECT_EQ(system_data::inow, 0);
}

TEST_F(EigenAnalysis, ModalOverMorePointsThanOperationalStatesIsRefused) {
    // Points are tied to operational states in this mode, so npoints may not exceed nopstate, here
    // 4. The refusal comes before the basis flag is cleared.
    system_data::modal_vs_wind = true;
    system_data::npoints = 5;  // four operational points
    system_data::turbine_basis = true;
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: "));
    EXPECT_FALSE(log.has("Processing computation"));
    EXPECT_TRUE(system_data::turbine_basis);  // nothing began
    EXPECT_FALSE(quenmarglobals::runcomputation);
}

TEST_F(EigenAnalysis, StabilityStructuralPassTooManyModesRestoresTheController) {
    system_data::include_controller = true;
    // With turbine_basis false, the stability analysis first needs a structural pass, which works
    // through the same global settings. The asserts below check that the controller switch, the
    // sweep mode and this type string have their earlier values again although the pass failed.
    compute_eigensol_mod::type_eigensol = "AEROELASTIC";
    // One more than the 11 modal coordinates, so the structural pass is refused.
    result_data::naemodes = 12;
    compute_stability_mod::start_compute_stability();
    compute_stability_mod::compute_stability();
    EXPECT_TRUE(log.has("******************* Computing closed_loop properties *******************\n"));
    EXPECT_TRUE(log.has("ERROR: Too many modes requested  12, but maximum is  11\n"));
    EXPECT_FALSE(log.has("Computing the structural modes"));
    EXPECT_TRUE(system_data::include_controller);
    EXPECT_FALSE(system_data::modal_vs_wind);
    // The failed pass produced no basis, so the flag must not claim one.
    EXPECT_FALSE(system_data::turbine_basis);
    EXPECT_EQ(compute_eigensol_mod::type_eigensol, "AEROELASTIC");
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
}

TEST_F(EigenAnalysis, StabilityAerodynamicOffsetByInflowAndStallModels) {
    struct row {
        int dyninflow;
        bool quasi_steady_ds;
        int noffset;
    };
    // An existing turbine basis makes the structural pass unnecessary, so the run goes straight to
    // its own counts.
    system_data::turbine_basis = true;
    system_data::naerostates_ds = 7;
    system_data::naerostates_di = 5;
    result_data::naemodes = 12;  // fails after the counts, before any point
    // The inflow states count when dyninflow is 2, and the stall states count unless
    // quasi_steady_ds is set. With 5 and 7 states the rows give 5, 7, 0 and 5 + 7 = 12; for the
    // last one ndim is 22 + 12 = 34.
    for (const row r : {row{2, true, 5}, row{1, false, 7}, row{0, true, 0}, row{2, false, 12}}) {
        system_data::dyninflow = r.dyninflow;
        system_data::quasi_steady_ds = r.quasi_steady_ds;
        compute_stability_mod::start_compute_stability();
        compute_stability_mod::compute_stability();
        EXPECT_EQ(compute_eigensol_mod::noffset, r.noffset) << r.dyninflow;
        EXPECT_EQ(system_data::ndim, 22 + r.noffset) << r.dyninflow;
        // The point count follows nopstate and replaces the 1 from SetUp.
        EXPECT_EQ(system_data::npoints, 4);
        EXPECT_EQ(result_data::aeroelas_freq.size(1), 12);
        // The stall results keep room for all 7 states even in the rows where the quasi-steady
        // model leaves them out of the system.
        EXPECT_EQ(result_data::aerodyn_ds_remo.size(1), 7);
    }
    EXPECT_FALSE(log.has("Computing the structural modes"));
    EXPECT_FALSE(log.has("Processing computation"));
}

TEST_F(EigenAnalysis, StabilityWithoutOperationalPointsSucceeds) {
    model_data::nopstate = 0;
    system_data::turbine_basis = true;
    compute_stability_mod::start_compute_stability();
    compute_stability_mod::compute_stability();
    // The heading says stability because the controller is off; with it on, the same analysis
    // announces closed_loop.
    EXPECT_TRUE(log.has("******************* Computing stability properties *******************\n"));
    EXPECT_TRUE(log.has("\n ...done\n"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_EQ(system_data::ceval.size(2), 0);
}

TEST_F(EigenAnalysis, StabilityInitTwiceTakesTheSecondCounts) {
    model_data::nopstate = 3;
    result_data::naemodes = 2;
    compute_stability_mod::init_compute_stability();
    // A nonzero value written between the two calls shows that the second one allocates and clears
    // the array anew, not merely enlarging it around old results.
    result_data::aeroelas_freq(1, 1) = 4.0;
    model_data::nopstate = 5;
    result_data::naemodes = 6;
    system_data::naeroforces = 9;
    compute_stability_mod::init_compute_stability();
    EXPECT_EQ(system_data::npoints, 5);
    EXPECT_EQ(result_data::aeroelas_freq.size(1), 6);
    EXPECT_EQ(result_data::force_immo.size(1), 9);
    EXPECT_EQ(result_data::aeroelas_freq(1, 1), 0.0);
}

}  // namespace
