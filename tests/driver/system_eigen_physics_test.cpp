// The system eigenanalysis of the clamped tower (tests/data/physics, gravity
// off in every main body), read, initialised and run at rest through the time
// loop, against the structural modal analysis that the program writes for the
// same model.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "driver/tarvik2s_driver.h"
#include "driver_test_support.h"
#include "model/general/global_vars.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/support/host_model.h"

namespace {

using driver_test::DriverTest;

constexpr double two_pi = 6.283185307179586;

class SystemEigenPhysics : public DriverTest {
protected:
    std::string copy_model() {
        const std::string work = copy_physics_models();
        const std::string model = driver_test::without_gravity(driver_test::read_file(work + "/clamped_tower.wmx"));
        int n = 0;
        for (std::size_t at = model.find("gravity 0.0;"); at != std::string::npos; at = model.find("gravity 0.0;", at + 1))
            ++n;
        EXPECT_EQ(n, 4);  // tower, shaft, hub1, blade1; the copies take theirs along
        std::ofstream(work + "/tower0.wmx", std::ios::binary) << model;
        return work;
    }
};

TEST_F(SystemEigenPhysics, ClampedTowerAgreesWithTheStructuralModalAnalysis) {
    const std::string work = copy_model();
    driver_test::run_model_ok(work, "tower0.wmx", path("console.txt"));
    const std::vector<double> program =
        driver_test::eigenvalue_frequencies(work + "/tower0_Eigenvalues_Eigenvalues_struc_ops_1.dat");
    ASSERT_GE(program.size(), 5u);

    // The same model in this process, a few steps at rest, then every body.
    const std::string host = path("host.wmx");
    std::ofstream(host) << "begin simulation;\n  time_stop 0.03;\n  begin newmark;\n    deltat 0.01;\n"
                           "  end newmark;\nend simulation;\nexit;\n";
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(work);
    multibodyproto::readinput("tower0.wmx");
    test_support::run_host(host);
    std::filesystem::current_path(saved);
    ASSERT_FALSE(quenmarglobals::error_flag);
    EXPECT_GE(global_vars::global.time, 0.03 - 1e-12);

    modalsys::modalsys_type sys;
    const structur_type& st = *structure_typesnvars::gpstrc;
    sys.ibody_subset.allocate(st.nbody);
    for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
    modalsys::modalsys_defsys(sys);
    modalsys::modalsys_solve(sys, false, sys.nind);
    // The tower's two first bending pairs and its first torsion.
    for (int k = 1; k <= 5; ++k) {
        const double f = (*sys.eval)(k).imag() / two_pi;
        EXPECT_NEAR(f / program[static_cast<std::size_t>(k - 1)], 1.0, 1.0e-4) << "mode " << k;
    }
}

}  // namespace
