// Reduced coordinates and the structural linear system of an operational
// point of the example turbine, after the program's own reading,
// initialisation and model translation.
#include <cmath>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "driver_test_support.h"
#include "tests/support/example_translation.h"

namespace {

using driver_test::DriverTest;

class ExampleTotalSystem : public DriverTest {};

TEST_F(ExampleTotalSystem, CoordinateOverviewAndStructuralSystemOfAPoint) {
    ASSERT_TRUE(test_support::translate_example_turbine(TARVIK_SOURCE_DIR)) << driver_test::read_file(log_path_);
    ASSERT_GE(model_data::nopstate, 1);
    system_data::verbose = 1;
    model_reduction_mod::setup_phi_indices();
    EXPECT_FALSE(model_reduction_mod::model_red_error);
    const auto lines = log_lines();
    int banner = 0, errors = 0;
    for (const auto& l : lines) {
        banner += l == "********************* Overview of system DOFs after locking substructure *********************";
        errors += l.find("ERROR") != std::string::npos;
    }
    EXPECT_EQ(banner, 1);
    EXPECT_EQ(errors, 0);
    const int np = system_data::nphis;
    ASSERT_GT(np, 10);
    ASSERT_LT(np, system_data::ndofs);

    // The damping reference taken as available; no target decrements.
    system_data::rayleigh_damp_calculated = true;
    for (int s = 1; s <= 3; ++s)
        for (int b = 1; b <= model_data::substructure(s).nbodies; ++b)
            model_data::substructure(s).body_data(b).nlog_decrements = 0;
    system_data::include_controller = false;
    quenmarglobals::error_flag = false;
    model_total_system_mod::setup_total_system_matrices_3b(1, np, system_data::ndofs, 0, 0, true, true);
    EXPECT_FALSE(model_reduction_mod::model_red_error) << driver_test::read_file(log_path_);
    EXPECT_EQ(system_data::ndim, 2 * np);
    const auto& a = system_data::amat;
    ASSERT_EQ(a.size(1), 2 * np);
    // Body eigenvectors are mass-orthogonal: two elastic coordinates of the
    // same body couple in M^-1 only through the other bodies, weakly.
    const auto& body = model_data::substructure(1).body_data(1);
    const int p1 = body.iphi_first + body.nbear;
    const auto& minv = system_data::vtmtotv;
    EXPECT_NEAR(minv(p1, p1 + 1), 0.0, 1e-6 * std::abs(minv(p1, p1)));
    for (int j = 1; j <= 2 * np; ++j)
        for (int i = 1; i <= 2 * np; ++i) ASSERT_TRUE(std::isfinite(a(i, j))) << i << "," << j;
    for (int i = 1; i <= np; ++i) EXPECT_EQ(a(i, np + i), 1.0);
    model_reduction_mod::deallocate_openloop_matrices();
}

}  // namespace
