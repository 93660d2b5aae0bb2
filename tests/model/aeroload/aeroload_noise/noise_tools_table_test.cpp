// Raw boundary-layer look-up table: the table file read into its nested
// arrays, its refusals, and the trilinear interpolation with its clamping at
// the ends of the axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_tools.h"
#include "tests/model/aeroload/aeroload_noise/noise_tools_support.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace ntm = noise_tools_mod;

namespace {

// A table: thickness nodes, the Reynolds nodes of each thickness node and
// the angle-of-attack nodes of each of those.
struct table {
    std::vector<double> thick;
    std::vector<std::vector<double>> reyn;
    std::vector<std::vector<std::vector<double>>> aoa;
};

// Value q of record s at node (l, j, k) of the table.
using value_fn = std::function<double(int l, int j, int k, int q, int s)>;

std::string table_text(const table& t, const value_fn& v, int kind = 1) {
    std::string x = "# Raw boundary-layer table\n# line 2\n# line 3\n# line 4\n";
    x += std::to_string(kind) + "   table kind\n# thicknesses\n" + std::to_string(t.thick.size()) + "\n";
    for (std::size_t k = 0; k < t.thick.size(); ++k) {
        x += "# thickness\n" + ffmt::list_real(t.thick[k]) + "\n# Reynolds numbers\n" +
             std::to_string(t.reyn[k].size()) + " trailing text\n";
        for (std::size_t j = 0; j < t.reyn[k].size(); ++j) {
            x += "# Reynolds number\n" + ffmt::list_real(t.reyn[k][j]) + "\n# angles of attack\n" +
                 std::to_string(t.aoa[k][j].size()) + "\n";
            for (std::size_t l = 0; l < t.aoa[k][j].size(); ++l) {
                x += ffmt::list_real(t.aoa[k][j][l]) + "\n";
                for (int s = 1; s <= 2; ++s) {
                    for (int q = 1; q <= 8; ++q)
                        x += " " + ffmt::list_real(v(static_cast<int>(l) + 1, static_cast<int>(j) + 1,
                                                     static_cast<int>(k) + 1, q, s));
                    x += " 99\n";
                }
            }
        }
    }
    return x;
}

// Every thickness node with the same Reynolds nodes, every Reynolds node
// with the same angle-of-attack nodes.
table regular(const std::vector<double>& th, const std::vector<double>& re, const std::vector<double>& aoa) {
    table t;
    t.thick = th;
    for (std::size_t k = 0; k < th.size(); ++k) {
        t.reyn.push_back(re);
        t.aoa.emplace_back(re.size(), aoa);
    }
    return t;
}

struct eight {
    fixed_array<double, 2> ue_vinf, cf, dcpdx, delta, dstar, theta, xtrsn, xsep;
    double q(int m, int s) const {
        const fixed_array<double, 2>* a[8] = {&ue_vinf, &cf, &dcpdx, &delta, &dstar, &theta, &xtrsn, &xsep};
        return (*a[m - 1])(s);
    }
};

eight interp(double th, double re, double aoa) {
    eight e;
    ntm::interp_raw_bldata(th, re, aoa, e.ue_vinf, e.cf, e.dcpdx, e.delta, e.dstar, e.theta, e.xtrsn, e.xsep);
    return e;
}

std::string read_table(const test_support::scratch_dir& dir, const std::string& name, const std::string& text) {
    const std::string f = dir.write(name, text);
    ntm::read_raw_bldata(f);
    return f;
}

// A value linear in thickness, Reynolds number and angle of attack.
double linear(const table& t, int l, int j, int k, int q, int s) {
    const auto K = static_cast<std::size_t>(k - 1), J = static_cast<std::size_t>(j - 1),
               L = static_cast<std::size_t>(l - 1);
    return q + 10.0 * s + 100.0 * t.thick[K] + 1e-6 * t.reyn[K][J] + 0.5 * t.aoa[K][J][L];
}

}  // namespace

