// Boundary-layer extraction from surface data: the side marks and the
// separation point, the tool store, the trailing-edge step through the XFOIL
// reader (file and store, both point orders), and the keyboard reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_tools.h"
#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_tools_support.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace ntm = noise_tools_mod;
using bl_test::bl_out;

namespace {

farray<double, 1> vec(const std::vector<double>& v) {
    farray<double, 1> a;
    a.allocate(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int>(i) + 1) = v[i];
    return a;
}

std::vector<int> marks_of(const std::vector<double>& x, const std::vector<double>& y, int ibldata) {
    farray<std::int32_t, 1> m;
    m.allocate(static_cast<int>(x.size()));
    ntm::orientate_suct_pres(static_cast<int>(x.size()), ibldata, vec(x), vec(y), m);
    return std::vector<int>(m.begin(), m.end());
}

double sep_1side(const std::vector<double>& x, const std::vector<double>& cf) {
    double xs = 0.0;
    ntm::locate_sep_1side(static_cast<int>(x.size()), vec(x), vec(cf), xs);
    return xs;
}

// An airfoil of seven points from the upper trailing edge over the leading
// edge (point 4) to the lower trailing edge; ten columns per point:
// s, x, y, Ue, dstar, theta, delta, Hk, Cf, Cp.
const std::vector<double> ax = {1.0, 0.975, 0.5, 0.0, 0.5, 0.9751, 1.0};
const std::vector<double> ay = {0.01, 0.02, 0.06, 0.0, -0.04, -0.01, -0.005};
const std::vector<double> acf = {0.001, 0.003, 0.004, 0.0, -0.002, 0.001, -0.001};
const std::vector<double> acp = {0.2, 0.1, -0.5, 1.0, -0.2, 0.15, 0.2};

std::vector<std::vector<double>> airfoil_rows(bool reversed) {
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 7; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        rows.push_back({double(i), ax[k], ay[k], 1.0 + 0.1 * i, 0.001 * i, 0.0005 * i, 0.01 * i, 1.5 + 0.1 * i, acf[k],
                        acp[k]});
    }
    // The values as the table file holds them, so that file and store agree.
    for (auto& r : rows)
        for (double& v : r) v = std::stod(ffmt::list_real(v));
    if (reversed) std::reverse(rows.begin(), rows.end());
    return rows;
}

std::string table_text(const std::vector<std::vector<double>>& rows) {
    std::string t = "# " + std::to_string(rows.size()) + "\n";
    for (const auto& r : rows) {
        for (double v : r) t += " " + ffmt::list_real(v);
        t += "\n";
    }
    return t;
}

void fill_store(const std::vector<std::vector<double>>& rows) {
    std::vector<farray<double, 1>> c(10);
    for (int k = 0; k < 10; ++k) {
        std::vector<double> v;
        for (const auto& r : rows) v.push_back(r[static_cast<std::size_t>(k)]);
        c[static_cast<std::size_t>(k)] = vec(v);
    }
    ntm::get_xfoil_data_tool(static_cast<int>(rows.size()), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                             c[9]);
}

// The pressure side's separation x by hand: the line through the first
// attached point (0.9751, 0.001) and the next one (0.5, -0.002).
const double xsep_pressure = 0.9751 - 0.001 * (0.5 - 0.9751) / (-0.002 - 0.001);

