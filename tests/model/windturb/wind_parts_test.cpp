// Wind statistics and kernels, shear profiles and user shear files, the
// met-mast wind, wind actions, wind outputs, user wind libraries and the
// wind-field export.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/windturb/met_mast_wind.h"
#include "model/windturb/windturb_actions.h"
#include "model/windturb/windturb_output.h"
#include "model/windturb/windturb_shears.h"
#include "model/windturb/windturb_tools.h"
#include "model/windturb/windturb_turb_export.h"
#include "tests/support/memory_limit.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_typesnvars::gwsd;
constexpr double pi = 3.141592653589793;

TEST(WindTools, StatisticsAndFilters) {
    global_vars::global_vars_init();
    const std::vector<double> x{1, 2, 3, 4};
    double m, v, s;
    windturb_tools::meanvarstdev(x, m, v, s);
    EXPECT_DOUBLE_EQ(m, 2.5);
    // The variance divides by n - 1: the squared deviations 2.25 + 0.25 + 0.25 + 2.25 sum to 5,
    // and 5 / 3 = 1.667.
    EXPECT_DOUBLE_EQ(v, 1.6666666666666667);
    EXPECT_DOUBLE_EQ(s, 1.2909944487358056);
    const std::vector<float> x4{1, 2, 3, 4};
    float m4, v4, s4;
    windturb_tools::meanvarstdev4(x4, m4, v4, s4);
    EXPECT_FLOAT_EQ(m4, 2.5f);
    EXPECT_FLOAT_EQ(v4, 5.0f / 3.0f);
    const std::vector<double> one{7.0};
    windturb_tools::meanvarstdev(one, m, v, s);
    EXPECT_DOUBLE_EQ(m, 7.0);
    // With one sample the variance is 0 / 0, so callers get NaN rather than zero.
    EXPECT_TRUE(std::isnan(v));
    const std::vector<double> sq{3, -4};
    EXPECT_DOUBLE_EQ(windturb_tools::squaresum(sq), 25.0);

    filter2_vec3_type f2;
    f2.freq = 3.0;
    f2.zeta = 0.1;
    // With first set, the filter starts from the input itself, so the first output equals the
    // input and there is no transient from zero.
    f2.first = true;
    const vec3_r4 in{1.0f, 2.0f, 3.0f};
    vec3_r4 y = windturb_tools::secondorderfilt_vec3(true, 0.01, f2, in);
    EXPECT_EQ(y(3), 3.0f);
    filter1_vec3_type f1;
    f1.tau = 1.0;
    f1.first = true;
    y = windturb_tools::firstorderfilt2_vec3(true, 0.1, f1, in);
    EXPECT_EQ(y(2), 2.0f);
    const vec3_r4 in2{2.0f, 2.0f, 3.0f};
    const vec3_r4 a = windturb_tools::firstorderfilt2_vec3(true, 0.1, f1, in2);
    // Bilinear step from rest at 1 towards 2: (0.1*(2 + 1 - 1) + 2*1)/(2.1).
    EXPECT_FLOAT_EQ(a(1), static_cast<float>(2.2 / 2.1));
    // A false first argument repeats the last output without advancing the filter. A second real
    // step with the same input would have moved on to about 1.138.
    EXPECT_EQ(windturb_tools::firstorderfilt2_vec3(false, 0.1, f1, in2)(1), a(1));
}

