// Dynamic stall models: input records and sub-blocks, flap polar files and
// their look-up, static polar preparation, initialisation, time step, flap
// angles and the SO model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_so.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using namespace aeroload_dynstall_ateflap;
using test_support::scratch_dir;

struct snippet {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        // The opening line of the sub-block is read here; the reader goes on from it.
        main.name = dir.write("ds.wmx", "begin dynstall ;\n" + text);
        main.unit = 97961;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
};

const double deg = 0.017453292519943295;
// Zero-lift angle of the test polar. The prepared polars and the SO model have to find it again
// from the lift table.
const double a0_true = -2.0 * deg;

// Separation ratio of the test polar: attached within 10 deg of zero lift,
// a quarter-plus beyond 30 deg.
double ratio(double d) {
    const double x = std::abs(d) / deg;
    if (x <= 10.0) return 1.0;
    if (x >= 30.0) return 0.2;
    // Falls linearly between the two limits and meets both without a jump: 20 degrees from zero
    // lift gives 1 - 0.8 * 10 / 20 = 0.6.
    return 1.0 - 0.8 * (x - 10.0) / 20.0;
}

// Profile data on the default grid: lift 2 pi (alpha - a0) times the ratio.
std::shared_ptr<profdata_type> test_polar(double thickness = 24.0) {
    // The default thickness of 24 lies well below the limit for the dynamic model; tests that want
    // the model switched off pass 100.
    auto p = std::make_shared<profdata_type>();
    p->chord = 2.0;
    p->thickness = thickness;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int j = 1; j <= p->nalfa; ++j) {
        // The grid is 1-based and starts at -pi. With 3601 points at 0.1 degree, index 1801 is an
        // angle of attack of zero and 1781 is the zero-lift angle of -2 degrees.
        const double a = (j - 1) * p->dalfa - 3.141592653589793;
        const double d = a - a0_true;
        // Attached from -12 to 8 degrees angle of attack, since the ratio is taken from zero lift.
        // At 20 degrees d is 22 degrees and the lift is 0.52 of the linear value.
        p->cl(j) = 2.0 * 3.141592653589793 * d * ratio(d);
        // Drag rises from 0.01 in attached flow to 0.41 where the ratio is down to 0.2.
        p->cd(j) = 0.01 + 0.5 * (1.0 - ratio(d));
        p->cm(j) = -0.05;
    }
    return p;
}

// A full flap table (36100 rows, angle of attack major) from functions of
// the whole-degree angle of attack A and flap angle B.
template <class F>
void fill_flap_table(flapsecinp_type& fl, F value) {
    // 361 angles of attack times 100 flap angles. All eight columns get this length because the
    // look-up uses one row number for them all.
    fl.npolfl = 36100;
    farray<double, 1>* cols[8] = {&fl.polfl_aoa,   &fl.polfl_beta, &fl.polfl_cl, &fl.polfl_cl_at,
                                  &fl.polfl_cl_fs, &fl.polfl_cd,   &fl.polfl_cm, &fl.polfl_f};
    for (auto* c : cols) c->allocate(fl.npolfl);
    for (int a = -180; a <= 180; ++a)
        for (int b = -49; b <= 50; ++b) {
            // The first row, 1, is A -180 with B -49, and row 100 is A -180 with B 50. A one
            // degree higher moves 100 rows on, so A 180 with B 50 is row 36100.
            const int k = 100 * (a + 180) + (b + 50);
            if (k < 1 || k > fl.npolfl) continue;
            double v[6];
            // The function fills v in the order lift, attached lift, separated lift, drag, moment
            // and separation value.
            value(a, b, k, v);
            fl.polfl_aoa(k) = a;
            fl.polfl_beta(k) = b;
            fl.polfl_cl(k) = v[0];
            fl.polfl_cl_at(k) = v[1];
            fl.polfl_cl_fs(k) = v[2];
            fl.polfl_cd(k) = v[3];
            fl.polfl_cm(k) = v[4];
            fl.polfl_f(k) = v[5];
        }
}

// Writes a small flap polar file whose header values a test can replace as text, so that malformed
// numbers can be given as well.
std::string flap_file(const scratch_dir& dir, const std::string& name, const std::string& dclda = "6.2",
                      const std::string& dcldbeta = "0.05", const std::string& rows = "3",
                      const std::string& line3 = "-0.03  zero lift angle") {
    return dir.write(name, "flap polar\nof a test profile\n" + line3 + "\n#\n" + dclda + "\n#\n" + dcldbeta +
                               "\n#\n" + rows +
                               "\n 1 2 0.1 0.2 0.3 0.04 -0.1 1\n 1 2 0.2 0.3\n\n 0.4 0.05 -0.2 0.9\n"
                               " 1 2 0.3 0.4 0.5 0.06 -0.3 0.8 99\n");
}

class DynStall : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        // Set after the general initialisation, which prepares the same global record. The models
        // take the time step from here, and the settling times in the tests are counted in steps
        // of 0.01 s.
        global_vars::global.deltat = 0.01;
    }
    scratch_dir dir;
};

// ---- Records ---------------------------------------------------------------------------

TEST_F(DynStall, FreshRecordsHoldTheirInitialValues) {
    auto in = std::make_shared<dsateflap_input_type>();
    EXPECT_GT(in->max_fsep, 1.2);
    // This is 1.2 rounded to single precision and then held in double, a little above 1.2. The
    // exact comparison fails if the default is retyped as a plain double.
    EXPECT_EQ(in->max_fsep, 1.2000000476837158);
    // For the same reason the thickness limit lies just below 99.99.
    EXPECT_LT(in->max_thickness, 99.99);
    EXPECT_EQ(in->hystar, -0.004675844218581915);
    EXPECT_EQ(in->gdydxle, 0.0033091469667851925);
    EXPECT_EQ(in->nflapsec, 0);
    // 99 is the highest flap number a record can hold.
    EXPECT_FALSE(in->flapsecinp(99).polfl_cl.allocated());
    EXPECT_FALSE(in->output_polar_filename);
    prepprof_type p;
    EXPECT_EQ(p.dclda, 6.283185005187988);
    EXPECT_EQ(p.narm, 100);
    EXPECT_FALSE(p.cl_fs.allocated());
    EXPECT_EQ(zero_offset, 1.0e-15);
}

