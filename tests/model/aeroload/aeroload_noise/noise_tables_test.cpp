// The airfoil look-up tables of the noise models: files written by the
// tests, read in two passes, and interpolated against hand interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

namespace an = aeroload_noise;
namespace fs = std::filesystem;
using an::tanid;
using an::tanod;

// Value v (1..nval) of side s of the record at thickness t, Reynolds number
// re and angle a: a plane in the three axes, so that the blend is exact.
double plane(double t, double re, double a, int v, int s) {
    // The value number and the side only shift the plane, so blending along thickness, Reynolds
    // number and angle reproduces it up to rounding. For thickness 18, Reynolds number 2e6, angle
    // 1.5, value 1 and side 1 the sum is 0.01 + 0.1 + 0.054 + 0.04 + 0.00105 = 0.20505. The extra
    // 0.01 depends on the value number alone and leaves the plane intact.
    return 0.01 * v + 0.1 * s + 0.003 * t + 2e-8 * re + 0.0007 * a + (v == 4 ? 0.01 : 0.0);
}

// Writes a boundary-layer table as text from fields that a test changes one at a time. The vectors
// tr1, tr10 and reyn are indexed by the position in thick, so each needs at least as many entries
// as thick; a test that shortens thick to one entry sets the others to match. The angles are
// shared by all blocks.
struct bl_table {
    int type = 1, ny = 1;
    std::vector<double> thick{15, 21, 30};
    std::vector<double> tr1{0.02, 0.03, 0.05}, tr10{0.10, 0.12, 0.15};
    std::vector<std::vector<double>> reyn{{1e6, 3e6}, {1e6, 3e6}, {1e6, 3e6}};
    std::vector<double> aoa{-4, 0, 6};
    // Called for each number of a record with thickness, Reynolds number, angle, value number and
    // side; a test replaces it to plant a single bad value.
    std::function<double(double, double, double, int, int)> value = plane;
    // The thickness fills a field of 48 columns and the two leading-edge values follow from column
    // 49. The thickness goes through std::to_string and so carries six decimals, while the other
    // two are written with 17 digits.
    std::string thickness_line(std::size_t j) const {
        std::ostringstream o;
        o.precision(17);
        std::string l = std::to_string(thick[j]);
        l.resize(48, ' ');
        o << tr1[j] << " " << tr10[j];
        return l + o.str();
    }
    // Nests the blocks as thickness, Reynolds number, angle, side, value, and writes each count
    // from the size of its vector. An emptied vector therefore gives a count of 0 with no records
    // after it, which is how the tests make tables with bad counts.
    std::string text() const {
        std::ostringstream o;
        // Seventeen significant digits bring a double back unchanged when the text is read, so the
        // tests can compare table entries with the computed plane directly.
        o.precision(17);
        // A profile table has eight single values and then four profiles of ny points: ny = 3
        // gives 4 * 3 + 8 = 20 per side. Other types get eight values whatever ny says, so a wrong
        // ny or type shows up in the header line only.
        const int nval = type == 2 ? 4 * ny + 8 : 8;
        o << "# boundary-layer table\n#\n#\n#\n" << type << " " << ny << "\n# thicknesses\n" << thick.size() << "\n";
        for (std::size_t j = 0; j < thick.size(); ++j) {
            o << "# thickness\n" << thickness_line(j) << "\n# Reynolds numbers\n" << reyn[j].size() << "\n";
            for (double re : reyn[j]) {
                o << "# Re\n" << re << "\n# angles\n" << aoa.size() << "\n";
                for (double a : aoa) {
                    o << a << "\n";
                    for (int s = 1; s <= 2; ++s) {
                        for (int v = 1; v <= nval; ++v) o << value(thick[j], re, a, v, s) << " ";
                        o << "\n";
                    }
                }
            }
        }
        return o.str();
    }
};

