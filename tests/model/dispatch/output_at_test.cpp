// The output_at request: its reader on model-file snippets, the due window
// of the trigger and the layout of the radial file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/dispatch/output_at.h"
#include "tests/model/genout/genout_test_support.h"
#include "utils/utils/ffmt.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

// The log line of a refused or ignored line of the snippet.
std::string at_line(const std::string& text, int line, const std::string& file) {
    // ffmt::line formats the number, so its padding follows that of the log; the final line break
    // makes sure that nothing comes after the file name.
    return (ffmt::line() << text << line << " Masterfile name: " << file).str() + "\n";
}

// Binary mode leaves line ends as they are, which the byte comparison needs. A file that cannot be
// opened gives an empty string, so the comparison fails instead of throwing.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The request list, the error flag and the global settings outlive a test. The settings are saved
// and put back; the list and the flag are simply cleared on both sides.
class OutputAt : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        // Has to follow the assignment above, which would overwrite anything the call sets in
        // global.
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        genout_typesnvars::gloutput_at = output_at_list_type{};
    }
    void TearDown() override {
        global_vars::global = saved;
        genout_typesnvars::gloutput_at = output_at_list_type{};
        quenmarglobals::error_flag = false;
    }
    // A request appended to the list and read from the snippet, whose first
    // line is the opening line; returns the request.
    output_type& read(const std::string& text) {
        const std::string path = dir.write("request.wmx", text);
        open_model m(path);
        line_type line;
        command_words_type words;
        // masteroutput_at takes the opening line as words already split and reads on from the line
        // after it, so that line is fetched first.
        input_tools::next_line(m.mf, line, words, -1);
        genout_tools::inc_output_at(genout_typesnvars::gloutput_at);
        // The new request is the last one. The reference holds until the list grows again, that
        // is, until the next read or inc_output_at.
        output_type& r = genout_typesnvars::gloutput_at.out(genout_typesnvars::gloutput_at.count);
        output_at::masteroutput_at(m.mf, words, r);
        // Copied while m still exists; it tells a test how far the reader got.
        last_line = m.mf->line_nr;
        return r;
    }
    scratch_dir dir;
    global_vars::global_type saved;
    int last_line = 0;
};