TEST(WindTools, InterpolationKernels) {
    global_vars::global_vars_init();
    EXPECT_DOUBLE_EQ(windturb_tools::intpol(1, 0, 2, 1, 3), 2.0);
    // Outside its interval the line is extended, not clamped: the slope of 1 from (0, 1) gives 5
    // at x = 4.
    EXPECT_DOUBLE_EQ(windturb_tools::intpol(4, 0, 2, 1, 3), 5.0);
    // A cell of 1e-4 by 1e-3 counts as degenerate here, so the second corner value is returned as
    // it is, although the point lies far outside the cell.
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_area_degenerate_f2(0.5, 0.5, 0, 0, 1e-4, 1e-3, 1, 2, 3, 4), 2.0);
    // The same small cell is interpolated properly by this routine: its midpoint gives the mean of
    // the corners, (1 + 2 + 3 + 4) / 4 = 2.5.
    EXPECT_NEAR(windturb_tools::intpol84_area(5e-5, 5e-4, 0, 0, 1e-4, 1e-3, 1, 2, 3, 4), 2.5f, 1e-5);
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_vol_cart(0, 0, 0, 0, 0, 0, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8), 1.0);
    // The corner values are numbered so that the corner opposite the first one is number 7, not 8.
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_vol_cart(1, 2, 3, 0, 0, 0, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8), 7.0);
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_vol_cart(0.5, 1, 1.5, 0, 0, 0, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8), 4.5);
    // The third side has zero length, so the routine falls back on the first corner value instead
    // of dividing by zero.
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_vol_cart(0.5, 1, 1.5, 0, 0, 0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8), 1.0);
    // The two angles are variables because the routine changes them. The point at 0.1 and the cell
    // start at 6.0 lie on either side of the 0 / 2 pi seam, so one is raised and the other lowered
    // by pi. Their difference then becomes 0.1 - 6.0 + 2 pi = 0.383 and not -5.9.
    double th = 0.1, th1 = 6.0;
    windturb_tools::intpol_vol_pol(0.5, th, 2.0, 0.0, th1, 1.0, 1.0, 0.5, 2.0, 1, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(th1, 6.0 - pi);
    EXPECT_NEAR(th - th1, 0.3831853071795863, 1e-15);
    // At radius r1 the corners at r2 get no weight.
    th = 0.2, th1 = 0.0;
    EXPECT_DOUBLE_EQ(windturb_tools::intpol_vol_pol(0.5, th, 1.0, 0.0, th1, 1.0, 1.0, 0.5, 2.0, 3, 9, 9, 3, 3, 9, 9, 3), 3.0);
    // In this routine a unit step in the first coordinate leads to corner 5 and one in the third
    // to corner 2, so corner values in the order of intpol_vol_cart must not be passed here.
    EXPECT_DOUBLE_EQ(windturb_tools::trilinear_intpol_unit_cart(1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8), 5.0);
    EXPECT_DOUBLE_EQ(windturb_tools::trilinear_intpol_unit_cart(0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8), 2.0);
    EXPECT_NEAR(windturb_tools::intpol4_3poly(0.3f, 0, 1, 0, 1, 1, 1), 0.3f, 1e-6);
    // The cross-stencil cubic reproduces a linear field f = x + 2y + 3z.
    const float x1 = 1.0f, y1 = 2.0f, z1 = 3.0f, h = 0.5f;
    // The first index is the position along x, from one step before x1 to two steps after it; the
    // second is the number of the point in the y-z cross.
    farray<float, 2> f;
    f.allocate(bnd{0, 3}, 12);
    // Offsets of the twelve cross points in steps of h. Entry 0 is a filler so that m can run from
    // 1. Points 1 to 4 are the corners of the inner cell and the other eight are its outer
    // neighbours.
    const float ly[13] = {0, 0, -1, -1, 0, 0, -1, -2, -2, -1, 0, 1, 1};
    const float lz[13] = {0, 0, 0, -1, -1, 1, 1, 0, -1, -2, -2, -1, 0};
    for (int m = 1; m <= 12; ++m)
        for (int i = 0; i <= 3; ++i)
            f(i, m) = (x1 + (i - 1) * h) + 2 * (y1 + ly[m] * h) + 3 * (z1 + lz[m] * h);
    // The point must lie in the inner cell, which spans x 1.0 to 1.5, y 1.5 to 2.0 and z 2.5 to
    // 3.0. The expected value is 1.2 + 3.6 + 8.7 = 13.5.
    const float px = 1.2f, py = 1.8f, pz = 2.9f;
    EXPECT_NEAR(windturb_tools::intpol4_vol_cart_3poly(px, py, pz, x1, y1, z1, h, h, h, f), px + 2 * py + 3 * pz, 1e-3);
}

