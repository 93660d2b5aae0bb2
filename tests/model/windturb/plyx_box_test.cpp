// The plyx turbulence box: its sub-block, the initialisation from the three
// component files (header, mean level, scale factor, first buffer) and the
// look-up on the polar grid with its moving buffer of time steps.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/windturb/windturb_plyx.h"
#include "quenmarglobals.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_plyx::tfid;
using windturb_plyx::tfod;
using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

struct plyx_file {
    int nst = 3, nat = 4, n2t = 200, ifak = 100;
    std::vector<float> radii{1.0f, 2.0f, 3.0f};
    float dtt = 0.125f, ut = 9.0f, tit = 0.12f, l1 = 340.0f;
    std::string title = "test series";
    // Stored integer of record i (1-based) and value m of that record (1 = centre).
    std::function<int(int, int)> value;
    int nvt() const { return 1 + nat * nst; }
};

void write_plyx(const std::string& path, const plyx_file& f, int records = -1) {
    std::ofstream out(path, std::ios::binary);
    auto i16 = [&](int v) {
        const std::int16_t x = static_cast<std::int16_t>(v);
        out.write(reinterpret_cast<const char*>(&x), 2);
    };
    auto r4 = [&](float v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    for (int i = 0; i < 5; ++i) i16(7);
    char title[40];
    std::memset(title, ' ', 40);
    std::memcpy(title, f.title.data(), f.title.size());
    out.write(title, 40);
    i16(f.nst);
    i16(f.nat);
    i16(f.nvt());
    i16(f.n2t);
    i16(f.ifak);
    for (float r : f.radii) r4(r);
    r4(f.dtt);
    r4(f.ut);
    r4(f.tit);
    r4(f.l1);
    const int n = records < 0 ? f.n2t : records;
    for (int i = 1; i <= n; ++i)
        for (int m = 1; m <= f.nvt(); ++m) i16(f.value(i, m));
}

// A field linear in the series time, in the squared radius and, away from the
// centre, in the azimuth index: what the interpolation reproduces exactly.
// Value (m/s) of record i, azimuth position j, ring r (0 = centre).
double field(int i, int j, int r) {
    const double rho = r * r;
    return 0.5 + 0.25 * (i - 1) + rho * (0.1 + 0.05 * (j - 1));
}

plyx_file linear_file() {
    plyx_file f;
    f.value = [](int i, int m) {
        if (m == 1) return static_cast<int>(std::lround(100.0 * field(i, 1, 0)));
        const int j = (m - 2) / 3 + 1, r = (m - 2) % 3 + 1;
        return static_cast<int>(std::lround(100.0 * field(i, j, r)));
    };
    return f;
}

class PlyxBox : public ::testing::Test {
protected:
    void SetUp() override {
        reset_wind();
        tfid = turb_plyx_input_type{};
        tfod = turb_plyx_runtime_type{};
        quenmarglobals::error_flag = false;
        gwsd.wsp = 10.0;
        gwsd.tint = 0.1;
        global_vars::global.deltat = 0.125;
        global_vars::global.time_stop = 10.0;
        global_vars::global.max_rotor_diameter = 20.0;
        for (int i = 1; i <= 3; ++i) gwv.wind_to_global(i, i) = 1.0;
    }
    void TearDown() override {
        windturb_plyx::close_turb_plyx();
        tfid = turb_plyx_input_type{};
        tfod = turb_plyx_runtime_type{};
        reset_wind();
    }
    // The same file for the three components.
    void files(const plyx_file& u, const plyx_file* v = nullptr) {
        for (int k = 1; k <= 3; ++k) {
            tfid.windfilename(k) = dir.file(std::string("plyx_") + "uvw"[k - 1] + ".bin");
            write_plyx(tfid.windfilename(k), k == 2 && v != nullptr ? *v : u);
        }
    }
    double raw_u(double x, double y, double z) {
        vec3 t{};
        windturb_plyx::get_turb_plyx(vec3{x, y, z}, t);
        return t(1) / tfod.scale_factor(1) + tfod.turb_mean_level(1);
    }
    scratch_dir dir;
};

TEST_F(PlyxBox, SubBlockNamesScalingsAndMessages) {
    captured_log log(dir);
    {
        snippet_reader r(dir, "begin plyx ;\n  filename_u ./U.bin ;\n\n  filename_v v.bin ;\n  filename_w w.bin ;\n"
                              "  end plyx ;\nnext ;\n");
        windturb_plyx::plyxinput(r.mf);
        EXPECT_EQ(r.next_first_word(), "next");
    }
    EXPECT_EQ(tfid.windfilename(1), "./u.bin");
    EXPECT_EQ(tfid.windfilename(3), "w.bin");
    EXPECT_EQ(tfid.std_scaling(2), 0.800000011920929);
    EXPECT_EQ(log.count("Plyx commands read with succes"), 1);
    // The targets of the default scalings: v and w relative to u.
    gwsd.tint = 0.1;
    gwsd.wsp = 10.0;
    const double vt1 = 1.0, vt2 = tfid.std_scaling(2) * tfid.std_scaling(2) * vt1;
    EXPECT_EQ(vt2, 0.6400000190734865);

    tfid = turb_plyx_input_type{};
    {
        snippet_reader r(dir, "begin plyx ;\n  filename_u u ;\n  filename_w w ;\n  std_scaling 1.2 0.7 0.4 ;\n"
                              "  turbulence 3 ;\n  end ;\nnext ;\n");
        windturb_plyx::plyxinput(r.mf);
        EXPECT_EQ(r.next_first_word(), "next");
    }
    EXPECT_EQ(tfid.std_scaling(1), 1.2);
    EXPECT_EQ(tfid.std_scaling(3), 0.4);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Plyx Turbulence commands present - error"), 1);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 1);
    EXPECT_TRUE(log.has("*** ERROR ***  in command line            5 ")) << log.text();
    EXPECT_FALSE(quenmarglobals::error_flag);
    // A sub-block cut off by the end of the model file ends the reader.
    snippet_reader r(dir, "begin plyx ;\n  filename_u u ;\n");
    windturb_plyx::plyxinput(r.mf);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 2);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Plyx Turbulence commands present - error"), 2);
}

