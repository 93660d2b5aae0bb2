// Whole-model check of the body sensors and actions: a uniform cantilever
// tower under gravity is read by the model reader; a host of its own reads
// the simulation block, an output block of body sensors and a user library
// (the echo library) whose returned value pushes the tower top sideways
// through a body action. The model starts from its static solution and runs
// a few time steps, strongly damped by the time integration so that it
// settles at the static state of the pushed tower: the root section carries
// the tower's weight and the top force, whose moment is F L up to terms of
// second order in the deflection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/dispatch/dll_calls.h"
#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/force_data.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/soil/soil_typesnvars.h"
#include "model/windturb/user_wind_dll.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dll/dll_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/genout/genout_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/host_model.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The tower: 20 m of 100 kg/m in 10 elements, EI = 2e8 N m^2 about both
// axes, clamped at the ground and standing along global -z, against gravity
// along +z.
const char* const tower_model = R"(begin new_wmx_structure;
  begin main_body;
    name tower;
    type timoschenko;
    nbodies 1;
    node_distribution c2_def;
    begin timoschenko_input;
      filename ./tower_st.dat;
      set 1 1;
    end timoschenko_input;
    begin c2_def;
      nsec 11;
      sec 1 0.0 0.0 0.0 0.0;
      sec 2 0.0 0.0 -2.0 0.0;
      sec 3 0.0 0.0 -4.0 0.0;
      sec 4 0.0 0.0 -6.0 0.0;
      sec 5 0.0 0.0 -8.0 0.0;
      sec 6 0.0 0.0 -10.0 0.0;
      sec 7 0.0 0.0 -12.0 0.0;
      sec 8 0.0 0.0 -14.0 0.0;
      sec 9 0.0 0.0 -16.0 0.0;
      sec 10 0.0 0.0 -18.0 0.0;
      sec 11 0.0 0.0 -20.0 0.0;
    end c2_def;
  end main_body;
  begin orientation;
    begin base;
      mbdy tower;
      inipos 0.0 0.0 0.0;
      mbdy_eulerang 0.0 0.0 0.0;
    end base;
  end orientation;
  begin constraint;
    begin fix0;
      mbdy tower;
    end fix0;
  end constraint;
end new_wmx_structure;
exit;
)";

class BodySensorsActionsModel : public ::testing::Test {
protected:
    dll_test::state_guard state;
    dll_test::loads_aside loads;