// Writes a loading table as text. Each thickness block carries a contour of nprf points in two
// rows, and each angle record carries two single values followed by nprf load values.
struct lt_table {
    int type = 1, nprf = 3;
    std::vector<double> thick{15, 21, 30};
    std::vector<double> reyn{1e6, 3e6};
    // Reynolds numbers of each thickness block, when they differ from block to block.
    std::vector<std::vector<double>> reyn_by_thick;
    std::vector<double> aoa{-4, 0, 6};
    std::string text() const {
        std::ostringstream o;
        o.precision(17);
        o << "#\n#\n#\n#\n#\n" << type << " " << nprf << "\n#\n" << thick.size() << "\n";
        for (std::size_t j = 0; j < thick.size(); ++j) {
            const double t = thick[j];
            // An empty reyn_by_thick means that all blocks share reyn; otherwise it needs one
            // entry for each thickness, and an empty entry writes a Reynolds count of 0 for that
            // block.
            const std::vector<double>& reyn_j = reyn_by_thick.empty() ? reyn : reyn_by_thick[j];
            o << "#\n" << t << "\n";
            // The contour rows are linear in the thickness and contain neither Reynolds number nor
            // angle. Point 2 at thickness 18 has the first coordinate 0.002 + 0.0018 = 0.0038, and
            // point 3 has the second coordinate -0.006 + 0.0054 = -0.0006.
            for (int i = 1; i <= nprf; ++i) o << 0.001 * i + 0.0001 * t << " ";
            o << "\n";
            for (int i = 1; i <= nprf; ++i) o << -0.002 * i + 0.0003 * t << " ";
            o << "\n#\n" << reyn_j.size() << "\n";
            for (double re : reyn_j) {
                o << "#\n" << re << "\n#\n" << aoa.size() << "\n";
                for (double a : aoa) {
                    o << a << "\n" << plane(t, re, a, 1, 1) << " " << plane(t, re, a, 2, 1) << "\n";
                    // The load at point i is value number 2 + i of side 2, because numbers 1 and 2
                    // are lift and drag. With nprf = 3 the record ends at number 5, so the stored
                    // table needs nprf + 2 entries in its last dimension.
                    for (int i = 1; i <= nprf; ++i) o << plane(t, re, a, 2 + i, 2) << " ";
                    o << "\n";
                }
            }
        }
        return o.str();
    }
};

// The noise settings and arrays are globals, so the fixture resets them before and after each
// test. Two logs are in use: the program log captured by log, and the noise log on log_unit, which
// the noise model closes when it switches itself off.
class NoiseTables : public ::testing::Test {
protected:
    void SetUp() override {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
    }
    // The unit is closed here only if it is still open, since a refused table or a failed
    // interpolation has closed it already.
    void TearDown() override {
        if (units::is_open(log_unit)) units::close(log_unit);
        noise_rotor::reset_noise();
    }
    // Besides opening the file it points tanod.iolog at the unit. A loop that resets the noise
    // data calls this again, after the reset and before the next read.
    void genout_open_noise_log() {
        units::open(log_unit, dir.file("noise.log"), units::action::write);
        tanod.iolog = log_unit;
    }
    // While the unit is open its buffered lines have to be flushed before the file is read through
    // a second stream; after a switch-off the unit is closed and the file is read as it stands.
    std::string noise_log() {
        if (units::is_open(log_unit)) units::flush(log_unit);
        return noise_test::read_file(dir.file("noise.log"));
    }
    // The reader takes no argument: it finds its file through the name in tanid, so the name must
    // be set before the call.
    void read_bl(const std::string& text) {
        tanid.bldata_filename = dir.write("bl.dat", text);
        an::read_input_bldata();
    }
    void read_lt(const std::string& text) {
        tanid.loading_data_filename = dir.write("lt.dat", text);
        an::read_input_ltdata();
    }
    // The folder is declared before log because members are built in order of declaration and log
    // is constructed from dir.
    test_support::scratch_dir dir;
    test_support::captured_log log{dir, 97981};
    const int log_unit = 97982;
};