void expect_airfoil_ipos1(const bl_out& o) {
    EXPECT_DOUBLE_EQ(o.chord, 1.0);
    EXPECT_EQ(o.xc_surfp, -9.99e99);
    // Suction side: the point at exactly 0.975.
    EXPECT_EQ(o.xte(1), 0.975);
    EXPECT_EQ(o.ue(1), 1.2);
    EXPECT_EQ(o.dstar(1), 0.002);
    EXPECT_EQ(o.theta(1), 0.001);
    EXPECT_EQ(o.delta(1), 0.02);
    EXPECT_EQ(o.hk(1), 1.7);
    EXPECT_EQ(o.cf(1), 0.003);
    // Towards increasing x between the neighbours at x 0.5 and 1.0.
    EXPECT_DOUBLE_EQ(o.dcpdx(1), 0.7 / std::sqrt(0.5 * 0.5 + 0.05 * 0.05));
    // Pressure side: 0.9751 is no candidate, so the point at 0.5.
    EXPECT_EQ(o.xte(2), 0.5);
    EXPECT_EQ(o.ue(2), 1.5);
    EXPECT_EQ(o.dstar(2), 0.005);
    EXPECT_EQ(o.theta(2), 0.0025);
    EXPECT_EQ(o.delta(2), 0.05);
    EXPECT_EQ(o.hk(2), 2.0);
    EXPECT_EQ(o.cf(2), 0.002);
    EXPECT_DOUBLE_EQ(o.dcpdx(2), -0.85 / std::sqrt(0.9751 * 0.9751 + 0.01 * 0.01));
    // Signed Cf: attached at the suction trailing edge, reattaching on the pressure side.
    EXPECT_EQ(o.xsep(1), 1.0);
    EXPECT_DOUBLE_EQ(o.xsep(2), xsep_pressure);
}

void expect_one_point_results() {
    ASSERT_EQ(ntm::ny, 1);
    ASSERT_TRUE(ntm::yd.allocated());
    EXPECT_EQ(ntm::yd.size(1), 1);
    EXPECT_EQ(ntm::yd.size(2), 2);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(ntm::yd(1, s), 0.0);
        EXPECT_EQ(ntm::uy(1, s), 1.0);
        EXPECT_EQ(ntm::kine(1, s), 0.0);
        EXPECT_EQ(ntm::epsi(1, s), 0.0);
    }
}

}  // namespace

// ---- Side marks and separation -------------------------------------------------------