    void SetUp() override {
        reset();
        saved = fs::current_path();
        dir.write("tower.wmx", tower_model);
        fs::copy_file(fs::path(test_support::test_data_dir()) / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(saved);
        reset();
    }
    static void reset() {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();
        test_support::reset_time_loop();  // the host's Newmark sub-block is read
        quenmarglobals::error_flag = false;
    }
    // The host's reader: the simulation, output and dll blocks, which the
    // model reader leaves to the host.
    void read_host_blocks(const std::string& path) {
        test_support::read_host_blocks(path, [](const std::string& block, masterfile_type*& mf) {
            if (block == "dll") dll_calls::dll_input(mf);
        });
    }

    dll_test::scratch_dir dir;
    fs::path saved;
};

TEST_F(BodySensorsActionsModel, TowerUnderGravityPushedAtTheTop) {
    const double f = 1000.0;  // top force handed to and returned by the echo library [N]
    // The library's value reaches the tower from the first time step on. Time
    // steps of 1 s, twice the tower's first period, with gamma 1.5 and beta 1
    // damp the response to that step load out within a few steps; tight
    // convergence limits hold each step to its equilibrium.
    const std::string host =
        "begin simulation;\n"
        "  time_stop 6.0;\n"
        "  initial_condition 2;\n"
        "  convergence_limits 1e-3 1e-9 1e-9;\n"
        "  begin newmark;\n"
        "    deltat 1.0;\n"
        "    beta 1.0;\n"
        "    gamma 1.5;\n"
        "  end newmark;\n"
        "end simulation;\n"
        "begin output;\n"
        "  filename ./res/tower;\n"
        "  general time;\n"
        "  body forcevec 1 1 1 2;\n"
        "  body momentvec 1 1 1 2;\n"
        "  body node_defl 1 10 2 2;\n"
        "  body node_state pos tower 10 1.0 0;\n"
        "end output;\n"
        "begin dll;\n"
        "  begin tarvik_dll;\n"
        "    name echo;\n"
        "    filename " + dll_test::plugin("tarvik_echo") + ";\n"
        "    dll_subroutine echo;\n"
        "    deltat 1.0;\n"
        "    arraysizes 2 2;\n"
        "    begin output;\n"
        "      general constant 1000;\n"
        "      general constant 2.5;\n"
        "    end output;\n"
        "    begin actions;\n"
        "      body force_ext tower 11 1;\n"
        "      body printvar;\n"
        "    end actions;\n"
        "  end tarvik_dll;\n"
        "end dll;\n"
        "exit;\n";
    const std::string host_path = dir.write("host.wmx", host);
    const int errors_before = logging::error_lines;
    {
        dll_test::captured_log log(dir);
        multibodyproto::readinput("tower.wmx");
        read_host_blocks(host_path);
        ASSERT_EQ(genout_typesnvars::gloutputs.count, 1);
        ASSERT_EQ(dll_vars::dll_info_all.count, 1);
        const tarvik_dll_type& d = *dll_vars::dll_info_all.dll_info(1).tarvik_dll;
        EXPECT_EQ(d.input->actions.count, 2);
        EXPECT_EQ(global_vars::global.initial_condition, 2);
        multibodyproto::initialize();
        multibodyproto::simulate();
        EXPECT_EQ(global_vars::global.timestep_nr, 6);
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
        EXPECT_EQ(log.count("Error"), 0) << log.text();
        EXPECT_GE(log.count(" local_test_var = 2.50000000000000\n"), 6);

    }
    EXPECT_EQ(logging::error_lines, errors_before);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // Closed forms: m = 100 kg/m, L = 20 m, g = 9.816 m/s^2, EI = 2e8 N m^2,
    // EA = 2e13 N, kGA = 4e12 N.
    const double m = 100.0, l = 20.0, g = 9.816, ei = 2.0e8, ea = 2.0e13, kga = 4.0e12;
    const double weight = m * l * g;
    const double top_deflection = f * l * l * l / (3.0 * ei) + f * l / kga;
    // The moment of the weight on the bent tower, m g F L^4 / (8 EI), is of
    // second order in the deflection: the elastic section moment of the
    // bodies leaves it out, so the root moment is F L to far below it.
    const double second_order = m * g * f * l * l * l * l / (8.0 * ei);

    // The channels as they stand after the last step.
    const output_type& o = genout_typesnvars::gloutputs.output(1);
    ASSERT_EQ(o.nsensor, 13);
    auto value = [&](int i) { return o.sensor(i).ov.value; };
    // Root section force: the top force along x and the weight along z, in kN.
    EXPECT_NEAR(value(2), f / 1000.0, 1e-6);
    EXPECT_NEAR(value(3), 0.0, 1e-9);
    EXPECT_NEAR(value(4), weight / 1000.0, 1e-6);
    // Root moment about y: -F L for a tower along -z, in kNm.
    EXPECT_NEAR(value(6), -f * l / 1000.0, 1e-3 * second_order / 1000.0);
    EXPECT_NEAR(value(5), 0.0, 1e-9);
    EXPECT_NEAR(value(7), 0.0, 1e-9);
    // The top moves sideways by bending and shear, and down by the axial
    // shortening under the weight, m g L^2 / (2 EA).
    EXPECT_NEAR(value(8), top_deflection, 1e-6 * top_deflection);
    EXPECT_NEAR(value(9), 0.0, 1e-12);
    EXPECT_NEAR(value(10), m * g * l * l / (2.0 * ea), 1e-6 * m * g * l * l / (2.0 * ea));
    EXPECT_NEAR(value(11), value(8), 1e-12);
    EXPECT_NEAR(value(13), -l + value(10), 1e-12);

    // The text file: six rows of the thirteen channels; the channel list
    // with the body sensors' texts.
    const auto rows = read_lines("res/tower.dat");
    ASSERT_EQ(rows.size(), 6u);
    const auto sel = read_lines("res/tower.sel");
    const std::string joined = [&] {
        std::string t;
        for (const auto& s : sel) t += s + "\n";
        return t;
    }();
    EXPECT_NE(joined.find("B 1E 1FxCoo:Global"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Section Force Fz Global  B    1 E    1 N    1"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Section MomentMy Global  B    1 E    1 N    1"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Node deflectionux Global  B    1 E   10 N    2"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Node state pos-z  tower           E:  10 Zr:   1.00"), std::string::npos) << joined;
    for (const auto& r : rows) {
        // Column 4 is the root force along z, as written in single precision.
        EXPECT_NEAR(std::stod(r.substr(3 * 13, 13)), weight / 1000.0, 1e-4) << r;
    }
}

}  // namespace