TEST_F(WindFixture, StandardShearProfiles) {
    gwsd.wsp = 10.0;
    gwsd.center_pos0_wind = vec3{0.0, 0.0, 90.0};
    gwsd.shear_z0 = 0.1;
    gwsd.shear_alpha = 0.2;
    gwsd.shear_gradient = 0.05;
    vec3 w{0.0, 1.0, 2.0};
    // Positions are relative to the centre, so the zero vector is at height 90, where the profile
    // returns wsp itself. Only the first component is changed; the 1.0 in the second must survive.
    windturb_shears::get_shear_logarithmic(vec3{0, 0, 0}, w, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(w(1), 10.0);
    EXPECT_DOUBLE_EQ(w(2), 1.0);
    w = vec3{0, 0, 0};
    windturb_shears::get_shear_logarithmic(vec3{0, 0, -100}, w, 1.0, 0.0);
    // The height 90 - 100 = -10 is below the ground and is replaced by 1e-6, which keeps the
    // logarithm finite. The result is then negative, about -16.9.
    EXPECT_NEAR(w(1), 10.0 * std::log(1e-6 / 0.1) / std::log(900.0), 1e-12);
    w = vec3{0, 0, 0};
    // The last two arguments are the ramp factor and the ramp addition. Both act before the
    // profile: (10 * 1 + 1) * (180 / 90)^0.2 = 12.64.
    windturb_shears::get_shear_powerlaw(vec3{0, 0, 90}, w, 1.0, 1.0);
    EXPECT_NEAR(w(1), 11.0 * std::pow(2.0, 0.2), 1e-12);
    w = vec3{0, 0, 0};
    windturb_shears::get_shear_linear(vec3{0, 0, 20}, w, 0.5, 0.0);
    // The factor 0.5 scales wsp but not the gradient part, 20 * 0.05 = 1, so the result is 6 and
    // not 5.5.
    EXPECT_DOUBLE_EQ(w(1), 5.0 + 1.0);
}

// A 2 x 2 shear file with grid v = (-10, 10), w = (50, 150).
std::string shear_file(const scratch_dir& dir, const std::string& name, const std::string& wpos = "50\n150\n") {
    // The blank line inside the first table and the word "extra" after a full row are there on
    // purpose: the reader has to skip the one and ignore the other. Each table row belongs to one
    // height and its columns to the lateral positions.
    return dir.write(name,
                     "# comment\n2 2\n# v factors\n0 0\n\n0 0\n# u factors\n1 2\n3 4 extra\n# w factors\n0 0\n0 0\n"
                     "# v positions\n-10\n10\n# w positions\n" + wpos);
}

TEST_F(WindFixture, UserDefinedShearFile) {
    captured_log log(dir);
    const std::string f = shear_file(dir, "shear.dat");
    gwsd.wsp = 10.0;
    gwsd.user_shear.filename = f;
    windturb_shears::user_defined_shear_init(gwsd.user_shear);
    EXPECT_EQ(log.count("Initialization of user defined shear"), 1);
    EXPECT_EQ(log.count("Succes opening "), 1);
    EXPECT_DOUBLE_EQ(gwsd.user_shear.shear_u(2, 2), 4.0);
    EXPECT_DOUBLE_EQ(gwsd.user_shear.w_pos(2), 150.0);
    gwsd.center_pos0_wind = vec3{0.0, 0.0, 100.0};
    vec3 w{0, 0, 0};
    windturb_shears::get_user_defined_shear(gwsd.user_shear, vec3{0, 0, 0}, w, 1.0, 0.0);
    // The point lies midway between both lateral positions and both heights, so the factor is the
    // mean of 1, 2, 3 and 4: 10 * 2.5 = 25.
    EXPECT_DOUBLE_EQ(w(1), 25.0);
    EXPECT_FALSE(log.has("Out of limits"));
    // Above the last height and left of the first lateral position: (1, nw).
    w = vec3{0, 0, 0};
    windturb_shears::get_user_defined_shear(gwsd.user_shear, vec3{0, -20, 100}, w, 1.0, 0.0);
    // Height 100 + 100 = 200 and lateral position -20 are both outside the grid, so the nearest
    // corner is used: its factor 3 times 10.
    EXPECT_DOUBLE_EQ(w(1), 30.0);
    EXPECT_EQ(log.count("*** ERROR *** Out of limits in user defined shear field - limit value used"), 1);

    gwsd.user_shear_turb.filename = f;
    windturb_shears::user_defined_shear_turbulence_init(gwsd.user_shear_turb);
    vec3 scale{1, 1, 1};
    windturb_shears::get_user_defined_shear_turbulence(gwsd.user_shear_turb, vec3{0, -10, -50}, scale);
    EXPECT_DOUBLE_EQ(scale(1), 1.0);
    EXPECT_DOUBLE_EQ(scale(2), 0.0);
    windturb_shears::get_user_defined_shear_turbulence(gwsd.user_shear_turb, vec3{0, 30, 0}, scale);
    // Only the lateral position 30 is outside and is held at 10; the height 100 is still
    // interpolated between the factors 2 and 4, which gives 3.
    EXPECT_DOUBLE_EQ(scale(1), 3.0);
    EXPECT_EQ(log.count("\n Out of limits in user defined turbulence shear field - limit value used"), 1);
}

TEST_F(WindFixture, UserShearFileFailuresEndTheRun) {
    gwsd.user_shear.filename = dir.file("missing.dat");
    EXPECT_EXIT(windturb_shears::user_defined_shear_init(gwsd.user_shear), ::testing::ExitedWithCode(1),
                "Error opening user defined shear file");
    // The second argument for the heights is in falling order, which must be refused because the
    // lookup needs ascending positions.
    gwsd.user_shear.filename = shear_file(dir, "desc.dat", "150\n50\n");
    EXPECT_EXIT(windturb_shears::user_defined_shear_init(gwsd.user_shear), ::testing::ExitedWithCode(1),
                "desc.dat");
    // This file ends within its first table, so the counts are valid but the values run out.
    gwsd.user_shear.filename = dir.write("short.dat", "# c\n2 2\n# c\n0 0\n");
    EXPECT_EXIT(windturb_shears::user_defined_shear_init(gwsd.user_shear), ::testing::ExitedWithCode(1),
                "Error reading user defined shear file .*short.dat");
}

// Counts of a shear file that its values cannot fill are refused before the
// tables are made, with the counts, the values they need and what the file
// holds; so are counts that are no whole numbers.
TEST_F(WindFixture, UserShearFileCountsBeyondTheFileAreRefused) {
    const std::string path = dir.file("huge.dat");
    // Every case is written to the same file name, so this beginning of the message fits them all.
    const std::string head = " *** ERROR *** User defined shear file " + path;
    struct bad_case {
        std::string text, cause;
    } cases[] = {
        // Three tables of 10^12 factors: more memory than the machine has.
        {"# c\n1000000 1000000\n# c\n1 2\n",
         head + ": a grid of 1000000 x 1000000 points needs 3000002000000 values, the file holds 2 after line 3\n"},
        // A grid of 3 x 2 points needs 3 * 6 + 3 + 2 = 23 values; after its
        // first comment line the file holds 19 (the words of its comment
        // lines counted as values too).
        {"# c\n3 2\n# v\n0 0 0\n0 0 0\n# u\n1 2 3\n4 5 6\n# w\n0 0 0\n",
         head + ": a grid of 3 x 2 points needs 23 values, the file holds 19 after line 3\n"},
        {"# c\n2.5 2\n", head + " line 2: the grid counts"},
    };
    for (const bad_case& c : cases) {
        gwsd.user_shear.filename = dir.write("huge.dat", c.text);
        // The braces run in a child process: the memory cap binds only that child, and the log it
        // writes stays on disk after its exit for the parent to read below.
        EXPECT_EXIT(
            {
                captured_log log(dir);
                if (test_support::address_cap_works) test_support::cap_address_space(512);
                windturb_shears::user_defined_shear_init(gwsd.user_shear);
            },
            ::testing::ExitedWithCode(1), "Error reading user defined shear file .*huge.dat")
            << c.text;
        const std::string text = test_support::read_file(dir.file("captured.log"));
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    }
}

// nlevels announces the "level" lines that follow: a count beyond the lines
// the model file has left is refused before the levels are made.
TEST_F(WindFixture, MetMastLevelCountBeyondTheModelIsRefused) {
    // The count is the largest 32-bit integer. After the nlevels line, the fourth, only the one
    // level line and the end line remain, hence the limit of 2 in the message.
    const std::string block = "begin met_mast ;\n deltat 1 ;\n components 1 ;\n nlevels 2147483647 ;\n"
                              " level 1 -10 ;\nend met_mast ;\n";
    // Under a memory cap first: 2147483647 levels would not fit in it.
    if (test_support::address_cap_works) {
        // Here the reader returns after a refusal, so the child ends itself: code 1 if the message
        // was logged, 2 if not. Running out of memory would not end with code 1 either.
        EXPECT_EXIT(
            {
                captured_log log(dir);
                met_mast_wind_type mm;
                snippet_reader r(dir, block);
                test_support::cap_address_space(512);
                met_mast_wind::get_met_mast_wind_input(mm, r.mf);
                std::exit(log.has(" nlevels 2147483647 exceeds the 2 lines left") ? 1 : 2);
            },
            ::testing::ExitedWithCode(1), "");
    }
    captured_log log(dir);
    met_mast_wind_type mm;
    snippet_reader r(dir, block);
    met_mast_wind::get_met_mast_wind_input(mm, r.mf);
    // Either no levels were made or no more than the lines left could describe; the announced
    // count must not have been used as a size.
    EXPECT_FALSE(mm.level.allocated() && mm.level.size(1) > 2);
    EXPECT_TRUE(log.has(" *** ERROR *** Error in command line            4  Masterfile name: " + r.main.name + "\n"));
    EXPECT_TRUE(log.has("\n Line content:  nlevels 2147483647 ;\n nlevels 2147483647 exceeds the 2 lines left in "
                        "the model file after this line (at most 2 allowed)\n"))
        << log.text();
}

TEST_F(WindFixture, MetMastSubBlockAndDataFile) {
    captured_log log(dir);
    met_mast_wind_type mm;
    snippet_reader r(dir, "begin met_mast ;\n deltat 1 ;\n components 1 ;\n nlevels 2 ;\n"
                          " level 1 -10 ;\n level 2 -30 ;\n\nend met_mast ;\n");
    met_mast_wind::get_met_mast_wind_input(mm, r.mf);
    EXPECT_EQ(log.count("Met_mast_wind commands read with succes"), 1);
    // With deltat 1 the two records stand at t = 0 and t = 1, one column per level. At t = 0.5 the
    // levels hold 5 and 9, so z = -20, midway, gives 7 and z = -40, beyond the last level, keeps
    // 9. At t = -3 the first record is held: (4 + 8) / 2 = 6.
    mm.filename = dir.write("mm.dat", "# mast\n# 4 8 / 6 10\n4 8\n6 10\n");
    met_mast_wind::met_mast_wind_init(mm);
    EXPECT_EQ(mm.nsteps, 2);
    // Worked values: at t = 0.5, z = -20: 7; -40: 9; -5: 6; t = 1, -5: 6; t = -3, -20: 6.
    const struct { double t, z, v; } cases[] = {{0.5, -20, 7}, {0.5, -40, 9}, {0.5, -5, 6}, {1, -5, 6}, {-3, -20, 6}};
    for (const auto& c : cases) {
        global_vars::global.time = c.t;
        // Starting from 8 shows that the met-mast wind is added to the wind passed in and does not
        // replace it.
        vec3 w{8.0, 0.0, 0.0};
        met_mast_wind::get_met_mast_wind(mm, vec3{0, 0, c.z}, w);
        EXPECT_DOUBLE_EQ(w(1), 8.0 + c.v) << c.t << " " << c.z;
        EXPECT_DOUBLE_EQ(w(2), 0.0);
    }
}

TEST_F(WindFixture, MetMastEdgeRecords) {
    captured_log log(dir);
    // One level: its series interpolated in time.
    met_mast_wind_type one;
    one.nlevels = 1;
    one.components = 2;
    one.deltat = 2.0;
    // The arrays are made by hand because the sub-block reader, which otherwise prepares them from
    // nlevels, is not run here.
    one.level.allocate(1);
    one.z_pos.allocate(1);
    one.z_pos(1) = -10.0;
    one.filename = dir.write("one.dat", "1 5\n3 7\n");
    met_mast_wind::read_met_mast_wind(one);
    global_vars::global.time = 1.0;
    vec3 w{0, 0, 0};
    met_mast_wind::get_met_mast_wind(one, vec3{0, 0, -50}, w);
    // The records are 2 s apart, so t = 1 is halfway: (1 + 3) / 2 = 2 and (5 + 7) / 2 = 6. The
    // height of the point plays no part with a single level, and the third component has no
    // column.
    EXPECT_DOUBLE_EQ(w(1), 2.0);
    EXPECT_DOUBLE_EQ(w(2), 6.0);
    EXPECT_DOUBLE_EQ(w(3), 0.0);
    // Without levels: the file is read and counted, the query gets nothing.
    met_mast_wind_type none;
    none.filename = dir.write("none.dat", "# c\n#\n1\n2\n\n3\n4\n");
    met_mast_wind::met_mast_wind_init(none);
    // The two leading comment lines are not counted but the blank line between the data is: 1, 2,
    // blank, 3, 4 make five steps.
    EXPECT_EQ(none.nsteps, 5);
    EXPECT_EQ(log.count("*** WARNING ***"), 1);
    w = vec3{0, 0, 0};
    met_mast_wind::get_met_mast_wind(none, vec3{0, 0, -50}, w);
    EXPECT_DOUBLE_EQ(w(1), 0.0);
    met_mast_wind_type missing;
    missing.filename = dir.file("nothere.dat");
    EXPECT_EXIT(met_mast_wind::read_met_mast_wind(missing), ::testing::ExitedWithCode(1),
                "Error opening met_mast_wind data file");
}

// The line reader lower-cases the names of the shear and met-mast lines:
// their files, in a folder whose name has capitals, are found without regard
// to letter case; a name that matches no file in any case stays missing.
TEST_F(WindFixture, WindFilesFoundWithoutRegardToLetterCase) {
    captured_log log(dir);
    std::filesystem::create_directories(dir.path() / "Wind");
    shear_file(dir, "Wind/Shear_U.dat");
    // The file was written as Wind/Shear_U.dat, so both the folder and the file name differ in
    // case from the name asked for.
    gwsd.user_shear.filename = dir.file("wind/shear_u.dat");
    windturb_shears::user_defined_shear_init(gwsd.user_shear);
    EXPECT_DOUBLE_EQ(gwsd.user_shear.shear_u(2, 2), 4.0);
    EXPECT_DOUBLE_EQ(gwsd.user_shear.w_pos(2), 150.0);

    met_mast_wind_type mm;
    snippet_reader r(dir, "begin met_mast ;\n deltat 1 ;\n components 1 ;\n nlevels 2 ;\n"
                          " level 1 -10 ;\n level 2 -30 ;\n\nend met_mast ;\n");
    met_mast_wind::get_met_mast_wind_input(mm, r.mf);
    dir.write("Wind/Mast.DAT", "# mast\n4 8\n6 10\n7 11\n");
    mm.filename = dir.file("WIND/mast.dat");
    met_mast_wind::met_mast_wind_init(mm);
    EXPECT_EQ(mm.nsteps, 3);
    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();

    met_mast_wind_type missing;
    missing.filename = dir.file("wind/mast_2.dat");
    // The message must show the name as it was asked for. A similar file, Mast.DAT, exists in the
    // folder and must not be taken in its place.
    EXPECT_EXIT(met_mast_wind::read_met_mast_wind(missing), ::testing::ExitedWithCode(1),
                "Error opening met_mast_wind data file .*/wind/mast_2.dat");
}

TEST_F(WindFixture, MetMastSubBlockErrors) {
    captured_log log(dir);
    met_mast_wind_type mm;
    snippet_reader r(dir, "begin met_mast ;\n nlevels 3 ;\n level 1 -10 ;\n level 2 -30 ;\n level 3 -20 ;\n"
                          " deltat 1 ;\n components 2.5 ;\nend met_mast ;\n");
    met_mast_wind::get_met_mast_wind_input(mm, r.mf);
    // "components 2.5" is refused as no whole number, so the preset of 3 stays; this is the one
    // command-line error counted below.
    EXPECT_EQ(mm.components, 3);
    EXPECT_TRUE(log.has("*** ERROR **** Z position in met mast wind input not continously decreasing - Error"));
    // The wrong order of the heights is reported, but it does not keep the block from being
    // counted as complete.
    EXPECT_TRUE(log.has("Met_mast_wind commands read with succes"));
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 1);
    // A second log keeps the messages of the next block apart; the success line of the first block
    // would otherwise spoil the last check.
    captured_log log2(dir);
    met_mast_wind_type pos;
    snippet_reader p(dir, "begin met_mast ;\n nlevels 1 ;\n level 1 5 ;\nend met_mast ;\n");
    met_mast_wind::get_met_mast_wind_input(pos, p.mf);
    EXPECT_TRUE(log2.has("*** WARNING *** Z postion in met mast wind input >0.0 - Check sign conventions!"));
    // This block leaves out deltat and components, so the success line must not appear.
    EXPECT_FALSE(log2.has("read with succes"));
}