// The indices of the held table run angle, Reynolds number, thickness, value, side. Entry (2, 1,
// 3, 4, 2) is thus the second angle 0, the first Reynolds number 1e6, the third thickness 30,
// value 4 on side 2. The profile arrays are made for a type 1 table too, with one point for each
// of the two sides.
TEST_F(NoiseTables, TypeOneTableIsHeld) {
    bl_table t;
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(tanod.raw_in_bldatyp, 1);
    EXPECT_EQ(tanod.raw_in_nval, 8);
    EXPECT_EQ(tanod.raw_in_nthick, 3);
    EXPECT_EQ(an::ny, 1);
    EXPECT_EQ(an::yd.size(1), 1);
    EXPECT_EQ(an::yd.size(2), 2);
    EXPECT_DOUBLE_EQ(tanod.raw_in_tr10pct(3), 0.15);
    EXPECT_DOUBLE_EQ(tanod.raw_in_reyn(2, 2), 3e6);
    EXPECT_DOUBLE_EQ(tanod.raw_in_aoa(3, 1, 1), 6.0);
    EXPECT_DOUBLE_EQ(tanod.raw_in_bldata(2, 1, 3, 4, 2), plane(30, 1e6, 0, 4, 2));
    EXPECT_TRUE(units::is_open(log_unit));  // the noise log stays open
}

// One thickness and one Reynolds number keep the table small while the point count changes. Value
// 20 is the last number of a row at ny = 3, so finding it in place shows that the whole row was
// read.
TEST_F(NoiseTables, ProfileTableRowsAndCounts) {
    bl_table t;
    t.type = 2;
    t.ny = 3;
    t.thick = {20};
    t.tr1 = {0.02};
    t.tr10 = {0.1};
    t.reyn = {{2e6}};
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(tanod.raw_in_nval, 20);
    EXPECT_DOUBLE_EQ(tanod.raw_in_bldata(1, 1, 1, 20, 1), plane(20, 2e6, -4, 20, 1));
    // The two ends of the accepted range; the tests of refused tables use 1 and 501, the
    // neighbours just outside it.
    for (int ny : {2, 500}) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
        t.ny = ny;
        read_bl(t.text());
        EXPECT_TRUE(tanid.noise_active) << ny;
        EXPECT_EQ(tanod.raw_in_nval, 4 * ny + 8);
    }
}

// Point counts out of range, a type the model does not know and bad counts:
// the lines in the noise log, noise off, no table.
TEST_F(NoiseTables, RefusedTables) {
    struct refusal {
        int type, ny;
        std::string line;
        bool profiles_allocated;
    };
    // The line of each case need only be the start of the message, since it is searched for as a
    // part of the log. Integers stand right-adjusted in twelve columns: 0 has eleven blanks before
    // it and 501 has nine. Type 1 accepts the single count 1, so both of its neighbours are tried.
    const std::vector<refusal> cases = {
        {1, 0, " !! XFOIL input data problem - NY=           0  !=1 for trailing-edge/stall noise", false},
        {1, 2, " !! XFOIL input data problem - NY=           2  !=1 for trailing-edge/stall noise", false},
        {2, 1, " !! CFD input data problem - NY=           1  <=1 for trailing-edge/stall noise - OR - far too high to be "
               "sensible(>500)", false},
        {2, 501, " !! CFD input data problem - NY=         501  <=1", false},
        {3, 1, " !! tanod%RAW_IN_BLDATYP=           3  IN FILE '", false},
    };
    for (const refusal& c : cases) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
        bl_table t;
        t.type = c.type;
        t.ny = c.ny;
        read_bl(t.text());
        const std::string nl = noise_log();
        EXPECT_FALSE(tanid.noise_active);
        EXPECT_NE(nl.find(" !!\n" + c.line), std::string::npos) << nl << "|" << c.line;
        EXPECT_NE(nl.find(" !! IN SUBROUTINE 'read_input_bldata' - Aerodynamic noise modelling is de-activated!!!\n"),
                  std::string::npos);
        EXPECT_FALSE(units::is_open(log_unit));
        // These faults are found from the header, before the profile arrays are made; a fault
        // further down the file, as in the case after the loop, leaves them allocated.
        EXPECT_EQ(an::yd.allocated(), c.profiles_allocated);
        EXPECT_FALSE(tanod.raw_in_bldata.allocated());
        // A thickness count of -1 marks that no table is held.
        EXPECT_EQ(tanod.raw_in_nthick, -1);
    }
    // A second thickness without Reynolds numbers: profiles exist, no table.
    noise_rotor::reset_noise();
    tanid.noise_active = true;
    genout_open_noise_log();
    bl_table t;
    // The first thickness keeps its two Reynolds numbers, so the reader has accepted the header
    // and one block before it meets the count 0.
    t.reyn[1].clear();
    read_bl(t.text());
    EXPECT_NE(noise_log().find(" !! No. of Reynolds=           0  NOT VALID for trailing-edge/stall noise\n"),
              std::string::npos);
    EXPECT_TRUE(an::yd.allocated());
    EXPECT_FALSE(tanod.raw_in_thick.allocated());
}