// ---- Sub-block input ---------------------------------------------------------------------

TEST_F(DynStall, CouplingsOfTheIndicialConstants) {
    struct cs {
        const char* lines;
        // Giving a1 or a2 sets the third a to zero and, unless bis was given, sets the b values to
        // 0.0455, 0.3, 0.3. Giving b1 or b2 alone sets the a values to 0.165, 0.335, 0 and leaves
        // the other b values at their defaults. A b of zero or below becomes 1e-6. For example, a1
        // 0.2 keeps the default second a of 0.07549.
        double ais[3], bis[3];
    } cases[] = {
        {"a1 0.2 ;\n", {0.2, 0.07549, 0.0}, {0.0455, 0.3, 0.3}},
        {"bis 1 2 3 ;\na1 0.2 ;\n", {0.2, 0.07549, 0.0}, {1.0, 2.0, 3.0}},
        {"b2 0.5 ;\n", {0.165, 0.335, 0.0}, {0.8, 0.5, 0.139}},
        {"ais 0.1 0.2 0.3 ;\na2 0.4 ;\n", {0.1, 0.4, 0.0}, {0.0455, 0.3, 0.3}},
        {"bis 0 0 0 ;\n", {0.1784, 0.07549, 0.3933}, {1e-6, 1e-6, 1e-6}},
        {"b1 0 ;\n", {0.165, 0.335, 0.0}, {1e-6, 0.01815, 0.139}},
        {"b2 -3 ;\n", {0.165, 0.335, 0.0}, {0.8, 1e-6, 0.139}},
    };
    for (const cs& c : cases) {
        test_support::captured_log log(dir, 97962);
        snippet s(dir, std::string(c.lines) + "end dynstall_ateflap ;\n");
        // A fresh record for each case, since the couplings act on values already in the record.
        dsateflap_input_type d;
        dynstall_ateflap_input(s.mf, d);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_DOUBLE_EQ(d.ais(k), c.ais[k - 1]) << c.lines << k;
            EXPECT_DOUBLE_EQ(d.bis(k), c.bis[k - 1]) << c.lines << k;
        }
        EXPECT_TRUE(log.has("Dynamic stall input command block read with success"));
    }
}

TEST_F(DynStall, SubBlockKeywordsAndErrors) {
    test_support::captured_log log(dir, 97962);
    const std::string f1 = flap_file(dir, "Flap1.dat");
    // Covers a surplus word after taupre, numbers with decimals for whole-number switches, a blank
    // line, an unknown keyword, a capitalised keyword and a flap with equal radii.
    snippet s(dir, "taupre 2.5 7 ;\nupdate 1.9 ;\nflap_only_blade -0.7 ;\nonly_potential_model 1 ;\n"
                   "max_fsep 1.5 ;\n\nflaps 1 2 x ;\nFlap 20 20 " + f1 + " ;\n"
                   "output_polar_filename " + dir.file("Out/Sub/polar") + " ;\nend ;\n");
    dsateflap_input_type d;
    dynstall_ateflap_input(s.mf, d);
    EXPECT_DOUBLE_EQ(d.taupre, 2.5);
    // Decimals are cut off towards zero: 1.9 gives 1 and -0.7 gives 0.
    EXPECT_EQ(d.update, 1);
    EXPECT_EQ(d.flap_only_blade, 0);
    EXPECT_EQ(d.only_potential_model, 1);
    EXPECT_DOUBLE_EQ(d.max_fsep, 1.5);
    // The flap with equal radii is warned about but still takes its place, and its three rows are
    // loaded.
    EXPECT_EQ(d.nflapsec, 1);
    EXPECT_EQ(d.flapsecinp(1).npolfl, 3);
    EXPECT_EQ(d.output_polar, 1);
    ASSERT_TRUE(d.output_polar_filename);
    // The name keeps its upper-case letters, although keywords are matched without regard to case.
    EXPECT_EQ(*d.output_polar_filename, dir.file("Out/Sub/polar"));
    // Reading the command already creates the folders of the output name, both levels of them.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Out/Sub")));
    EXPECT_EQ(log.count("*** ERROR *** Error in command line            8"), 1);
    EXPECT_TRUE(log.has("*** WARNING *** Flap section            1  will be skipped, r_start is NOT < r_end"));
    EXPECT_TRUE(log.has("There are NO flap sections defined"));
}

TEST_F(DynStall, FlapSectionsLoadedAndEndOfFile) {
    test_support::captured_log log(dir, 97962);
    const std::string f1 = flap_file(dir, "f.dat");
    // The two flaps overlap between 15 and 20, which the reader accepts. The text has no end line.
    snippet s(dir, "flap 10 20 " + f1 + " ;\nflap 15 30 " + f1 + " ;\n");
    dsateflap_input_type d;
    dynstall_ateflap_input(s.mf, d);
    EXPECT_EQ(d.nflapsec, 2);
    EXPECT_DOUBLE_EQ(d.flapsecinp(2).r_end, 30.0);
    EXPECT_TRUE(log.has("data loaded. Flap section number"));
    // The file ended inside the sub-block: an error line, then the closing line.
    EXPECT_EQ(log.count("Error in command line"), 1);
    EXPECT_TRUE(log.has("dynstall_ATEFlap input command block read with success"));
}

