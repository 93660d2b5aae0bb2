// A horizontal pile held only by linear soil springs, read from model files of
// the test's own and run through the static solution and the time loop: under
// gravity across it, it sags uniformly by m g / k.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/soil/soil_calls.h"
#include "model/soil/soil_typesnvars.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

class SoilPileModel : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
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
        soil_typesnvars::soil_object.reset();
        gen_mbdy_link::soillinks = decltype(gen_mbdy_link::soillinks){};
    }
    test_support::scratch_dir dir;
};

TEST_F(SoilPileModel, UniformSagUnderGravityOnLinearSprings) {
    // tower_st.dat: m = 100 kg/m. Lateral, axial and torsional springs of the
    // same slope at every depth: 98.1 kN/m per m of deflection.
    const double m = 100.0, g = 9.81, k = 98.1e3, z0 = 5.0;
    const std::string data = test_support::test_data_dir() + "/physics";
    std::string pile =
        "begin new_wmx_structure;\n  begin main_body;\n    name pile;\n    type timoschenko;\n    nbodies 1;\n"
        "    gravity 9.81;\n    node_distribution c2_def;\n    begin timoschenko_input;\n      filename " +
        data + "/tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n    begin c2_def;\n      nsec 11;\n";
    for (int i = 0; i <= 10; ++i) pile += "      sec " + std::to_string(i + 1) + " 0.0 0.0 " + std::to_string(1.0 * i) + " 0.0;\n";
    pile += "    end c2_def;\n  end main_body;\n  begin orientation;\n    begin base;\n      mbdy pile;\n"
            "      inipos 0.0 0.0 5.0;\n      mbdy_eulerang 90.0 0.0 0.0;\n    end base;\n  end orientation;\n"
            "  begin constraint;\n  end constraint;\n"
            "end new_wmx_structure;\nexit;\n";
    const std::string path = dir.write("pile.wmx", pile);
    std::string springs = "linear springs of a pile\n";
    int set = 0;
    for (const char* comp : {"lateral", "axial", "rotation_z"})
        springs += "#" + std::to_string(++set) + "\n" + comp +
                   "\n2 2\n0.0 1.0\n-100.0 0.0 98.1\n100.0 0.0 98.1\n";
    const std::string soil_file = dir.write("springs.dat", springs);
    const std::string host_path = dir.write(
        "host.wmx", "begin simulation;\n  time_stop 0.04;\n  initial_condition 2;\n  max_iterations 50;\n"
                    "  convergence_limits 1.0e-3 1.0e-10 1.0e-7;\n"
                    "  begin newmark;\n    deltat 0.01;\n  end newmark;\n"
                    "end simulation;\n"
                    "begin soil;\n  begin soil_element;\n    mbdy_name pile;\n    datafile " +
                        soil_file + ";\n    soilsections uniform 11;\n    set 1;\n    set 2;\n    set 3;\n"
                                    "  end soil_element;\nend soil;\nexit;\n");
    test_support::captured_log log(dir);
    multibodyproto::readinput(path);
    test_support::read_host_blocks(host_path, [](const std::string& block, masterfile_type*& mf) {
        if (block == "soil") soil_calls::soil_input(mf);
    });
    ASSERT_TRUE(soil_typesnvars::soil_object);
    ASSERT_EQ(soil_typesnvars::soil_object->elm(1).input.nfi, 3);
    multibodyproto::initialize();
    multibodyproto::simulate();
    EXPECT_FALSE(quenmarglobals::error_flag) << log.text();
    EXPECT_GE(global_vars::global.time, 0.04 - 1e-12);
    EXPECT_TRUE(log.has("Soil commands read with succes"));

    structur_type& st = *structure_typesnvars::gpstrc;
    ASSERT_EQ(st.nbody, 1);
    const body_type& b = st.body(1);
    const double sag = m * g / k;
    // The frame moves down (global +z) by m g / k, neither along the pile nor
    // aside.
    EXPECT_NEAR(b.qall(3) - z0, sag, 1e-6 * sag) << log.text();
    EXPECT_NEAR(b.qall(1), 0.0, 1e-6 * sag);
    EXPECT_NEAR(b.qall(2), 0.0, 1e-6 * sag);
    // Every node with it: no bending, no turning.
    for (int j = 4; j <= b.ntot; ++j) EXPECT_NEAR(b.qall(j), 0.0, 1e-6 * sag) << "coordinate " << j;
    // Each section's spring carries the weight per metre, pushing up. The
    // pile runs along its main body's z, turned 90 degrees about x: the
    // sections' y axis is global +z (down), so the push is -m g along it.
    const auto& sec = soil_typesnvars::soil_object->elm(1).sec;
    ASSERT_EQ(sec.size(1), 11);
    for (int i = 1; i <= 11; ++i) {
        const auto& f = sec(i).point.force_sec;
        EXPECT_NEAR(f(1), 0.0, 1e-6 * m * g) << "section " << i;
        EXPECT_NEAR(f(2), -m * g, 1e-6 * m * g) << "section " << i;
        EXPECT_NEAR(f(3), 0.0, 1e-6 * m * g) << "section " << i;
    }
}

}  // namespace