TEST_F(WindFixture, WindActionsDriveTheQuery) {
    captured_log log(dir);
    masterfile_type mf;
    mf.name = "m.wmx";
    action_list_type actions;
    windturb_actions::wind_action_input(general_words({"wind", "windspeed_u"}), &mf, actions);
    windturb_actions::wind_action_input(general_words({"wind", "speed"}), &mf, actions);
    windturb_actions::wind_action_input(general_words({"wind", "printvar"}), &mf, actions);
    // The unknown name "speed" adds no action, so the list holds windspeed_u as number 1 and
    // printvar as number 2, the numbers used in the calls below.
    EXPECT_EQ(actions.count, 2);
    EXPECT_EQ(log.count("Action sensor neglected"), 1);
    gwsd.center_pos0 = vec3{0, 0, -90};
    windturb_calls::getwindspeed_init();
    EXPECT_DOUBLE_EQ(wind_at(0, 0, 0)(2), 0.0);
    windturb_actions::wind_action_calc(1, actions, 2.5);
    windturb_actions::wind_action_calc(2, actions, 3.0);
    // The action value 2.5 arrives as wind along global y where there was none before; printvar
    // only writes its value and leaves the wind alone.
    EXPECT_DOUBLE_EQ(wind_at(0, 0, 0)(2), 2.5);
    EXPECT_TRUE(log.has("local_test_var ="));
}