TEST_F(PlyxBox, HeaderMeanLevelScaleFactorAndFirstBuffer) {
    // The centre series alternates +-1 m/s about 0.3 m/s; the simulation steps
    // meet the records exactly.
    plyx_file f = linear_file();
    f.value = [](int i, int m) { return m == 1 ? 30 + (i % 2 == 0 ? 100 : -100) : 1; };
    files(f);
    tfid.std_scaling = vec3{1.5, 0.5, 0.25};
    captured_log log(dir);
    windturb_plyx::turb_plyx_init();
    // 80 steps from 0 to 9.875 s: records 1 .. 80, mean 0.3, variance 80/79.
    const double var = 80.0 / 79.0;
    const double target = (1.5 * 0.1 * 10.0) * (1.5 * 0.1 * 10.0);
    EXPECT_NEAR(tfod.turb_mean_level(1), 0.3, 1e-6);
    EXPECT_NEAR(tfod.scale_factor(1), std::sqrt(target / var), 1e-5);
    EXPECT_NEAR(tfod.scale_factor(2), std::sqrt(0.25 * target / var), 1e-5);
    EXPECT_NEAR(tfod.scale_factor(3), std::sqrt(0.0625 * target / var), 1e-5);
    EXPECT_DOUBLE_EQ(tfod.var_target(2), 0.25 * target);
    // Two rotor diameters (20 m) of 10 m/s wind in steps of 0.125 s.
    EXPECT_EQ(tfod.buffer_steps, 32);
    EXPECT_EQ(tfod.turb_buffer_t_start(3), 1);
    EXPECT_EQ(tfod.bufp(1, 1), static_cast<double>(-70.0f / 100.0f));
    EXPECT_EQ(tfod.bufp(1, 13 + 1), static_cast<double>(130.0f / 100.0f));
    EXPECT_EQ(tfod.rst(2, 4), 3.0f);
    // The header in the log, three times; the desired-wind label holds the replacement character.
    EXPECT_EQ(log.count("Initialization of plyx turbulence"), 1);
    EXPECT_EQ(log.count(" Txt:                    test series"), 3) << log.text();
    EXPECT_EQ(log.count("Middelvind \xEF\xBF\xBDnsket (m/s):"), 3);
    EXPECT_EQ(log.count("Placeret i radierne (m) "), 3);
    const auto lines = log.lines();
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find("Placeret") == std::string::npos) ++at;
    ASSERT_LT(at + 4, lines.size());
    EXPECT_EQ(std::stod(lines[at + 1]), 0.0);
    EXPECT_EQ(std::stod(lines[at + 4]), 3.0);
    EXPECT_EQ(lines[at + 5].find("Filename:"), 1u);
}