// A row without boundary-layer thickness gives no noise: refused before
// anything downstream takes its logarithm.
TEST_F(NoiseTables, NonPositiveThicknessRowRefused) {
    bl_table t;
    // The zero is planted at the middle thickness and the middle angle, on side 2 only, so a check
    // that looked at the first record or the first side alone would miss it. The exact comparisons
    // hold because the table passes its own vector entries unchanged.
    t.value = [](double th, double re, double a, int v, int s) {
        return (v == 4 && s == 2 && th == 21 && a == 0) ? 0.0 : plane(th, re, a, v, s);
    };
    read_bl(t.text());
    const std::string nl = noise_log();
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(nl.find(" !!\n !! Invalid value in file '"), std::string::npos) << nl;
    EXPECT_NE(nl.find("  side=           2  value no.=           4 :"), std::string::npos) << nl;
    // One bad row discards the whole table, including the thicknesses read before it.
    EXPECT_FALSE(tanod.raw_in_bldata.allocated());
    EXPECT_FALSE(tanod.raw_in_thick.allocated());
    EXPECT_EQ(tanod.raw_in_nthick, -1);
}

TEST_F(NoiseTables, MissingFileAndFixedNames) {
    tanid.bldata_filename = dir.file("none.dat");
    // The reader is called directly because read_bl would create the file. The log is compared as
    // a whole, so an additional line would fail the test as well.
    an::read_input_bldata();
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_EQ(noise_log(), "!!\n!! File '" + dir.file("none.dat") +
                               "' does not exist \n!! IN SUBROUTINE 'read_input_bldata' - Aerodynamic noise "
                               "modelling is de-activated!!!\n");
    EXPECT_EQ(tanod.raw_in_nthick, -1);
    // A name that matches a file only with other letter case (the line
    // reader lower-cases the names of the noise block) reads that file.
    noise_rotor::reset_noise();
    // The missing file has switched noise off and the reset clears the globals, so the flag and
    // the log must be set up again before the next read.
    tanid.noise_active = true;
    genout_open_noise_log();
    dir.write("Table.dat", bl_table{}.text());
    tanid.bldata_filename = dir.file("TABLE.DAT");
    an::read_input_bldata();
    EXPECT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(tanod.raw_in_nthick, 3);
    EXPECT_DOUBLE_EQ(tanod.raw_in_bldata(2, 1, 3, 4, 2), plane(30, 1e6, 0, 4, 2));
    // The loading-thickness table alike.
    dir.write("Loading.Dat", lt_table{}.text());
    // The requested name is now the lower-case one and the file has the capitals, the reverse of
    // the case above. The boundary-layer table stays loaded, so both tables are read in the same
    // state.
    tanid.loading_data_filename = dir.file("loading.dat");
    an::read_input_ltdata();
    EXPECT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(an::nprf, 3);
}

// Eleven blanks put the digits of 21.5 in columns 12 to 15. A field of thirteen columns ends after
// "21", so the stored thickness is 21.0 and neither the fraction nor the label is seen.
TEST_F(NoiseTables, ThicknessReadFromItsFirstThirteenColumns) {
    bl_table t;
    t.thick = {21.5};
    t.reyn = {{1e6}};
    std::string text = t.text();
    const std::string line = t.thickness_line(0);
    std::string cut = std::string(11, ' ') + "21.5 label";
    cut.resize(48, ' ');
    // Exactly 48 characters are exchanged for 48, so the two leading-edge values keep their
    // columns; the check of 0.02 below depends on that.
    text.replace(text.find(line), 48, cut);
    read_bl(text);
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(tanod.raw_in_thick(1), 21.0);
    EXPECT_DOUBLE_EQ(tanod.raw_in_tr1pct(1), 0.02);
}

