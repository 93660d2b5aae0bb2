// A host of its own reads a tower standing in a turbulent wind with tower
// shadow (tests/data/windturb) through the model reader, runs the time loop
// for a few steps with free-wind output channels, and checks the channels
// against the box values of a hand calculation and the potential flow round
// the tower.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_plyx.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

using test_support::captured_log;
using test_support::read_file;
using test_support::replace_all;
using test_support::scratch_dir;

// Along-wind speed behind a cylinder of radius r in a stream u along global
// y, at (x, y) from its axis: u (1 + r^2 (x^2 - y^2) / rho^4).
double potential_flow(double u, double r, double x, double y) {
    const double rho2 = x * x + y * y;
    return u * (1.0 + r * r * (x * x - y * y) / (rho2 * rho2));
}

class WindTimeLoop : public ::testing::Test {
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
        body::newmark_input_done = false;
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
        windturb_calls::closewind();
        windturb_typesnvars::gwsd = wind_data_type{};
        windturb_typesnvars::gwv = wind_transform_type{};
        windturb_tshadow_pot::tsp_input = tsp_input_type{};
        windturb_plyx::tfid = turb_plyx_input_type{};
        windturb_plyx::tfod = turb_plyx_runtime_type{};
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
    }
    // The model by the model reader; the simulation and output blocks by the host.
    void run(int format, const std::string& wind_extra = "",
             const std::string& outputs = "  wind free_wind 1 0 0 -10;\n  wind free_wind_shadow 1 1 4 -10;\n"
                                          "  wind free_wind 1 1 4 -10;\n") {
        std::string model = read_file(test_support::test_data_dir() + "/windturb/tower_in_turbulence.wmx");
        replace_all(model, "@DATA@", test_support::test_data_dir() + "/physics");
        replace_all(model, "@BOX@", dir.path().string());
        replace_all(model, "@FORMAT@", std::to_string(format));
        replace_all(model, "end wind;", wind_extra + "end wind;");
        const std::string model_path = dir.write("tower.wmx", model);
        res = dir.file("res");
        const std::string host =
            "begin simulation;\n  time_stop 1.0;\n  begin newmark;\n    deltat 0.125;\n  end newmark;\nend simulation;\n"
            "begin output;\n  filename " + res + "/sensors;\n  general time;\n" + outputs + "end output;\nexit;\n";
        const std::string host_path = dir.write("host.wmx", host);
        captured_log log(dir);
        multibodyproto::readinput(model_path);
        test_support::run_host(host_path);
        log_text = log.text();
    }
    // The rows of the result file: time first, then the channels.
    std::vector<std::vector<double>> rows() const { return test_support::number_rows(res + "/sensors.dat"); }
    scratch_dir dir;
    std::string res;
    std::string log_text;
};

// Radius of the tower at z = -10 m: halfway between 3 m and 2 m.
constexpr double tower_radius = 2.5;