TEST_F(PlyxBox, LookUpOnThePolarGridAndInTime) {
    files(linear_file());
    windturb_plyx::turb_plyx_init();
    // The default scalings: v and w targets relative to u, the single-precision 0.8 squared.
    EXPECT_DOUBLE_EQ(tfod.var_target(1), 1.0);
    EXPECT_EQ(tfod.var_target(2), 0.6400000190734865);
    EXPECT_EQ(tfod.var_target(3), 0.25);
    const double dtt = 0.125;
    global_vars::global.time = 1.234;
    struct point {
        double x, y, z;
    };
    // Psi = atan2(y, -z): 0 straight down (-z), pi/2 towards +y. Four sectors of 90 degrees.
    for (const point& p : {point{0.0, 0.0, 0.0}, point{0.5, -1.0, -1.5}, point{2.0, 0.7, -1.1}, point{-3.0, 2.5, 0.4},
                           point{1.0, -0.3, 2.2}, point{0.0, 0.0, -2.0}}) {
        const double r2 = p.y * p.y + p.z * p.z;
        double psi = std::atan2(p.y, -p.z);
        if (psi < 0.0) psi += 2.0 * global_vars::global.pi;
        const double w = psi / (0.5 * global_vars::global.pi);  // azimuth index - 1, continuous
        const double t = 1.234 - p.x / 10.0;
        const double az = w < 3.0 ? 0.05 * w : 0.05 * 3.0 * (4.0 - w);  // the last sector returns to j = 1
        const double expected = 0.5 + 0.25 * t / dtt + r2 * (0.1 + az);
        EXPECT_NEAR(raw_u(p.x, p.y, p.z), expected, 2e-6) << p.x << " " << p.y << " " << p.z;
    }
    // Turbulence is the scaled difference from the mean level.
    vec3 turb{};
    windturb_plyx::get_turb_plyx(vec3{0.0, 0.0, 0.0}, turb);
    EXPECT_NEAR(turb(2), tfod.scale_factor(2) * (0.5 + 0.25 * 1.234 / dtt - tfod.turb_mean_level(2)), 1e-5);
}

TEST_F(PlyxBox, RefillsMoveTheWindowAndJumpsRefillUntilCovered) {
    files(linear_file());
    windturb_plyx::turb_plyx_init();
    const double dtt = 0.125;
    // Refill after (32 + 1 - 3) steps (3.75 s); the overlap is trunc(20 / (0.125 * 10) + 1) = 17 steps.
    global_vars::global.time = 3.75;
    raw_u(0.0, 0.0, 0.0);
    EXPECT_EQ(tfod.turb_buffer_t_start(1), 1);
    global_vars::global.time = 3.8;
    EXPECT_NEAR(raw_u(0.0, 1.0, 0.0), 0.5 + 0.25 * 3.8 / dtt + 0.1 + 0.05, 1e-5);
    EXPECT_EQ(tfod.turb_buffer_t_start(1), 16);
    EXPECT_EQ(tfod.turb_buffer_t_start(3), 16);
    for (int s = 1; s <= 32; ++s) EXPECT_NEAR(tfod.bufp(1, (s - 1) * 13 + 1), field(15 + s, 1, 0), 1e-6) << s;
    // 5 s later: three windows of 15 steps at once, to the first start whose window covers 8.95 s.
    global_vars::global.time = 8.95;
    EXPECT_NEAR(raw_u(0.0, 0.0, -1.5), 0.5 + 0.25 * 8.95 / dtt + 2.25 * 0.1, 1e-5);
    EXPECT_EQ(tfod.turb_buffer_t_start(1), 46);
}