TEST_F(DynStall, LongFlapFileNamesAreKeptWhole) {
    const std::string name = std::string(110, 'p') + ".dat";
    const std::string f1 = flap_file(dir, name);
    // Makes sure the path really is longer than 100 characters; a name cut at that length would
    // not open and would stop the run.
    ASSERT_GT(f1.size(), 100u);
    snippet s(dir, "flap 1 2 " + f1 + " ;\nend ;\n");
    dsateflap_input_type d;
    dynstall_ateflap_input(s.mf, d);
    EXPECT_EQ(d.flapsecinp(1).npolfl, 3);
}

TEST_F(DynStall, HundredthFlapStopsTheRun) {
    // One row per file is enough here, as the test is about the number of flaps.
    const std::string f1 = flap_file(dir, "f.dat", "6.2", "0.05", "1");
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "flap 1 2 " + f1 + " ;\n";
    // The exit ends a child process, so the model file is opened inside the statement. In the
    // pattern a space followed by a star matches one or more blanks, which allows for a padded
    // number.
    EXPECT_EXIT(
        {
            snippet s(dir, lines + "end ;\n");
            auto d = std::make_shared<dsateflap_input_type>();
            dynstall_ateflap_input(s.mf, *d);
        },
        ::testing::ExitedWithCode(1), "Flap sections cannot be more than  *99");
}

// ---- Flap polar file -------------------------------------------------------------------

TEST_F(DynStall, FlapPolarFileIsRead) {
    test_support::captured_log log(dir, 97962);
    flapsecinp_type fl;
    // A slope of 0 is raised to 1e-15 with a message, while a slope of exactly 1e-15 passes
    // unchanged and without one. The text after the row count lies outside the columns that are
    // read.
    readdsinput(flap_file(dir, "a.dat", "0", "1.0e-15", "       3            rows follow"), fl);
    EXPECT_DOUBLE_EQ(fl.aoa0, -0.03);
    EXPECT_EQ(fl.dclda, 1.0e-15);
    EXPECT_EQ(fl.dcldbeta, 1.0e-15);
    EXPECT_EQ(log.count("dCldAoa close to zero"), 1);
    EXPECT_EQ(log.count("dCldBeta close to zero"), 0);
    ASSERT_EQ(fl.npolfl, 3);
    EXPECT_DOUBLE_EQ(fl.polfl_cl(2), 0.2);   // a row over two lines and a blank line
    EXPECT_DOUBLE_EQ(fl.polfl_f(2), 0.9);
    EXPECT_DOUBLE_EQ(fl.polfl_f(3), 0.8);    // the ninth number is dropped
    double cl, at, fs, cd, cm, f;
    intpoltable_flap(fl, fl.aoa0, 0.0, cl, at, fs, cd, cm, f);
    // The reader fills cd0 with the drag looked up at the zero-lift angle and no flap deflection.
    EXPECT_EQ(fl.cd0, cd);
    EXPECT_DOUBLE_EQ(fl.cd0, 0.06);          // every row index clamps to the last row
    EXPECT_TRUE(log.has("     Reading dynamic stall flap data from file: "));

    flapsecinp_type g;
    readdsinput(flap_file(dir, "b.dat", "-1.0e-16", "-2"), g);
    // The test is on the size of the slope: -1e-16 is too small and becomes +1e-15, while -2 keeps
    // its sign and value.
    EXPECT_EQ(g.dclda, 1.0e-15);
    EXPECT_EQ(g.dcldbeta, -2.0);
}

TEST_F(DynStall, BadFlapPolarFilesStopTheRun) {
    const std::string nofile = dir.file("missing.dat");
    const std::string zero_rows = flap_file(dir, "z.dat", "6", "0.1", "0");
    const std::string text3 = flap_file(dir, "t.dat", "6", "0.1", "3", "alpha0 -0.03");
    const std::string short_file = dir.write("s.dat", "a\nb\n0\nc\n6\nd\n0.1\ne\n5\n1 2 3 4 5 6 7 8\n");
    for (const std::string& f : {nofile, zero_rows, text3, short_file}) {
        // The file name serves as the expected pattern, so the message must name the file that
        // failed.
        EXPECT_EXIT(
            {
                flapsecinp_type fl;
                readdsinput(f, fl);
            },
            ::testing::ExitedWithCode(1), std::filesystem::path(f).filename().string())
            << f;
    }
}

// A row count the file cannot hold, or no whole number, is refused naming
// the file, the line and the count before the eight columns are sized.
TEST_F(DynStall, FlapRowCountsTheFileCannotHoldAreRefused) {
    struct count_case {
        const char* rows;
        std::string message;
    };
    // Five lines follow the count, so 6 is the smallest count refused for size. The limit is in
    // lines although a row may span several. The brackets are escaped because the messages are
    // matched as regular expressions.
    const count_case cases[] = {
        {"2147483647", "the row count of line 9: 2147483647 rows, the file holds at most 5 more lines"},
        {"1000000000", "the row count of line 9: 1000000000 rows, the file holds at most 5 more lines"},
        {"6", "the row count of line 9: 6 rows, the file holds at most 5 more lines"},
        {"1e9", "no row count in columns 1 to 20 \\(line 9: \"1e9\" is not a whole number\\)"},
        {"3.5", "no row count in columns 1 to 20 \\(line 9: \"3.5\" is not a whole number\\)"},
        {"-4", "a row count below 1 \\(-4\\)"},
    };
    for (const count_case& c : cases) {
        const std::string f = flap_file(dir, "n.dat", "6.2", "0.05", c.rows);
        EXPECT_EXIT(
            {
                flapsecinp_type fl;
                readdsinput(f, fl);
            },
            ::testing::ExitedWithCode(1), "Flap polar data file " + f + ": " + c.message)
            << c.rows;
    }
    // A blank name is reported as such, since the message would otherwise name no file.
    EXPECT_EXIT(
        {
            flapsecinp_type fl;
            readdsinput("", fl);
        },
        ::testing::ExitedWithCode(1), "Flap polar data file \\(blank name\\): cannot be opened");
}