TEST_F(WindFixture, WindOutputChannels) {
    captured_log log(dir);
    masterfile_type mf;
    mf.name = "m.wmx";
    output_type out;
    out.data_format = "none";
    windturb_output::wind_output(general_words({"wind", "free_wind", "1", "0", "0", "-90", "only", "2", "#", "hub"}), &mf, out);
    windturb_output::wind_output(general_words({"wind", "free_wind", "1", "0", "0", "-90", "only", "4"}), &mf, out);
    windturb_output::wind_output(general_words({"wind", "free_wind_hor_center_pos0", "2", "9"}), &mf, out);
    windturb_output::wind_output(general_words({"wind", "nothing"}), &mf, out);
    // The first line makes three channels, one per component, even with "only 2"; the horizontal
    // wind line makes two. "only 4" names no component, so that line is neglected as a whole, as
    // is the unknown name.
    ASSERT_EQ(out.nsensor, 5);
    EXPECT_EQ(log.count("Output sensor neglected"), 2);
    // "only" marks the other channels as excluded instead of dropping them, so the numbering of
    // the components stays fixed.
    EXPECT_TRUE(out.sensor(1).excluded);
    EXPECT_FALSE(out.sensor(2).excluded);
    EXPECT_EQ(out.sensor(3).label, " hub");
    gwsd.shear_format = 1;
    gwsd.wsp = 5.0;
    gwsd.center_pos0 = vec3{0, 0, -90};
    windturb_calls::getwindspeed_init();
    windturb_output::wind_calc_output(nullptr, "1", out);
    EXPECT_DOUBLE_EQ(out.sensor(2).ov.value, 5.0);
    EXPECT_EQ(out.sensor(2).ov.name, "WSP gl. coo.,Vy");
    EXPECT_EQ(out.sensor(2).ov.desc, "Free wind speed Vy, gl. coo, of gl. pos    0.00,   0.00, -90.00  hub");
    // Channel 4 is the horizontal speed and channel 5 its direction, 0 degrees for wind along
    // global y. Both still give values although the requested rotor coordinates do not exist and
    // are reported as an error.
    EXPECT_DOUBLE_EQ(out.sensor(4).ov.value, 5.0);
    EXPECT_DOUBLE_EQ(out.sensor(5).ov.value, 0.0);
    EXPECT_EQ(out.sensor(5).ov.unit, "deg");
    EXPECT_EQ(log.count("*** ERROR *** Rotor coordinates requested in free_wind_hor output, but rotor not defined"), 2);
}

