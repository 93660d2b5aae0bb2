// The eigenanalysis of the structure's bodies on the clamped tower of
// tests/data/physics (gravity off in every main body): read, initialised and
// run at rest through the time loop, then analysed undamped and damped. Its
// bending frequencies against the Euler-Bernoulli cantilever, against the
// system eigenanalysis of the same state and against the structural modal
// analysis that the program writes for the same model; the tower split into
// two bodies against the tower of one body.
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
#include "model/modules/modal.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/support/host_model.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;

constexpr double two_pi = 6.283185307179586;

// Data of tests/data/physics/tower_st.dat and clamped_tower.wmx.
constexpr double tower_length = 20.0, tower_m = 100.0, tower_ei = 2.0e11 * 1.0e-3, tower_ri = 0.05;
constexpr int tower_nelem = 10;
constexpr double cantilever_roots[] = {1.8751040687119611, 4.6940911329741746};

class StructureEigenPhysics : public DriverTest {
protected:
    // The physics models with gravity 0 in every main body, as tower0.wmx,
    // and the same with the tower in two bodies, as tower2.wmx.
    std::string copy_models() {
        const std::string work = copy_physics_models();
        std::string model = driver_test::without_gravity(driver_test::read_file(work + "/clamped_tower.wmx"));
        std::ofstream(work + "/tower0.wmx", std::ios::binary) << model;
        const std::string what = "    nbodies 1;\n";
        const std::size_t first = model.find(what);  // the tower's
        model.replace(first, what.size(), "    nbodies 2;\n");
        std::ofstream(work + "/tower2.wmx", std::ios::binary) << model;
        std::ofstream(work + "/host.wmx") << "begin simulation;\n  time_stop 0.03;\n  begin newmark;\n"
                                             "    deltat 0.01;\n  end newmark;\nend simulation;\nexit;\n";
        return work;
    }

    // In a child process: reads the model, runs three steps at rest, then
    // the body eigenanalysis undamped and damped into <stem>_undamped.txt and
    // <stem>_damped.txt and the system eigenanalysis of the same state, whose
    // frequencies (Hz) go one a line to <stem>_system.txt.
    void run_host(const std::string& work, const std::string& model, const std::string& stem) {
        const auto run = [&] {
            if (::chdir(work.c_str()) != 0) std::_Exit(90);
            multibodyproto::readinput(model);
            test_support::run_host("host.wmx");
            if (quenmarglobals::error_flag || global_vars::global.time < 0.03 - 1e-12) std::_Exit(92);
            structur_type& st = *structure_typesnvars::gpstrc;
            modalsys::modalsys_type sys;
            sys.ibody_subset.allocate(st.nbody);
            for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
            modalsys::modalsys_defsys(sys);
            modalsys::modalsys_solve(sys, false, sys.nind);
            {
                std::ofstream out(stem + "_system.txt");
                out.precision(17);
                for (int k = 1; k <= sys.nind; ++k) out << (*sys.eval)(k).imag() / two_pi << '\n';
            }
            modal::modal_do_structure(st, stem + "_undamped.txt", false);
            modal::modal_do_structure(st, stem + "_damped.txt", true);
            std::_Exit(quenmarglobals::error_flag ? 93 : 0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    }

    // Natural frequencies of a result file, in file order, after its header.
    static std::vector<double> natural_frequencies(const std::string& file, std::size_t header) {
        std::vector<double> f;
        const auto lines = read_lines(file);
        for (std::size_t k = header; k < lines.size(); ++k) f.push_back(std::stod(lines[k].substr(29, 12)));
        return f;
    }
    static std::vector<double> numbers(const std::string& file) {
        std::vector<double> v;
        std::ifstream in(file);
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
};

TEST_F(StructureEigenPhysics, ClampedTowerAgainstCantileverSystemAnalysisAndProgram) {
    const std::string work = copy_models();
    driver_test::run_model_ok(work, "tower0.wmx", path("console.txt"));
    const std::vector<double> program =
        driver_test::eigenvalue_frequencies(work + "/tower0_Eigenvalues_Eigenvalues_struc_ops_1.dat");
    ASSERT_GE(program.size(), 5u);

    run_host(work, "tower0.wmx", work + "/one");
    run_host(work, "tower2.wmx", work + "/two");
    const auto undamped = natural_frequencies(work + "/one_undamped.txt", 9);
    const auto damped = natural_frequencies(work + "/one_damped.txt", 8);
    const auto system = numbers(work + "/one_system.txt");
    ASSERT_GE(undamped.size(), 5u);
    ASSERT_GE(damped.size(), 5u);
    ASSERT_GE(system.size(), 5u);

    // Bending 1 twice (equal sections), torsion 1, bending 2 twice. The
    // result file keeps six digits.
    const double h = tower_length / tower_nelem;
    const std::size_t at[2][2] = {{0, 1}, {3, 4}};
    for (int mode = 0; mode < 2; ++mode) {
        const double bl = cantilever_roots[mode];
        const double expected = bl * bl / (two_pi * tower_length * tower_length) * std::sqrt(tower_ei / tower_m);
        // Cubic elements converge with the fourth power of the element length;
        // the rotary inertia lowers mode n by about (beta_n r)^2 / 2.
        const double beta_h = bl * h / tower_length, beta_r = bl * tower_ri / tower_length;
        const double tol = std::pow(beta_h, 4) / 1000.0 + beta_r * beta_r;
        for (const std::size_t k : at[mode]) {
            EXPECT_NEAR(undamped[k] / expected, 1.0, tol) << "undamped, position " << k + 1;
            EXPECT_NEAR(damped[k] / expected, 1.0, tol) << "damped, position " << k + 1;
        }
    }
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(undamped[k] / system[k], 1.0, 1.0e-4) << "system analysis, position " << k + 1;
        EXPECT_NEAR(damped[k] / system[k], 1.0, 1.0e-4) << "system analysis, position " << k + 1;
        EXPECT_NEAR(undamped[k] / program[k], 1.0, 1.0e-4) << "program, position " << k + 1;
    }

    // The tower of two bodies: the same structure, the same frequencies.
    const auto split_undamped = natural_frequencies(work + "/two_undamped.txt", 9);
    const auto split_damped = natural_frequencies(work + "/two_damped.txt", 8);
    ASSERT_GE(split_undamped.size(), 5u);
    ASSERT_GE(split_damped.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(split_undamped[k] / undamped[k], 1.0, 1.0e-5) << "split tower, position " << k + 1;
        EXPECT_NEAR(split_damped[k] / damped[k], 1.0, 1.0e-5) << "split tower, position " << k + 1;
    }
}

}  // namespace
