// A linear system whose build fails in a stage that reports through the error
// flag alone (here an external system without the matrices it needs): the
// build leaves the failure in the reduction flag, and the eigen-analyses
// stop at that point instead of solving and storing its modes.
#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_stability_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "model/modules/esys.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

const char* const service_line =
    "Error: external system broken has fewer than 6 degrees of freedom or no matrices of its size;"
    " it cannot join the structural matrices.\n";

class FailedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // A model without bodies and two operational points; the only failing
        // stage is the external system.
        test_support::build_analysis_model({{}, {}, {}}, 2);
        system_data::opstate_mat.deallocate();
        system_data::opstate_mat.allocate(bnd{0, 2});
        system_data::rayleigh_damp_calculated = true;
        system_data::blade_only = false;
        system_data::include_controller = false;
        system_data::modal_vs_wind = true;
        system_data::turbine_basis = false;
        system_data::quasi_steady_ds = false;
        system_data::dyninflow = 0;
        system_data::nphis = 0;
        system_data::ndofs = 0;
        system_data::naerostates_ds = system_data::naerostates_di = system_data::naeroforces = 0;
        system_data::npoints = 2;
        result_data::nmodes = 0;
        result_data::naemodes = 0;
        esys::esyss.deallocate();
        esys::esyss.allocate(1);
        esys::esyss(1).name = "broken";
        esys::nesys = 1;
        quenmarglobals::error_flag = false;
        quenmarglobals::can_draw = false;
    }
    void TearDown() override {
        esys::nesys = 0;
        esys::esyss.deallocate();
        system_data::opstate_mat.deallocate();
        quenmarglobals::error_flag = false;
    }
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

TEST_F(FailedBuild, FlagOnlyStageIsAFailedBuild) {
    model_total_system_mod::setup_total_system_matrices_3b(1, 0, 0, 0, 0, true, true);
    EXPECT_TRUE(model_reduction_mod::model_red_error);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(service_line));
    model_reduction_mod::deallocate_openloop_matrices();

    // Without the external system the same build succeeds.
    esys::nesys = 0;
    quenmarglobals::error_flag = false;
    system_data::opstate_mat(1).setup_done = false;
    model_total_system_mod::setup_total_system_matrices_3b(1, 0, 0, 0, 0, true, true);
    EXPECT_FALSE(model_reduction_mod::model_red_error);
    EXPECT_FALSE(quenmarglobals::error_flag);
    model_reduction_mod::deallocate_openloop_matrices();
}

TEST_F(FailedBuild, ModalAnalysisStopsAtThePointWithoutItsModes) {
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_TRUE(log.has("Processing computation no.  1 of  2\n"));
    EXPECT_TRUE(log.has(service_line));
    EXPECT_FALSE(log.has("Processing computation no.  2"));
    EXPECT_FALSE(log.has("...done"));
    ASSERT_TRUE(system_data::evp_sorted.allocated());
    EXPECT_EQ(system_data::evp_sorted(1), 0);  // no eigen-solution stored for the point
    EXPECT_FALSE(system_data::turbine_basis);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_FALSE(system_data::amat.allocated());
}

TEST_F(FailedBuild, StabilityStructuralPassStopsWithoutABasis) {
    system_data::include_controller = true;
    system_data::modal_vs_wind = false;
    compute_eigensol_mod::type_eigensol = "AEROELASTIC";
    compute_stability_mod::start_compute_stability();
    compute_stability_mod::compute_stability();
    EXPECT_TRUE(log.has("Computing the structural modes for the first operational point for the sorting\n"));
    EXPECT_TRUE(log.has(service_line));
    EXPECT_FALSE(log.has("Processing computation"));
    EXPECT_FALSE(log.has("...done"));
    EXPECT_FALSE(system_data::turbine_basis);
    EXPECT_EQ(system_data::evp_sorted(1), 0);
    // The settings the pass changes hold their entry values again.
    EXPECT_TRUE(system_data::include_controller);
    EXPECT_FALSE(system_data::modal_vs_wind);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_FALSE(system_data::amat.allocated());
}

}  // namespace
