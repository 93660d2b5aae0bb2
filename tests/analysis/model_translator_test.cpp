// Release of the analysis matrices before the model is translated again.
#include <gtest/gtest.h>

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_translator_mod.h"

namespace {

TEST(AnalysisMatrices, ReleaseLeavesNothingBehind) {
    using namespace system_data;
    opstate_mat.allocate(bnd{0, 2});
    opstate_mat(1).tm.allocate(4, 4);
    opstate_mat(2).phi_mat.allocate(4, 2);  // a reduction basis goes too; point 0 has none
    fint0.allocate(4);
    fext0.allocate(4);
    aero_tc.allocate(3, 4);
    aero_fmat_beta.allocate(2, 2);
    bearing_moment_bmat.allocate(4, 1);
    operation_data.allocate(3, 2);
    rayleigh_damp_calculated = true;
    rayleigh_damp_blade_only_calculated = true;
    quenmarglobals::error_flag = false;

    model_translator_mod::deallocate_matrices();
    EXPECT_FALSE(opstate_mat.allocated());
    EXPECT_FALSE(fint0.allocated());
    EXPECT_FALSE(fext0.allocated());
    EXPECT_FALSE(aero_tc.allocated());
    EXPECT_FALSE(aero_fmat_beta.allocated());
    EXPECT_FALSE(bearing_moment_bmat.allocated());
    EXPECT_FALSE(rayleigh_damp_calculated);
    EXPECT_FALSE(rayleigh_damp_blade_only_calculated);
    EXPECT_TRUE(operation_data.allocated());  // the operational points are not analysis matrices

    // A second release, with nothing left to release, changes nothing.
    model_translator_mod::deallocate_matrices();
    EXPECT_FALSE(opstate_mat.allocated());
    EXPECT_FALSE(quenmarglobals::error_flag);
    operation_data.deallocate();
}

}  // namespace