// ---- Flap polar look-up -----------------------------------------------------------------

TEST_F(DynStall, LookUpOnTheOneDegreeGrid) {
    flapsecinp_type fl;
    // Each value is its row number plus a tenth for its column, so a result shows directly which
    // rows and which column were used.
    fill_flap_table(fl, [](int, int, int k, double* v) {
        for (int i = 0; i < 6; ++i) v[i] = k + 0.1 * i;
    });
    double cl, at, fs, cd, cm, f;
    const double pi = global_vars::global.pi;
    // 10 deg and 5 deg: the row 100*190 + 55.
    intpoltable_flap(fl, 10.0 * pi / 180.0, 5.0, cl, at, fs, cd, cm, f);
    EXPECT_NEAR(cl, 19055.0, 1e-9);
    EXPECT_NEAR(f, 19055.5, 1e-9);
    // Half way in both angles.
    intpoltable_flap(fl, 10.5 * pi / 180.0, 5.5, cl, at, fs, cd, cm, f);
    // The weights are a quarter each. A flap angle one degree higher is the next row, and an angle
    // of attack one degree higher is 100 rows on.
    EXPECT_NEAR(cl, 0.25 * (19055 + 19056 + 19155 + 19156), 1e-9);
    // 190 deg is -170 deg.
    double cl2;
    intpoltable_flap(fl, 190.0 * pi / 180.0, 3.3, cl, at, fs, cd, cm, f);
    intpoltable_flap(fl, -170.0 * pi / 180.0, 3.3, cl2, at, fs, cd, cm, f);
    EXPECT_NEAR(cl, cl2, 1e-9);
    // -pi with a flap angle between -50 and -49: row 0 is raised to row 1.
    intpoltable_flap(fl, -pi, -49.5, cl, at, fs, cd, cm, f);
    // Row 100 * 0 + 0 would lie before the table. Both neighbours in flap angle are therefore row
    // 1 and the mean is 1.
    EXPECT_NEAR(cl, 0.5 * (1.0 + 1.0), 1e-9);
    // Just below +180 deg uses the rows of 179 and 180 deg.
    intpoltable_flap(fl, pi - 1e-12, 0.0, cl, at, fs, cd, cm, f);
    // Nearly all the weight is on 180 degrees, whose row for no deflection is 100 * 360 + 50 =
    // 36050.
    EXPECT_NEAR(cl, 36050.0, 1e-6);
    // Flap angles beyond the table run on into neighbouring rows, within 1..npolfl.
    intpoltable_flap(fl, 0.0, 1.0e30, cl, at, fs, cd, cm, f);
    EXPECT_NEAR(cl, 36100.0, 1e-9);
    // A short table gives its last row beyond its end.
    fl.npolfl = 100;
    intpoltable_flap(fl, 0.0, 0.0, cl, at, fs, cd, cm, f);
    EXPECT_DOUBLE_EQ(cl, 100.0);
}

// ---- Static polar preparation -------------------------------------------------------------

aero_section_type prepared(dsateflap_input_type& in, std::shared_ptr<profdata_type> pd, double radius = 10.0,
                           int blade = 1, int secno = 1) {
    aero_section_type s;
    s.profdata = std::move(pd);
    s.radius = radius;
    dynstall_ateflap_init(s, in, fixed_array<int, 2>{blade, secno});
    return s;
}

TEST_F(DynStall, PreparedPolarOfAnAttachedProfile) {
    test_support::captured_log log(dir, 97962);
    dsateflap_input_type in;
    aero_section_type s = prepared(in, test_polar());
    const prepprof_type& p = *s.dsateflap_sec->prepprof;
    EXPECT_FALSE(p.deactivated);
    EXPECT_NEAR(p.alfa0, a0_true, 1e-3);
    EXPECT_NEAR(p.dclda, 2.0 * global_vars::global.pi, 0.1);
    // The two linear limits lie inside the two limits of full separation. The test polar is
    // attached from -12 to 8 degrees, so 5 degrees on either side must still count as linear.
    EXPECT_LT(p.alfa_fs_l, p.alfa_sl_neg);
    EXPECT_LT(p.alfa_sl_pos, p.alfa_fs_u);
    EXPECT_GT(p.alfa_sl_pos, 5.0 * deg);
    EXPECT_LT(p.alfa_sl_neg, -5.0 * deg);
    EXPECT_NEAR(p.dalfa_ext, 10.0 * deg, 1e-15);
    EXPECT_EQ(f_point(0.0), 1.0);
    // Index 1801 is an angle of attack of zero, well inside the attached range.
    EXPECT_DOUBLE_EQ(p.fsep(1801), 1.0);
    // Where the static lift exceeds what the attached line would give, the ratio could pass 1; it
    // is cut at max_fsep.
    for (int j = 1; j <= 3601; ++j) EXPECT_LE(p.fsep(j), in.max_fsep);
    // The limited attached lift: the line at U, constant beyond U + d.
    const double u = p.alfa_fs_u, d = p.dalfa_ext;
    EXPECT_NEAR(cl_att_lim(p, u), p.dclda * (u - p.alfa0), 1e-10);
    EXPECT_NEAR(cl_att_lim(p, u + d), cl_att_lim(p, u + d + 0.3), 1e-12);
    // The line and the curve that follows it meet at U without a jump.
    EXPECT_NEAR(cl_att_lim(p, u + 1e-7), cl_att_lim(p, u), 1e-5);
    EXPECT_NEAR(cl_att_lim(p, p.alfa_fs_l - d - 0.2), cl_att_lim(p, p.alfa_fs_l - d), 1e-12);
    for (int j = 1; j <= 100; ++j) EXPECT_EQ(p.arm_function(j), 0.0);
    EXPECT_FALSE(log.has("DS model deactivated"));
}