TEST(NoiseToolsSides, MarksFollowTheRisingBranchInEitherPointOrder) {
    struct mark_case {
        const char* what;
        std::vector<double> x, y;
        int ibldata;
        std::vector<int> marks;
    };
    const std::vector<mark_case> cases = {
        {"upper surface first, leading edge at y 0", {1, 0.5, 0, 0.5, 1}, {0.01, 0.05, 0, -0.03, -0.01}, 2,
         {-1, -1, -1, 0, 0}},
        {"lower surface first", {1, 0.5, 0, 0.5, 1}, {-0.01, -0.03, 0, 0.05, 0.01}, 2, {0, 0, -1, -1, -1}},
        {"leading edge slightly below 0", {1, 0.5, 0, 0.5, 1}, {0.01, 0.05, -1e-9, -0.03, -0.01}, 2,
         {-1, -1, 0, 0, 0}},
        {"both neighbours higher: the later branch", {1, 0.5, 0, 0.5, 1}, {0.01, 0.05, 0, 0.02, 0.01}, 4,
         {0, 0, -1, -1, -1}},
        {"two points of smallest x: the first is the leading edge", {1, 0.5, 0, 0, 1}, {0.01, 0.05, 0, -0.03, -0.01},
         2, {-1, -1, -1, 0, 0}},
        {"one point per side, equal y", {1, 1}, {0.0, 0.0}, 3, {-1, 0}},
        {"one point per side, second higher", {1, 1}, {-0.01, 0.01}, 3, {0, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(marks_of(c.x, c.y, c.ibldata), c.marks) << c.what;
}

TEST(NoiseToolsSides, SeparationAlongOneSide) {
    struct sep_case {
        const char* what;
        std::vector<double> x, cf;
        double xsep;
    };
    const std::vector<sep_case> cases = {
        {"Cf 0 at the trailing edge is attached", {1.0, 0.5, 0.0}, {0.0, -1.0, -1.0}, 1.0},
        {"all separated: the leading-edge end", {1.0, 0.5, 0.1}, {-0.001, -0.002, -0.003}, 0.1},
        {"first attached point with Cf exactly 0", {1.0, 0.8, 0.6}, {-0.001, 0.0, 0.002}, 0.8},
        // 0.9 - 0.001 * (0.8 - 0.9) / (0.004 - 0.001) = 0.9 + 0.1 / 3
        {"zero crossing through the first attached point and the next", {1.0, 0.9, 0.8}, {-0.002, 0.001, 0.004},
         0.9 + 0.1 / 3.0},
        {"first attached point is the last of the run", {1.0, 0.9}, {-1.0, 0.5}, 0.9},
        {"equal Cf at the two points of the line", {1.0, 0.9, 0.8}, {-1.0, 0.002, 0.002}, 0.9},
        {"one point", {0.7}, {-0.5}, 0.7},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sep_1side(c.x, c.cf), c.xsep) << c.what;
}

TEST(NoiseToolsSides, SeparationOfBothSidesAndOfAnEmptySide) {
    // Suction points 1 to 3 (trailing edge at point 1), pressure points 4 and 5.
    farray<std::int32_t, 1> m;
    m.allocate(5);
    const std::vector<int> mk = {-1, -1, -1, 0, 0};
    for (int i = 1; i <= 5; ++i) m(i) = mk[static_cast<std::size_t>(i - 1)];
    fixed_array<double, 2> xsep;
    ntm::locate_separation(5, vec({1.0, 0.5, 0.0, 0.5, 1.0}), vec({-0.001, 0.002, 0.004, -0.001, -0.002}), m, xsep);
    EXPECT_DOUBLE_EQ(xsep(1), 0.5 - 0.002 * (0.0 - 0.5) / (0.004 - 0.002));
    // Run from point 5 (x 1.0) back to point 4, all separated.
    EXPECT_EQ(xsep(2), 0.5);
    // Every point on the suction side: the pressure side's run is point 1.
    for (int i = 1; i <= 5; ++i) m(i) = -1;
    ntm::locate_separation(5, vec({0.9, 0.5, 0.0, 0.5, 1.0}), vec({0.001, 0.002, 0.004, -0.001, -0.002}), m, xsep);
    EXPECT_EQ(xsep(2), 0.9);
    // Suction run from point 5 (x 1.0) to point 3, attached only at its last point.
    EXPECT_EQ(xsep(1), 0.0);
}

TEST(NoiseToolsSidesDeath, UndecidableSidesStop) {
    EXPECT_BL_STOP(marks_of({1, 0.5, 0, 0.5, 1}, {0.01, 0.0, 0.0, -0.03, -0.01}, 2),
                   {" !!", " !! Couldn't orientate suction-pressure side in subroutine 'ORIENTATE_SUCT_PRES'",
                    " !!! STOP COMPUTING !!!"});
    EXPECT_BL_STOP(marks_of({1, 0.5, 1}, {0.0, 0.1, -0.1}, 3),
                   {" !!", (ffmt::line() << "!! NW should be 2 (" << 3 << ") if IBLDATA=3").str(),
                    " !! in subroutine 'ORIENTATE_SUCT_PRES'", " !!! STOP COMPUTING !!!"});
    // A leading edge without a neighbour on one side.
    for (const auto& x : {std::vector<double>{0.0, 0.5, 1.0}, std::vector<double>{1.0, 0.5, 0.0},
                          std::vector<double>{0.3}})
        EXPECT_BL_STOP(marks_of(x, std::vector<double>(x.size(), 0.0), 2),
                       {" !!",
                        (ffmt::line() << "!! Leading edge at the first or last surface point (NWLE="
                                      << (x[0] == 0.0 || x.size() == 1 ? 1 : static_cast<int>(x.size()))
                                      << ", NW=" << static_cast<int>(x.size()) << ")")
                            .str(),
                        " !! in subroutine 'ORIENTATE_SUCT_PRES'", " !!! STOP COMPUTING !!!"});
}

// ---- Tool store ----------------------------------------------------------------------------

TEST(NoiseToolsStore, CfdFillKeepsTheProfileLayoutAndDropsAnUntakenFill) {
    fill_store(airfoil_rows(false));
    ASSERT_TRUE(ntm::sfs.allocated());
    EXPECT_EQ(ntm::fill_type_fs, 1);
    farray<double, 2> yp, other;
    yp.allocate(3, 4);
    other.allocate(3, 4);
    for (int n = 1; n <= 12; ++n) yp.data()[n - 1] = 100.0 + n;
    for (int n = 1; n <= 12; ++n) other.data()[n - 1] = -n;
    const farray<double, 1> s4 = vec({1, 2, 3, 4});
    ntm::get_cfd_data_tool(4, s4, s4, s4, s4, s4, s4, s4, s4, 3, yp, other, other, other, other);
    // The XFOIL-type fill nobody took is gone.
    EXPECT_FALSE(ntm::sfs.allocated());
    EXPECT_FALSE(ntm::dsfs.allocated());
    EXPECT_FALSE(ntm::thfs.allocated());
    EXPECT_FALSE(ntm::hkfs.allocated());
    EXPECT_EQ(ntm::fill_type_fs, 2);
    ASSERT_TRUE(ntm::nwfs && ntm::npfs);
    EXPECT_EQ(*ntm::nwfs, 4);
    EXPECT_EQ(*ntm::npfs, 3);
    EXPECT_EQ(ntm::ypfs(2, 3), 108.0);
    EXPECT_EQ(ntm::ypfs(3, 1), 103.0);
    // The store keeps its own copy.
    yp(2, 3) = 0.0;
    EXPECT_EQ(ntm::ypfs(2, 3), 108.0);
    // Counts of zero or less are kept, with arrays of no elements.
    ntm::get_cfd_data_tool(4, s4, s4, s4, s4, s4, s4, s4, s4, 0, yp, yp, yp, yp, yp);
    EXPECT_EQ(*ntm::npfs, 0);
    EXPECT_EQ(ntm::ypfs.size(1), 0);
    EXPECT_EQ(ntm::ypfs.size(2), 4);
    ntm::get_xfoil_data_tool(-2, s4, s4, s4, s4, s4, s4, s4, s4, s4, s4);
    EXPECT_EQ(*ntm::nwfs, -2);
    EXPECT_FALSE(ntm::npfs.has_value());
    EXPECT_FALSE(ntm::ypfs.allocated());
    EXPECT_TRUE(ntm::cpfs.allocated());
    EXPECT_EQ(ntm::cpfs.size(1), 0);
    EXPECT_FALSE(ntm::xefs.allocated());
    // Leave the store empty for the readers of later tests.
    test_support::scratch_dir dir;
    bl_test::message_file msg(dir);
    fill_store(airfoil_rows(false));
    bl_out o;
    bl_test::read_xfoil("", 1, o);
    EXPECT_FALSE(ntm::nwfs.has_value());
}

TEST(NoiseToolsStoreDeath, ReaderRefusesTheOtherKindOfFillAndABadCount) {
    const farray<double, 1> s4 = vec({1, 2, 3, 4});
    farray<double, 2> p;
    p.allocate(2, 4);
    bl_out o;
    EXPECT_BL_STOP(
        {
            ntm::get_cfd_data_tool(4, s4, s4, s4, s4, s4, s4, s4, s4, 2, p, p, p, p, p);
            bl_test::read_xfoil("no-such-file", 1, o);
        },
        {" !!", " !! Tool data of CFD type given to subroutine 'READ_DATA_FROM_XFOIL' ", " !!! STOP COMPUTING !!!"});
    EXPECT_BL_STOP(
        {
            ntm::get_xfoil_data_tool(4, s4, s4, s4, s4, s4, s4, s4, s4, s4, s4);
            bl_test::read_cfd("no-such-file", "no-such-profile", 2, 1, o);
        },
        {" !!", " !! Tool data of XFOIL type given to subroutine 'READ_DATA_FROM_CFD' ", " !!! STOP COMPUTING !!!"});
    // A negative count from the store reaches the side marks without a crash.
    EXPECT_BL_STOP(
        {
            ntm::get_xfoil_data_tool(-2, s4, s4, s4, s4, s4, s4, s4, s4, s4, s4);
            bl_test::read_xfoil("no-such-file", 1, o);
        },
        {" !!",
         (ffmt::line() << "!! Leading edge at the first or last surface point (NWLE=" << 0 << ", NW=" << -2 << ")")
             .str(),
         " !! in subroutine 'ORIENTATE_SUCT_PRES'", " !!! STOP COMPUTING !!!"});
}

// ---- XFOIL reader and trailing-edge step ---------------------------------------------------------

TEST(NoiseToolsXfoil, FileAndStoreInBothPointOrdersGiveTheSameParameters) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    for (bool reversed : {false, true}) {
        const std::string file = dir.write(reversed ? "bl_rev.dat" : "bl.dat", table_text(airfoil_rows(reversed)));
        bl_out from_file, from_store;
        bl_test::read_xfoil(file, 1, from_file);
        expect_airfoil_ipos1(from_file);
        expect_one_point_results();
        EXPECT_FALSE(read_file_mod::data_in_read_file.allocated());
        // Arc length changes nothing; the store's file name is not opened.
        auto rows = airfoil_rows(reversed);
        for (auto& r : rows) r[0] = 99.0;
        fill_store(rows);
        bl_test::read_xfoil("no-such-file", 1, from_store);
        EXPECT_FALSE(ntm::nwfs.has_value());
        EXPECT_FALSE(ntm::xfs.allocated());
        EXPECT_EQ(ntm::fill_type_fs, 0);
        for (int s = 1; s <= 2; ++s) {
            EXPECT_EQ(from_store.xte(s), from_file.xte(s));
            EXPECT_EQ(from_store.cf(s), from_file.cf(s));
            EXPECT_EQ(from_store.dcpdx(s), from_file.dcpdx(s));
            EXPECT_EQ(from_store.ue(s), from_file.ue(s));
            EXPECT_EQ(from_store.delta(s), from_file.delta(s));
            EXPECT_EQ(from_store.dstar(s), from_file.dstar(s));
            EXPECT_EQ(from_store.theta(s), from_file.theta(s));
            EXPECT_EQ(from_store.hk(s), from_file.hk(s));
            EXPECT_EQ(from_store.xsep(s), from_file.xsep(s));
        }
        expect_one_point_results();
    }
    // Cf -0.002 on the pressure side: two warning lines on the message unit per call.
    const auto lines = msg.lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "!! WARNING: Cf<Cfmin - Pb. fixed by taking abs(Cf) or Cfmin                     ");
    EXPECT_EQ(lines[1], "!! WARNING: Cf<Cfmin - On PRESSURE side - In module 'NOISE_TOOLS_MOD'           ");
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[1].size(), 80u);
    ntm::dealloc_bl_results();
    EXPECT_FALSE(ntm::yd.allocated());
    EXPECT_EQ(ntm::ny, 0);
}