TEST_F(OutputAt, RequestWithItsQuantityLines) {
    captured_log log(dir);
    const output_type& r = read(
        "output_at radial aero 12.5;\n"
        "  filename ./res/First;\n"
        "  rotorname rotor1;\n"
        "  alfa 2;\n"
        "  secforce 1 2 3;\n"
        "  windspeed 1 2 3;\n"
        "  windspeed 2 1 4 0.0;\n"
        "  vawt_qr 7;\n"
        "  filename ./res/Second;\n"
        "end;\n");
    EXPECT_EQ(r.at_kind, "aero");
    EXPECT_EQ(r.at_time, 12.5);
    // The snippet gives the file name twice; the later line wins.
    EXPECT_EQ(r.filename, "./res/Second");
    EXPECT_EQ(r.rotor_name, "rotor1");
    // The five quantity lines; the filename and rotorname lines do not count as sensors.
    ASSERT_EQ(r.nsensor, 5);
    EXPECT_EQ(r.sensor(1).words(1), "alfa");
    EXPECT_EQ(r.sensor(1).params(1), 2.0);
    EXPECT_EQ(r.sensor(2).words(1), "secforce");
    EXPECT_EQ(r.sensor(2).params(1), 1.0);
    EXPECT_EQ(r.sensor(2).params(2), 2.0);
    EXPECT_EQ(r.sensor(2).params(3), 3.0);
    // This line gave three numbers, and the fourth parameter defaults to 1. The next one gave 0.0,
    // which must be kept and not taken for a missing value.
    EXPECT_EQ(r.sensor(3).params(4), 1.0);
    EXPECT_EQ(r.sensor(4).params(3), 4.0);
    EXPECT_EQ(r.sensor(4).params(4), 0.0);
    EXPECT_EQ(r.sensor(5).words(1), "vawt_qr");
    // The single number of vawt_qr goes to the second place, with 1 filled in before it.
    EXPECT_EQ(r.sensor(5).params(1), 1.0);
    EXPECT_EQ(r.sensor(5).params(2), 7.0);
    EXPECT_TRUE(log.has(" output_at read with succes\n"));
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(OutputAt, MissingFilenameBlankAndUnknownLines) {
    captured_log log(dir);
    const output_type& r = read("output_at radial aero 1;\n  cl 1;\n\n  lft 1;\n  cd 1;\nend;\n");
    EXPECT_EQ(r.filename, "default");
    EXPECT_EQ(r.nsensor, 2);
    EXPECT_EQ(r.sensor(2).words(1), "cd");
    const std::string name = dir.file("request.wmx");
    EXPECT_TRUE(log.has(at_line("Command line ignored. Line number: ", 3, name)));
    EXPECT_TRUE(log.has(at_line("*** ERROR *** Error in command line ", 4, name)));
    EXPECT_TRUE(log.has(" *** ERROR *** Not all needed output_at commands present - error\n"));
}

// Components, frame codes and grid points that name nothing are refused with
// the line's number and give no column.
TEST_F(OutputAt, OutOfRangeParametersAreRefused) {
    captured_log log(dir);
    const output_type& r = read(
        "output_at radial aero 1;\n  filename a;\n"
        "  secforce 1 4 1;\n"    // 3
        "  induc 1 0.5 1;\n"     // 4: component 0
        "  position 1 1 5;\n"    // 5
        "  windspeed 1 1 0;\n"   // 6
        "  inipos 1 -1;\n"       // 7
        "  vawt_qt 0;\n"         // 8
        "  int_moment 1 3 4.7;\n"
        "  inipos 1 2 9;\n"      // inipos takes no frame
        "end;\n");
    // Only the last two lines pass. A 4.7 is accepted where the position line fails with 5, and
    // 0.5 counts as 0: fractions are cut off, not rounded.
    ASSERT_EQ(r.nsensor, 2);
    EXPECT_EQ(r.sensor(1).words(1), "int_moment");
    EXPECT_EQ(r.sensor(2).words(1), "inipos");
    for (int l = 3; l <= 8; ++l)
        EXPECT_TRUE(log.has(at_line("*** ERROR *** Error in command line ", l, dir.file("request.wmx")))) << l;
}

// The sensor read before the cut is kept. The message can name the file because the filename line
// came first.
TEST_F(OutputAt, EndOfModelFileEndsTheRequest) {
    captured_log log(dir);
    const output_type& r = read("output_at radial aero 1;\n  filename cut;\n  cl 1;\n");
    EXPECT_EQ(r.nsensor, 1);
    EXPECT_TRUE(log.has(" *** ERROR *** Model file ended inside the output_at request of file cut\n"));
}

// Three openings that leave the lines after them unread: "end" in place of a group, a group the
// reader refuses, and no group at all, which passes without a message.
TEST_F(OutputAt, EntryDispatchOnTheGroup) {
    captured_log log(dir);
    // Each request grows the list: keep values, not references, across reads.
    const int a_nsensor = read("output_at radial end;\n").nsensor;
    EXPECT_TRUE(log.has(" Output_at commands read\n"));
    const output_type& b = read("output_at radial structure 3;\n  filename x;\nend;\n");
    EXPECT_EQ(b.filename, "default");
    EXPECT_EQ(b.nsensor, 0);
    EXPECT_TRUE(log.has(at_line("*** ERROR *** Error in command line ", 1, dir.file("request.wmx"))));
    // Still 1, so the filename line was not consumed; that is why the name above is "default".
    EXPECT_EQ(last_line, 1);
    EXPECT_EQ(a_nsensor, 0);
    const std::string before = log.text();
    const output_type& c = read("output_at radial;\n  filename y;\nend;\n");
    EXPECT_EQ(c.filename, "default");
    EXPECT_EQ(last_line, 1);
    EXPECT_EQ(log.text(), before);
}

// ---- Radial file -----------------------------------------------------------------

// A filled table of n columns over m rows: labels "c<j>", values j + k/8.
output_at_table_type table_of(int n, int m, const std::string& file) {
    output_at_table_type t;
    t.filename = file;
    t.nsensor = n;
    // Column 0 comes on top of the n counted ones, so n = 249 gives 250 columns. Rows start at 1.
    t.string.allocate(bnd{0, n});
    t.dat.allocate(bnd{0, n}, m);
    for (int j = 0; j <= n; ++j) {
        t.string(j) = "c" + std::to_string(j);
        // Eighths are exact in binary, so the printed digits are predictable: column 0 in row 1 is
        // 0.125, written as 1.25000E-01.
        for (int k = 1; k <= m; ++k) t.dat(j, k) = j + k / 8.0;
    }
    return t;
}

// The folder sub/dir is not made here, so the writer has to create it; it also adds the ".dat"
// ending.
TEST_F(OutputAt, FileLayoutByteForByte) {
    global_vars::global.version = "v-test";
    global_vars::global.time = 1.5;
    output_at_table_type t = table_of(3, 2, dir.file("sub/dir/radial"));
    t.rotorname = "rotor1";
    t.string(0) = "Radius_s";
    // Each column is 13 characters wide. A label gets "# " and 11 characters, so this one is cut
    // to "A_label_lon".
    t.string(1) = "A_label_longer_than_eleven";
    t.dat(1, 1) = 0.0;
    t.dat(2, 1) = 12.5;
    t.dat(3, 1) = -0.003;
    // A three-digit exponent drops the letter E to stay within the width: 1.00000+100.
    t.dat(1, 2) = 1.0e100;
    t.dat(2, 2) = std::numeric_limits<double>::quiet_NaN();
    t.dat(3, 2) = -std::numeric_limits<double>::infinity();
    t.dat(0, 2) = std::numeric_limits<double>::infinity();
    output_at::write_output_at(t);
    const std::string expected =
        " # Version ID :           v-test\n"
        " # Radial output at time: 1.50000000000000\n"
        " # Rotor name :           rotor1\n"
        "# Radius_s   # A_label_lon# c2         # c3         \n"
        "  1.25000E-01  0.00000E+00  1.25000E+01 -3.00000E-03\n"
        "          Inf  1.00000+100          NaN         -Inf\n";
    EXPECT_EQ(read_file(dir.file("sub/dir/radial.dat")), expected);
}

// At most 200 items go on one line; labels and values wrap at the same column. With an empty
// rotorname the rotor line is left out, which leaves two header lines.
TEST_F(OutputAt, TwoHundredItemsPerLineAndNoRows) {
    global_vars::global.time = 2.0;
    output_at::write_output_at(table_of(249, 1, dir.file("wide")));
    const std::string text = read_file(dir.file("wide.dat"));
    std::vector<std::string> lines;
    // Cuts at line breaks; text after the last one would not be counted.
    for (std::size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(text.substr(a, b - a));
    ASSERT_EQ(lines.size(), 6u);  // two header lines, labels 200 + 50, values 200 + 50
    EXPECT_EQ(lines[2].size(), 200u * 13u);
    EXPECT_EQ(lines[3].size(), 50u * 13u);
    // Columns count from 0, so the second line starts with number 200. Its value in row 1 is 200 +
    // 1/8, the 2.00125E+02 checked below.
    EXPECT_EQ(lines[3].substr(0, 13), "# c200       ");
    EXPECT_EQ(lines[4].size(), 200u * 13u);
    EXPECT_EQ(lines[5].substr(0, 13), "  2.00125E+02");

    // Without rows the header and the labels are still written.
    output_at::write_output_at(table_of(1, 0, dir.file("empty")));
    EXPECT_EQ(read_file(dir.file("empty.dat")),
              " # Version ID :           \n # Radial output at time: 2.00000000000000\n# c0         # c1         \n");
}

// The due window is [at_time, at_time + dt); a request that cannot be
// evaluated (no aero block, another group) writes no file.
TEST_F(OutputAt, TriggerWindowAndUnfilledRequests) {
    captured_log log(dir);
    global_vars::global.deltat = 0.01;
    // The window runs from 1.005 to 1.015. Of the three times below only 1.01 lies in it, half a
    // step from either end, so rounding cannot move it out.
    output_type& r = read("output_at radial aero 1.005;\n  filename " + dir.file("due") + ";\nend;\n");
    (void)r;
    // Filled by hand, because the reader refuses the group "structure" and would leave the request
    // unset.
    genout_tools::inc_output_at(genout_typesnvars::gloutput_at);
    genout_typesnvars::gloutput_at.out(2).at_kind = "structure";
    genout_typesnvars::gloutput_at.out(2).at_time = 1.0;
    genout_typesnvars::gloutput_at.out(2).filename = dir.file("other");
    // The first message depends on there being no rotors; with rotors loaded the request would
    // take another path.
    ASSERT_EQ(aeroload_typesnvars::rotors_gl, nullptr);
    for (double t : {1.0, 1.01, 1.02}) output_at::calc_output_at(genout_typesnvars::gloutput_at, t);
    EXPECT_EQ(log.count(" *** ERROR *** No aero rotor for the output_at request of file " + dir.file("due")), 1);
    // This window starts at 1.0, which belongs to it, and ends at 1.01, which does not: one
    // message, not two.
    EXPECT_EQ(log.count(" *** ERROR *** Command in output_at not understood"), 1);
    EXPECT_FALSE(std::ifstream(dir.file("due.dat")).good());
    EXPECT_FALSE(std::ifstream(dir.file("other.dat")).good());
}

}  // namespace
