// A superelement read from a model file of the test's own and built in the
// library's time loop: a uniform cantilever of two bodies, the interface at
// the root of the upper body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/superelement.h"
#include "model/multibodyproto.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/host_model.h"
#include "tests/support/test_data.h"

namespace {

// The undamped frequencies (rad/s) of k x = w^2 m x, ascending.
std::vector<double> omegas(const farray<double, 2>& k, const farray<double, 2>& m) {
    modalsys::modalsys_type s;
    s.nind = k.size(1);
    s.k = std::make_shared<modalsys::real_matrix>(k);
    s.m = std::make_shared<modalsys::real_matrix>(m);
    s.c = std::make_shared<modalsys::real_matrix>(k);
    modalsys::modalsys_solve(s, false, s.nind);
    std::vector<double> w;
    for (int i = 1; i <= s.nind; ++i) w.push_back((*s.eval)(i).imag());
    return w;
}

// Two main bodies of 10 m in five elements each (EI = 2e8 N m2, m = 100
// kg/m), the lower one clamped, the upper one fixed on its tip.
std::string cantilever(const std::string& data) {
    std::string s = "begin new_wmx_structure;\n";
    for (const char* name : {"lower", "upper"}) {
        s += "  begin main_body;\n    name " + std::string(name) +
             ";\n    type timoschenko;\n    nbodies 1;\n    gravity 0.0;\n    node_distribution c2_def;\n"
             "    begin timoschenko_input;\n      filename " + data + "/tower_st.dat;\n      set 1 1;\n"
             "    end timoschenko_input;\n    begin c2_def;\n      nsec 6;\n";
        for (int i = 0; i <= 5; ++i) s += "      sec " + std::to_string(i + 1) + " 0.0 0.0 " + std::to_string(-2.0 * i) + " 0.0;\n";
        s += "    end c2_def;\n  end main_body;\n";
    }
    s += "  begin orientation;\n    begin base;\n      mbdy lower;\n      inipos 0.0 0.0 0.0;\n"
         "      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n    begin relative;\n      mbdy1 lower last;\n"
         "      mbdy2 upper 1;\n      mbdy2_eulerang 0.0 0.0 0.0;\n    end relative;\n  end orientation;\n"
         "  begin constraint;\n    begin fix0;\n      mbdy lower;\n    end fix0;\n    begin fix1;\n"
         "      mbdy1 lower last;\n      mbdy2 upper 1;\n    end fix1;\n  end constraint;\n"
         "end new_wmx_structure;\n";
    return s;
}

class SuperelementModel : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        std::filesystem::current_path(cwd);
        reset();
    }
    static void reset() {
        quenmarglobals::error_flag = false;
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        for (int i = 1; i <= superelement::nsuperelement; ++i) {
            const int u = superelement::superelements(i).data_unit;
            if (u != 0 && units::is_open(u)) units::close(u);
        }
        superelement::superelements = farray<superelement::superelement_type, 1>{};
        superelement::nsuperelement = 0;
    }
    // Reads the model with the superelement block, runs the time loop to
    // 0.05 s and returns the log.
    std::string run(const std::string& superelement_block) {
        const std::string data = test_support::test_data_dir() + "/physics";
        const std::string model = cantilever(data) + superelement_block + "exit;\n";
        const std::string path = dir.write("cantilever.wmx", model);
        const std::string host_path = dir.write(
            "host.wmx", "begin simulation;\n  time_stop 0.05;\n  begin newmark;\n    deltat 0.01;\n  end newmark;\n"
                        "end simulation;\nexit;\n");
        test_support::captured_log log(dir);
        multibodyproto::readinput(path);
        // The host file holds the simulation block only.
        test_support::run_host(host_path);
        return log.text();
    }
    // Frequencies (rad/s) of the whole structure at its present state.
    static std::vector<double> full_frequencies() {
        structur_type& st = *structure_typesnvars::gpstrc;
        modalsys::modalsys_type sys;
        sys.ibody_subset.allocate(st.nbody);
        for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
        sys.iesys_subset.allocate(0);
        modalsys::modalsys_defsys(sys);
        modalsys::modalsys_solve(sys, false, sys.nind);
        std::vector<double> w;
        for (int i = 1; i <= sys.nind; ++i) w.push_back((*sys.eval)(i).imag());
        return w;
    }
    static std::string block(int ninternal) {
        std::string s = "begin superelement;\n  name se/cant;\n  begin body_iface_nodes;\n    nnodes 1;\n"
                        "    body_node upper 1;\n  end body_iface_nodes;\n  static_shapes_fixed 1 2 3 4 5 6;\n"
                        "  internal_shapes";
        // At most 50 words a line: further lines of the command add to the list.
        for (int i = 1; i <= ninternal; ++i) {
            s += " " + std::to_string(i);
            if (i % 40 == 0 && i < ninternal) s += ";\n  CB_shapes";
        }
        return s + ";\nend superelement;\n";
    }
    std::filesystem::path cwd;
    test_support::scratch_dir dir;
};