TEST(NoiseToolsRawTable, NestedCountsExtentsAndMessages) {
    test_support::scratch_dir dir;
    bl_test::message_file msg(dir);
    ntm::dealloc_raw_bldata();
    // The smallest table: one node on every axis.
    const table one = regular({0.21}, {3e6}, {4.0});
    read_table(dir, "one.dat", table_text(one, [](int, int, int, int q, int s) { return q + 0.5 * s; }));
    EXPECT_EQ(ntm::raw_te_bldata, 1);
    EXPECT_EQ(ntm::raw_xf_ithi, 1);
    EXPECT_EQ(ntm::raw_xf_bldata.size(), 16);
    for (int q = 1; q <= 8; ++q)
        for (int s = 1; s <= 2; ++s) EXPECT_EQ(ntm::raw_xf_bldata(1, 1, 1, q, s), q + 0.5 * s);
    EXPECT_EQ(msg.lines(),
              (std::vector<std::string>{" * Input boundary layer look-up table data for t-e/stall noise...",
                                        " * Input boundary layer look-up table data for t-e/stall noise read successfully!"}));
    ntm::dealloc_raw_bldata();
    // Two thicknesses with 2 and 3 Reynolds numbers; 3 and 12 angles of attack.
    table t;
    t.thick = {0.18, 0.24};
    t.reyn = {{1e6, 2e6}, {1e6, 2e6, 4e6}};
    const std::vector<double> a3 = {-2, 0, 2};
    std::vector<double> a12;
    for (int l = 0; l < 12; ++l) a12.push_back(l - 4.0);
    t.aoa = {{a3, a3}, {a3, a12, a3}};
    read_table(dir, "nested.dat", table_text(t, [&](int l, int j, int k, int q, int s) { return linear(t, l, j, k, q, s); }));
    EXPECT_EQ(ntm::raw_xf_ithi, 2);
    EXPECT_EQ(ntm::raw_xf_irey(1), 2);
    EXPECT_EQ(ntm::raw_xf_irey(2), 3);
    EXPECT_EQ(ntm::raw_xf_reyn.size(1), 3);
    EXPECT_EQ(ntm::raw_xf_reyn.size(2), 2);
    EXPECT_EQ(ntm::raw_xf_iaoa.size(1), 3);
    EXPECT_EQ(ntm::raw_xf_reyn(3, 2), 4e6);
    // Beyond the counts: cleared, never table data.
    EXPECT_EQ(ntm::raw_xf_reyn(3, 1), 0.0);
    EXPECT_EQ(ntm::raw_xf_iaoa(3, 1), 0);
    EXPECT_EQ(ntm::raw_xf_iaoa(2, 2), 12);
    EXPECT_EQ(ntm::raw_xf_aoa.size(1), 12);
    EXPECT_EQ(ntm::raw_xf_bldata.size(1), 12);
    EXPECT_EQ(ntm::raw_xf_aoa(12, 2, 2), 7.0);
    EXPECT_EQ(ntm::raw_xf_aoa(4, 1, 1), 0.0);
    EXPECT_EQ(ntm::raw_xf_bldata(3, 2, 2, 5, 2), linear(t, 3, 2, 2, 5, 2));
    // A smaller table read over it keeps the extents; its counts replace the
    // old ones and nothing of the old table is left.
    read_table(dir, "one.dat", table_text(one, [](int, int, int, int q, int s) { return q + 0.5 * s; }));
    EXPECT_EQ(ntm::raw_xf_ithi, 1);
    EXPECT_EQ(ntm::raw_xf_bldata.size(1), 12);
    EXPECT_EQ(ntm::raw_xf_irey(1), 1);
    EXPECT_EQ(ntm::raw_xf_reyn(2, 1), 0.0);
    EXPECT_EQ(ntm::raw_xf_bldata(3, 2, 2, 5, 2), 0.0);
    // Freeing twice does no harm.
    ntm::dealloc_raw_bldata();
    ntm::dealloc_raw_bldata();
    EXPECT_EQ(ntm::raw_te_bldata, 0);
    EXPECT_EQ(ntm::raw_xf_ithi, -1);
    EXPECT_FALSE(ntm::raw_xf_thick.allocated() || ntm::raw_xf_irey.allocated() || ntm::raw_xf_reyn.allocated() ||
                 ntm::raw_xf_iaoa.allocated() || ntm::raw_xf_aoa.allocated() || ntm::raw_xf_bldata.allocated());
}