TEST_F(WindTimeLoop, MannBoxAndTowerShadow) {
    // u of box plane x is x, 16 planes 2 m apart; the factor 2 scales it.
    std::vector<float> v;
    for (int x = 1; x <= 16; ++x)
        for (int k = 0; k < 16; ++k) v.push_back(static_cast<float>(x));
    std::ofstream(dir.file("mann_u.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    run(1);
    EXPECT_EQ(log_text.find("*** ERROR ***"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("Mann commands read with succes"), std::string::npos);
    EXPECT_NE(log_text.find("Wind commands read with succes"), std::string::npos);
    const auto r = rows();
    ASSERT_EQ(r.size(), 8u);
    for (const auto& row : r) {
        ASSERT_EQ(row.size(), 10u);
        const double t = row[0];
        // The box moves with the mean wind: the centre meets plane 8t/2 + 1 at time t.
        EXPECT_NEAR(row[2], 8.0 + 2.0 * (8.0 * t / 2.0 + 1.0), 1e-5) << t;
        EXPECT_NEAR(row[1], 0.0, 1e-6);
        if (t < 0.5) continue;
        // 4 m downwind the box met is the one 4 m later; the tower's potential flow turns that wind.
        const double u = 8.0 + 2.0 * ((8.0 * t - 4.0) / 2.0 + 1.0);
        EXPECT_NEAR(row[8], u, 1e-5) << t;
        EXPECT_NEAR(row[5], potential_flow(u, tower_radius, 1.0, 4.0), 1e-5) << t;
    }
}

TEST_F(WindTimeLoop, PlyxBoxAndTowerShadow) {
    // Every grid point holds the centre series 0.25 (i - 1) m/s of record i, 0.125 s apart.
    for (const char* c : {"u", "v", "w"}) {
        std::ofstream out(dir.file(std::string("plyx_") + c + ".bin"), std::ios::binary);
        auto i16 = [&](int x) {
            const std::int16_t s = static_cast<std::int16_t>(x);
            out.write(reinterpret_cast<const char*>(&s), 2);
        };
        auto r4 = [&](float x) { out.write(reinterpret_cast<const char*>(&x), 4); };
        for (int i = 0; i < 5; ++i) i16(0);
        char title[40];
        std::memset(title, ' ', 40);
        out.write(title, 40);
        for (int x : {2, 4, 9, 1000, 100}) i16(x);
        for (float x : {5.0f, 10.0f, 0.125f, 8.0f, 0.1f, 300.0f}) r4(x);
        for (int i = 1; i <= 1000; ++i)
            for (int m = 1; m <= 9; ++m) i16(25 * (i - 1));
    }
    run(2);
    EXPECT_EQ(log_text.find("*** ERROR ***"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("Plyx commands read with succes"), std::string::npos);
    // The eight steps of the run sample 0, 0.25, ..., 1.75 m/s: mean 0.875, variance 0.0625 * 6;
    // the target standard deviation is 0.1 * 8 m/s.
    const double mean = 0.875, factor = std::sqrt(0.64 / 0.375);
    const auto r = rows();
    ASSERT_EQ(r.size(), 8u);
    for (const auto& row : r) {
        const double t = row[0];
        EXPECT_NEAR(row[2], 8.0 + factor * (2.0 * t - mean), 1e-5) << t;
        // 4 m downwind the series is half a second earlier.
        const double u = 8.0 + factor * (2.0 * (t - 0.5) - mean);
        EXPECT_NEAR(row[8], u, 1e-5) << t;
        EXPECT_NEAR(row[5], potential_flow(u, tower_radius, 1.0, 4.0), 1e-5) << t;
    }
}

TEST_F(WindTimeLoop, WakeOfAnUpstreamTurbine) {
    // A turbine of 40 m diameter 100 m upwind, 3 m aside: its wake, u/U = 0.6 + 0.2 r/R to r = 2R
    // from a deficit file, reaches the wind-field centre plane 12.5 s after it left the rotor.
    std::string profile = "# 9 40\n";
    for (int j = 0; j <= 8; ++j) profile += std::to_string(0.25 * j) + " " + std::to_string(0.6 + 0.05 * j) + "\n";
    dir.write("deficit.dat", profile);
    run(0,
        "  begin wake;\n    nsource 1;\n    source_pos 3 -100 -10;\n    use_specific_deficit_file " +
            dir.file("deficit.dat") + ";\n  end wake;\n",
        "  wind free_wind 1 9 0 -18;\n  wind free_wind 1 3 0 -10;\n  wind free_wind 1 3 -150 -10;\n"
        "  wind_wake wake_pos 1;\n");
    EXPECT_EQ(log_text.find("*** ERROR ***"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("Wake commands read with succes"), std::string::npos);
    const auto r = rows();
    ASSERT_EQ(r.size(), 8u);
    for (const auto& row : r) {
        ASSERT_EQ(row.size(), 13u);
        // 6 m aside and 8 m up from the wake centre: r = 10 m = R / 2, u/U = 0.7.
        EXPECT_NEAR(row[2], 0.7 * 8.0, 1e-5) << row[0];
        // On the wake centre: u/U = 0.6; upwind of the turbine: the free wind.
        EXPECT_NEAR(row[5], 0.6 * 8.0, 1e-5);
        EXPECT_NEAR(row[8], 8.0, 1e-5);
        // The wake centre in wind coordinates: 3 m aside, level with the centre.
        EXPECT_NEAR(row[10], 0.0, 1e-6);
        EXPECT_NEAR(row[11], 3.0, 1e-6);
        EXPECT_NEAR(row[12], 0.0, 1e-6);
    }
    EXPECT_EQ(genout_typesnvars::gloutputs.output(1).sensor(12).ov.name, "wake   1 gl. pos pos_y");
}

}  // namespace
