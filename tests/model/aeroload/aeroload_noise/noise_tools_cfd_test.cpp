// CFD boundary-layer reader as a host drives it: surface and profile files
// written here (or the same data handed in through the tool store), the
// parameters of both sides, the profile result arrays, the displacement and
// momentum thickness of profiles whose integrals are known in closed form,
// the thickness file, and the refusals of bad counts, bad records and a
// link in place of the thickness file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_tools.h"
#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_tools_support.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace ntm = noise_tools_mod;
namespace fs = std::filesystem;
using bl_test::bl_out;

namespace {

// The value as a table file holds it.
double as_written(double v) { return std::stod(ffmt::list_real(v)); }

// Seven surface points from the upper trailing edge over the leading edge
// (point 4) to the lower trailing edge: x, y, Cf, delta, Ue, xe, ye, Cp.
struct surface_point {
    double x, y, cf, de, ue, xe, ye, cp;
};
const std::vector<surface_point> surface = {
    {1.0, 0.0, 0.001, 0.04, 1.0, 1.0, 0.0, 0.2},       {0.9, 0.02, 0.002, 0.08, 1.1, 0.9, 0.05, 0.1},
    {0.4, 0.06, 0.003, 0.12, 1.2, 0.4, 0.1, -0.4},     {0.0, 0.0, 0.0, 0.16, 1.3, 0.0, 0.0, 1.0},
    {0.4, -0.04, 0.003, 0.2, 1.4, 0.4, -0.09, -0.3},   {0.9, -0.01, -0.002, 0.24, 1.5, 0.9, -0.04, 0.05},
    {1.0, 0.0, -0.001, 0.28, 1.6, 1.0, 0.0, 0.2}};

std::string surface_text() {
    std::string t = "# " + std::to_string(surface.size()) + " points\n";
    int i = 0;
    for (const auto& p : surface) {
        ++i;
        t += std::to_string(i);
        for (double v : {p.x, p.y, p.cf, p.de, p.ue, p.xe, p.ye, p.cp}) t += " " + ffmt::list_real(v);
        t += "\n";
    }
    return t;
}

// The linear profile u = y / delta on n equal intervals of [0, delta], the
// boundary-layer thickness of each point; k and epsilon mark point and row.
struct profile_point {
    double y, u, du, kt, ep;
};
profile_point linear_profile(int i, int k, int n) {
    const double de = surface[static_cast<std::size_t>(i - 1)].de;
    const double frac = static_cast<double>(k - 1) / n;
    return {as_written(de * frac), as_written(frac), 7.0, as_written(0.1 * k + i), as_written(0.01 * k * i)};
}

// Count line: a label in columns 1-2, the point count in 3-6, a label in
// 7-9, the profile length in 10-13.
std::string profile_text(int nw_in_file, int n) {
    std::string t = "Boundary-layer profiles\n";
    t += "NW" + ffmt::i(nw_in_file, 4) + " NY" + ffmt::i(n + 1, 4) + "\n";
    for (int i = 1; i <= static_cast<int>(surface.size()); ++i) {
        t += "# surface point " + std::to_string(i) + "\n";
        for (int k = 1; k <= n + 1; ++k) {
            const auto p = linear_profile(i, k, n);
            t += std::to_string(k) + " " + std::to_string(i);
            for (double v : {p.y, p.u, p.du, p.kt, p.ep}) t += " " + ffmt::list_real(v);
            t += "\n";
        }
        t += "#\n";
    }
    return t;
}

void fill_store(int n) {
    const int nw = static_cast<int>(surface.size());
    std::vector<farray<double, 1>> c(8);
    for (auto& a : c) a.allocate(nw);
    for (int i = 1; i <= nw; ++i) {
        const auto& p = surface[static_cast<std::size_t>(i - 1)];
        const double v[8] = {p.x, p.y, p.cf, p.de, p.ue, p.xe, p.ye, p.cp};
        for (int k = 0; k < 8; ++k) c[static_cast<std::size_t>(k)](i) = as_written(v[k]);
    }
    farray<double, 2> yp, u1, du, kt, ep;
    for (auto* a : {&yp, &u1, &du, &kt, &ep}) a->allocate(n + 1, nw);
    for (int i = 1; i <= nw; ++i)
        for (int k = 1; k <= n + 1; ++k) {
            const auto p = linear_profile(i, k, n);
            yp(k, i) = p.y;
            u1(k, i) = p.u;
            du(k, i) = p.du;
            kt(k, i) = p.kt;
            ep(k, i) = p.ep;
        }
    ntm::get_cfd_data_tool(nw, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], n + 1, yp, u1, du, kt, ep);
}