TEST_F(DynStall, UnsuitableProfilesAreSwitchedOff) {
    test_support::captured_log log(dir, 97962);
    dsateflap_input_type in;
    // Too thick.
    aero_section_type s = prepared(in, test_polar(100.0), 12.3456, 3);
    const prepprof_type& p = *s.dsateflap_sec->prepprof;
    EXPECT_TRUE(p.deactivated);
    EXPECT_EQ(p.alfa0, 0.0);
    EXPECT_EQ(p.dclda, 0.0);
    // Switching off also resets the derived values: slopes and coefficients to zero, the upper
    // separation angle to pi.
    EXPECT_EQ(p.alfa_fs_u, global_vars::global.pi);
    EXPECT_EQ(p.b_u, 0.0);
    EXPECT_EQ(p.c_l, 0.0);
    EXPECT_EQ(p.fsep(100), 0.0);
    // The tables are taken at -pi + 2 pi (i - 1)/n.
    const double pi = global_vars::global.pi;
    // The step is 2 pi / 3601, slightly less than the 2 pi / 3600 of the profile grid. Entry 100
    // thus falls between two profile points and has to be interpolated the same way for the exact
    // comparison.
    const double x100 = (99.0 / 3601.0 - 0.5) * 2.0 * pi;
    EXPECT_EQ(p.cl_fs(100), aeroload_tools::intpoltable_r8(-pi, s.profdata->dalfa,
                                                           std::span<const double>(s.profdata->cl.data(), 3601), x100));
    // The radius in the message is cut to whole millimetres: 12.3456 m gives 12345.
    EXPECT_TRUE(log.has("DS model deactivated: blade  3 at 12345mm. Max f_sep=  0.00, dclda=  0.00, thickness=100.00. "
                        "See manual to change limit values"));
    // A cylinder.
    auto cyl = test_polar();
    // Without any lift there is no slope to work with.
    cyl->cl.fill(0.0);
    aero_section_type c = prepared(in, cyl);
    EXPECT_TRUE(c.dsateflap_sec->prepprof->deactivated);
    // No angle with lift not above zero below two thirds of the table.
    auto pos = test_polar();
    pos->cl.fill(1.0);
    aero_section_type q = prepared(in, pos, 5.0, 2, 7);
    EXPECT_TRUE(q.dsateflap_sec->prepprof->deactivated);
    // Blade and section number come from the pair handed to the initialisation.
    EXPECT_TRUE(log.has("blade 2 section 7"));
}

TEST_F(DynStall, PolarFileNamesAndLayout) {
    dsateflap_input_type in;
    in.output_polar = 1;
    in.output_polar_filename = std::make_shared<std::string>(dir.file("polar"));
    aero_section_type s = prepared(in, test_polar(), 12.3456, 3);
    // The name is the given base, the blade number and the radius in millimetres, cut and padded
    // with zeros to six digits.
    const std::string name = dir.file("polar_blade3_012345mm.dat");
    ASSERT_TRUE(std::filesystem::exists(name));
    std::ifstream f(name);
    std::string l1, l2;
    std::getline(f, l1);
    std::getline(f, l2);
    EXPECT_EQ(l1, "# dynamic stall deactivated (True/False)= F");
    EXPECT_EQ(l2.substr(0, 10), "# alfa0 = ");
    // Ten characters of text and a number 14 wide.
    EXPECT_EQ(l2.size(), 24u);
    int n = 2;
    std::string l;
    while (std::getline(f, l)) ++n;
    // Eight heading lines and one line for each of the 3601 table entries; the count starts at 2
    // because two lines were read above.
    EXPECT_EQ(n, 8 + 3601);
    prepared(in, test_polar(), 0.0004, 12);
    // A radius of 0.4 mm is cut to zero, and a two-digit blade number is written in full.
    EXPECT_TRUE(std::filesystem::exists(dir.file("polar_blade12_000000mm.dat")));
}

// ---- Initialisation and flap angles ------------------------------------------------------

