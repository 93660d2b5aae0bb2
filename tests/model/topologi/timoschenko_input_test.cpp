/*
 * Tests the reader of a timoschenko_input sub-block together with the cross-section table it
 * names. The hand-written cases put a table in a scratch folder, run the commands through the
 * fixture and check the filled structure or the log. Two table layouts are covered, rows of 19
 * numbers and fully populated rows of 30, along with the scaling of z, the lookup of file names
 * and the inputs that end the run. The row builders number the columns, so a value stored in the
 * wrong field is noticed. The last test reads the example turbine's model file instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/topologi/topologi_timoschenko.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::captured_log;
using topologi_test::in_folder;
using topologi_test::snippet_reader;
namespace tt = topologi_timoschenko;

// A table gives pitch in degrees and the reader stores radians, so 90 is expected back as
// 1.5707963267948966.
constexpr double deg2rad = 0.017453292519943295;

// A classic row: z, m = 100 + i, pitch, the elastic centre (0.1, 0.2) and the
// other columns numbered by their column.
std::string classic_row(double z, double pitch = 0.0) {
    // 19 numbers in all: z and m, the 14 columns 3 to 16, then pitch and the elastic centre. The
    // row for z = 40 therefore has m = 140, xsc 7 from column 7 and area 16 from column 16.
    std::ostringstream o;
    o << z << ' ' << 100 + z;
    for (int c = 3; c <= 16; ++c) o << ' ' << c;
    o << ' ' << pitch << " 0.1 0.2";
    return o.str();
}

// A fully populated row: z, m, x_cg, y_cg, ri_x, ri_y, pitch, xec, yec and
// the 21 stiffness terms numbered 1001 .. 1021.
std::string fpm_row(double z, double pitch = 0.0, int nk = 21) {
    // Nine leading numbers plus nk stiffness terms. With the default 21 the row is complete at 30;
    // nk = 20 leaves it at 29, so that the following line has to supply k66.
    std::ostringstream o;
    o << z << " 50 0.3 0.4 0.5 0.6 " << pitch << " 0.7 0.8";
    for (int k = 1; k <= nk; ++k) o << ' ' << 1000 + k;
    return o.str();
}

class TimoschenkoInput : public topologi_test::topologi_fixture {
protected:
    timoschenko_input_type read(const std::string& body) {
        // The tests name their tables by relative path, so the scratch folder must be the working
        // folder for as long as the reader runs.
        in_folder here(dir.path());
        snippet_reader r(dir.write("m.wmx", "begin timoschenko_input ;\n" + body));
        timoschenko_input_type ti;
        tt::timoschenko_input(r.mf, ti);
        return ti;
    }
    void expect_stop(const std::string& body, const std::vector<std::string>& lines) {
        // Created before the death test so that the child process, which does the reading, logs
        // into it; the parent looks at the text once the child has ended.
        captured_log log(dir);
        // The empty pattern accepts whatever reaches standard error. Only the exit code is checked
        // here; the messages are checked in the log.
        EXPECT_EXIT(read(body), ::testing::ExitedWithCode(1), "");
        topologi_test::expect_lines_in_order(log.text(), lines);
        EXPECT_EQ(log.count("timoschenko input commands read with succes"), 0);
    }
};

// The wanted rows are #2 $2. Before them stand a whole set #1 and a subset $1 inside #2, neither
// of which may be taken.
TEST_F(TimoschenkoInput, ClassicTableFoundAmongOtherSetsAndSubsets) {
    dir.write("st.dat",
              "Tower cross sections\n"
              "#1 first set\n"
              "$1 2\n" + classic_row(0) + "\n" + classic_row(1) + "\n"
              "#2 the wanted set\n"
              "free text\n"
              "$1 2 rows of another subset\n" + classic_row(0) + "\n" + classic_row(5) + "\n"
              "$2 4.9 subset two\n"
              "0, 100 3 4 5 6 7 8 9 10\n"       // a row over two lines, commas too
              "\n"
              "11 12 13 14 15 16 90 0.1 0.2\n" +
              classic_row(10) + " 77 88\n" +    // numbers after the 19th are skipped
              classic_row(20) + "\n" + classic_row(40) + "\n"
              "#3\n");
    captured_log log(dir);
    // The second set line replaces the first. Fractions are dropped, so var_element 1.9 is stored
    // as 1 and the 4.9 on the $2 line means 4 rows. The value fpm 2 is kept as given but still
    // selects the 19-number layout, which is why k11 and k66 stay zero.
    const timoschenko_input_type ti = read(
        "  set 7 1 ;\n"
        "  var_element 1.9 ;\n"
        "  fpm 2 ;\n"
        "\n"
        "  ; comment\n"
        "  set 2 2 ;\n"
        "  filename ./st.dat ;\n"
        "end timoschenko_input ;\n");
    EXPECT_EQ(ti.filename, "./st.dat");
    EXPECT_EQ(ti.set, 2);
    EXPECT_EQ(ti.subset, 2);
    EXPECT_EQ(ti.fpm, 2);
    EXPECT_EQ(ti.var_element, 1);
    // No mass_scale_method line was given, so this is the default.
    EXPECT_EQ(ti.mass_scale_method, 1);
    ASSERT_EQ(ti.nrow, 4);
    ASSERT_EQ(ti.row.size(1), 4);
    // The stored z is the file's z over the last one: 0, 10, 20 and 40 divided by 40.
    const double z[] = {0.0, 0.25, 0.5, 1.0};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(ti.row(i).z, z[i - 1]);
    EXPECT_EQ(ti.z_last, 40.0);
    EXPECT_EQ(ti.z_range, 40.0);
    // Row 1 is the one split over two lines with a blank line between them; its pitch and area
    // come from the second part.
    EXPECT_EQ(ti.row(1).strc_p, 90 * deg2rad);
    EXPECT_EQ(ti.row(1).m, 100.0);
    EXPECT_EQ(ti.row(1).area, 16.0);
    EXPECT_EQ(ti.row(2).yec, 0.2);
    EXPECT_EQ(ti.row(2).xsc, 7.0);
    EXPECT_EQ(ti.row(4).m, 140.0);
    EXPECT_EQ(ti.row(4).k11, 0.0);
    EXPECT_EQ(ti.row(4).k66, 0.0);
    EXPECT_EQ(log.count("Succes opening ./st.dat"), 1);
    EXPECT_EQ(log.count("timoschenko input commands read with succes"), 1);
    EXPECT_EQ(log.count("WARNING"), 0);
    EXPECT_EQ(log.count("ERROR"), 0);
}

// The z values 2, 4 and 6 are divided by the last one and not shifted to zero, so the first row
// lands at 1/3. z_range is 6 - 2 = 4, while z_last stays 6.
TEST_F(TimoschenkoInput, TableNotStartingAtZeroIsStretchedWithAWarning) {
    dir.write("st.dat", "#1\n$1 3\n" + classic_row(2) + "\n" + classic_row(4) + "\n" + classic_row(6) + "\n\n");
    captured_log log(dir);
    const timoschenko_input_type ti = read("filename st.dat ;\nset 1 1 ;\nmass_scale_method 0 ;\nend ;\n");
    ASSERT_EQ(ti.nrow, 3);
    EXPECT_DOUBLE_EQ(ti.row(1).z, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(ti.row(2).z, 2.0 / 3.0);
    EXPECT_EQ(ti.row(3).z, 1.0);
    EXPECT_EQ(ti.z_last, 6.0);
    EXPECT_EQ(ti.z_range, 4.0);
    EXPECT_EQ(ti.mass_scale_method, 0);
    EXPECT_EQ(log.count("* WARNING * Curve length in st file does not start from zero"), 1);
}

TEST_F(TimoschenkoInput, FullyPopulatedTable) {
    dir.write("blade.dat",
              "#1\n$1 3\n" + fpm_row(0, 90) + " 31\n" +          // the 31st number is skipped
              fpm_row(1, 0, 20) + "\n2020 99 99\n" +              // 29 numbers; the next line completes the row
              fpm_row(3) + "\n#2\n");
    captured_log log(dir);
    const timoschenko_input_type ti = read("filename ./blade.dat ;\nsulvo 1.7 ;\nset 1 1 ;\nend ;\n");
    // There is no fpm line: sulvo 1.7 sets this field, with its fraction dropped.
    EXPECT_EQ(ti.fpm, 1);
    ASSERT_EQ(ti.nrow, 3);
    EXPECT_EQ(ti.row(1).strc_p, 1.5707963267948966);
    EXPECT_EQ(ti.row(1).k11, 1001.0);
    // The 21 terms fill the upper triangle row by row. The first three rows take 6 + 5 + 4 = 15
    // terms and k44 is the 16th, which makes k45 the 17th and k56 the 20th.
    EXPECT_EQ(ti.row(1).k45, 1017.0);
    EXPECT_EQ(ti.row(1).k66, 1021.0);
    EXPECT_EQ(ti.row(2).k56, 1020.0);
    // The 2020 that opens the following line is taken as the 30th number of row 2, and the two 99s
    // after it are dropped.
    EXPECT_EQ(ti.row(2).k66, 2020.0);
    EXPECT_DOUBLE_EQ(ti.row(2).z, 1.0 / 3.0);
    EXPECT_EQ(ti.row(3).z, 1.0);
    EXPECT_EQ(ti.row(3).k66, 1021.0);
    EXPECT_EQ(ti.row(1).xec, 0.7);
    EXPECT_EQ(ti.row(1).ri_y, 0.6);
    for (int i = 1; i <= 3; ++i) {
        const timoschenko_row_type& r = ti.row(i);
        // Fields that belong to the 19-number layout must stay zero here.
        for (double v : {r.emod, r.gmod, r.ix, r.iy, r.iz, r.kx, r.ky, r.area, r.xsc, r.ysc}) EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(log.count("timoschenko input commands read with succes"), 1);
}

TEST_F(TimoschenkoInput, BadSubBlocksAndDataFilesStopTheRun) {
    // One failing input: body follows the begin line, and lines are pieces of log text that must
    // appear in this order.
    struct bad_case {
        std::string data;  // blade.dat
        std::string body;
        std::vector<std::string> lines;
    };
    // Each row takes one line, so the line numbers in the expected messages can be counted from
    // the data text.
    const std::string rows2 = classic_row(0) + "\n" + classic_row(1) + "\n";
    const std::string use = "filename blade.dat ;\nset 1 1 ;\nend ;\n";
    const std::string use_fpm = "filename blade.dat ;\nfpm 1 ;\nset 1 1 ;\nend ;\n";
    const std::vector<bad_case> cases = {
        {"", "filename nofile.dat ;\nset 1 1 ;\nend ;\n",
         {"*** ERROR ***  opening timoschenko data file nofile.dat - ERROR"}},
        {"", "filename nofile.dat ;\nfpm 1 ;\nset 1 1 ;\nend ;\n",
         {"*** ERROR *** Error opening timoschenko data file nofile.dat"}},
        {"title\n#1\n", use, {"Succes opening blade.dat", "*** ERROR *** End-of-file before main set #1 was found"}},
        {"", use_fpm, {"*** ERROR *** End-of-file before main set #1 was found"}},
        {"#1\n$2 2\n" + rows2 + "x#4\n$1 2\n" + rows2, use,
         {"*** ERROR *** New main set (#) found before subset is found (#1 $1 - error!"}},
        {"#1\n$2 2\n$1 2\n", use, {"*** ERROR *** End-of-file before set #1 $1 was found"}},
        {"#1\n$1\n" + rows2, use, {"Expected 1 parameters, but received 0", "Error reading parameters"}},
        {"a\nb\nc\n#1\n$1 3\n" + classic_row(0) + "\n" + classic_row(1) + "\n" + classic_row(1) + "\n", use,
         {"*** ERROR *** Z not continously increasing in datafile blade.dat Line nr: 8"}},
        {"#1\n$1 3\n" + rows2, use, {"*** ERROR *** Row 3 cut short in datafile blade.dat Line nr: 4"}},
        {"#1\n$1 2\n" + classic_row(0) + "\n1 2 3 x 5\n", use,
         {"*** ERROR *** Row 2 cut short in datafile blade.dat Line nr: 4"}},
        {"#1\n$1 1\n" + rows2, use, {"*** ERROR *** Fewer than 2 rows in set #1 $1 of datafile blade.dat"}},
        {"#1\n$1 2\n" + classic_row(-2) + "\n" + classic_row(0) + "\n", use,
         {"*** ERROR *** Last Z not above zero in datafile blade.dat Line nr: 4"}},
        {"", "mass_scale_method 2 ;\n", {"*** ERROR *** Wrong value for mass_scale_method"}},
        {"", "mass_scale_method -1 ;\n", {"*** ERROR *** Wrong value for mass_scale_method"}},
        {"#1\n$1 2\n" + rows2, "filename blade.dat ;\nend ;\n",
         {"*** ERROR *** Not all needed timoschenko commands present - error"}},
        {"", "filename blade.dat ;\nfilenam blade.dat ;\n", {"*** ERROR ***  in command line            3"}},
        {"", "filename blade.dat ;\n", {"*** INFO *** End of file reached.", "*** ERROR ***  in command line"}},
        {"", "set 1 ;\n", {"Expected 2 parameters, but received 1", "Error reading parameters"}},
    };
    for (const bad_case& c : cases) {
        // The cases share the same checks, so a failure needs the input text to tell which one it
        // was.
        SCOPED_TRACE(c.data + "----\n" + c.body);
        dir.write("blade.dat", c.data);
        expect_stop(c.body, c.lines);
    }
}

// A table in a folder and under a name whose letter case differs from the
// name written in the model file is found, in both layouts; a name that
// matches no file in any case stops the run on the name as written.
TEST_F(TimoschenkoInput, TablesFoundWithoutRegardToLetterCase) {
    std::filesystem::create_directories(dir.path() / "Sections");
    dir.write("Sections/Blade_ST.dat", "#1\n$1 2\n" + classic_row(0) + "\n" + classic_row(2) + "\n");
    dir.write("Sections/Blade_FPM.dat", "#1\n$1 2\n" + fpm_row(0) + "\n" + fpm_row(3) + "\n");
    // The last z, 2 or 3, tells which of the two tables was opened, and k11 tells which layout it
    // was read in.
    const struct {
        std::string body;
        double z_last, k11;
    } cases[] = {
        {"filename sections/BLADE_st.dat ;\nset 1 1 ;\nend ;\n", 2.0, 0.0},
        {"filename ./SECTIONS/blade_fpm.DAT ;\nfpm 1 ;\nset 1 1 ;\nend ;\n", 3.0, 1001.0},
    };
    for (const auto& c : cases) {
        captured_log log(dir);
        const timoschenko_input_type ti = read(c.body);
        ASSERT_EQ(ti.nrow, 2) << c.body;
        EXPECT_EQ(ti.z_last, c.z_last) << c.body;
        EXPECT_EQ(ti.row(1).k11, c.k11) << c.body;
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    }
    // The two layouts word this message differently, so each is matched by its own pattern.
    EXPECT_EXIT(read("filename sections/blade_st2.dat ;\nset 1 1 ;\nend ;\n"), ::testing::ExitedWithCode(1),
                "opening timoschenko data file sections/blade_st2.dat");
    EXPECT_EXIT(read("filename sections/blade_st2.dat ;\nfpm 1 ;\nset 1 1 ;\nend ;\n"), ::testing::ExitedWithCode(1),
                "Error opening timoschenko data file sections/blade_st2.dat");
}

// A name that exists as written but whose backslash, made a slash, names no
// file: the run stops on the name as written, before any file is opened.
TEST_F(TimoschenkoInput, NormalisedNameThatOpensNoFileStops) {
    // The doubled backslash is a single character, so where a backslash is an ordinary name
    // character this makes one file in the scratch folder and no folder called a.
    dir.write("a\\blade.dat", "#1\n$1 2\n" + fpm_row(0) + "\n" + fpm_row(1) + "\n");
    captured_log log(dir);
    // The dot in the pattern matches any character, here the backslash of the name as written.
    EXPECT_EXIT(read("filename a\\blade.dat ;\nfpm 1 ;\nset 1 1 ;\nend ;\n"), ::testing::ExitedWithCode(1),
                "Error opening timoschenko data file a.blade.dat");
    EXPECT_EQ(log.count("Succes opening"), 0);
}

// The example turbine's cross-section tables load with the sets its model
// file names, and its centre lines read without an error line.
TEST_F(TimoschenkoInput, ExampleTurbineSubBlocksRead) {
    captured_log log(dir);
    const topologi_test::example_bodies bodies = topologi_test::read_example_bodies();
    const std::vector<timoschenko_input_type>& tis = bodies.tis;
    const std::vector<c2def_input_type>& c2s = bodies.c2s;
    ASSERT_EQ(tis.size(), 5u);  // tower, tower top, shaft, hub, blade
    ASSERT_EQ(c2s.size(), 5u);
    EXPECT_EQ(log.count("*** ERROR"), 0) << log.text();
    EXPECT_EQ(log.count("timoschenko input commands read with succes"), 5);
    EXPECT_EQ(log.count("topologi_c2def_inputs read with succes"), 5);
    // Index 4 is the blade, the one body with a fully populated table: its stiffness terms are
    // filled and its moduli are zero. For the other four it is the reverse.
    for (std::size_t b = 0; b < tis.size(); ++b) {
        const timoschenko_input_type& ti = tis[b];
        EXPECT_EQ(ti.fpm, b == 4 ? 1 : 0);
        ASSERT_GE(ti.nrow, 2);
        // The last z is divided by itself, so it is exactly 1 and needs no tolerance.
        EXPECT_EQ(ti.row(ti.nrow).z, 1.0);
        for (int i = 2; i <= ti.nrow; ++i) EXPECT_GT(ti.row(i).z, ti.row(i - 1).z);
        for (int i = 1; i <= ti.nrow; ++i) EXPECT_GT(ti.row(i).m, 0.0);
        if (b == 4) {
            EXPECT_GT(ti.row(1).k33, 0.0);
            EXPECT_EQ(ti.row(1).emod, 0.0);
        } else {
            EXPECT_GT(ti.row(1).emod, 0.0);
            EXPECT_EQ(ti.row(1).k33, 0.0);
        }
    }
    EXPECT_EQ(c2s[0].nsec, 21);
    EXPECT_EQ(c2s[4].nsec, 37);
    EXPECT_NEAR(topologi_c2def::get_mbdy_total_length(c2s[0]), 87.6, 1e-9);
}

}  // namespace