TEST_F(NoiseTables, CutFileEndsTheRun) {
    std::string text = bl_table{}.text();
    // Forty characters are fewer than the last row of eight values holds, so the file ends inside
    // that row and all the counts before it are still valid.
    text.resize(text.size() - 40);
    tanid.bldata_filename = dir.write("bl.dat", text);
    // A file that stops short ends the run with status 1, unlike a refused count, which only
    // switches noise off. The call runs in a child process, where the program log is sent to
    // standard error because that is the stream the pattern is matched against.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            an::read_input_bldata();
        },
        ::testing::ExitedWithCode(1), "Malformed look-up table '.*bl.dat' at line");
}

// The boundary-layer interpolation against hand interpolation on a table
// whose values are a plane in the three axes.
TEST_F(NoiseTables, BoundaryLayerInterpolation) {
    bl_table t;
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    // The eight outputs follow the order of the values in a row: ue is value 1, cf 2, dc 3, de 4,
    // th 6 and xs 8 in the checks below. The index of each output is the side.
    auto at = [&](double thk, double re, double a) {
        an::interp_input_bldata(thk, re, a, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine, an::epsi);
    };
    // Thickness 18 lies halfway between 15 and 21, Reynolds number 2e6 halfway between 1e6 and
    // 3e6, and angle 1.5 a quarter of the way from 0 to 6, so all three axes are blended at once.
    at(18.0, 2e6, 1.5);
    EXPECT_NEAR(ue(1), plane(18.0, 2e6, 1.5, 1, 1), 1e-14);
    EXPECT_NEAR(de(2), plane(18.0, 2e6, 1.5, 4, 2), 1e-14);
    EXPECT_NEAR(xs(1), plane(18.0, 2e6, 1.5, 8, 1), 1e-14);
    // Held at the ends of every axis, never extrapolated.
    at(5.0, 1e5, -20.0);
    EXPECT_NEAR(cf(2), plane(15.0, 1e6, -4.0, 2, 2), 1e-14);
    // The inputs are held at 30, 3e6 and 6, the last entry of each axis, and the call before held
    // them at the first entries.
    at(40.0, 1e8, 20.0);
    EXPECT_NEAR(th(1), plane(30.0, 3e6, 6.0, 6, 1), 1e-14);
    // An inner grid value gives that grid point exactly.
    at(21.0, 1e6, 0.0);
    EXPECT_DOUBLE_EQ(dc(1), t.value(21.0, 1e6, 0.0, 3, 1));
}

TEST_F(NoiseTables, ProfilesOfAProfileTable) {
    bl_table t;
    t.type = 2;
    t.ny = 2;
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> a{}, b{}, c{}, d{}, e{}, f{}, g{}, h{};
    // The profile points follow the eight single values in groups of ny. With ny = 2, yd(1, 2) is
    // value 9 on side 2, and epsi(2, 1) is value 8 + 3 * 2 + 2 = 16 on side 1.
    an::interp_input_bldata(24.0, 2e6, 3.0, a, b, c, d, e, f, g, h, an::ny, an::yd, an::uy, an::kine, an::epsi);
    EXPECT_NEAR(an::yd(1, 2), plane(24.0, 2e6, 3.0, 9, 2), 1e-14);
    EXPECT_NEAR(an::epsi(2, 1), plane(24.0, 2e6, 3.0, 16, 1), 1e-14);
}

// One thickness and one Reynolds number: both axes constant; the angle
// still interpolated.
TEST_F(NoiseTables, OneValueAxes) {
    bl_table t;
    t.thick = {20};
    t.tr1 = {0.02};
    t.tr10 = {0.1};
    t.reyn = {{2e6}};
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    // Below, at and above the only thickness, with a Reynolds number far from the only one held:
    // the expected value stays 0.01 + 0.1 + 0.06 + 0.04 + 0.0021 = 0.2121, where just the angle
    // term comes from a blend, halfway between 0 and 6.
    for (double thk : {10.0, 20.0, 35.0}) {
        an::interp_input_bldata(thk, 9e6, 3.0, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine,
                                an::epsi);
        EXPECT_NEAR(ue(1), plane(20.0, 2e6, 3.0, 1, 1), 1e-14) << thk;
    }
    double t1 = 0, t10 = 0;
    an::interp_input_titrel(99.0, t1, t10);
    EXPECT_EQ(t1, 0.02);
    EXPECT_EQ(t10, 0.1);
}