TEST_F(DynStall, SectionsFindTheirFlapAndAnglesReachThem) {
    test_support::captured_log log(dir, 97962);
    dsateflap_input_type in;
    in.nflapsec = 3;
    in.flapsecinp(1).r_start = 10.0;
    in.flapsecinp(1).r_end = 20.0;
    in.flapsecinp(2).r_start = 15.0;
    in.flapsecinp(2).r_end = 25.0;
    in.flapsecinp(3).r_start = 50.0;
    in.flapsecinp(3).r_end = 60.0;
    rotor_type rotor;
    rotor.nblades = 3;
    rotor.blade.allocate(3);
    // The radii lie on the start of flap 1, inside it, in the overlap of flaps 1 and 2, and on the
    // end of flap 2. Flap 3 is out of reach of them all.
    const double radii[4] = {10.0, 14.0, 16.0, 25.0};
    auto pd = test_polar();
    for (int b = 1; b <= 3; ++b) {
        rotor.blade(b).nsec = 4;
        rotor.blade(b).sec.allocate(4);
        for (int j = 1; j <= 4; ++j) {
            aero_section_type& s = rotor.blade(b).sec(j);
            s.profdata = pd;
            s.radius = radii[j - 1];
            // The order of these calls decides the order of the section lists kept for each flap.
            dynstall_ateflap_init(s, in, fixed_array<int, 2>{b, j});
        }
    }
    const auto& sec = rotor.blade(2).sec;
    EXPECT_EQ(sec(1).dsateflap_sec->flapsec, 1);  // at r_start: on the flap
    EXPECT_EQ(sec(2).dsateflap_sec->flapsec, 1);
    EXPECT_EQ(sec(3).dsateflap_sec->flapsec, 2);  // the overlap goes to the higher number
    EXPECT_EQ(sec(4).dsateflap_sec->flapsec, 0);  // at r_end: off
    // Flap 1 gets sections 1 and 2 of three blades. Section 3 counts for flap 2 alone, so the
    // overlap is not counted twice.
    EXPECT_EQ(in.flapsecinp(1).naerosec, 6);
    EXPECT_EQ(in.flapsecinp(2).naerosec, 3);
    EXPECT_EQ(in.flapsecinp(3).naerosec, 0);
    // Sections are listed in the order they were initialised: blade 1 section 1, blade 1 section
    // 2, then blade 2 section 1. Entry 3 therefore holds blade 2 and section 1.
    EXPECT_EQ(in.flapsecinp(1).aerosectag(3, 1), 2);
    EXPECT_EQ(in.flapsecinp(1).aerosectag(3, 2), 1);
    EXPECT_EQ(log.count(".Flap no."), 3);  // blade 1 only

    // The angle reaches the sections through the flap's list, restricted to the given blade:
    // sections 1 and 2 of blade 3 change, while its section 3 and the other blades stay at 0.
    dynstall_ateflap_setbeta(rotor, 3, 1, in, -5.0);
    EXPECT_EQ(rotor.blade(3).sec(1).dsateflap_sec->beta, -5.0);
    EXPECT_EQ(rotor.blade(3).sec(2).dsateflap_sec->beta, -5.0);
    EXPECT_EQ(rotor.blade(3).sec(3).dsateflap_sec->beta, 0.0);
    EXPECT_EQ(rotor.blade(2).sec(1).dsateflap_sec->beta, 0.0);
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 3, 1, in), -5.0);
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 1, 1, in), 0.0);
    dynstall_ateflap_setbeta(rotor, 1, 2, in, 60.0);
    // 60 lies beyond the flap angles of the table and is stored as given; limiting is left to the
    // look-up.
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 1, 2, in), 60.0);
    // Flap 3 is defined but has no sections, so there is no angle to read and the result is 0.
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 1, 3, in), 0.0);
    // Flap numbers outside the defined flaps: nothing set, 0 read.
    dynstall_ateflap_setbeta(rotor, 1, 4, in, 7.0);
    dynstall_ateflap_setbeta(rotor, 1, 0, in, 7.0);
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 1, 4, in), 0.0);
    EXPECT_EQ(dynstall_ateflap_getbeta(rotor, 1, 100, in), 0.0);
}

TEST_F(DynStall, FlapOnOneBladeOnlyAndOverflow) {
    auto in = std::make_shared<dsateflap_input_type>();
    in->nflapsec = 1;
    in->flapsecinp(1).r_start = 0.0;
    in->flapsecinp(1).r_end = 100.0;
    // Limits the flap to blade 2, so the same radius on blade 1 finds no flap.
    in->flap_only_blade = 2;
    auto pd = test_polar();
    aero_section_type s1 = prepared(*in, pd, 5.0, 1, 1);
    aero_section_type s2 = prepared(*in, pd, 5.0, 2, 1);
    EXPECT_EQ(s1.dsateflap_sec->flapsec, 0);
    EXPECT_EQ(s2.dsateflap_sec->flapsec, 1);
    // Sets the counter directly instead of initialising 499 sections. One more section fills the
    // list of 500, and the next one stops the run.
    in->flapsecinp(1).naerosec = 499;
    prepared(*in, pd, 5.0, 2, 2);
    EXPECT_EQ(in->flapsecinp(1).naerosec, 500);
    EXPECT_EXIT(prepared(*in, pd, 5.0, 2, 3), ::testing::ExitedWithCode(1), "");
}

// ---- Time step ---------------------------------------------------------------------------

void steady_steps(aero_section_type& s, dsateflap_input_type& in, int n) {
    // Takes n time steps at constant inflow. The call with true opens a step and the call with
    // false evaluates the same step again, as an iterating solver would.
    for (int i = 0; i < n; ++i) {
        dynstall_ateflap_calc(s, true, in);
        dynstall_ateflap_calc(s, false, in);
    }
}