// The thickness file by hand: delta* = delta / 2 and theta = delta / 6 +
// delta / (12 n^2) for the linear profile on n intervals.
std::string thickness_file_text(int n) {
    std::string t = "# x/C, y/C, delta/C, dstar/C, theta/C, Hk(=dstar/theta)\n";
    for (const auto& p : surface) {
        const double ds = p.de / 2.0;
        const double th = p.de / 6.0 + p.de / (12.0 * n * n);
        t += ffmt::es(p.x, 15, 7) + ffmt::es(p.y, 15, 7) + ffmt::es(p.de, 11, 3) + ffmt::es(ds, 11, 3) +
             ffmt::es(th, 11, 3) + ffmt::es(ds / th, 11, 3) + "\n";
    }
    return t;
}

void expect_linear_profile_results(const bl_out& o, int n) {
    EXPECT_EQ(o.chord, 1.0);
    EXPECT_EQ(o.xc_surfp, -9.99e99);
    // Suction side: point 2 (edge above the wall); pressure side: point 6.
    EXPECT_EQ(o.xte(1), 0.9);
    EXPECT_EQ(o.xte(2), 0.9);
    EXPECT_EQ(o.ue(1), 1.1);
    EXPECT_EQ(o.ue(2), 1.5);
    EXPECT_EQ(o.delta(1), 0.08);
    EXPECT_EQ(o.delta(2), 0.24);
    EXPECT_EQ(o.cf(1), 0.002);
    EXPECT_EQ(o.cf(2), 0.002);
    EXPECT_DOUBLE_EQ(o.dcpdx(1), 0.6 / std::sqrt(0.6 * 0.6 + 0.06 * 0.06));
    EXPECT_DOUBLE_EQ(o.dcpdx(2), 0.5 / std::sqrt(0.6 * 0.6 + 0.04 * 0.04));
    // Attached at the suction trailing edge; on the pressure side attached
    // only at the leading-edge end of its run.
    EXPECT_EQ(o.xsep(1), 1.0);
    EXPECT_EQ(o.xsep(2), 0.4);
    const double nn = static_cast<double>(n) * n;
    for (int s = 1; s <= 2; ++s) {
        const double de = o.delta(s);
        EXPECT_NEAR(o.dstar(s), de / 2.0, 1e-14);
        EXPECT_NEAR(o.theta(s), de / 6.0 + de / (12.0 * nn), 1e-14);
        EXPECT_NEAR(o.hk(s), (de / 2.0) / (de / 6.0 + de / (12.0 * nn)), 1e-12);
    }
    // Profile form of the result arrays: the chosen points' profiles.
    ASSERT_EQ(ntm::ny, n + 1);
    ASSERT_EQ(ntm::yd.size(1), n + 1);
    ASSERT_EQ(ntm::yd.size(2), 2);
    const int point[2] = {2, 6};
    for (int s = 1; s <= 2; ++s)
        for (int k = 1; k <= n + 1; ++k) {
            const auto p = linear_profile(point[s - 1], k, n);
            EXPECT_EQ(ntm::yd(k, s), p.y);
            EXPECT_EQ(ntm::uy(k, s), p.u);
            EXPECT_EQ(ntm::kine(k, s), p.kt);
            EXPECT_EQ(ntm::epsi(k, s), p.ep);
        }
}

}  // namespace