// Thicknesses with Reynolds axes of different lengths: a corner beyond the
// upper thickness's own count takes its last entry, never an unset one.
TEST_F(NoiseTables, CornersBeyondABlocksCount) {
    bl_table t;
    t.thick = {15, 21};
    t.tr1 = {0.02, 0.03};
    t.tr10 = {0.1, 0.12};
    // The upper block holds 2e6 alone, so both of its Reynolds corners give the value at 2e6. The
    // lower block blends 1e6 and 3e6 halfway to the same Reynolds number, and the result lies on
    // the plane again; another input Reynolds number would not.
    t.reyn = {{1e6, 3e6}, {2e6}};
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    an::interp_input_bldata(18.0, 2e6, 0.0, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine, an::epsi);
    EXPECT_NEAR(de(1), plane(18.0, 2e6, 0.0, 4, 1), 1e-14);
}

// Two equal thicknesses and an input equal to them: the first one's data,
// not a division of zero by zero.
TEST_F(NoiseTables, ZeroWidthInterval) {
    bl_table t;
    t.thick = {20, 20};
    t.tr1 = {0.02, 0.03};
    t.tr10 = {0.1, 0.12};
    t.reyn = {{1e6, 3e6}, {1e6, 3e6}};
    t.value = [](double th, double re, double a, int v, int s) { return plane(th, re, a, v, s) + (th == 20 ? 0 : 1); };
    read_bl(t.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    an::interp_input_bldata(20.0, 2e6, 0.0, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine, an::epsi);
    EXPECT_NEAR(ue(2), plane(20.0, 2e6, 0.0, 1, 2), 1e-14);
    // A quotient of zero by zero would be not-a-number; the flag shows that the equal thicknesses
    // were not taken for a failed interpolation.
    EXPECT_TRUE(tanid.noise_active);
}

TEST_F(NoiseTables, NotANumberSwitchesOff) {
    read_bl(bl_table{}.text());
    ASSERT_TRUE(tanid.noise_active);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    // A marker that is in no table: finding it unchanged shows that the failed call left this
    // output alone. Not-a-number fails all ordered comparisons, so it cannot be placed in an
    // interval of the axis.
    ue(1) = 7.0;
    an::interp_input_bldata(20.0, std::nan(""), 0.0, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine,
                            an::epsi);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_EQ(ue(1), 7.0);
    EXPECT_TRUE(log.has(" !! Problem in interpolation of Reynolds in 'INTERP_INPUT_BLDATA' / Noise model\n"));
    // The failure is reported twice with different wording: the program log names the noise model
    // in its line, and the noise log adds the switch-off before it is closed.
    const std::string nl = noise_log();
    EXPECT_NE(nl.find(" !! Problem in interpolation of Reynolds in 'INTERP_INPUT_BLDATA'\n"
                      "!!! Aerodynamic noise modelling is de-activated !!!\n"),
              std::string::npos)
        << nl;
    EXPECT_FALSE(units::is_open(log_unit));
}

TEST_F(NoiseTables, LeadingEdgeThickness) {
    read_bl(bl_table{}.text());
    double t1 = 0, t10 = 0;
    // Thickness 18 is halfway from 15 to 21 and gives (0.02 + 0.03) / 2 = 0.025; 12 and 35 lie
    // outside the table and take the end values 0.02 and 0.05.
    const std::vector<std::pair<double, double>> cases = {{18, 0.025}, {12, 0.02}, {35, 0.05}, {21, 0.03}};
    for (const auto& [x, want] : cases) {
        an::interp_input_titrel(x, t1, t10);
        EXPECT_NEAR(t1, want, 1e-15) << x;
    }
    an::interp_input_titrel(21, t1, t10);
    EXPECT_EQ(t1, 0.03);  // exactly the table value
    t1 = -1.0;
    an::interp_input_titrel(std::nan(""), t1, t10);
    EXPECT_EQ(t1, -1.0);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_TRUE(log.has(" !! Problem in interpolation of thickness in 'INTERP_INPUT_TITREL' / Noise model\n"));
}

TEST_F(NoiseTables, LoadingTableReadAndInterpolated) {
    lt_table t;
    read_lt(t.text());
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(an::nprf, 3);
    EXPECT_EQ(an::xyprof.size(1), 3);
    // The model type has to be set before the call: with 2 the contour and the loads are written
    // as well as lift and drag.
    tanid.lt_model_type = 2;
    double cl = 0, cd = 0;
    // The coordinates are handed over as pointers to the first element of each column of xyprof,
    // so the points of a column must lie next to each other in memory, and the count must equal
    // that of the table.
    an::interp_input_ltdata(18.0, 2e6, 1.5, cl, cd, an::nprf, &an::xyprof(1, 1), &an::xyprof(1, 2), &an::cpload(1));
    EXPECT_NEAR(cl, plane(18.0, 2e6, 1.5, 1, 1), 1e-14);
    EXPECT_NEAR(cd, plane(18.0, 2e6, 1.5, 2, 1), 1e-14);
    EXPECT_NEAR(an::cpload(3), plane(18.0, 2e6, 1.5, 5, 2), 1e-14);
    // The contour depends on the thickness alone.
    EXPECT_NEAR(an::xyprof(2, 1), 0.002 + 0.0001 * 18.0, 1e-15);
    EXPECT_NEAR(an::xyprof(3, 2), -0.006 + 0.0003 * 18.0, 1e-15);
    // Model 1: only lift and drag change.
    tanid.lt_model_type = 1;
    // This load was blended at thickness 18 and is about 0.325; the table holds about 0.384 at the
    // next input, so an unchanged value shows that it was not written.
    const double before = an::cpload(1);
    an::interp_input_ltdata(30.0, 3e6, 6.0, cl, cd, an::nprf, &an::xyprof(1, 1), &an::xyprof(1, 2), &an::cpload(1));
    EXPECT_NEAR(cl, plane(30.0, 3e6, 6.0, 1, 1), 1e-14);
    EXPECT_EQ(an::cpload(1), before);
}

TEST_F(NoiseTables, LoadingTableCounts) {
    for (int n : {3, 9999}) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
        lt_table t;
        t.nprf = n;
        // One record is enough here and keeps the file short, as the largest count already puts
        // 9999 numbers in each long row.
        t.thick = {20};
        t.reyn = {1e6};
        t.aoa = {0};
        read_lt(t.text());
        EXPECT_TRUE(tanid.noise_active) << n;
    }
    for (int n : {2, 10000}) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
        lt_table t;
        t.nprf = n;
        t.type = 2;
        read_lt(t.text());
        EXPECT_FALSE(tanid.noise_active);
        EXPECT_FALSE(an::xyprof.allocated());
        EXPECT_NE(noise_log().find(" !! CFD input data problem - NPRF="), std::string::npos);
    }
}