// Two suction-side points share the largest x not beyond 0.975: the lower
// row of the table is the trailing-edge point, whichever way the table runs.
// Here the points 2 and 3 both lie at x 0.975, with delta 0.02 and 0.03.
TEST(NoiseToolsXfoil, TieOfTheLargestXTakesTheLowerRow) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    for (bool reversed : {false, true}) {
        auto rows = airfoil_rows(false);
        rows[2][1] = 0.975;  // point 3 moves from x 0.5 to the trailing-edge limit
        if (reversed) std::reverse(rows.begin(), rows.end());
        const std::string file = dir.write(reversed ? "tie_rev.dat" : "tie.dat", table_text(rows));
        bl_out o;
        bl_test::read_xfoil(file, 1, o);
        EXPECT_EQ(o.xte(1), 0.975) << reversed;
        // In file order point 2 comes first; reversed, point 3 does.
        EXPECT_EQ(o.delta(1), reversed ? 0.03 : 0.02) << reversed;
        EXPECT_EQ(o.ue(1), reversed ? 1.3 : 1.2) << reversed;
        EXPECT_EQ(o.dstar(1), reversed ? 0.003 : 0.002) << reversed;
    }
}

TEST(NoiseToolsXfoil, SkinFrictionFloorAndItsWarnings) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    struct cf_case {
        double table_cf;
        double cf;
        bool warned;
    };
    for (const cf_case& c : {cf_case{-0.002, 0.002, true}, cf_case{0.0, 1.0e-7, true}, cf_case{1.0e-7, 1.0e-7, true},
                             cf_case{0.003, 0.003, false}, cf_case{std::numeric_limits<double>::quiet_NaN(), 1.0e-7, true}}) {
        bl_test::message_file msg(dir);
        auto rows = airfoil_rows(false);
        rows[1][8] = c.table_cf;  // suction side's chosen point
        fill_store(rows);
        bl_out o;
        bl_test::read_xfoil("", 1, o);
        EXPECT_EQ(o.cf(1), c.cf) << c.table_cf;
        const auto lines = msg.lines();
        const bool suction_warned =
            !lines.empty() && lines[1] == "!! WARNING: Cf<Cfmin - On SUCTION side  - In module 'NOISE_TOOLS_MOD'           ";
        EXPECT_EQ(suction_warned, c.warned) << c.table_cf;
        // The pressure side's -0.002 always warns, after the suction side.
        ASSERT_EQ(lines.size(), c.warned ? 4u : 2u);
        EXPECT_EQ(lines.back().substr(0, 36), "!! WARNING: Cf<Cfmin - On PRESSURE s");
    }
}