TEST(NoiseToolsCfd, HostRunOnFilesAndOnTheStoreGivesTheClosedFormThicknesses) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("surface.dat", surface_text());
    const std::string prof = dir.write("profiles.dat", profile_text(7, 2));
    bl_out from_files;
    bl_test::read_cfd(surf, prof, 2, 1, from_files);
    expect_linear_profile_results(from_files, 2);
    // N = 2: theta = 0.1875 delta.
    EXPECT_NEAR(from_files.theta(1), 0.1875 * 0.08, 1e-15);
    EXPECT_FALSE(read_file_mod::data_in_read_file.allocated());
    const std::string by_hand = thickness_file_text(2);
    EXPECT_EQ(noise_test::read_file(dir.file("blthick_cfd.dat")), by_hand);
    // Point 1: x 1, y 0, delta 0.04, delta* 0.02, theta 0.0075, Hk 8/3.
    EXPECT_EQ(by_hand.substr(by_hand.find('\n') + 1, 74),
              "  1.0000000E+00  0.0000000E+00  4.000E-02  2.000E-02  7.500E-03  2.667E+00");
    // The same data handed in; a second reader call without freeing the
    // results; the file names are not opened.
    fill_store(2);
    bl_out from_store;
    bl_test::read_cfd("no-such-surface", "no-such-profile", 4, 1, from_store);
    expect_linear_profile_results(from_store, 2);
    EXPECT_FALSE(ntm::nwfs.has_value());
    EXPECT_FALSE(ntm::npfs.has_value());
    EXPECT_FALSE(ntm::ypfs.allocated());
    EXPECT_EQ(ntm::fill_type_fs, 0);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(from_store.dstar(s), from_files.dstar(s));
        EXPECT_EQ(from_store.theta(s), from_files.theta(s));
        EXPECT_EQ(from_store.dcpdx(s), from_files.dcpdx(s));
    }
    EXPECT_EQ(noise_test::read_file(dir.file("blthick_cfd.dat")), by_hand);
    // One skin-friction warning pair per call, for the pressure side.
    EXPECT_EQ(msg.lines().size(), 4u);
    // Every chosen point had its profile: no line about a missing one.
    EXPECT_FALSE(log.has("No profile"));
    ntm::dealloc_bl_results();
}

TEST(NoiseToolsCfd, ChordwisePointAndFinerLinearProfile) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("surface.dat", surface_text());
    const std::string prof = dir.write("profiles.dat", profile_text(7, 5));
    // x/c 0.45 is nearest the points at 0.4 of both sides.
    bl_out o;
    o.xc_surfp = 0.45;
    bl_test::read_cfd(surf, prof, 2, 2, o);
    EXPECT_EQ(o.xc_surfp, 0.45);
    EXPECT_EQ(o.xte(1), 0.4);
    EXPECT_EQ(o.delta(1), 0.12);
    EXPECT_EQ(o.delta(2), 0.2);
    EXPECT_NEAR(o.dstar(2), 0.1, 1e-14);
    EXPECT_NEAR(o.theta(2), 0.2 / 6.0 + 0.2 / 300.0, 1e-14);
    EXPECT_EQ(ntm::yd(6, 1), as_written(0.12));
    EXPECT_EQ(noise_test::read_file(dir.file("blthick_cfd.dat")), thickness_file_text(5));
    EXPECT_TRUE(log.has(" * Found chordwise location points on suction/pressure sides are:\n  0.4000000E+00  0.4000000E+00\n"));
}

TEST(NoiseToolsCfd, OnePointPerSideWithASeventhPowerProfile) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    // u = (y / delta)^(1/7): delta* = delta / 8 and theta = 7 delta / 72 in
    // the limit of fine intervals.
    const int n = 4000;
    const double de[2] = {0.01, 0.02};
    farray<double, 1> x, y, cf, dl, ue, xe, ye, cp;
    for (auto* a : {&x, &y, &cf, &dl, &ue, &xe, &ye, &cp}) a->allocate(2);
    x(1) = 0.98, x(2) = 0.99;
    y(1) = 0.002, y(2) = -0.002;
    cf(1) = 0.003, cf(2) = 0.001;
    dl(1) = de[0], dl(2) = de[1];
    ue(1) = ue(2) = 1.0;
    cp(1) = 0.1, cp(2) = 0.3;
    farray<double, 2> yp, u1;
    yp.allocate(n + 1, 2);
    u1.allocate(n + 1, 2);
    for (int i = 1; i <= 2; ++i)
        for (int k = 1; k <= n + 1; ++k) {
            yp(k, i) = de[i - 1] * (k - 1) / n;
            u1(k, i) = std::pow(static_cast<double>(k - 1) / n, 1.0 / 7.0);
        }
    ntm::get_cfd_data_tool(2, x, y, cf, dl, ue, xe, ye, cp, n + 1, yp, u1, u1, u1, u1);
    bl_out o;
    bl_test::read_cfd("", "", 3, 1, o);
    // Chord 1 and both points as candidates whatever their x.
    EXPECT_EQ(o.chord, 1.0);
    EXPECT_EQ(o.xte(1), 0.98);
    EXPECT_EQ(o.xte(2), 0.99);
    // The same difference quotient on both sides.
    EXPECT_NEAR(o.dcpdx(1), 0.2 / std::sqrt(0.01 * 0.01 + 0.004 * 0.004), 1e-12);
    EXPECT_EQ(o.dcpdx(2), o.dcpdx(1));
    EXPECT_EQ(o.xsep(1), 0.98);
    EXPECT_EQ(o.xsep(2), 0.99);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_NEAR(o.dstar(s) / de[s - 1], 1.0 / 8.0, 2e-4);
        EXPECT_NEAR(o.theta(s) / de[s - 1], 7.0 / 72.0, 2e-4);
    }
}