TEST_F(DynStall, SteadyFlowGivesTheStaticLift) {
    dsateflap_input_type in;
    aero_section_type s = prepared(in, test_polar());
    s.tgs = utils::imat3();
    s.vrel = 50.0;
    s.alfa = 4.0 * deg;
    // 3000 steps of 0.01 s are 30 s, long enough for the lagged states to die out to within the
    // tolerances below.
    steady_steps(s, in, 3000);
    double cl, cd, cm;
    aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa, cl, cd, cm);
    EXPECT_NEAR(s.cl, cl, 1e-9);
    EXPECT_NEAR(s.cd, cd, 1e-9);
    EXPECT_NEAR(s.cm, cm, 1e-12);
    // Repeated evaluations of a step start from the same old values.
    s.alfa = 6.0 * deg;
    dynstall_ateflap_calc(s, true, in);
    const double c1 = s.cl;
    dynstall_ateflap_calc(s, false, in);
    // If the second evaluation started from the results of the first, the lag would be applied
    // twice and the lift would differ.
    EXPECT_EQ(s.cl, c1);
    // With update 0 a further evaluation of the step changes nothing.
    in.update = 0;
    s.alfa = 9.0 * deg;
    // The angle has changed from 6 to 9 degrees, so an unchanged lift shows that the evaluation
    // was skipped.
    dynstall_ateflap_calc(s, false, in);
    EXPECT_EQ(s.cl, c1);
    // No relative speed: finite coefficients.
    s.vrel = 0.0;
    // The time scales of the model depend on the speed, so a speed of zero must not lead to a
    // division by zero.
    dynstall_ateflap_calc(s, true, in);
    EXPECT_TRUE(std::isfinite(s.cl) && std::isfinite(s.cd) && std::isfinite(s.cm));
    // An angle jumping across the seam continues instead of wrapping.
    in.update = 1;
    s.vrel = 50.0;
    s.alfa = 3.1;
    dynstall_ateflap_calc(s, true, in);
    s.alfa = -3.1;
    dynstall_ateflap_calc(s, true, in);
    // The step from 3.1 to -3.1 is taken as a small rise to 2 pi - 3.1, about 3.183. Wrapping
    // would make it a drop of 6.2 within one step and give a huge rate of change.
    EXPECT_NEAR(s.dsateflap_sec->dynvarstep->kin(1), 2.0 * global_vars::global.pi - 3.1, 1e-12);
}

TEST_F(DynStall, DeactivatedSectionTakesTheStaticPolar) {
    dsateflap_input_type in;
    aero_section_type s = prepared(in, test_polar(100.0));
    // Well into the separated range, where a running dynamic model would lag behind the polar. A
    // single step must give the static values exactly.
    s.alfa = 25.0 * deg;
    dynstall_ateflap_calc(s, true, in);
    double cl, cd, cm;
    aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa, cl, cd, cm);
    EXPECT_EQ(s.cl, cl);
    EXPECT_EQ(s.cd, cd);
}

TEST_F(DynStall, FlapSectionSettlesOnItsTable) {
    dsateflap_input_type in;
    in.nflapsec = 1;
    flapsecinp_type& fl = in.flapsecinp(1);
    fl.r_start = 0.0;
    fl.r_end = 100.0;
    const double s_r = 2.0 * 3.141592653589793, db = 0.05;
    fill_flap_table(fl, [&](int a, int b, int, double* v) {
        // A is converted to radians, while B stays in degrees, so db is lift per degree of flap.
        // All columns are linear in A and B, so the look-up between rows adds no error of its own.
        const double at = s_r * (a * deg - a0_true) + db * b;
        v[0] = at;
        v[1] = at;
        v[2] = 0.5 * at;
        v[3] = 0.01 + 0.001 * b;
        v[4] = -0.1 - 0.002 * b;
        v[5] = 1.0;
    });
    fl.dclda = s_r;
    fl.dcldbeta = db;
    fl.aoa0 = a0_true;
    // Comes after the radii and the table are set, because the initialisation assigns the section
    // to its flap here.
    aero_section_type s = prepared(in, test_polar());
    ASSERT_EQ(s.dsateflap_sec->flapsec, 1);
    s.tgs = utils::imat3();
    s.vrel = 50.0;
    s.alfa = 3.0 * deg;
    s.dsateflap_sec->beta = 4.0;
    steady_steps(s, in, 3000);
    // 2 pi times 5 degrees is 0.548, and 4 degrees of flap add 0.2. Drag is 0.01 + 0.004 and
    // moment is -0.1 - 0.008.
    EXPECT_NEAR(s.cl, s_r * (3.0 * deg - a0_true) + db * 4.0, 1e-8);
    EXPECT_NEAR(s.cd, 0.014, 1e-8);
    EXPECT_NEAR(s.cm, -0.108, 1e-10);
    // Vanishing flap slope: quasi-steady from the table.
    fl.dcldbeta = 1.0e-9;
    s.alfa = 5.0 * deg;
    dynstall_ateflap_calc(s, true, in);
    EXPECT_NEAR(s.cl, s_r * (5.0 * deg - a0_true) + db * 4.0, 1e-10);
}

// ---- SO model ------------------------------------------------------------------------------

TEST_F(DynStall, SoSubBlock) {
    test_support::captured_log log(dir, 97962);
    snippet s(dir, "alfs 40 ;\n\ntaufak 4 ;\nend ;\n");
    dsso_input_type d;
    aeroload_dynstall_so::dynstall_so_input(s.mf, d);
    // 40 degrees are stored in radians. alrund was not given and keeps its default.
    EXPECT_DOUBLE_EQ(d.alfs, 0.6981317007977318);
    EXPECT_EQ(d.alrund, 0.6981);
    EXPECT_EQ(d.taufak, 4.0);
    EXPECT_TRUE(log.has(" Ulvar Ostrand dynamic stall commands read with succes"));
    // Here an unknown keyword ends the run, whereas the flap model's reader reports it and reads
    // on. The second text also has no end line.
    for (const char* bad : {"alfa 3 ;\nend ;\n", "dclda 6 ;\n"}) {
        EXPECT_EXIT(
            {
                snippet b(dir, bad);
                dsso_input_type x;
                aeroload_dynstall_so::dynstall_so_input(b.mf, x);
            },
            ::testing::ExitedWithCode(1), "Error in command line");
    }
}