TEST(NoiseToolsRawTableDeath, KindsCountsAndExtentsAreRefused) {
    test_support::scratch_dir dir;
    const table t = regular({0.18, 0.24}, {1e6, 2e6}, {0, 4});
    const auto v = [](int, int, int, int q, int s) { return q * s * 1.0; };
    const std::string where = " !! IN SUBROUTINE 'READ_RAW_BLDATA' FILE 'noise_tools' ";
    const std::string stop = " !!! STOP COMPUTING !!! ";
    for (int kind : {0, 2, -1}) {
        const std::string f = dir.write("kind.dat", table_text(t, v, kind));
        EXPECT_BL_STOP(ntm::read_raw_bldata(f),
                       {" * Input boundary layer look-up table data for t-e/stall noise...", " !!",
                        (ffmt::line() << "!! RAW_TE_BLDATA=" << kind << " IN FILE '" << f << "'").str(),
                        " !! This type of look-up table data for te/stall noise model is NOT IMPLEMENTED YET", where,
                        stop});
    }
    // NT of 0; NR(2) of -3 after a good first thickness block.
    std::string text = table_text(t, v);
    std::string nt0 = text;
    nt0.replace(nt0.find("# thicknesses\n2\n"), 16, "# thicknesses\n0\n");
    const std::string f0 = dir.write("nt0.dat", nt0);
    EXPECT_BL_STOP(ntm::read_raw_bldata(f0),
                   {" !!", (ffmt::line() << "!! No. of thicknesses=" << 0 << " NOT VALID for trailing-edge/stall noise").str(),
                    where, stop});
    std::string nr = text;
    nr.replace(nr.rfind("# Reynolds numbers\n2 trailing"), 29, "# Reynolds numbers\n-3 trailing");
    const std::string f1 = dir.write("nr.dat", nr);
    EXPECT_BL_STOP(ntm::read_raw_bldata(f1),
                   {" !!", (ffmt::line() << "!! No. of Reynolds=" << -3 << " NOT VALID for trailing-edge/stall noise").str(),
                    where, stop});
    // A file that ends before its last entry.
    const std::string f2 = dir.write("short.dat", text.substr(0, text.size() - 40));
    const int nlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_BL_STOP(ntm::read_raw_bldata(f2),
                   {" !!", (ffmt::line() << "!! Read error in file '" << f2 << "' at line " << nlines + 1).str(), where,
                    stop});
    // A larger table into the arrays of a smaller one still loaded.
    const std::string small = dir.write("small.dat", table_text(regular({0.2}, {1e6}, {0}), v));
    const std::string large = dir.write("large.dat", text);
    EXPECT_BL_STOP(
        {
            ntm::read_raw_bldata(small);
            ntm::read_raw_bldata(large);
        },
        {" !!",
         (ffmt::line() << "!! Look-up table of FILE '" << large << "' exceeds the arrays of the table already loaded")
             .str(),
         where, stop});
    // A data record over two lines whose neighbours hold numbers: the count
    // pass, stepping over a record as one line, reads the second Reynolds
    // block's counts from other lines than the store pass.
    const std::string split = dir.write(
        "split.dat",
        "# h1\n# h2\n# h3\n# h4\n1\n# t\n1\n# th\n0.2\n# nr\n2\n# re\n1e6\n# na\n1\n0.0\n1 2 3 4\n5 6 7 8\n"
        "1 2 3 4 5 6 7 8\n3\n2e6\n2\n1\n5.0\n1 2 3 4 5 6 7 8\n1 2 3 4 5 6 7 8\n0\n0\n");
    EXPECT_BL_STOP(ntm::read_raw_bldata(split),
                   {" !!", (ffmt::line() << "!! Counts of FILE '" << split << "' differ between its two passes").str(),
                    where, stop});
    const std::string missing = dir.file("missing.dat");
    EXPECT_BL_STOP(ntm::read_raw_bldata(missing),
                   {" * Input boundary layer look-up table data for t-e/stall noise...", " !!",
                    " !! Problem reading file named: " + missing, " !! (Probably does not exist...)", where, stop});
}