// The count refusals of both tables: each names its own count, the noise
// model its table serves and its own reading routine; no table is kept.
TEST_F(NoiseTables, CountRefusalsNameTheirTable) {
    // The flag loading selects which of the two tables is written and read; change receives both
    // default tables and alters the one that its case is about.
    struct refusal {
        bool loading;
        std::function<void(bl_table&, lt_table&)> change;
        std::string line;
    };
    // The order matters at the end: the check after the loop reads the log left by the last case,
    // so the unknown loading type has to remain last.
    const std::vector<refusal> cases = {
        {false, [](bl_table& b, lt_table&) { b.thick.clear(); },
         " !! No. of thicknesses=           0  NOT VALID for trailing-edge/stall noise"},
        {false, [](bl_table& b, lt_table&) { b.aoa.clear(); },
         " !! No. of AOA=           0  NOT VALID for trailing-edge/stall noise"},
        {true, [](bl_table&, lt_table& l) { l.thick.clear(); },
         " !! No. of thicknesses=           0  NOT VALID for loading-thickness noise"},
        {true, [](bl_table&, lt_table& l) { l.reyn_by_thick = {{1e6}, {}, {1e6}}; },
         " !! No. of Reynolds=           0  NOT VALID for loading-thickness noise"},
        {true, [](bl_table&, lt_table& l) { l.aoa.clear(); },
         " !! No. of AOA=           0  NOT VALID for loading-thickness noise"},
        {true, [](bl_table&, lt_table& l) { l.type = 3; },
         " !! tanod%RAW_IN_LTDATYP=           3  IN FILE '"},
    };
    for (const refusal& c : cases) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        genout_open_noise_log();
        bl_table b;
        lt_table l;
        c.change(b, l);
        if (c.loading)
            read_lt(l.text());
        else
            read_bl(b.text());
        const std::string nl = noise_log();
        EXPECT_FALSE(tanid.noise_active) << c.line;
        EXPECT_NE(nl.find(" !!\n" + c.line), std::string::npos) << nl << "|" << c.line;
        const std::string routine = c.loading ? "read_input_ltdata" : "read_input_bldata";
        EXPECT_NE(nl.find(" !! IN SUBROUTINE '" + routine + "' - Aerodynamic noise modelling is de-activated!!!\n"),
                  std::string::npos)
            << nl;
        EXPECT_FALSE(tanod.raw_in_bldata.allocated());
        EXPECT_FALSE(tanod.raw_in_ltdata.allocated());
        EXPECT_EQ(tanod.raw_in_nthick, -1);
        EXPECT_EQ(tanod.rlt_in_nthick, -1);
    }
    // The unknown loading type is named by its own line.
    EXPECT_NE(noise_log().find("!! Look-up table data type for loading-thickness noise model is NOT IMPLEMENTED YET"),
              std::string::npos);
}