TEST_F(PlyxBox, WarningsOutsideTheGrid) {
    files(linear_file());
    windturb_plyx::turb_plyx_init();
    captured_log log(dir);
    global_vars::global.time = 1.0;
    // Beyond the outermost ring: extrapolated from it, one warning per component.
    const double r2 = 3.5 * 3.5;
    EXPECT_NEAR(raw_u(0.0, 0.0, -3.5), 0.5 + 0.25 * 1.0 / 0.125 + r2 * 0.1, 1e-5);
    EXPECT_EQ(log.count("Warning (exceeding turbulence box limits). time="), 3);
    EXPECT_TRUE(log.has("max radius=")) << log.text();
    // On the outermost ring: no warning. A point downstream takes the series
    // earlier; one step or more before the buffer start warns.
    raw_u(0.0, 0.0, -3.0);
    EXPECT_EQ(log.count("Warning (exceeding turbulence box limits). time="), 3);
    raw_u(10.5, 0.0, 0.0);
    EXPECT_EQ(log.count("Warning (exceeding turbulence box limits). time="), 3);
    raw_u(11.5, 0.0, 0.0);
    EXPECT_EQ(log.count("Warning (exceeding turbulence box limits). time="), 6);
}

TEST_F(PlyxBox, HorizontalInputKeepsTheRatiosAndMeetsTheTarget) {
    plyx_file f = linear_file();
    f.value = [](int i, int m) { return m == 1 ? static_cast<int>(std::lround(100.0 * std::sin(0.7 * i))) : 0; };
    files(f);
    gwsd.horizontal_input = true;
    windturb_plyx::turb_plyx_init();
    const float su = tfod.scale_factor(1), sv = tfod.scale_factor(2), sw = tfod.scale_factor(3);
    EXPECT_NEAR(sv / su, 0.8, 1e-6);
    EXPECT_NEAR(sw / su, 0.5, 1e-6);
    // The horizontal speed of the scaled centre series at the simulation steps.
    std::vector<double> h;
    for (int j = 1; j <= 80; ++j) {
        const double c = std::lround(100.0 * std::sin(0.7 * j)) / 100.0 - tfod.turb_mean_level(1);
        h.push_back(std::hypot(10.0 + su * c, sv * c));
    }
    double mean = 0.0, var = 0.0;
    for (double x : h) mean += x / 80.0;
    for (double x : h) var += (x - mean) * (x - mean) / 79.0;
    EXPECT_NEAR(var, 1.0, 1e-3);
}

// A point whose wind coordinates overflow (a wind origin far beyond the
// range of the numbers) has no grid cell to extrapolate from: it gets no
// turbulence, with the warning of a point outside the box.
TEST_F(PlyxBox, NoTurbulenceWhereTheDistanceOverflows) {
    files(linear_file());
    windturb_plyx::turb_plyx_init();
    captured_log log(dir);
    global_vars::global.time = 1.0;
    for (const vec3& p : {vec3{0.0, 1e200, -1e200}, vec3{INFINITY, 0.0, 0.0}, vec3{-INFINITY, 1.0, 0.0},
                          vec3{0.0, NAN, 1.0}}) {
        vec3 turb{1.0, 1.0, 1.0};
        windturb_plyx::get_turb_plyx(p, turb);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(turb(k), 0.0) << p(1) << " " << p(2) << " " << k;
    }
    EXPECT_EQ(log.count("Warning (exceeding turbulence box limits). time="), 4);
    // The buffer has not moved.
    EXPECT_EQ(tfod.turb_buffer_t_start(1), 1);
}

// A turbulence a million times weaker than the mean wind is lost in the
// single-precision rounding of the horizontal speed: the correction never
// settles, and the initialisation says so instead of repeating for ever.
TEST_F(PlyxBox, HorizontalInputTooWeakToScaleIsRefused) {
    plyx_file f = linear_file();
    f.value = [](int i, int m) { return m == 1 ? static_cast<int>(std::lround(100.0 * std::sin(0.7 * i))) : 0; };
    files(f);
    gwsd.horizontal_input = true;
    gwsd.tint = 1e-7;
    // The alarm bounds the initialisation that would otherwise repeat without end.
    EXPECT_EXIT(
        {
            ::alarm(20);
            windturb_plyx::turb_plyx_init();
        },
        ::testing::ExitedWithCode(1),
        "plyx_u.bin: the horizontal wind speed does not settle on its target variance within 100 corrections");
}

