// The stability analysis of a model without operational points (an
// operational data file whose count is 0): its modes are sorted against the
// structural modes of point 1, which does not exist, so it stops with an
// error line that says so before it touches the matrices of any point.
#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_stability_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

class StabilityWithoutPoints : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::build_analysis_model({{}, {}, {}}, 0);
        system_data::opstate_mat.deallocate();
        system_data::opstate_mat.allocate(bnd{0, 0});
        system_data::rayleigh_damp_calculated = true;
        system_data::include_controller = false;
        system_data::modal_vs_wind = false;
        system_data::turbine_basis = false;
        system_data::blade_basis = false;
        system_data::quasi_steady_ds = false;
        system_data::dyninflow = 0;
        system_data::nphis = 0;
        system_data::ndofs = 0;
        system_data::naerostates_ds = system_data::naerostates_di = system_data::naeroforces = 0;
        result_data::naemodes = 0;
        compute_eigensol_mod::type_eigensol = "AEROELASTIC";
        quenmarglobals::error_flag = false;
        quenmarglobals::can_draw = false;
    }
    void TearDown() override {
        system_data::opstate_mat.deallocate();
        quenmarglobals::error_flag = false;
    }
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

TEST_F(StabilityWithoutPoints, StopsWithAnErrorLineNamingTheCount) {
    for (const bool blade : {false, true}) {
        system_data::blade_only = blade;
        quenmarglobals::error_flag = false;
        compute_stability_mod::start_compute_stability();
        compute_stability_mod::compute_stability();
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_TRUE(log.has("Error: the stability analysis sorts its modes by the structural modes of operational "
                            "point 1, but the model has   0 operational states (the count of the operational data "
                            "file).\n"));
        EXPECT_FALSE(log.has("Computing the structural modes for the first operational point"));
        EXPECT_FALSE(log.has("Processing computation"));
        EXPECT_FALSE(system_data::turbine_basis);
        EXPECT_FALSE(system_data::blade_basis);
        EXPECT_FALSE(quenmarglobals::runcomputation);
        EXPECT_FALSE(system_data::amat.allocated());
    }
}

}  // namespace