// Thickness blocks of two and three Reynolds numbers: the loading table is
// made at the largest counts, each block keeps its own, and every record
// stands at its own indices.
TEST_F(NoiseTables, LoadingTableBlocksOfDifferentCounts) {
    // The second block has one Reynolds number more than the first, so the arrays must be sized by
    // the largest count and not by that of the first block. Entry (2, 3, 2, 1) is angle 0,
    // Reynolds number 4e6, thickness 30 and the lift.
    lt_table t;
    t.thick = {15, 30};
    t.reyn_by_thick = {{1e6, 3e6}, {1e6, 2e6, 4e6}};
    read_lt(t.text());
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    EXPECT_EQ(tanod.rlt_in_irey(1), 2);
    EXPECT_EQ(tanod.rlt_in_irey(2), 3);
    EXPECT_EQ(tanod.rlt_in_reyn.size(1), 3);
    EXPECT_EQ(tanod.rlt_in_reyn.size(2), 2);
    EXPECT_EQ(tanod.rlt_in_iaoa.size(1), 3);
    EXPECT_EQ(tanod.rlt_in_iaoa(3, 2), 3);
    EXPECT_EQ(tanod.raw_in_ltdata.size(1), 3);
    EXPECT_EQ(tanod.raw_in_ltdata.size(2), 3);
    EXPECT_EQ(tanod.raw_in_ltdata.size(4), t.nprf + 2);
    EXPECT_EQ(tanod.rlt_in_reyn(3, 2), 4e6);
    EXPECT_EQ(tanod.raw_in_ltdata(2, 3, 2, 1), plane(30, 4e6, 0, 1, 1));
    EXPECT_EQ(tanod.raw_in_ltdata(3, 3, 2, 2 + t.nprf), plane(30, 4e6, 6, 2 + t.nprf, 2));
    EXPECT_EQ(tanod.raw_in_ltdata(1, 2, 1, 2), plane(15, 3e6, -4, 2, 1));
}

TEST_F(NoiseTables, LoadingSizeMismatchStops) {
    read_lt(lt_table{}.text());
    double cl = 0, cd = 0;
    // The arrays have the four elements announced in the call, while the table holds three points;
    // the stop message names both counts, the caller's first.
    double x[4], y[4], c[4];
    EXPECT_NOISE_STOP(an::interp_input_ltdata(20.0, 1e6, 0.0, cl, cd, 4, x, y, c),
                      {" !!", " !! PROBLEM WITH ARRAY SIZES: NP != tanod%RLT_IN_NPRF           4           3",
                       " !! IN SUBROUTINE 'INTERP_INPUT_LTDATA' ", " !!! STOP COMPUTING !!!"});
}

}  // namespace