TEST_F(PlyxBox, FilesThatCannotServeTheRunAreRefused) {
    plyx_file good = linear_file();
    files(good);
    tfid.windfilename(3) = dir.file("missing.bin");
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "Error opening .*missing.bin");

    plyx_file other = linear_file();
    other.nat = 2;
    other.value = [](int, int) { return 1; };
    files(good, &other);
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "plyx_v.bin: its grid");

    plyx_file short_series = linear_file();
    short_series.n2t = 81;
    files(short_series);
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "plyx_u.bin: the series ends before");

    files(good);
    write_plyx(tfid.windfilename(1), good, 150);
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "plyx_u.bin: the file ends");

    plyx_file flat = linear_file();
    flat.value = [](int, int) { return 5; };
    files(flat);
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "plyx_u.bin: the centre series has no variance");

    // Rings that do not lie outside the centre and each other have no width
    // to interpolate over.
    for (const std::vector<float>& radii :
         {std::vector<float>{1.0f, 1.0f, 3.0f}, std::vector<float>{1.0f, -INFINITY, 3.0f},
          std::vector<float>{0.0f, 2.0f, 3.0f}, std::vector<float>{1.0f, 2.0f, NAN}, std::vector<float>{2.0f, 1.0f, 3.0f}}) {
        plyx_file rings = linear_file();
        rings.radii = radii;
        files(good);
        write_plyx(tfid.windfilename(1), rings);
        EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1),
                    "plyx_u.bin: the radii must increase outwards from the centre")
            << radii[0] << " " << radii[1] << " " << radii[2];
    }

    // A target standard deviation beyond the range of the numbers, or a
    // factor beyond single precision, cannot scale the box.
    for (double scaling : {1e308, 1e40}) {
        files(good);
        tfid.std_scaling = vec3{scaling, 0.8, 0.5};
        EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1),
                    "plyx_u.bin: the scale factor of the turbulence is out of range - check std_scaling, tint and wsp")
            << scaling;
    }
    tfid.std_scaling = turb_plyx_input_type{}.std_scaling;

    files(good);
    gwsd.wsp = 0.0;
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "mean wind speed must be above 0");
    gwsd.wsp = 10.0;
    global_vars::global.time_stop = 0.15;
    EXPECT_EXIT(windturb_plyx::turb_plyx_init(), ::testing::ExitedWithCode(1), "fewer than two time steps");
    global_vars::global.time_stop = 10.0;

    // A look-up past the end of the series needs records the file does not hold.
    windturb_plyx::turb_plyx_init();
    global_vars::global.time = 25.0;
    EXPECT_EXIT(raw_u(0.0, 0.0, 0.0), ::testing::ExitedWithCode(1), "Error reading plyx turbulence file .*plyx_u.bin");
}

TEST_F(PlyxBox, WindBlockReadsTheSubBlockAndTheInitialisationOpensTheFiles) {
    files(linear_file());
    std::string block = "begin wind ;\n" + required_wind_lines("10");
    block.replace(block.find("turb_format 0"), 13, "turb_format 2");
    block += "  begin plyx ;\n    filename_u " + tfid.windfilename(1) + " ;\n    filename_v " + tfid.windfilename(2) +
             " ;\n    filename_w " + tfid.windfilename(3) + " ;\n  end plyx ;\nend wind ;\n";
    tfid = turb_plyx_input_type{};
    captured_log log(dir);
    snippet_reader r(dir, block);
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1) << log.text();
    EXPECT_FALSE(log.has("*** ERROR ***"));
    windturb_calls::getwindspeed_init();
    EXPECT_EQ(gwsd.turb_format, 2);
    global_vars::global.time = 0.5;
    // Centre of the wind field (global (0, 0, -90)): the centre series at 0.5 s.
    const vec3 w = wind_at(0.0, 0.0, -90.0);
    EXPECT_NEAR(w(2), 10.0 + tfod.scale_factor(1) * (0.5 + 0.25 * 0.5 / 0.125 - tfod.turb_mean_level(1)), 1e-4);
    const int unit = tfid.buffer_unit(1);
    EXPECT_TRUE(units::is_open(unit));
    windturb_calls::closewind();
    EXPECT_FALSE(units::is_open(unit));
    // Without the sub-block the initialisation stops at the missing file.
    tfid = turb_plyx_input_type{};
    gwsd.turb_format = 2;
    EXPECT_EXIT(windturb_calls::getwindspeed_init(), ::testing::ExitedWithCode(1), "Error opening");
}

}  // namespace