TEST(NoiseToolsXfoil, ChordwisePointAndKeptPoints) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    bl_test::message_file msg(dir);
    bl_out o;
    o.xc_surfp = 0.5;
    fill_store(airfoil_rows(false));
    bl_test::read_xfoil("", 2, o);
    EXPECT_EQ(o.xc_surfp, 0.5);
    // The points at x 0.5 of both sides.
    EXPECT_EQ(o.xte(1), 0.5);
    EXPECT_EQ(o.ue(1), 1.3);
    EXPECT_EQ(o.xte(2), 0.5);
    EXPECT_EQ(o.ue(2), 1.5);
    const auto lines = log.lines();
    const std::vector<std::string> expected = {"",
                                               " * Surface pressure calculation has been required!",
                                               "   Chordwise location X/C for surface pressure spectrum calculation:",
                                               "* X/C =   0.5000000E+00",
                                               " * Found chordwise location points on suction/pressure sides are:",
                                               "  0.5000000E+00  0.5000000E+00"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()), expected);
    // A point beyond 0.975 is taken when it is the nearest to the location.
    o.xc_surfp = 0.99;
    fill_store(airfoil_rows(false));
    bl_test::read_xfoil("", 2, o);
    EXPECT_EQ(o.xte(1), 1.0);
    EXPECT_EQ(o.ue(1), 1.1);
    EXPECT_EQ(o.xte(2), 1.0);
    // Any other ipos takes the points of the previous call, on new data too.
    auto rows = airfoil_rows(false);
    for (auto& r : rows) r[3] += 10.0;
    fill_store(rows);
    bl_test::read_xfoil("", 3, o);
    EXPECT_EQ(o.xc_surfp, -9.99e99);
    EXPECT_EQ(o.xte(1), 1.0);
    EXPECT_DOUBLE_EQ(o.ue(1), 11.1);
    EXPECT_EQ(o.xte(2), 1.0);
    // The chosen point in the first and in the last row: one-sided gradients.
    EXPECT_NEAR(o.dcpdx(1), -(0.1 - 0.2) / std::sqrt(0.025 * 0.025 + 0.01 * 0.01), 1e-12);
    EXPECT_NEAR(o.dcpdx(2), (0.2 - 0.15) / std::sqrt(0.0249 * 0.0249 + 0.005 * 0.005), 1e-12);
    // A second reader call without freeing the results works.
    fill_store(airfoil_rows(false));
    bl_test::read_xfoil("", 1, o);
    expect_airfoil_ipos1(o);
    expect_one_point_results();
}