// A step of the angle of attack from 8 to 20 degrees, taken within one time
// step: the separation function follows tau df/dt = f_st - f, with f_st
// rising linearly over that step and constant after it, so that from the
// step's start f(t) = f1 - tau k (exp(-(t - dt)/tau) - exp(-t/tau)) for
// t >= dt (k the rise of f_st per second); the lift blends the linear and
// the separated lift with this lagged f.
TEST_F(DynStall, SoStepInAngleOfAttackLagsByItsTimeConstant) {
    dsso_input_type in;
    aero_section_type s;
    s.profdata = test_polar();
    // Needs the profile data in place, as it derives the zero-lift angle and the separated lift
    // curve from them.
    aeroload_dynstall_so::dynstall_so_init(s, in);
    s.vrel = 40.0;
    const double dt = global_vars::global.deltat;
    const double tau = in.taufak * s.profdata->chord / s.vrel;  // 0.5 s
    // Solves the blend cl = f * linear + (1 - f) * separated for f, using the static lift. It also
    // hands back the separated lift, which the expected lift needs later on.
    auto separation = [&](double a, double& cl_fs) {
        double cl_st, cd, cm, d1, d2;
        double x = a;
        aeroload_tools::interpolate_profcoef(*s.profdata, x, cl_st, cd, cm);
        x = a;
        aeroload_tools::interpolate_profcoef(*s.dsso_sec->sepcoef, x, cl_fs, d1, d2);
        return (cl_st - cl_fs) / (in.dclda * (a - s.dsso_sec->alfa0) - cl_fs);
    };
    double fs0 = 0.0, fs1 = 0.0;
    const double f0 = separation(8.0 * deg, fs0);
    const double f1 = separation(20.0 * deg, fs1);
    ASSERT_GT(f0 - f1, 0.1);  // the step separates the flow noticeably
    s.alfa = 8.0 * deg;
    // 4000 steps are 40 s or 80 time constants, so f has settled on its static value before the
    // step in angle.
    for (int i = 0; i < 4000; ++i) aeroload_dynstall_so::dynstall_so_calc(s, true, in);
    ASSERT_NEAR(s.dsso_sec->f_dyn, f0, 1e-12);
    s.alfa = 20.0 * deg;
    // Negative, because f falls as the flow separates.
    const double k = (f1 - f0) / dt;
    double half_lag = 0.0;
    for (int n = 1; n <= 200; ++n) {
        aeroload_dynstall_so::dynstall_so_calc(s, true, in);
        // A second evaluation of the same step gives the same values.
        aeroload_dynstall_so::dynstall_so_calc(s, false, in);
        const double t = n * dt;
        // At n = 1 this is f1 - tau k (1 - exp(-dt / tau)), the end of the ramp. Later values
        // decay from there towards f1.
        const double f = f1 - tau * k * (std::exp(-(t - dt) / tau) - std::exp(-t / tau));
        EXPECT_NEAR(s.dsso_sec->f_dyn, f, 1e-12) << t;
        const double cl = in.dclda * f * (s.alfa - s.dsso_sec->alfa0) + (1.0 - f) * fs1;
        EXPECT_NEAR(s.cl, cl, 1e-11) << t;
        // Keeps the first time at which less than half of the change is still to come.
        if (half_lag == 0.0 && s.dsso_sec->f_dyn - f1 < 0.5 * (f0 - f1)) half_lag = t;
    }
    // Half of the step is taken up after about tau ln 2 (plus half a step).
    EXPECT_NEAR(half_lag, tau * std::log(2.0) + 0.5 * dt, dt);
}

TEST_F(DynStall, SoSteadySeparationGivesTheStaticLift) {
    dsso_input_type in;
    aero_section_type s;
    s.profdata = test_polar();
    aeroload_dynstall_so::dynstall_so_init(s, in);
    EXPECT_NEAR(s.dsso_sec->alfa0, a0_true, 1e-12);
    // Separated lift: the slope dcldas through zero lift, the static polar beyond alfs.
    const profdata_type& sc = *s.dsso_sec->sepcoef;
    // Index 1781 is -2 degrees, which is the zero-lift angle itself, so the separated lift is
    // about zero there.
    EXPECT_NEAR(sc.cl(1801 - 20), in.dcldas * (-2.0 * deg - a0_true), 1e-12);
    // Index 3500 is 169.9 degrees, far beyond alfs, where the static value is copied unchanged.
    EXPECT_EQ(sc.cl(3500), s.profdata->cl(3500));
    s.vrel = 40.0;
    // One attached angle at the edge of the linear range, one clearly separated and one partly
    // separated at negative lift.
    for (double a : {8.0, 20.0, -15.0}) {
        s.alfa = a * deg;
        for (int i = 0; i < 4000; ++i) aeroload_dynstall_so::dynstall_so_calc(s, true, in);
        double cl, cd, cm;
        aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa, cl, cd, cm);
        EXPECT_NEAR(s.cl, cl, 1e-9) << a;
        // Drag carries no lag in this model, so it equals the static value exactly.
        EXPECT_EQ(s.cd, cd);
    }
    // At the zero-lift angle the separation function stays finite.
    s.alfa = a0_true;
    aeroload_dynstall_so::dynstall_so_calc(s, true, in);
    EXPECT_TRUE(std::isfinite(s.dsso_sec->f_st));
    // The time constant has the speed in its denominator and must be kept finite at standstill.
    s.vrel = 0.0;
    aeroload_dynstall_so::dynstall_so_calc(s, true, in);
    EXPECT_TRUE(std::isfinite(s.cl));

    // A polar without zero lift: switched off with a warning, static coefficients.
    test_support::captured_log log(dir, 97963);
    aero_section_type q;
    q.profdata = test_polar();
    // A constant lift of 0.7 crosses zero nowhere, so no zero-lift angle can be found.
    q.profdata->cl.fill(0.7);
    aeroload_dynstall_so::dynstall_so_init(q, in, fixed_array<int, 2>{2, 9});
    EXPECT_TRUE(log.has("blade 2 section 9"));
    q.alfa = 0.3;
    aeroload_dynstall_so::dynstall_so_calc(q, true, in);
    EXPECT_EQ(q.cl, 0.7);
}

}  // namespace