TEST_F(SuperelementModel, AllInternalShapesKeepTheCantileversFrequencies) {
    // 72 DOFs less 12 constraint equations; 54 with the interface clamped.
    const std::string log = run(block(54));
    ASSERT_EQ(superelement::nsuperelement, 1);
    superelement::superelement_type& se = superelement::superelements(1);
    ASSERT_TRUE(se.built);
    ASSERT_EQ(se.nshapes, 60);
    const std::vector<double> full = full_frequencies();
    ASSERT_EQ(full.size(), 60u);
    const std::vector<double> red = omegas(se.kr, se.mr);
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(red[i] / full[i], 1.0, 1e-6) << "mode " << i + 1;
    // The first bending pair of the 20 m cantilever: (1.8751)^2 sqrt(EI / m) / L^2.
    EXPECT_NEAR(full[0] / (1.8751040687 * 1.8751040687 * std::sqrt(2.0e8 / 100.0) / 400.0), 1.0, 1e-2);
    // Symmetric reduced matrices.
    for (int i = 1; i <= se.nshapes; ++i)
        for (int j = 1; j < i; ++j) {
            EXPECT_NEAR(se.kr(i, j), se.kr(j, i), 1e-8 * std::max(std::abs(se.kr(i, i)), std::abs(se.kr(j, j))));
            EXPECT_NEAR(se.mr(i, j), se.mr(j, i), 1e-8 * std::max(std::abs(se.mr(i, i)), std::abs(se.mr(j, j))));
        }
    // No error line; the shape sets have their result files.
    std::stringstream ss(log);
    for (std::string l; std::getline(ss, l);) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
    EXPECT_FALSE(quenmarglobals::error_flag);
    for (const char* f : {"modes_static_fixed/static_fixed.dat", "modes_internal/internal.dat"}) {
        std::ifstream in(f);
        std::string l;
        for (int k = 1; k <= 4; ++k) std::getline(in, l);
        EXPECT_EQ(l, "*** Calculation performed without damping ***") << f;
    }
    // The data file: the reduced model, then one load vector a step.
    units::flush(se.data_unit);
    const std::uintmax_t header = 8u + 8u * 3u * 60u * 60u;
    const std::uintmax_t size = std::filesystem::file_size("se/cant.dat");
    ASSERT_GE(size, header);
    EXPECT_EQ((size - header) % (8u * 60u), 0u);
    EXPECT_EQ((size - header) / (8u * 60u), static_cast<std::uintmax_t>(global_vars::global.timestep_nr));
    EXPECT_GE(global_vars::global.timestep_nr, 5);
}

TEST_F(SuperelementModel, FourInternalShapesBoundTheFirstFrequenciesFromAbove) {
    run(block(4));
    superelement::superelement_type& se = superelement::superelements(1);
    ASSERT_TRUE(se.built);
    ASSERT_EQ(se.nshapes, 10);
    const std::vector<double> full = full_frequencies();
    const std::vector<double> red = omegas(se.kr, se.mr);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(red[i], full[i] * (1.0 - 1e-9)) << "mode " << i + 1;
        EXPECT_LE(red[i], full[i] * (1.0 + 1e-3)) << "mode " << i + 1;
    }
}

}  // namespace