TEST(NoiseToolsXfoilDeath, RefusalsOfTheReader) {
    bl_out o;
    for (int ibldata : {0, 2, 3})
        EXPECT_BL_STOP(bl_test::read_xfoil("no-such-file", 1, o, ibldata),
                       {" !!", " !! IBLDATA<>1 IN SUBROUTINE 'READ_DATA_FROM_XFOIL' ", " !!! STOP COMPUTING !!!"});
    // No candidate on the pressure side: every pressure point beyond 0.975.
    auto rows = airfoil_rows(false);
    rows[4][1] = 0.98;
    EXPECT_BL_STOP(
        {
            fill_store(rows);
            bl_test::read_xfoil("", 1, o);
        },
        {"!!", "!! Failed to find trailing edge (or given chordwise location) on PRESSURE side  ",
         "!!! STOP COMPUTING !!!"});
    // Points kept from a call on a longer table do not exist in a shorter one.
    const std::vector<std::vector<double>> three = {{1, 0.9, 0.01, 1, 0, 0, 0, 2, 0.001, 0},
                                                    {2, 0.0, 0.0, 1, 0, 0, 0, 2, 0.001, 0},
                                                    {3, 0.9, -0.01, 1, 0, 0, 0, 2, 0.001, 0}};
    EXPECT_BL_STOP(
        {
            fill_store(airfoil_rows(true));
            bl_test::read_xfoil("", 1, o);
            fill_store(three);
            bl_test::read_xfoil("", 3, o);
        },
        {" !!",
         (ffmt::line() << "!! No kept surface point (IPOS=" << 3 << ", point" << 6 << ") in the present data of" << 3
                       << " points")
             .str(),
         " !! in subroutine 'READ_DATA_FROM_XFOIL' ", " !!! STOP COMPUTING !!!"});
    // A negative row count in the file.
    test_support::scratch_dir dir;
    const std::string file = dir.write("neg.dat", "# -3\n");
    EXPECT_BL_STOP(bl_test::read_xfoil(file, 1, o),
                   {" !!", (ffmt::line() << "!! No. of points=" << -3 << " NOT VALID IN FILE '" << file << "'").str(),
                    " !! in subroutine 'READ_DATA_FROM_XFOIL' ", " !!! STOP COMPUTING !!!"});
}

