// A host of its own runs a small model through the time loop: a uniform
// cantilever tower of 20 m split into two bodies, standing under gravity,
// whose top is pushed sideways by a user library (the echo library returns
// the constant it is handed, and an "mbdy force_ext" action puts it on the
// top node). The model is read, initialised with its static solution under
// gravity and run for 2 s; strong stiffness-proportional damping (critical at
// the first bending mode) brings it to rest under the top force, and the
// result file's last rows hold the root force and moment and the section
// force at the top, checked against closed forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/dispatch/dll_calls.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_calls.h"
#include "tests/model/dll/dll_test_support.h"
#include "tests/model/topologi/mainbody_sensor_support.h"
#include "tests/support/host_model.h"

namespace {

std::vector<std::vector<double>> read_rows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        std::istringstream ss(l);
        std::vector<double> row;
        for (double x; ss >> x;) row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

class MbdyEndToEnd : public mbdy_sensor_test::structure_model {
protected:
    dll_test::state_guard state;

    void SetUp() override {
        structure_model::SetUp();
        genout_tools::result_writers = genout_tools::result_writers_type{};  // the real text writer
        if (auto r = dll_test::probe<void (*)()>("tarvik_echo", "probe_reset")) r();
    }
    // The host's reader: the structure, simulation, output and dll blocks.
    void read_model(const std::string& path) {
        test_support::read_host_blocks(path, [](const std::string& block, masterfile_type*& mf) {
            if (block == "new_wmx_structure") topologi_calls::topologi_input(mf);
            if (block == "dll") dll_calls::dll_input(mf);
        });
    }
};

TEST_F(MbdyEndToEnd, TowerPushedAtTheTopByALibrary) {
    std::string model =
        "begin simulation;\n  time_stop 2.0;\n  begin newmark;\n    deltat 0.02;\n  end newmark;\nend simulation;\n"
        "begin new_wmx_structure;\n"
        "  begin main_body;\n    name tower;\n    type timoschenko;\n    nbodies 2;\n"
        "    node_distribution c2_def;\n    damping_posdef 0.0 0.0 0.0 0.16 0.16 0.16;\n"
        "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
        "    begin c2_def;\n      nsec 11;\n";
    for (int i = 1; i <= 11; ++i)
        model += "      sec " + std::to_string(i) + " 0.0 0.0 " + std::to_string(-2.0 * (i - 1)) + " 0.0;\n";
    model +=
        "    end c2_def;\n  end main_body;\n"
        "  begin orientation;\n    begin base;\n      mbdy tower;\n      inipos 0.0 0.0 0.0;\n"
        "      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n  end orientation;\n"
        "  begin constraint;\n    begin fix0;\n      mbdy tower;\n    end fix0;\n  end constraint;\n"
        "end new_wmx_structure;\n"
        "begin output;\n  filename ./res/mbdy;\n  time 1.9 2.0;\n"
        "  mbdy forcevec tower 1 1 global;\n  mbdy momentvec tower 1 1 global;\n"
        "  mbdy forcevec tower 10 2 global # top;\n"
        "end output;\n"
        "begin dll;\n  begin tarvik_dll;\n    name echo;\n    filename " + dll_test::plugin("tarvik_echo") + ";\n"
        "    dll_subroutine echo;\n    deltat 0.02;\n    arraysizes 1 1;\n"
        "    begin output;\n      general constant 2000.0;\n    end output;\n"
        "    begin actions;\n      mbdy force_ext tower 11 1 global;\n    end actions;\n"
        "  end tarvik_dll;\nend dll;\n"
        "exit;\n";
    const std::string path = dir.write("e2e.wmx", model);
    {
        structure_test::captured_log log(dir);
        read_model(path);
        ASSERT_EQ(genout_typesnvars::gloutputs.count, 1);
        ASSERT_EQ(genout_typesnvars::gloutputs.output(1).nsensor, 9);
        global_vars::global.initial_condition = 2;  // static equilibrium first
        multibodyproto::initialize();
        multibodyproto::simulate();
        EXPECT_EQ(global_vars::global.timestep_nr, 100);
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    }
    EXPECT_GT(dll_test::probe<int (*)()>("tarvik_echo", "probe_calls")(), 100);

    const double w = 100.0 * 9.816, L = 20.0, ei = 2.0e8, f = 2000.0;
    // The top force bends the tower; its weight, standing on the deflection
    // u(x) = F x^2 (3L - x) / (6 EI), adds at most w F L^4 / (8 EI) to F L at
    // the root (the floating frames of the two bodies carry part of it).
    const double second_order = w * f * L * L * L * L / (8.0 * ei);
    const auto rows = read_rows("res/mbdy.dat");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 9u);
        // Root: what the tower puts on its foundation, in kN: the top force
        // along +x and the weight along +z (down).
        EXPECT_NEAR(r[0], f / 1000.0, 1e-4);
        EXPECT_NEAR(r[1], 0.0, 1e-4);
        EXPECT_NEAR(r[2], w * L / 1000.0, 1e-4);
        EXPECT_NEAR(r[3], 0.0, 1e-4);
        // The top force at (0, 0, -L) about the root: (0, 0, -L) x (F, 0, 0)
        // = (0, -F L, 0); the weight, displaced along +x, adds to it.
        EXPECT_LT(r[4], -f * L / 1000.0);
        EXPECT_GE(r[4], -(f * L + second_order) / 1000.0);
        EXPECT_NEAR(r[5], 0.0, 1e-4);
        // Top: the library's force along +x and no weight.
        EXPECT_NEAR(r[6], f / 1000.0, 1e-4);
        EXPECT_NEAR(r[7], 0.0, 1e-4);
        EXPECT_NEAR(r[8], 0.0, 1e-4);
    }
    std::ifstream sel("res/mbdy.sel");
    std::stringstream ss;
    ss << sel.rdbuf();
    EXPECT_NE(ss.str().find("Force  Fx Mbdy:tower nodenr:   1 coo: global"), std::string::npos) << ss.str();
    EXPECT_NE(ss.str().find("Force  Fz Mbdy:tower nodenr:  11 coo: global  top"), std::string::npos);
}

}  // namespace