TEST(NoiseToolsRawTable, TrilinearInsideAndClampedAtTheEnds) {
    test_support::scratch_dir dir;
    bl_test::message_file msg(dir);
    ntm::dealloc_raw_bldata();
    const table t = regular({0.0, 10.0, 20.0}, {1e6, 3e6}, {-4.0, 0.0, 8.0});
    read_table(dir, "lin.dat", table_text(t, [&](int l, int j, int k, int q, int s) { return linear(t, l, j, k, q, s); }));
    const std::size_t opening = msg.lines().size();
    // Inside every axis (an interior node included): the linear value, no message.
    const auto lin_at = [](double th, double re, double aoa, int q, int s) {
        return q + 10.0 * s + 100.0 * th + 1e-6 * re + 0.5 * aoa;
    };
    for (const auto& p : {std::vector<double>{12.5, 2.5e6, 3.0}, std::vector<double>{10.0, 1.5e6, -1.0},
                          std::vector<double>{0.5, 2e6, 0.0}}) {
        const eight e = interp(p[0], p[1], p[2]);
        for (int q = 1; q <= 8; ++q)
            for (int s = 1; s <= 2; ++s) EXPECT_NEAR(e.q(q, s), lin_at(p[0], p[1], p[2], q, s), 1e-9);
    }
    EXPECT_EQ(msg.lines().size(), opening);
    // At and beyond the end nodes: the end node's value and one warning per axis.
    const eight hi = interp(20.0, 5e6, 8.0);
    EXPECT_NEAR(hi.q(4, 1), lin_at(20.0, 3e6, 8.0, 4, 1), 1e-9);
    const eight lo = interp(-1.0, 1e6, -9.0);
    EXPECT_NEAR(lo.q(7, 2), lin_at(0.0, 1e6, -4.0, 7, 2), 1e-9);
    const auto lines = msg.lines();
    ASSERT_EQ(lines.size(), opening + 12);
    EXPECT_EQ(lines[opening], " !! WARNING from 'INTERP_RAW_BLDATA' in 'noise_tools' ");
    EXPECT_EQ(lines[opening + 1], (ffmt::line() << "   -> WARNING MSG: Thickness out of range - Thickness=" << 20.0).str());
    EXPECT_EQ(lines[opening + 3], (ffmt::line() << "   -> WARNING MSG: Reynolds out of range - Re=" << 5e6).str());
    EXPECT_EQ(lines[opening + 5], (ffmt::line() << "   -> WARNING MSG: Angle of attack out of range - AoA=" << 8.0).str());
    EXPECT_EQ(lines[opening + 7], (ffmt::line() << "   -> WARNING MSG: Thickness out of range - Thickness=" << -1.0).str());
    ntm::dealloc_raw_bldata();
}

TEST(NoiseToolsRawTable, WeightsOfTheBracketsAndTheMeanOfEightCorners) {
    test_support::scratch_dir dir;
    bl_test::message_file msg(dir);
    ntm::dealloc_raw_bldata();
    // Thickness data that are not linear: 12.5 between 10 and 20 takes
    // 0.75 of node 10 and 0.25 of node 20.
    const table t = regular({0.0, 10.0, 20.0}, {1e6, 3e6}, {0.0, 8.0});
    read_table(dir, "sq.dat", table_text(t, [&](int, int, int k, int q, int) {
                   return t.thick[static_cast<std::size_t>(k - 1)] * t.thick[static_cast<std::size_t>(k - 1)] + q;
               }));
    EXPECT_DOUBLE_EQ(interp(12.5, 2e6, 4.0).q(1, 1), 0.75 * 100.0 + 0.25 * 400.0 + 1.0);
    EXPECT_DOUBLE_EQ(interp(10.0, 2e6, 4.0).q(2, 2), 102.0);
    ntm::dealloc_raw_bldata();
    // Every weight 0.5: the mean of the eight corners of each quantity.
    const auto odd = [](int l, int j, int k, int q, int s) { return std::sin(1.3 * l + 2.1 * j + 0.7 * k + q + 5.0 * s); };
    read_table(dir, "odd.dat", table_text(t, odd));
    const eight e = interp(5.0, 2e6, 4.0);
    for (int q = 1; q <= 8; ++q)
        for (int s = 1; s <= 2; ++s) {
            double sum = 0.0;
            for (int l = 1; l <= 2; ++l)
                for (int j = 1; j <= 2; ++j)
                    for (int k = 1; k <= 2; ++k) sum += odd(l, j, k, q, s);
            EXPECT_NEAR(e.q(q, s), sum / 8.0, 1e-14);
        }
    ntm::dealloc_raw_bldata();
}