// ---- Keyboard reader ------------------------------------------------------------------------------------

namespace {

// Standard input from a script inside the dying run; the log to a file.
void typed(const test_support::scratch_dir& dir, const std::string& script) {
    const std::string in = dir.write("typed.txt", script);
    if (std::freopen(in.c_str(), "r", stdin) == nullptr) std::exit(3);
}

}  // namespace

TEST(NoiseToolsKeyboardDeath, TypedParametersGiveTheThicknessAndTheFloor) {
    test_support::scratch_dir dir;
    const std::string logfile = dir.file("kb.log");
    // Pairs on one line, over two lines, and with a third value that is dropped.
    EXPECT_EXIT(
        {
            typed(dir, "0.004 0.003\n0.002\n0.001\n2, 3 99\n-0.002 0\n0.1 -0.2\n");
            units::open(97301, logfile, units::action::write);
            logging::logfile_unit = 97301;
            bl_out o;
            o.xc_surfp = 0.5;
            ntm::read_data_from_keyboard("ignored", 0, 2, o.chord, o.xc_surfp, o.dcpdx, o.xte, o.cf, o.ue, o.delta,
                                         o.dstar, o.theta, o.hk);
            // Again in the same run: the result arrays of the first call are freed.
            typed(dir, "0.004 0.003\n0.002 0.001\n2 3\n1e-8 1e-7\n0 0\n");
            bl_out p;
            ntm::read_data_from_keyboard("ignored", 0, 1, p.chord, p.xc_surfp, p.dcpdx, p.xte, p.cf, p.ue, p.delta,
                                         p.dstar, p.theta, p.hk);
            units::flush(97301);
            // 0.002 * (3.15 + 1.72 / 1) + 0.004 = 0.01374; 0.001 * (3.15 + 1.72 / 2) + 0.003 = 0.00701.
            const bool ok = o.chord == 1.0 && o.xte(1) == 1.0 && o.ue(2) == 1.0 && o.xc_surfp == 0.5 &&
                            std::abs(o.delta(1) - 0.01374) < 1e-15 && std::abs(o.delta(2) - 0.00701) < 1e-15 &&
                            o.cf(1) == 0.002 && o.cf(2) == 1e-7 && o.dcpdx(2) == -0.2 && o.hk(2) == 3.0 &&
                            p.xc_surfp == -9.99e99 && p.cf(1) == 1e-7 && p.cf(2) == 1e-7 && ntm::ny == 1 &&
                            ntm::uy(1, 2) == 1.0 && ntm::yd(1, 1) == 0.0;
            std::exit(ok ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> lines;
    {
        std::ifstream in(logfile);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    const std::vector<std::string> expected = {" - Enter input data (as given in XFOIL output):",
                                               "   DSTAR_suction, _pressure side:",
                                               "   THETA_suction, _pressure side:",
                                               "      HK_suction, _pressure side:",
                                               "      CF_suction, _pressure side:",
                                               "  dCP/dx_suction, _pressure side:",
                                               "",
                                               " * Surface pressure calculation has been required",
                                               "   Chordwise location X/C for surface pressure spectrum calculation:",
                                               "* X/C =   0.5000000E+00",
                                               " !! WARNING !!",
                                               " !! WARNING !!",
                                               " !! Note that in this case (Keyboard input - IBLDATA=0)",
                                               " !! -> The surface pressure chordwise location is not used!!!"};
    ASSERT_EQ(lines.size(), expected.size() + 6);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 14), expected);
}

TEST(NoiseToolsKeyboardDeath, Refusals) {
    test_support::scratch_dir dir;
    bl_out o;
    const auto call = [&](int ibldata) {
        ntm::read_data_from_keyboard("", ibldata, 1, o.chord, o.xc_surfp, o.dcpdx, o.xte, o.cf, o.ue, o.delta, o.dstar,
                                     o.theta, o.hk);
    };
    EXPECT_BL_STOP(call(1), {" !!", " !! IBLDATA<>0 IN SUBROUTINE 'READ_DATA_FROM_KEYBOARD' ", " !!! STOP COMPUTING !!!"});
    EXPECT_BL_STOP(
        {
            typed(dir, "0.004 0.003\n0.002 0.001\n2 1\n0.001 0.001\n0 0\n");
            call(0);
        },
        {" !!", " !! HK=1 on PRESSURE side gives no boundary-layer thickness",
         " !! in subroutine 'READ_DATA_FROM_KEYBOARD' ", " !!! STOP COMPUTING !!!"});
    EXPECT_BL_STOP(
        {
            typed(dir, "0.004 0.003\n0.002\n");
            call(0);
        },
        {" !!", " !! Input error in standard input", " !! in subroutine 'READ_DATA_FROM_KEYBOARD' ",
         " !!! STOP COMPUTING !!!"});
}
