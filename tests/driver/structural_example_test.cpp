// Structural matrices of an operational point of the example turbine, after
// the program's own reading, initialisation and model translation.
#include <cmath>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/model_structural_matrices_mod.h"
#include "driver_test_support.h"
#include "tests/support/example_translation.h"

namespace {

using driver_test::DriverTest;

class ExampleStructure : public DriverTest {};

TEST_F(ExampleStructure, MatricesOfAPointAreFiniteAndSymmetric) {
    ASSERT_TRUE(test_support::translate_example_turbine(TARVIK_SOURCE_DIR)) << driver_test::read_file(log_path_);
    ASSERT_GE(model_data::nopstate, 1);
    const int n = system_data::ndofs;
    ASSERT_GT(n, 100);
    // The damping reference taken as available: the element damping of the
    // bodies is another routine's; no target decrements.
    system_data::rayleigh_damp_calculated = true;
    for (int s = 1; s <= 3; ++s)
        for (int b = 1; b <= model_data::substructure(s).nbodies; ++b)
            model_data::substructure(s).body_data(b).nlog_decrements = 0;
    system_data::verbose = 1;
    quenmarglobals::error_flag = false;
    int iop = 1;
    model_structural_matrices_mod::setup_structural_matrices_3b(iop);
    const auto& op = system_data::opstate_mat(1);
    EXPECT_TRUE(op.setup_done);
    double norm_m = 0.0, norm_k = 0.0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            for (const auto* x : {&op.tm, &op.tc, &op.tcelas, &op.tk, &op.tkelas})
                ASSERT_TRUE(std::isfinite((*x)(i, j))) << i << "," << j;
            norm_m = std::max(norm_m, std::abs(op.tm(i, j)));
            norm_k = std::max(norm_k, std::abs(op.tkelas(i, j)));
        }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i < j; ++i) {
            EXPECT_NEAR(op.tm(i, j), op.tm(j, i), 1e-12 * norm_m) << i << "," << j;
            EXPECT_NEAR(op.tkelas(i, j), op.tkelas(j, i), 1e-12 * norm_k) << i << "," << j;
        }
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isfinite(system_data::fint0(i)));
    // Kinetic energy is positive for every motion: the mass matrix, scaled to
    // a unit diagonal, has a Cholesky factor. The nacelle sits off the tower
    // top along two axes, where a missing offset product makes it indefinite.
    {
        std::vector<double> scaled(static_cast<std::size_t>(n) * n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                scaled[static_cast<std::size_t>(j - 1) * n + (i - 1)] =
                    op.tm(i, j) / std::sqrt(op.tm(i, i) * op.tm(j, j));
        int info = 0;
        dpotrf_("U", &n, scaled.data(), &n, &info);
        EXPECT_EQ(info, 0) << "the mass matrix is not positive definite";
    }
    const auto& op3 = model_data::substructure(3).opstate(1);
    // The reference turbine's rotor (three blades and hub) has about
    // 3.876e7 kg m^2 about the shaft.
    EXPECT_NEAR(op3.rotor_inertia, 3.876e7, 0.02 * 3.876e7);
    EXPECT_GT(op3.generator_inertia, 0.0);
    const auto lines = log_lines();
    int inertia_lines = 0, timing_lines = 0;
    for (const auto& l : lines) {
        inertia_lines += l.find("Total rotor inertia ") != std::string::npos;
        timing_lines += l.find("Time used in setting up structural matrices:") != std::string::npos;
    }
    EXPECT_EQ(inertia_lines, 1);
    EXPECT_EQ(timing_lines, 0);

}

}  // namespace