TEST_F(WindFixture, UserWindLibraryWithoutProcedureStaysOutOfTheQuery) {
    captured_log log(dir);
    snippet_reader r(dir, "begin user_wind ;\n dll windlib ;\n csys x ;\n begin other ;\n"
                          " begin output ;\n  general constant 2.0 ;\n  general constant 3.0 ;\n end output ;\nend user_wind ;\n");
    user_wind_dll::user_wind_dll_input(r.mf);
    ASSERT_TRUE(user_wind_dll::user_wind_dlls);
    const user_wind_dll_type& d = *user_wind_dll::user_wind_dlls;
    EXPECT_EQ(d.dll_name, "windlib");
    EXPECT_EQ(d.sub_address, nullptr);
    // The two constants of the output sub-block become the arguments of the library call, so nargs
    // follows from the channels defined there.
    EXPECT_EQ(d.nargs, 2);
    EXPECT_EQ(d.iargs(2), 2);
    EXPECT_EQ(d.output->data_format, "none");
    // The two messages differ in what precedes "Error", so each count sees only its own kind.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 1);  // csys x
    EXPECT_EQ(log.count("\n Error in command line "), 1);             // begin other
    EXPECT_TRUE(log.has("library not used"));
    gwsd.shear_format = 1;
    gwsd.wsp = 6.0;
    windturb_calls::getwindspeed_init();
    // A library that could not be used must leave the query as if the block were absent: the plain
    // mean wind of 6.
    EXPECT_DOUBLE_EQ(wind_at(0, 0, 0)(2), 6.0);
}

