// The wind block, the wind frame, the wind initialisation and the free-wind query.
#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/dispatch/master_input.h"
#include "model/windturb/windturb_wind_ramp.h"
#include "quenmarglobals.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;
constexpr double pi = 3.141592653589793;

TEST_F(WindFixture, ExampleTurbineWindIsUniformAlongGlobalY) {
    // captured_log collects the messages written from here on, so it stands before the input is
    // read; the counts below rely on that.
    captured_log log(dir);
    // The structure block names its cross-section files relative to the model's folder.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    master_input::read_inputfile("nrel5mw.wmx");
    std::filesystem::current_path(saved);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_EQ(log.count("Block wind skipped whole"), 0);
    windturb_calls::getwindspeed_init();
    EXPECT_DOUBLE_EQ(gwsd.wsp, 11.4);  // horizontal input without tilt
    // The points differ in height (0 to 150 m above the ground, with z pointing down) as well as
    // in x and y, so any shear or lateral variation in the wind would show up here.
    for (const vec3& p : {vec3{0, 0, -90}, vec3{10, -5, -30}, vec3{0, 0, 0}, vec3{-60, 100, -150}}) {
        const vec3 w = wind_at(p(1), p(2), p(3));
        EXPECT_DOUBLE_EQ(w(1), 0.0);
        EXPECT_DOUBLE_EQ(w(2), 11.4);
        EXPECT_DOUBLE_EQ(w(3), 0.0);
    }
    EXPECT_FALSE(log.has("is not available"));
}

