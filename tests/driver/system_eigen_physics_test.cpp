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
#include "model/general/input_tools.h"
#include "model/general/simulation_input.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "utils/io/units.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;

constexpr double two_pi = 6.283185307179586;

class SystemEigenPhysics : public DriverTest {
protected:
    std::string copy_model() {
        const std::filesystem::path models = std::filesystem::path(TARVIK_TEST_DATA) / "physics";
        const std::string work = path("physics");
        std::filesystem::copy(models, work, std::filesystem::copy_options::recursive);
        std::ifstream in(work + "/clamped_tower.wmx");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string model = ss.str();
        const std::string what = "    nbodies 1;\n";
        for (std::size_t at = model.find(what); at != std::string::npos; at = model.find(what, at + what.size() + 17))
            model.replace(at, what.size(), what + "    gravity 0.0;\n");
        int n = 0;
        for (std::size_t at = model.find("gravity 0.0;"); at != std::string::npos; at = model.find("gravity 0.0;", at + 1))
            ++n;
        EXPECT_EQ(n, 4);  // tower, shaft, hub1, blade1; the copies take theirs along
        std::ofstream(work + "/tower0.wmx", std::ios::binary) << model;
        return work;
    }
    void run_program(const std::string& cwd, const std::string& model) {
        const std::string out = path("console.txt");
        const auto run = [&] {
            if (::chdir(cwd.c_str()) != 0) std::_Exit(90);
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(91);
            const char* argv[] = {"tarvik2s", model.c_str()};
            const int status = tarvik2s_driver::run(2, argv);
            std::fflush(stdout);
            std::_Exit(status);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    }
};

TEST_F(SystemEigenPhysics, ClampedTowerAgreesWithTheStructuralModalAnalysis) {
    const std::string work = copy_model();
    run_program(work, "tower0.wmx");
    std::vector<double> program;
    for (const auto& line : read_lines(work + "/tower0_Eigenvalues_Eigenvalues_struc_ops_1.dat")) {
        std::istringstream in(line);
        double re = 0.0, im = 0.0;
        if (in >> re >> im && im > 0.0) program.push_back(im / two_pi);
    }
    std::sort(program.begin(), program.end());
    ASSERT_GE(program.size(), 5u);

    // The same model in this process, a few steps at rest, then every body.
    const std::string host = path("host.wmx");
    std::ofstream(host) << "begin simulation;\n  time_stop 0.03;\n  begin newmark;\n    deltat 0.01;\n"
                           "  end newmark;\nend simulation;\nexit;\n";
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(work);
    multibodyproto::readinput("tower0.wmx");
    {
        masterfile_type main;
        main.name = host;
        main.unit = 97153;
        units::open(main.unit, host, units::action::read);
        masterfile_type* mf = &main;
        line_type line;
        command_words_type words;
        int init = -1;
        for (;;) {
            input_tools::next_line(mf, line, words, init);
            init = 0;
            const std::string& w1 = input_tools::word(words, 1);
            if (w1 == "exit") break;
            if (w1 == "begin" && input_tools::word(words, 2) == "simulation") simulation_input::siminput(mf);
        }
        units::close(main.unit);
    }
    multibodyproto::initialize();
    multibodyproto::simulate();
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