TEST_F(WindFixture, WindFieldExportFiles) {
    captured_log log(dir);
    snippet_reader r(dir, "begin turb_export ;\n filename_u '" + dir.file("out/u.bin") + "' ;\n filename_v '" +
                              dir.file("out/v.bin") + "' ;\n filename_w '" + dir.file("out/w.bin") +
                              "' ;\n samplefrq 1 ;\n time_start 0 ;\n nsteps 3 ;\n box_dim_v 3 10 ;\n box_dim_w 2 4 ;\nend ;\n");
    bool ok = false;
    windturb_turb_export::tturb_export_input(r.mf, ok);
    ASSERT_TRUE(ok) << log.text();
    // The sub-block reader is called directly here, so the switch that turns the export on is set
    // by hand.
    gwsd.turb_export = true;
    gwsd.shear_format = 4;  // linear: u = wsp + w G shows the height of every point
    gwsd.shear_parameter = 1.0;
    gwsd.wsp = 10.0;
    gwsd.center_pos0 = vec3{0, 0, -90};
    windturb_calls::getwindspeed_init();
    for (int step = 1; step <= 4; ++step) {
        global_vars::global.time = step * 0.1;
        windturb_calls::export_windfield(true);
        windturb_calls::export_windfield(false);
    }
    std::ifstream in(dir.file("out/u.bin"), std::ios::binary);
    // Two planes of 3 x 2 points make 12 floats, and at 4 bytes each that is the 48 bytes read and
    // checked as the file size.
    std::vector<float> data(12);
    in.read(reinterpret_cast<char*>(data.data()), 48);
    EXPECT_EQ(std::filesystem::file_size(dir.file("out/u.bin")), 48u);  // two planes of six points
    // Points (v, w): (10, 88), (10, 92), (0, 88), ... : u = 10 + (w - 90).
    const float expected[6] = {8, 12, 8, 12, 8, 12};
    for (int n = 0; n < 6; ++n) EXPECT_FLOAT_EQ(data[static_cast<std::size_t>(n)], expected[n]) << n;
    EXPECT_EQ(log.count("Initializing export wind output"), 1);

    // Values that cannot be exported are refused.
    captured_log log2(dir);
    snippet_reader b(dir, "begin turb_export ;\n filename_u a ;\n filename_v b ;\n filename_w c ;\n samplefrq 0 ;\n"
                          " nsteps 3 ;\n box_dim_v 3 10 ;\n box_dim_w 2 4 ;\nend ;\n");
    windturb_turb_export::tturb_export_input(b.mf, ok);
    // ok still holds true from the first half, so false can only come from this call.
    EXPECT_FALSE(ok);
}

}  // namespace