TEST(NoiseToolsCfd, OnePointPerSideFromFiles) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    // Two points, the second one higher: it is the suction side; x far
    // beyond 0.975 does not matter, and the chord is 1.
    const std::string surf = dir.write("two.dat",
                                       "# 2\n1 2.5 -0.01 0.004 0.02 1.2 2.5 -0.03 0.3\n"
                                       "2 2.5 0.01 0.002 0.06 1.4 2.5 0.05 0.1\n");
    std::string prof = "two points\nNW   2 NY   3\n";
    for (int i = 1; i <= 2; ++i) {
        const double de = i == 1 ? 0.02 : 0.06;
        prof += "#\n";
        for (int k = 1; k <= 3; ++k)
            prof += std::to_string(k) + "," + std::to_string(i) + ", " + ffmt::list_real(de * (k - 1) / 2) + ", " +
                    ffmt::list_real((k - 1) / 2.0) + ", 0, 0, 0\n";
        prof += "#\n";
    }
    const std::string profile = dir.write("two_prof.dat", prof);
    bl_out o;
    bl_test::read_cfd(surf, profile, 3, 1, o);
    EXPECT_EQ(o.chord, 1.0);
    EXPECT_EQ(o.xte(1), 2.5);
    EXPECT_EQ(o.ue(1), 1.4);
    EXPECT_EQ(o.ue(2), 1.2);
    EXPECT_NEAR(o.dstar(1), 0.03, 1e-15);
    EXPECT_NEAR(o.theta(1), 0.1875 * 0.06, 1e-15);
    EXPECT_NEAR(o.dstar(2), 0.01, 1e-15);
    // Both sides take the quotient between the two points.
    EXPECT_EQ(o.dcpdx(1), o.dcpdx(2));
    EXPECT_NEAR(o.dcpdx(1), (0.1 - 0.3) / 0.02, 1e-12);
    const std::string file = noise_test::read_file(dir.file("blthick_cfd.dat"));
    EXPECT_NE(file.find("  2.5000000E+00 -1.0000000E-02  2.000E-02"), std::string::npos);
}

TEST(NoiseToolsCfd, UnmatchedProfilesStayZeroAndCoincidentNeighboursGiveNoGradient) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    // The records of the block of point 2 (the suction side's point) carry
    // the number of point 3: the suction column keeps its zeros.
    std::string text = profile_text(7, 2);
    for (int k = 1; k <= 3; ++k) {
        const std::string from = "\n" + std::to_string(k) + " 2 ";
        text.replace(text.find(from), from.size(), "\n" + std::to_string(k) + " 3 ");
    }
    const std::string surf = dir.write("surface.dat", surface_text());
    const std::string prof = dir.write("profiles.dat", text);
    bl_out o;
    bl_test::read_cfd(surf, prof, 2, 1, o);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(ntm::yd(k, 1), 0.0);
        EXPECT_EQ(ntm::uy(k, 1), 0.0);
        EXPECT_EQ(ntm::kine(k, 1), 0.0);
        EXPECT_EQ(ntm::epsi(k, 1), 0.0);
    }
    EXPECT_EQ(ntm::uy(3, 2), 1.0);
    EXPECT_EQ(log.count(" !! WARNING: No profile of the chosen point on SUCTION side\n"), 1);
    EXPECT_FALSE(log.has("PRESSURE side\n"));
    // Two points at one position: no gradient between them.
    farray<double, 1> x, y, c, d;
    for (auto* a : {&x, &y, &c, &d}) a->allocate(2);
    x = 0.5;
    y = 0.01;
    c = 0.002;
    d(1) = 0.1, d(2) = 0.3;
    farray<double, 2> none;
    none.allocate(0, 2);
    ntm::get_cfd_data_tool(2, x, y, c, d, d, d, d, d, 0, none, none, none, none, none);
    bl_test::read_cfd("", "", 3, 1, o);
    EXPECT_EQ(o.dcpdx(1), 0.0);
    EXPECT_EQ(o.dcpdx(2), 0.0);
}

