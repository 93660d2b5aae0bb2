// Analyses asked for after the translation of the model stopped on an error
// (the program goes on with the commands of the analysis block): the
// analysis model is built in part, so the steady state, the structural modal
// analysis, the stability analysis and the modal coordinates refuse it with
// an error line of their own after the translation's, instead of reading the
// substructures, points and matrices that were never made.
#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_stability_mod.h"
#include "analysis/compute_steadystate_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_translator_mod.h"
#include "tests/analysis/translation_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace translation_test;

class FailedTranslation : public ::testing::Test {
protected:
    void TearDown() override {
        model_translator_mod::translation_failed = false;
        model_translator_mod::deallocate_model();
        system_data::opstate_mat.deallocate();
        quenmarglobals::error_flag = false;
    }
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

TEST_F(FailedTranslation, AnalysesRefuseTheModelBuiltInPart) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    m.set_points({{11.4, 0.0, 1.2671}});
    m.flex(3).elem(2).section.x_cg = 1e-12;  // the shaft is not axisymmetric
    model_data::substructure.deallocate();
    system_data::opstate_mat.deallocate();
    model_translator_mod::tarvik2_model_translation();
    ASSERT_TRUE(quenmarglobals::error_flag);
    ASSERT_TRUE(log.has("Error: The elements of main_body shaft must axisymmetric.\n"));

    quenmarglobals::error_flag = false;
    compute_steadystate_mod::start_compute_steadystate();
    compute_steadystate_mod::compute_steadystate();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the steady state cannot be computed: the translation of the model into the analysis "
                        "model stopped on an error.\n"));
    EXPECT_FALSE(log.has("Processing computation"));
    EXPECT_FALSE(quenmarglobals::runcomputation);

    quenmarglobals::error_flag = false;
    system_data::npoints = 1;
    system_data::modal_vs_wind = false;
    system_data::blade_only = false;
    result_data::nmodes = 10;
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the structural modal analysis cannot be computed: the translation"));
    EXPECT_FALSE(log.has("Processing computation"));

    quenmarglobals::error_flag = false;
    system_data::turbine_basis = false;
    result_data::naemodes = 10;
    compute_eigensol_mod::type_eigensol = "AEROELASTIC";
    compute_stability_mod::start_compute_stability();
    compute_stability_mod::compute_stability();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the stability analysis cannot be computed: the translation"));
    EXPECT_FALSE(log.has("Computing the structural modes"));
    EXPECT_FALSE(quenmarglobals::runcomputation);

    quenmarglobals::error_flag = false;
    model_reduction_mod::setup_phi_indices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the modal coordinates of the substructures cannot be computed: the translation"));
}

}  // namespace