TEST_F(WindFixture, SettingsOfTheBlock) {
    captured_log log(dir);
    // The "next" line after "end wind" proves where the reader stops: it must consume the end line
    // and nothing beyond it.
    snippet_reader r(dir, "begin wind ;\n" + required_wind_lines() +
                              "  horizontal_input 1.9 ;\n  windfield_rotations 90 0 0 ;\n"
                              "  iec_gust eogx 2 30 5 10.5 ;\n"
                              "  wind_ramp_abs 0 1 0 1 ;\n  wind_ramp_factor 0 10 0 1 ;\n  wind_ramp_abs 5 6 1 2 ;\n"
                              "  user_defined_shear 'A.dat' ;\n  user_defined_shear b.dat ;\n"
                              "end wind ;\nnext ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(r.next_first_word(), "next");
    EXPECT_TRUE(gwsd.horizontal_input);
    // Angles are given in degrees and stored in radians, so 90 becomes pi/2; the gust angle of 30
    // below is converted the same way.
    EXPECT_DOUBLE_EQ(gwsd.windfield_rotations(1), 1.5707963267948966);
    EXPECT_DOUBLE_EQ(gwsd.scale_time_start, 0.0);
    // Only the first three letters of the gust name count: "eogx" is stored as "eog" and still
    // gets gust code 1.
    EXPECT_EQ(gwsd.iec_gust.gust_type, "eog");
    EXPECT_EQ(gwsd.iec_gust.gust_code, 1);
    EXPECT_DOUBLE_EQ(gwsd.iec_gust.angle, 30 * 0.017453292519943295);
    EXPECT_DOUBLE_EQ(gwsd.iec_gust.duration, 10.5);
    // Absolute and factor ramps share one list, kept in input order and indexed from 1, with kind
    // telling them apart.
    ASSERT_EQ(gwsd.wind_ramps.nramp, 3);
    EXPECT_EQ(gwsd.wind_ramps.wind_ramp(1).kind, "absolute");
    EXPECT_EQ(gwsd.wind_ramps.wind_ramp(2).kind, "factor");
    EXPECT_DOUBLE_EQ(gwsd.wind_ramps.wind_ramp(3).f1, 2.0);
    // The second user_defined_shear line replaces the first, and the repeat is reported by the two
    // messages checked next.
    EXPECT_EQ(gwsd.user_shear.filename, "b.dat");
    EXPECT_EQ(log.count("*** ERROR *** User defined shear declared more than once"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Only last defined shear used"), 1);
    // Two ramps start from f0 = 0, an absolute one and a factor one, yet the message comes once: a
    // zero start only matters for a ramp that multiplies the wind.
    EXPECT_EQ(log.count("In windturb, scalefactor abs(f0)<1E-7 - might cause trouble!"), 1);
    EXPECT_EQ(log.count("abs(f1)"), 0);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
}

TEST_F(WindFixture, HorizontalInputTruncates) {
    // The value is cut to a whole number and only 1 switches the setting on: 1.9 becomes 1 (on),
    // 0.9 becomes 0 (off), and 2 stays 2 (off). The first element spells out std::pair so that the
    // type of the whole list can be deduced.
    for (const auto& [text, on] : {std::pair{"1.9", true}, {"2", false}, {"0.9", false}, {"1", true}}) {
        reset_wind();
        captured_log log(dir);
        // The block holds none of the other wind commands, so the flag has to be set as its line
        // is read, whatever the closing checks conclude.
        snippet_reader r(dir, "begin wind ;\n horizontal_input " + std::string(text) + " ;\nend wind ;\n");
        windturb_calls::windinput(r.mf);
        EXPECT_EQ(gwsd.horizontal_input, on) << text;
    }
}

TEST_F(WindFixture, ClosingChecksAndTheirMessages) {
    struct check_case {
        std::string extra;
        const char* message;
        // True when the block still ends with the success line. Exactly one of the success line
        // and "Not all needed wind commands present" is expected in each case, so a message may
        // say ERROR while the block counts as complete, as for the met mast without data.
        bool complete;
    };
    const check_case cases[] = {
        {" tint 0 ;\n turb_format 1 ;\n", "Turbulence will be neglected!", true},
        {" turb_format 1 ;\n", "*** ERROR *** Mann turbulence input not defined - error", false},
        {" turb_format 2 ;\n", "*** ERROR *** Plyx turbulence input not defined - error", false},
        {" tower_shadow_method 3 ;\n", "*** ERROR *** Tower shadow potential_2 input not defined - error", false},
        {" met_mast_wind mm.dat ;\n", "*** ERROR *** Met mast wind data is on, but no data is defined - error", true},
        {" wind_ramp_factor 0 1 0 0 ;\n", "In windturb, scalefactor abs(f1)<1E-7 - might cause trouble!", true},
        {" begin met_mast ;\n deltat 1 ;\n", "*** ERROR ***  in command line ", true},
    };
    for (const check_case& c : cases) {
        // The settings are global, so a turbulence format or ramp left from the previous case
        // would trigger that case's message again.
        reset_wind();
        captured_log log(dir);
        snippet_reader r(dir, "begin wind ;\n" + required_wind_lines() + c.extra + "end wind ;\n");
        windturb_calls::windinput(r.mf);
        EXPECT_TRUE(log.has(c.message)) << c.extra << log.text();
        EXPECT_EQ(log.has("Wind commands read with succes"), c.complete) << c.extra;
        EXPECT_EQ(log.has("*** ERROR *** Not all needed wind commands present - error"), !c.complete) << c.extra;
    }
    // With tint 0 the turbulence is off before check 3 sees it.
    EXPECT_EQ(gwsd.turb_format, 0);
}

TEST_F(WindFixture, BeginInsideTheBlockOpensNoSubBlock) {
    captured_log log(dir);
    snippet_reader r(dir, "begin wind ;\n" + required_wind_lines() +
                              " begin met_mast_wind ;\n  deltat 1 ;\n end met_mast_wind ;\n wsp 99 ;\nend wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 2);  // the begin line and "deltat"
    EXPECT_EQ(r.next_first_word(), "wsp");                     // the sub-block's end ended the wind block
    // The "wsp 99" line lies behind the line that closed the block, so it is never read and the
    // earlier speed stands.
    EXPECT_DOUBLE_EQ(gwsd.wsp, 10.0);
}

// The input has no "end wind" line. The reader must report this once and return, without looping
// at the end of the file and without claiming success.
TEST_F(WindFixture, EndOfFileInsideTheBlockStopsTheReader) {
    captured_log log(dir);
    snippet_reader r(dir, "begin wind ;\n" + required_wind_lines());
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 1);
    EXPECT_FALSE(log.has("Wind commands read with succes"));
}

TEST(WindFrame, MatricesFromTheThreeAngles) {
    mat33 w2g, g2w;
    windturb_calls::make_trans_matrices(0.0, 0.0, 0.0, w2g, g2w);
    // Read by columns, these are the wind axes in global coordinates at zero angles: the mean wind
    // direction is global +y, the lateral axis is global +x, and the wind frame's upward axis is
    // global -z.
    const double rows[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_DOUBLE_EQ(w2g(i, j), rows[i - 1][j - 1]);
            // The indices are swapped here because g2w is expected to be the transpose of w2g.
            EXPECT_DOUBLE_EQ(g2w(j, i), rows[i - 1][j - 1]);
        }
    // A first angle of pi/2 turns the mean wind from global +y to global -x, which fixes the sign
    // of that rotation.
    windturb_calls::make_trans_matrices(pi / 2, 0.0, 0.0, w2g, g2w);
    EXPECT_NEAR(w2g(1, 1), -1.0, 1e-15);
    EXPECT_NEAR(w2g(2, 1), 0.0, 1e-15);
    const double th = 0.3;
    windturb_calls::make_trans_matrices(0.0, th, 0.0, w2g, g2w);
    EXPECT_NEAR(w2g(2, 1), std::cos(th), 1e-15);
    // Global z points down, so a negative third component means that a positive second angle tilts
    // the wind upwards.
    EXPECT_NEAR(w2g(3, 1), -std::sin(th), 1e-15);
    // Three nonzero angles at once exercise the order of the rotations; the product g2w * w2g must
    // remain the identity, or vectors would change length when converted there and back.
    windturb_calls::make_trans_matrices(0.4, -0.7, 1.1, w2g, g2w);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += g2w(i, k) * w2g(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-15);
        }
}

TEST_F(WindFixture, InitialisationCompletesTheSettings) {
    gwsd.horizontal_input = true;
    gwsd.wsp = 10.0;
    // With horizontal_input set, wsp is the horizontal part of a tilted wind, and the
    // initialisation turns it into the speed along the wind axis: 10 / cos(10 deg) = 10.154.
    gwsd.windfield_rotations(2) = 10.0 * global_vars::global.deg2rad;
    gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
    gwsd.shear_format = 3;
    gwsd.shear_parameter = 0.2;
    gwsd.turb_format = 0;
    gwsd.scale_time_start = 1000.0;  // beyond the end: no error without turbulence
    captured_log log(dir);
    windturb_calls::getwindspeed_init();
    EXPECT_DOUBLE_EQ(gwsd.wsp, 10.15426611885745);
    // For shear format 3 shear_parameter is copied to the power-law exponent alone; the roughness
    // length and the linear gradient stay zero.
    EXPECT_DOUBLE_EQ(gwsd.shear_alpha, 0.2);
    EXPECT_DOUBLE_EQ(gwsd.shear_z0, 0.0);
    EXPECT_DOUBLE_EQ(gwsd.shear_gradient, 0.0);
    EXPECT_EQ(log.count("Initialization of wind"), 1);

    reset_wind();
    gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
    gwsd.wsp = 10.0;
    windturb_calls::getwindspeed_init();
    EXPECT_DOUBLE_EQ(gwsd.wsp, 10.0);
    // The centre at global z = -90 is 90 m above the ground, and the wind frame counts height
    // upwards, hence +90.
    EXPECT_DOUBLE_EQ(gwsd.center_pos0_wind(3), 90.0);
    EXPECT_DOUBLE_EQ(gwsd.center_pos0_wind(1), 0.0);
}

TEST_F(WindFixture, TurbulenceWithoutItsInputIsSwitchedOff) {
    for (int format : {1}) {
        reset_wind();
        captured_log log(dir);
        gwsd.turb_format = format;
        gwsd.tint = 0.1;
        gwsd.shear_format = 1;
        gwsd.wsp = 8.0;
        // The flag is global, so it is cleared first; otherwise an error raised earlier could fail
        // the check that switching off turbulence is only a warning.
        quenmarglobals::error_flag = false;
        windturb_calls::getwindspeed_init();
        EXPECT_EQ(gwsd.turb_format, 0);
        EXPECT_TRUE(log.has("*** WARNING ***")) << log.text();
        // The mean wind comes through unchanged once the turbulence is off: 8 m/s along global y.
        EXPECT_DOUBLE_EQ(wind_at(1, 2, 3)(2), 8.0);
        EXPECT_FALSE(quenmarglobals::error_flag);
    }
}

TEST_F(WindFixture, FatalInitialisationSettings) {
    gwsd.turb_format = 1;
    gwsd.scale_time_start = 100.0;
    // EXPECT_EXIT runs the call in a child process, so ending the program there leaves this test
    // and its settings intact.
    EXPECT_EXIT(windturb_calls::getwindspeed_init(), ::testing::ExitedWithCode(1),
                "Turbulence scale_time_start >= simulation length");
    struct profile_case {
        int format;
        double parameter, height;
    };
    // The logarithmic profile divides by ln(height / z0), so it needs z0 above zero, a centre
    // above the ground and z0 different from the centre height: 90 over 90 gives ln(1) = 0. A
    // height of +10 is below the ground because z points down. The power law divides by the centre
    // height, so 0 is refused.
    for (const profile_case& c : {profile_case{2, 0.0, -90.0}, {2, -0.1, -90.0}, {2, 90.0, -90.0}, {2, 0.1, 10.0},
                                  {3, 0.2, 0.0}}) {
        reset_wind();
        gwsd.shear_format = c.format;
        gwsd.shear_parameter = c.parameter;
        gwsd.center_pos0 = vec3{0.0, 0.0, c.height};
        EXPECT_EXIT(windturb_calls::getwindspeed_init(), ::testing::ExitedWithCode(1),
                    c.format == 2 ? "Logarithmic wind shear" : "Power law wind shear")
            << c.parameter << " " << c.height;
    }
}

// A wind initialised from the given settings with all angles zero.
void init_wind(int shear_format, double wsp) {
    // Only the shear format, the speed and the centre are written here. Angles, gusts and ramps
    // set beforehand are kept, so a test sets them first and calls this last.
    gwsd.shear_format = shear_format;
    gwsd.wsp = wsp;
    gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
    windturb_calls::getwindspeed_init();
}

TEST_F(WindFixture, QueryMeanWindAndDirection) {
    captured_log log(dir);
    init_wind(0, 10.0);
    const vec3 z = wind_at(3, 4, -50);
    // Shear format 0 yields no mean wind at all, even with wsp = 10; the sum of squares checks the
    // three components in one go.
    EXPECT_DOUBLE_EQ(z(1) * z(1) + z(2) * z(2) + z(3) * z(3), 0.0);
    reset_wind();
    gwsd.windfield_rotations(1) = pi / 2;
    init_wind(1, 10.0);
    const vec3 w = wind_at(3, 4, -50);
    EXPECT_NEAR(w(1), -10.0, 1e-14);
    EXPECT_NEAR(w(2), 0.0, 1e-14);
    // Without the shadow argument no tower shadow is asked for.
    gwsd.tower_shadow_method = 1;
    wind_at(3, 4, -50, false);
    EXPECT_FALSE(log.has("is not available"));
}

TEST_F(WindFixture, RampsScaleAndShiftTheMeanWind) {
    wind_ramp_type f{"factor", 10.0, 20.0, 0.5, 2.0};
    // A factor ramp is neutral (1) before its start, jumps to f0 at the start, is linear in
    // between and holds f1 afterwards. At t = 15 it gives 0.5 + 0.5 * 1.5 = 1.25.
    const struct { double t, v; } fc[] = {{5, 1.0}, {10, 0.5}, {15, 1.25}, {20, 2.0}, {30, 2.0}};
    for (const auto& c : fc) EXPECT_DOUBLE_EQ(windturb_wind_ramp::getwindrampfactor(f, c.t), c.v) << c.t;
    wind_ramp_type a{"absolute", 10.0, 20.0, 1.0, 3.0};
    // The neutral value of an absolute ramp is 0, since it is added to the wind and not
    // multiplied.
    EXPECT_DOUBLE_EQ(windturb_wind_ramp::getwindrampabsolute(a, 9.9), 0.0);
    EXPECT_DOUBLE_EQ(windturb_wind_ramp::getwindrampabsolute(a, 15.0), 2.0);
    EXPECT_DOUBLE_EQ(windturb_wind_ramp::getwindrampabsolute(a, 25.0), 3.0);
    // With equal start and end times the ramp is a step: at t = 10 it already gives f1, and no
    // division by the zero length may occur.
    wind_ramp_type jump{"factor", 10.0, 10.0, 0.5, 2.0};
    EXPECT_DOUBLE_EQ(windturb_wind_ramp::getwindrampfactor(jump, 10.0), 2.0);

    // In the query two factor ramps multiply and two absolute ramps add.
    for (const wind_ramp_type& r : {f, f, a, a}) {
        // inc_wind_ramp makes room for one more ramp and raises nramp, which is then the index of
        // the new, still unset entry.
        windturb_wind_ramp::inc_wind_ramp(gwsd.wind_ramps);
        gwsd.wind_ramps.wind_ramp(gwsd.wind_ramps.nramp) = r;
    }
    init_wind(1, 10.0);
    global_vars::global.time = 15.0;
    // At t = 15 each factor ramp gives 1.25 and each absolute ramp 2, so the result is 10 * 1.5625
    // + 4 = 19.625; the absolute ramps are not scaled by the factors.
    EXPECT_DOUBLE_EQ(wind_at(0, 0, -90)(2), 10.0 * 1.25 * 1.25 + 4.0);
}

TEST_F(WindFixture, Gusts) {
    // eog at posm(1) = 100 with U = 10 starts 10 s after t_start.
    gwsd.iec_gust = iec_gust_type{"eog", 1, 2.0, 0.0, 5.0, 10.0};
    init_wind(1, 10.0);
    // The gust arrives at t = 5 + 100 / 10 = 15, so at 14.9 the point still sees the undisturbed
    // wind.
    global_vars::global.time = 14.9;
    EXPECT_DOUBLE_EQ(wind_at(0, 100, -90)(2), 10.0);
    global_vars::global.time = 17.5;
    // Time since the gust reached the point: 17.5 - 15. The constant 0.37 in the expected value is
    // written as its single-precision value, since the tolerance of 1e-13 would show the
    // difference.
    const double tp = 2.5;
    EXPECT_NEAR(wind_at(0, 100, -90)(2),
                10.0 - 0.3700000047683716 * 2.0 * std::sin(3 * pi * tp / 10) * (1 - std::cos(2 * pi * tp / 10)), 1e-13);

    // ews on the centre line changes nothing.
    reset_wind();
    gwsd.iec_gust = iec_gust_type{"ews", 5, 0.5, 0.0, 0.0, 10.0};
    init_wind(1, 10.0);
    global_vars::global.time = 5.0;
    EXPECT_DOUBLE_EQ(wind_at(0, 50, -90)(2), 10.0);
    // 10 m above the centre: beta = pi, A r (1 - cos(pi)) cos(pi) = -10.
    EXPECT_NEAR(wind_at(0, 50, -100)(2), 0.0, 1e-13);

    // edc keeps its direction change after the gust.
    reset_wind();
    gwsd.iec_gust = iec_gust_type{"edc", 2, 0.0, pi / 6, 0.0, 10.0};
    init_wind(1, 10.0);
    // Far beyond the 10 s duration, the full change of 30 degrees must still apply, giving about
    // (-5, 8.66) in global x and y.
    global_vars::global.time = 50.0;
    const vec3 w = wind_at(0, 0, -90);
    EXPECT_NEAR(w(1), -10.0 * std::sin(pi / 6), 1e-13);
    EXPECT_NEAR(w(2), 10.0 * std::cos(pi / 6), 1e-13);

    // ecg raises the speed and keeps it raised.
    reset_wind();
    gwsd.iec_gust = iec_gust_type{"ecg", 3, 3.0, 0.0, 0.0, 10.0};
    init_wind(1, 10.0);
    global_vars::global.time = 5.0;
    // Halfway through the rise, half of the amplitude is added: 10 + 3 / 2 = 11.5; after the end
    // the full 3 stays.
    EXPECT_NEAR(wind_at(0, 0, -90)(2), 11.5, 1e-13);
    global_vars::global.time = 50.0;
    EXPECT_DOUBLE_EQ(wind_at(0, 0, -90)(2), 13.0);
}

}  // namespace