TEST(NoiseToolsCfdDeath, ThreePointsWithOnePointPerSideStop) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("three.dat", "# 3\n1 1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n3 1 0 0 0 0 0 0 0\n");
    bl_out o;
    EXPECT_BL_STOP(bl_test::read_cfd(surf, "", 3, 1, o),
                   {" !!", (ffmt::line() << "!! NW should be 2 (" << 3 << ") if IBLDATA=3").str(),
                    " !! in subroutine 'ORIENTATE_SUCT_PRES'", " !!! STOP COMPUTING !!!"});
}

TEST(NoiseToolsCfd, ShortAndUniformProfilesAndAnEdgeInsideTheLayer) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    noise_test::in_folder here(dir.path());
    const auto run = [&](int np, const std::vector<double>& yv, const std::vector<double>& uv, bl_out& o) {
        farray<double, 1> x, y, c, d;
        for (auto* a : {&x, &y, &c, &d}) a->allocate(2);
        x(1) = 0.5, x(2) = 0.6;
        y(1) = 0.01, y(2) = -0.01;
        c(1) = c(2) = 0.002;
        d(1) = d(2) = 0.1;
        farray<double, 2> yp, u1;
        yp.allocate(np, 2);
        u1.allocate(np, 2);
        for (int i = 1; i <= 2; ++i)
            for (int k = 1; k <= np; ++k) {
                yp(k, i) = yv[static_cast<std::size_t>(k - 1)];
                u1(k, i) = uv[static_cast<std::size_t>(k - 1)];
            }
        ntm::get_cfd_data_tool(2, x, y, c, d, d, d, d, d, np, yp, u1, u1, u1, u1);
        bl_test::read_cfd("", "", 3, 1, o);
    };
    bl_out o;
    // The last point is the edge: u = y / delta cut at delta / 2 gives
    // delta* = (delta / 2) / 2 over the profile as given.
    run(3, {0.0, 0.025, 0.05}, {0.0, 0.25, 0.5}, o);
    EXPECT_NEAR(o.dstar(1), 0.025, 1e-15);
    // A uniform profile: no displacement, Hk not a number.
    run(3, {0.0, 0.025, 0.05}, {1.0, 1.0, 1.0}, o);
    EXPECT_EQ(o.dstar(1), 0.0);
    EXPECT_EQ(o.theta(2), 0.0);
    EXPECT_TRUE(std::isnan(o.hk(1)));
    // One point per profile: zero thicknesses, Hk not a number, NaN in the file.
    run(1, {0.0}, {1.0}, o);
    EXPECT_EQ(ntm::ny, 1);
    EXPECT_EQ(o.dstar(2), 0.0);
    EXPECT_TRUE(std::isnan(o.hk(2)));
    const std::string file = noise_test::read_file(dir.file("blthick_cfd.dat"));
    EXPECT_NE(file.find(ffmt::es(0.0, 11, 3) + ffmt::es(0.0, 11, 3) + ffmt::a("NaN", 11) + "\n"), std::string::npos);
    // No profile points: empty result arrays and a line for each side.
    run(0, {}, {}, o);
    EXPECT_EQ(ntm::yd.size(1), 0);
    EXPECT_TRUE(log.has(" !! WARNING: No profile of the chosen point on SUCTION side\n"));
    EXPECT_TRUE(log.has(" !! WARNING: No profile of the chosen point on PRESSURE side\n"));
}

