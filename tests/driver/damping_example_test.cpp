// Rayleigh reference damping of the example turbine, after the program's own
// reading, initialisation and model translation: the element damping of its
// bodies with the spectral blocks of the tower and blade bodies, which carry
// target logarithmic decrements.
#include <cmath>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_structural_matrices_mod.h"
#include "driver_test_support.h"
#include "tests/support/example_translation.h"

namespace {

using driver_test::DriverTest;

class ExampleDamping : public DriverTest {};

TEST_F(ExampleDamping, RayleighReferenceIsFiniteAndSymmetricWithTheSpectralBlocks) {
    ASSERT_TRUE(test_support::translate_example_turbine(TARVIK_SOURCE_DIR)) << driver_test::read_file(log_path_);
    const int n = system_data::ndofs;
    ASSERT_GT(n, 100);
    system_data::blade_only = false;
    ASSERT_FALSE(system_data::rayleigh_damp_calculated);
    model_structural_matrices_mod::init_struct_damp_rayleigh();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(system_data::rayleigh_damp_calculated);
    EXPECT_FALSE(system_data::rayleigh_damp_blade_only_calculated);
    const auto& c = system_data::opstate_mat(0).tcelas;
    double norm = 0.0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            ASSERT_TRUE(std::isfinite(c(i, j))) << i << "," << j;
            norm = std::max(norm, std::abs(c(i, j)));
        }
    ASSERT_GT(norm, 0.0);
    // Symmetric up to the rounding of the spectral product M (S M), whose modal
    // sum S grows with the high modes' frequencies over their small masses.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i < j; ++i) ASSERT_NEAR(c(i, j), c(j, i), 1e-8 * norm) << i << "," << j;
    // Bodies with decrements carry their spectral matrix on their diagonal block.
    int spectral = 0;
    for (int s = 1; s <= 3; ++s)
        for (const auto& body : model_data::substructure(s).body_data) {
            if (body.nlog_decrements < 1) continue;
            ++spectral;
            EXPECT_FALSE(body.update_spectral_dmp);
            const int f = body.idof_first + body.nbear;
            const int nb = body.ndofs - body.nbear;
            double largest = 0.0;
            for (int jj = 1; jj <= nb; ++jj)
                for (int ii = 1; ii <= nb; ++ii) {
                    ASSERT_EQ(c(f + ii - 1, f + jj - 1), body.spectral_dmp_mat(ii, jj));
                    largest = std::max(largest, std::abs(body.spectral_dmp_mat(ii, jj)));
                }
            EXPECT_GT(largest, 0.0);
        }
    EXPECT_GE(spectral, 2);
    const std::string log = driver_test::read_file(log_path_);
    EXPECT_EQ(log.find("Damping matrix not set up"), std::string::npos);
    EXPECT_NE(log.find("********************* Computing structural damping (Rayleigh) *********************"),
              std::string::npos);
}

}  // namespace