TEST(NoiseToolsRawTable, SingleNodeAxesAndCornersBeyondTheirCounts) {
    test_support::scratch_dir dir;
    bl_test::message_file msg(dir);
    ntm::dealloc_raw_bldata();
    // One Reynolds number and one angle of attack per thickness: constant
    // along those axes, whatever the input.
    const table t1 = regular({0.0, 0.4}, {2e6}, {5.0});
    const auto by_thick = [](int, int, int k, int q, int s) { return 10.0 * k + q + 0.1 * s; };
    read_table(dir, "single.dat", table_text(t1, by_thick));
    const std::size_t opening = msg.lines().size();
    const eight e = interp(0.2, 9e9, -30.0);
    EXPECT_DOUBLE_EQ(e.q(3, 2), 0.5 * (10.0 + 3.2) + 0.5 * (20.0 + 3.2));
    EXPECT_EQ(msg.lines().size(), opening);
    ntm::dealloc_raw_bldata();
    // Thickness node 1 with three Reynolds numbers, node 2 with two: the
    // corner at Reynolds node 3 of thickness node 2 takes its node 2.
    table t;
    t.thick = {0.0, 0.4};
    t.reyn = {{1e6, 2e6, 3e6}, {1e6, 2e6}};
    t.aoa = {{{0, 10}, {0, 10}, {0, 10}}, {{0, 10}, {0, 10}}};
    const auto d = [](int l, int j, int k, int q, int s) { return 1000.0 * k + 100.0 * j + 10.0 * l + q + 0.5 * s; };
    read_table(dir, "ragged.dat", table_text(t, d));
    const eight r = interp(0.2, 2.5e6, 5.0);
    for (int q : {1, 8}) {
        const int s = 2;
        const double lower = ((d(1, 2, 1, q, s) * 0.5 + d(2, 2, 1, q, s) * 0.5) * 0.5 +
                              (d(1, 3, 1, q, s) * 0.5 + d(2, 3, 1, q, s) * 0.5) * 0.5);
        const double upper = ((d(1, 2, 2, q, s) * 0.5 + d(2, 2, 2, q, s) * 0.5) * 0.5 +
                              (d(1, 2, 2, q, s) * 0.5 + d(2, 2, 2, q, s) * 0.5) * 0.5);
        EXPECT_DOUBLE_EQ(r.q(q, s), lower * 0.5 + upper * 0.5);
    }
    ntm::dealloc_raw_bldata();
}

TEST(NoiseToolsRawTableDeath, UnloadedTableAndUnbracketedInput) {
    test_support::scratch_dir dir;
    ntm::dealloc_raw_bldata();
    EXPECT_BL_STOP(interp(0.2, 1e6, 0.0),
                   {" !!", " !! Problem in subroutine 'INTERP_RAW_BLDATA' in 'noise_tools' ",
                    " !!! RAW_XF_BLDATA NOT ALLOCATED - STOP COMPUTING !!!"});
    const table t = regular({0.0, 10.0, 20.0}, {1e6, 3e6}, {0.0, 8.0});
    const std::string f = dir.write("t.dat", table_text(t, [](int, int, int, int q, int) { return 1.0 * q; }));
    // A thickness above the last node warns first; a NaN Reynolds number
    // has no bracket.
    EXPECT_BL_STOP(
        {
            ntm::read_raw_bldata(f);
            interp(30.0, std::numeric_limits<double>::quiet_NaN(), 0.0);
        },
        {" !! WARNING from 'INTERP_RAW_BLDATA' in 'noise_tools' ",
         (ffmt::line() << "   -> WARNING MSG: Thickness out of range - Thickness=" << 30.0).str(),
         " !! Problem in interpolation of Reynolds in noise model look-up table",
         " !! in subroutine 'INTERP_RAW_BLDATA' in 'noise_tools' ", " !!! STOP COMPUTING !!!"});
}