TEST(NoiseToolsCfdDeath, CountsRecordsAndTheThicknessFileAreChecked) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("surface.dat", surface_text());
    bl_out o;
    for (int ibldata : {0, 1, 5})
        EXPECT_BL_STOP(bl_test::read_cfd(surf, "", ibldata, 1, o),
                       {" !!", " !! IBLDATA<>2,3,4 IN SUBROUTINE 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
    // The profile file counts one point less than the surface file.
    const std::string six = dir.write("six.dat", profile_text(6, 2));
    EXPECT_BL_STOP(bl_test::read_cfd(surf, six, 2, 1, o),
                   {" !!", " !! COMPATIBILITY PROBLEM BETWEEN B.L. DATA SETS",
                    (ffmt::line() << "!! NWALL=" << 6 << " <> " << 7 << " IN SUBROUTINE 'READ_DATA_FROM_CFD' ").str(),
                    " !!! STOP COMPUTING !!!"});
    EXPECT_FALSE(fs::exists(dir.file("blthick_cfd.dat")));
    // Negative counts and counts beyond the lines of the file.
    std::string text = profile_text(7, 2);
    const std::string neg = dir.write("neg.dat", text.substr(0, text.find('\n') + 1) + "NW   7 NY  -3\n");
    EXPECT_BL_STOP(bl_test::read_cfd(surf, neg, 2, 1, o),
                   {" !!",
                    (ffmt::line() << "!! No. of surface points=" << 7 << ", No. of profile points=" << -3
                                  << " NOT VALID IN FILE '" << neg << "'")
                        .str(),
                    " !! in subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
    std::string big = text;
    big.replace(big.find("NY   3"), 6, "NY9999");
    const std::string longer = dir.write("long.dat", big);
    const int nlines = static_cast<int>(std::count(big.begin(), big.end(), '\n'));
    EXPECT_BL_STOP(bl_test::read_cfd(surf, longer, 2, 1, o),
                   {" !!", (ffmt::line() << "!! Read error in file '" << longer << "' at line " << nlines + 1).str(),
                    " !! in subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
    EXPECT_FALSE(fs::exists(dir.file("blthick_cfd.dat")));
}

TEST(NoiseToolsCfdDeath, ProfileRecordsOutsideTheirRowsAreRefused) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("surface.dat", surface_text());
    struct bad_record {
        std::string from, to;  // third record of the first block
        int k, point;
    };
    bl_out o;
    for (const bad_record& b : {bad_record{"\n3 1 ", "\n4 1 ", 4, 1}, bad_record{"\n3 1 ", "\n0 1 ", 0, 1},
                                bad_record{"\n3 1 ", "\n3 8 ", 3, 8}, bad_record{"\n3 1 ", "\n3 0 ", 3, 0}}) {
        std::string text = profile_text(7, 2);
        text.replace(text.find(b.from), b.from.size(), b.to);
        const std::string prof = dir.write("bad.dat", text);
        EXPECT_BL_STOP(bl_test::read_cfd(surf, prof, 2, 1, o),
                       {" !!",
                        (ffmt::line() << "!! Profile record" << 3 << " of surface point" << 1 << " in FILE '" << prof
                                      << "' (line" << 6 << ")")
                            .str(),
                        (ffmt::line() << "!! Point index=" << b.k << ", surface point=" << b.point << " OUT OF RANGE")
                            .str(),
                        " !! in subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
        EXPECT_FALSE(fs::exists(dir.file("blthick_cfd.dat")));
    }
}

TEST(NoiseToolsCfdDeath, ALinkInPlaceOfTheThicknessFileIsNeverWrittenThrough) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    const std::string surf = dir.write("surface.dat", surface_text());
    const std::string prof = dir.write("profiles.dat", profile_text(7, 2));
    dir.write("victim.txt", "keep\n");
    const std::vector<std::string> block = {" !!", " !! Problem writing file named: blthick_cfd.dat",
                                            " !! (Not a regular file, or a link in its place...)",
                                            " !! in subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"};
    fs::create_symlink("victim.txt", dir.file("blthick_cfd.dat"));
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            noise_tools_mod::iout_in_noise_tools = units::stderr_unit;
            bl_out o;
            bl_test::read_cfd(surf, prof, 2, 1, o);
        },
        ::testing::ExitedWithCode(1), bl_test::block_tail(block));
    EXPECT_EQ(noise_test::read_file(dir.file("victim.txt")), "keep\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("blthick_cfd.dat")));
    // A dangling link: its target is not created.
    fs::remove(dir.file("blthick_cfd.dat"));
    fs::create_symlink("created.txt", dir.file("blthick_cfd.dat"));
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            noise_tools_mod::iout_in_noise_tools = units::stderr_unit;
            bl_out o;
            bl_test::read_cfd(surf, prof, 2, 1, o);
        },
        ::testing::ExitedWithCode(1), bl_test::block_tail(block));
    EXPECT_FALSE(fs::exists(dir.file("created.txt")));
}

TEST(NoiseToolsCfdDeath, KeptPointsBeforeAnyChoiceAreRefused) {
    // A fresh run of the test program, so that no earlier call has chosen points.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::scratch_dir dir;
    const std::string surf = dir.write("surface.dat", surface_text());
    bl_out o;
    EXPECT_BL_STOP(bl_test::read_cfd(surf, "", 2, 3, o),
                   {" !!",
                    (ffmt::line() << "!! No kept surface point (IPOS=" << 3 << ", point" << 0
                                  << ") in the present data of" << 7 << " points")
                        .str(),
                    " !! in subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
}
