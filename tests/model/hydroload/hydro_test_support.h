// The pile model of the hydrodynamic tests (tests/data/hydro/monopile.wmx)
// read by the model reader in a scratch folder, the model state reset around
// each test, and the closed forms of linear waves.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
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
#include "tests/support/test_data.h"

namespace hydro_test {

namespace fs = std::filesystem;

using dll_test::set_aside;
using test_support::read_file;
using test_support::replace_all;

// One linear wave of amplitude a and period t on water of depth h, along the
// water x axis; the wave number from the dispersion relation by bisection.
struct airy {
    double a, t, h;
    double g = 9.81, rho = 1000.0;
    double omega() const { return 2.0 * 3.141592653589793 / t; }
    double k() const {
        double lo = 1e-8, hi = 10.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (g * mid * std::tanh(mid * h) < omega() * omega() ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }
    // Water-frame velocity, acceleration (x and z), elevation, dynamic pressure
    // at water x and height zw above the mean water level, time tt.
    void at(double xw, double zw, double tt, double& u, double& w, double& ax, double& az, double& eta,
            double& p) const {
        const double kk = k(), om = omega();
        const double th = om * tt - kk * xw;
        const double ch = std::cosh(kk * (zw + h)) / std::sinh(kk * h);
        const double sh = std::sinh(kk * (zw + h)) / std::sinh(kk * h);
        u = a * om * ch * std::cos(th);
        w = a * om * sh * std::sin(th);
        ax = -a * om * om * ch * std::sin(th);
        az = a * om * om * sh * std::cos(th);
        eta = a * std::cos(th);
        p = rho * g * a * std::cosh(kk * (zw + h)) / std::cosh(kk * h) * std::cos(th);
    }
};

// A host of the model library in a scratch folder: the pile model, the
// host's simulation and output blocks, the time loop.
class pile_model : public ::testing::Test {
protected:
    dll_test::state_guard state;
    dll_test::loads_aside loads;
    set_aside<farray<genlink_type, 1>> links{gen_mbdy_link::hydrolinks};

    void SetUp() override {
        reset();
        saved = fs::current_path();
        fs::copy_file(fs::path(test_support::test_data_dir()) / "hydro/pile_st.dat", dir.path() / "pile_st.dat");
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
        test_support::reset_time_loop();
        hydroload_typesnvars::hydro_object.reset();
        gen_mbdy_link::hydrolinks = farray<genlink_type, 1>{};
        genout_typesnvars::gloutputs = output_list_type{};
        quenmarglobals::error_flag = false;
    }
    // The pile model with the current speed and the water_properties lines
    // for the waves (blank: none), written as pile.wmx.
    std::string write_model(double current, const std::string& waves, const std::string& hydro_element = "") {
        std::string m = read_file(test_support::test_data_dir() + "/hydro/monopile.wmx");
        replace_all(m, "@CURRENT@", std::to_string(current));
        replace_all(m, "@WAVES@", waves);
        if (!hydro_element.empty()) {
            const std::size_t a = m.find("  begin hydro_element;");
            const std::size_t b = m.find("end hydro;");
            m.replace(a, b - a, hydro_element);
        }
        return dir.write("pile.wmx", m);
    }
    static std::string waves_line(const std::string& lib, double a, double t, double h) {
        return "    water_kinematics_dll " + dll_test::plugin(lib) + " " + std::to_string(a) + "_" +
               std::to_string(t) + "_" + std::to_string(h) + ";";
    }
    // The host's reader: the simulation and output blocks.
    void read_host_blocks(const std::string& text) {
        test_support::read_host_blocks(dir.write("host.wmx", text));
    }
    static std::string simulation_block(double time_stop, double deltat) {
        return "begin simulation;\n  time_stop " + std::to_string(time_stop) +
               ";\n  initial_condition 2;\n  convergence_limits 1e-3 1e-9 1e-9;\n  begin newmark;\n    deltat " +
               std::to_string(deltat) + ";\n  end newmark;\nend simulation;\n";
    }

    dll_test::scratch_dir dir;
    fs::path saved;
};

}  // namespace hydro_test
