// The blade layout (ae) and profile-coefficient (pc) readers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "tests/support/test_files.h"

namespace {

using test_support::scratch_dir;

// Takes over the name of the support class within this unnamed namespace, so that the tests here
// pass just the directory and the number 97801 reaches the base constructor from one place.
class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97801) {}
};

// Fixture of the reader tests. GoogleTest builds a new object for each test, so the global
// variables are initialised again and dir is constructed anew before a reader runs; the captured
// logs and the files written by the tests both go through dir.
class AeroFiles : public ::testing::Test {
protected:
    void SetUp() override { global_vars::global_vars_init(); }
    scratch_dir dir;
};

// Checks the shape of the tables and a few chosen values rather than whole columns: one blade set
// of 19 rows without a stall column, and two profile sets of seven profiles, the first profile
// with 127 rows.
TEST_F(AeroFiles, ExampleTurbineFilesReadWithoutAnErrorLine) {
    captured_log log(dir);
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, TARVIK_SOURCE_DIR "/examples/nrel5mw/data/nrel5mw_ae.dat"),
              aeroload_tools::read_ok);
    // ASSERT rather than EXPECT, because the lines below index set 1 and must not run when the
    // count is wrong.
    ASSERT_EQ(ae.nset, 1);
    EXPECT_EQ(ae.set(1).nrows, 19);
    EXPECT_FALSE(ae.set(1).stall_model.allocated());
    EXPECT_DOUBLE_EQ(ae.set(1).radius(19), 1.0);
    // Radii are stored divided by the tip radius, so the file's value 1.36670 is compared after
    // the same division; for the same reason the last row holds 1.0.
    EXPECT_DOUBLE_EQ(ae.set(1).radius(2), 1.36670 / ae.set(1).tip_radius);

    pc_data_type pc;
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, TARVIK_SOURCE_DIR "/examples/nrel5mw/data/nrel5mw_pc.dat"),
              aeroload_tools::read_ok);
    ASSERT_EQ(pc.nset, 2);
    EXPECT_EQ(pc.set(1).nprof, 7);
    EXPECT_EQ(pc.set(2).nprof, 7);
    EXPECT_EQ(pc.set(1).sec(1).nrows, 127);
    // The table holds radians while the file holds degrees: an angle of -180 arrives here as -pi.
    EXPECT_DOUBLE_EQ(pc.set(1).sec(1).alfa(1), -3.141592653589793);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    // The text is matched letter by letter, so its spelling has to follow the log line. Each of
    // the two reads leaves one such line.
    EXPECT_EQ(log.count("Succes opening "), 2);
}

TEST_F(AeroFiles, StallColumnIsDecidedPerSetByItsFirstRow) {
    captured_log log(dir);
    // The leading number of a set line does not choose the place of the set: the sets are called
    // 5, 7 and 1 in the text and are found at 1, 2 and 3, in file order. Words after the last
    // needed number, as in "3  sets" and "5 3  first set", are passed over. In set 1 the fifth
    // word of the first row is ";", no whole number, so the set gets no stall column.
    const std::string f = dir.write("a.ae",
                                    "3  sets\n"
                                    "5 3  first set\n"
                                    "0 2.0 100 1 ; four numbers and a comment\n"
                                    "10 1.5 50 2\n"
                                    "20 1.0 30 2\n"
                                    "7 2\n"
                                    "0 2 100 1 1\n"
                                    "4 1\n  30 1 2\n"
                                    "1 2\n"
                                    "0 2 100 1 3 blades\n"
                                    "5 1 30 2 0\n");
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_ok);
    ASSERT_EQ(ae.nset, 3);
    const ae_set_type& s1 = ae.set(1);
    EXPECT_FALSE(s1.stall_model.allocated());
    // The tip radius is the radius of the last row, 20, and the stored radii become 0/20 = 0,
    // 10/20 = 0.5 and 20/20 = 1.
    EXPECT_DOUBLE_EQ(s1.tip_radius, 20.0);
    EXPECT_DOUBLE_EQ(s1.radius(1), 0.0);
    EXPECT_DOUBLE_EQ(s1.radius(2), 0.5);
    EXPECT_DOUBLE_EQ(s1.radius(3), 1.0);
    EXPECT_EQ(s1.pc_set(2), 2);
    // The second set's second row is split over two lines.
    const ae_set_type& s2 = ae.set(2);
    ASSERT_TRUE(s2.stall_model.allocated());
    EXPECT_EQ(s2.stall_model(1), 1);
    EXPECT_EQ(s2.stall_model(2), 2);
    EXPECT_DOUBLE_EQ(s2.tip_radius, 4.0);
    // The 30 stands on the second line of the split row, while the 4 that gives the tip radius
    // stands on the first, so the two checks together cover both halves.
    EXPECT_DOUBLE_EQ(s2.thickness(2), 30.0);
    // A comment that begins with a whole number is taken as the stall choice.
    EXPECT_TRUE(ae.set(3).stall_model.allocated());
    EXPECT_EQ(ae.set(3).stall_model(1), 3);
    // Two lines, one each for sets 2 and 3; set 1 has no stall column and logs none.
    EXPECT_EQ(log.count("In reading of ae_file, column for dyn. stall choice found and used"), 2);
}

// Damaged contents are reported through the return value and the log, and sets finished before the
// damage stay usable. This differs from a file that cannot be opened, which ends the run.
TEST_F(AeroFiles, AeReadFailuresKeepWhatWasReadAndAreReturned) {
    // One damaged text, the number of leading sets that must still be complete after the failed
    // read, and the log line expected directly below the general error line.
    struct failing_case {
        const char* text;
        int complete_sets;
        std::string where;  // the line of the file that the message names
    };
    // The path is needed before the file exists, because the expected messages in the table below
    // contain it. The loop then writes each text under the same name.
    const std::string f = dir.file("bad.ae");
    const failing_case cases[] = {
        {"3\n1 2\n0 1 100 1\n10 1 50 1\n2 3\n0 1 100 1\n", 1,
         " The file " + f + " ends after line 6"},                  // ends inside the second set
        {"1\n1 0\n", 0, " Line 2 of " + f},                          // a set without rows
        {"2\n1 2\n0 1 100 1\n10 1 50 1\n1 2\n5 1 100 1\n0 1 50 1\n", 1, " Line 7 of " + f},  // last radius 0
        {"", 0, " The file " + f + " ends after line 0"},            // nothing at all
        {"1\n1 3\n0 1 100 1\n5 1 5O 1\n10 1 50 1\n", 0, " Line 4 of " + f},  // a damaged number
        {"1\n1 2\n0 1 100 1\n10 1 50 1.5", 0, " Line 4 of " + f},  // a broken profile set, no line end
    };
    for (const auto& c : cases) {
        // A new log for each case, made before the read, so that the count of one error line below
        // refers to this case alone.
        captured_log log(dir);
        dir.write("bad.ae", c.text);
        ae_data_type ae;
        EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_failed) << c.text;
        EXPECT_EQ(log.count("*** ERROR *** Error during read of AE file"), 1) << c.text;
        EXPECT_TRUE(log.has("*** ERROR *** Error during read of AE file\n" + c.where + "\n")) << log.text();
        // A last radius of 1.0 shows that a complete set has already been divided by its tip
        // radius, although a later set failed. For cases with no complete set the loop does not
        // run.
        for (int s = 1; s <= c.complete_sets; ++s) EXPECT_DOUBLE_EQ(ae.set(s).radius(ae.set(s).nrows), 1.0);
    }
    // The set after the failing one has no rows.
    captured_log log(dir);
    ae_data_type ae;
    aeroload_tools::read_ae_data_from_file(ae, dir.write("c.ae", "3\n1 2\n0 1 100 1\n10 1 50 1\n2 3\n0 1 100 1\n"));
    // nset holds the number announced in the file, 3, and not the number of sets that were read.
    // After a failure it must not be taken as the count of usable sets.
    ASSERT_EQ(ae.nset, 3);
    EXPECT_DOUBLE_EQ(ae.set(2).radius(1), 0.0);
    EXPECT_EQ(ae.set(3).nrows, 0);
}

// A file that announces zero sets is valid and gives an empty list, unlike a file without any
// text, which fails in the test above.
TEST_F(AeroFiles, EmptyAeFileListOpensAndCloses) {
    captured_log log(dir);
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, dir.write("e.ae", "0\n")), aeroload_tools::read_ok);
    EXPECT_EQ(ae.nset, 0);
    EXPECT_FALSE(log.has("ERROR"));
}

// EXPECT_EXIT runs the statement in a child process, so the exit with status 1 does not end the
// test program. The pattern is searched for in the error output; ".*" stands for the directory in
// front of the file name.
TEST_F(AeroFiles, MissingFilesEndTheRun) {
    ae_data_type ae;
    pc_data_type pc;
    EXPECT_EXIT(aeroload_tools::read_ae_data_from_file(ae, dir.file("none.ae")), ::testing::ExitedWithCode(1),
                "Error opening AE data file .*none.ae");
    EXPECT_EXIT(aeroload_tools::read_ae_data_from_file(ae, "  "), ::testing::ExitedWithCode(1),
                "Error opening AE data file");
    EXPECT_EXIT(aeroload_tools::read_pc_data_from_file(pc, dir.file("none.pc")), ::testing::ExitedWithCode(1),
                "Error opening PC data file .*none.pc");
}

TEST_F(AeroFiles, PcProfilesInRadiansInFileOrder) {
    captured_log log(dir);
    // The first number of a profile line may be written 1.0; the second is the number of rows and
    // the third the relative thickness. Profile 1 has its second row split after two numbers, and
    // profile 2 of the first set announces zero rows, so the next line, "1", already belongs to
    // set 2.
    const std::string f = dir.write("a.pc",
                                    "2\n"
                                    "2 first set\n"
                                    "1.0 3 24.1 a profile name\n"
                                    "-90 0.1 0.01 -0.1\n"
                                    "0 0.2\n 0.02 0.0  split row\n"
                                    "180 0.3 0.03 0.0\n"
                                    "2 0 100\n"
                                    "1\n"
                                    "1 1 50\n"
                                    "10 1.1 0.1 0.05\n");
    pc_data_type pc;
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_ok);
    ASSERT_EQ(pc.nset, 2);
    const profile_table_type& p = pc.set(1).sec(1);
    EXPECT_EQ(p.nrows, 3);
    EXPECT_DOUBLE_EQ(p.rel_thickness, 24.1);
    // -90 degrees becomes -pi/2. Together with 0 and 180 degrees this checks the conversion for
    // both signs and at zero.
    EXPECT_DOUBLE_EQ(p.alfa(1), -3.141592653589793 / 2.0);
    EXPECT_DOUBLE_EQ(p.alfa(2), 0.0);
    EXPECT_DOUBLE_EQ(p.alfa(3), 3.141592653589793);
    EXPECT_DOUBLE_EQ(p.cl(1), 0.1);
    // 0.02 is the first number on the second line of the split row.
    EXPECT_DOUBLE_EQ(p.cd(2), 0.02);
    // A profile without rows keeps its place in the list, so later profiles are not moved up.
    EXPECT_EQ(pc.set(1).sec(2).nrows, 0);
    EXPECT_DOUBLE_EQ(pc.set(2).sec(1).cl(1), 1.1);
    EXPECT_FALSE(log.has("ERROR"));
}

TEST_F(AeroFiles, DamagedPcRowNamesItsLine) {
    captured_log log(dir);
    pc_data_type pc;
    const std::string f = dir.write("d.pc", "1\n1\n1 3 20\n0 1 0.1 0\n5 1.2 O.1 0\n10 1.3 0.1 0\n");
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_failed);
    EXPECT_TRUE(log.has("*** ERROR *** Error during read of PC file\n Line 5 of " + f + "\n")) << log.text();
}

// The second profile announces three rows and the file holds one. The read fails, yet the finished
// profile 1 and the one row of profile 2 remain in the tables.
TEST_F(AeroFiles, PcFileEndingInsideAProfile) {
    captured_log log(dir);
    pc_data_type pc;
    const std::string f = dir.write("t.pc", "1\n2\n1 1 20\n0 1 0.1 0\n2 3 30\n0 1 0.1 0\n");
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_failed);
    EXPECT_EQ(log.count("*** ERROR *** Error during read of PC file"), 1);
    EXPECT_TRUE(log.has("*** ERROR *** Error during read of PC file\n The file " + f + " ends after line 6\n"));
    EXPECT_EQ(pc.set(1).sec(1).nrows, 1);
    EXPECT_DOUBLE_EQ(pc.set(1).sec(2).cl(1), 1.0);
}

// The first error line of the log: the one that names the cause.
std::string first_error(const captured_log& log) {
    // The lines are searched in log order, and the readers write the line with the cause before
    // the general "Error during read" line, so the first match is the cause.
    for (const std::string& l : log.lines())
        if (l.find("*** ERROR ***") != std::string::npos) return l;
    // Without an error line the result is empty, so the comparison in the calling test fails and
    // prints the log instead of indexing something that is not there.
    return {};
}

struct damaged_case {
    const char* text;   // the file
    std::string cause;  // the error line that names the cause, after "<kind> <file>"
};

// Counts that a file cannot hold, counts below what the format needs and
// count words that are no whole numbers: each read is refused with a line
// that names the file, what has the count, the count and what is allowed,
// before anything is sized by it (no allocation of a count's size).
TEST_F(AeroFiles, DamagedAeCountsAreRefusedWithTheirCause) {
    const std::string f = dir.file("bad.ae");
    const damaged_case cases[] = {
        {"2147483647\n1 2\n0 1 100 1\n10 1 50 1\n", " has 2147483647 sets, the file holds at most 3 more lines"},
        {"1\n1 2147483647\n0 1 100 1\n10 1 50 1\n", ": set 1 has 2147483647 rows, the file holds at most 2 more lines"},
        {"1\n1 1000000000\n0 1 100 1\n10 1 50 1\n", ": set 1 has 1000000000 rows, the file holds at most 2 more lines"},
        {"2\n1 2\n0 1 100 1\n10 1 50 1\n2 2147483647\n0 1 100 1\n",
         ": set 2 has 2147483647 rows, the file holds at most 1 more lines"},
        {"1\n1 1e9\n0 1 100 1\n10 1 50 1\n", ", line 2: \"1e9\" is not a whole number (the number of rows of set 1)"},
        {"1\n1 3.5\n0 1 100 1\n10 1 50 1\n", ", line 2: \"3.5\" is not a whole number (the number of rows of set 1)"},
        {"1e9\n1 2\n0 1 100 1\n10 1 50 1\n", ", line 1: \"1e9\" is not a whole number (the number of sets)"},
        {"\n 2.0 sets\n1 2\n0 1 100 1\n10 1 50 1\n", ", line 2: \"2.0\" is not a whole number (the number of sets)"},
        {"-1\n", " has -1 sets, at least 0 needed"},
        {"1\n1 -2\n0 1 100 1\n", ": set 1 has -2 rows, at least 1 needed"},
        {"1\n1 0\n", ": set 1 has 0 rows, at least 1 needed"},
    };
    for (const damaged_case& c : cases) {
        captured_log log(dir);
        dir.write("bad.ae", c.text);
        ae_data_type ae;
        EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_failed) << c.text;
        // The whole line is compared, including its leading blank, so a change of wording in the
        // reader shows up here.
        EXPECT_EQ(first_error(log), " *** ERROR *** Blade layout file " + f + c.cause) << log.text();
        EXPECT_EQ(log.count("*** ERROR *** Error during read of AE file"), 1) << c.text;
        // What was taken is never more than the file holds.
        if (ae.set.allocated()) {
            // Five is the largest number of lines that follow the first line in any of these
            // texts, so no accepted count can exceed it.
            EXPECT_LE(ae.set.size(1), 5);
        }
        // A refused set count may leave the array unallocated, so allocated() has to be asked
        // before size().
        for (int k = 1; ae.set.allocated() && k <= ae.set.size(1); ++k) EXPECT_LE(ae.set(k).nrows, 5);
    }
}

TEST_F(AeroFiles, DamagedPcCountsAreRefusedWithTheirCause) {
    const std::string f = dir.file("bad.pc");
    // A sound profile of three rows: its first line and its rows.
    const std::string rows3 = "-180 0 0.1 0\n0 0.5 0.01 0\n180 0 0.1 0\n";
    const std::string head = "1\n2\n1 3 20\n" + rows3;
    // The texts need names of their own because the cases keep only the pointer from c_str(); a
    // temporary string would be gone before the loop reads it.
    const std::string t1 = "2147483647\n2\n1 3 20\n" + rows3;
    const std::string t2 = "1\n2147483647\n1 3 20\n" + rows3;
    const std::string t3 = "1\n1e9\n1 3 20\n" + rows3;
    const std::string t4 = head + "2 2147483647 30\n" + rows3;
    const std::string t5 = head + "2 1000000000 30\n" + rows3;
    const std::string t6 = head + "2 1e9 30\n" + rows3;
    const std::string t7 = head + "2 3.5 30\n" + rows3;
    const std::string t8 = head + "2 -1 30\n" + rows3;
    const std::string t9 = "1\n0\n1 3 20\n" + rows3;
    const std::string t10 = "-3\n";
    const std::string t11 = "1\n-1\n";
    // A set needs at least one profile, but a profile may have zero rows, so the lower limits in
    // the messages differ: 0 for sets, 1 for profiles, 0 for rows.
    const damaged_case cases[] = {
        {t1.c_str(), " has 2147483647 sets, the file holds at most 5 more lines"},
        {t2.c_str(), ": set 1 has 2147483647 profiles, the file holds at most 4 more lines"},
        {t3.c_str(), ", line 2: \"1e9\" is not a whole number (the number of profiles of set 1)"},
        {t4.c_str(), ": set 1 profile 2 has 2147483647 rows, the file holds at most 3 more lines"},
        {t5.c_str(), ": set 1 profile 2 has 1000000000 rows, the file holds at most 3 more lines"},
        {t6.c_str(), ", line 7: \"1e9\" is not a whole number (the number of rows of set 1 profile 2)"},
        {t7.c_str(), ", line 7: \"3.5\" is not a whole number (the number of rows of set 1 profile 2)"},
        {t8.c_str(), ": set 1 profile 2 has -1 rows, at least 0 needed"},
        {t9.c_str(), ": set 1 has 0 profiles, at least 1 needed"},
        {t10.c_str(), " has -3 sets, at least 0 needed"},
        {t11.c_str(), ": set 1 has -1 profiles, at least 1 needed"},
    };
    for (const damaged_case& c : cases) {
        captured_log log(dir);
        dir.write("bad.pc", c.text);
        pc_data_type pc;
        EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_failed) << c.text;
        EXPECT_EQ(first_error(log), " *** ERROR *** Profile coefficient file " + f + c.cause) << log.text();
        EXPECT_EQ(log.count("*** ERROR *** Error during read of PC file"), 1) << c.text;
        if (pc.set.allocated()) {
            // The bound 8 lies above the sound counts here, at most three, and far below the
            // refused ones.
            EXPECT_LE(pc.set.size(1), 8);
        }
        // Both loops ask allocated() before size(), as the read may stop before the set list or
        // the profile list of a set exists.
        for (int i = 1; pc.set.allocated() && i <= pc.set.size(1); ++i)
            for (int j = 1; pc.set(i).sec.allocated() && j <= pc.set(i).sec.size(1); ++j)
                EXPECT_LE(pc.set(i).sec(j).nrows, 8);
    }
}

// Tables the look-ups cannot take: radii along the blade that decrease or
// are negative, a negative chord, angles of attack that decrease. Refused
// with the file, set, row (and profile) and both values.
TEST_F(AeroFiles, TablesOutOfOrderAreRefusedNamingSetAndRow) {
    {
        const std::string f = dir.file("order.ae");
        const damaged_case cases[] = {
            // two rows swapped
            {"1\n1 4\n0 3 100 1\n20 2 50 1\n10 2.5 60 1\n30 1 30 1\n",
             ", line 5: set 1 row 3 has the radius 10, below the radius 20 of row 2 (the radii must not decrease)"},
            {"2\n1 2\n0 1 100 1\n10 1 50 1\n2 3\n0 2 100 1 0\n5 1 50 1 0\n4 1 40 1 0\n",
             ", line 8: set 2 row 3 has the radius 4, below the radius 5 of row 2 (the radii must not decrease)"},
            {"1\n1 2\n-1 3 100 1\n10 1 50 1\n",
             ", line 3: set 1 row 1 has the negative radius -1 (radii run from the blade root outwards)"},
            {"1\n1 3\n0 3 100 1\n5 -0.5 50 1\n10 1 30 1\n", ", line 4: set 1 row 2 has the negative chord -0.5"},
            {"1\n1 2\n0 x 100 1\n10 1 50 1\n", ", line 3: set 1 row 1 holds \"x\", which is not a number"},
            {"1\n1 2\n0 3 100\n10 1 50 1\n",
             ", line 3: set 1 row 1 does not hold radius, chord, thickness and pc set"},
            {"1\n1 3\n0 1 100 1\n5 1 5O 1\n10 1 50 1\n", ", line 4: set 1 row 2 holds \"5O\", which is not a number"},
        };
        for (const damaged_case& c : cases) {
            captured_log log(dir);
            dir.write("order.ae", c.text);
            ae_data_type ae;
            EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_failed) << c.text;
            EXPECT_EQ(first_error(log), " *** ERROR *** Blade layout file " + f + c.cause) << log.text();
        }
    }
    const std::string f = dir.file("order.pc");
    const damaged_case cases[] = {
        // profile 2, rows 2 and 3 swapped
        {"1\n2\n1 3 20\n-180 0 0.1 0\n0 0.5 0.01 0\n180 0 0.1 0\n"
         "2 4 30\n-180 0 0.1 0\n10 0.9 0.02 0\n-10 -0.5 0.02 0\n180 0 0.1 0\n",
         ", line 10: set 1 profile 2 row 3 has the angle of attack -10 deg, below the 10 deg of row 2 (the angles "
         "must not decrease)"},
        {"2\n1\n1 2 20\n-180 0 0.1 0\n180 0 0.1 0\n1\n1 3 20\n-180 0 0.1 0\n180 0 0.1 0\n179.5 0 0.1 0\n",
         ", line 10: set 2 profile 1 row 3 has the angle of attack 179.5 deg, below the 180 deg of row 2 (the "
         "angles must not decrease)"},
        {"1\n1\n1 2 20\n-180 0 0.1 0\n180 0 x 0\n", ", line 5: set 1 profile 1 row 2 holds \"x\", which is not a number"},
    };
    for (const damaged_case& c : cases) {
        captured_log log(dir);
        dir.write("order.pc", c.text);
        pc_data_type pc;
        EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_failed) << c.text;
        EXPECT_EQ(first_error(log), " *** ERROR *** Profile coefficient file " + f + c.cause) << log.text();
    }
}

// Equal consecutive angles (a step of the coefficients) and equal radii are
// what the look-ups take: both read as before.
TEST_F(AeroFiles, EqualConsecutiveAnglesAndRadiiAreTaken) {
    captured_log log(dir);
    pc_data_type pc;
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(
                  pc, dir.write("step.pc", "1\n1\n1 4 20\n-180 0 0.1 0\n10 1 0.01 0\n10 0.5 0.2 0\n180 0 0.1 0\n")),
              aeroload_tools::read_ok);
    // Exact equality is expected: the same 10 degrees goes through the same conversion twice, and
    // the step must not be spread apart.
    EXPECT_DOUBLE_EQ(pc.set(1).sec(1).alfa(3), pc.set(1).sec(1).alfa(2));
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, dir.write("eq.ae", "1\n1 3\n0 1 100 1\n5 1 50 1\n5 1 40 1\n")),
              aeroload_tools::read_ok);
    // The tip radius is 5, so row 2 with the same radius is also 5/5 = 1.
    EXPECT_DOUBLE_EQ(ae.set(1).radius(2), 1.0);
    EXPECT_FALSE(log.has("ERROR"));
}

// Every sound data file of the repository reads as it did: the example's
// and the physics models' blade layouts and profile tables.
TEST_F(AeroFiles, RepositoryDataFilesStillRead) {
    const std::string root = TARVIK_SOURCE_DIR;
    const std::string ae_files[] = {root + "/examples/nrel5mw/data/nrel5mw_ae.dat",
                                    root + "/tests/data/physics_rotor/torsion/data/torsion_ae.dat",
                                    root + "/tests/data/physics_rotor/whirl/data/whirl_ae.dat",
                                    root + "/tests/data/physics_rotor/momentum/data/rotor_ae.dat"};
    const std::string pc_files[] = {root + "/examples/nrel5mw/data/nrel5mw_pc.dat",
                                    root + "/tests/data/physics_rotor/torsion/data/torsion_pc.dat",
                                    root + "/tests/data/physics_rotor/whirl/data/whirl_pc.dat",
                                    root + "/tests/data/physics_rotor/momentum/data/rotor_pc.dat"};
    // One log serves all eight reads. A failing file is named by the expectation in its loop, and
    // the last check covers error lines from any of them.
    captured_log log(dir);
    for (const std::string& f : ae_files) {
        ae_data_type ae;
        EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_ok) << f;
    }
    for (const std::string& f : pc_files) {
        pc_data_type pc;
        EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, f), aeroload_tools::read_ok) << f;
    }
    EXPECT_FALSE(log.has("ERROR")) << log.text();
}

// A decimal comma in a row ("1,5" read as the two values 1 and 5) gives one
// warning that names the file and its line.
TEST_F(AeroFiles, DecimalCommaInARowIsWarnedOnce) {
    {
        captured_log log(dir);
        const std::string f = dir.write("comma.pc", "1\n1\n1 3 20\n-180 0 0.1 0\n0 1,5 0.01 0\n180 0 0.1 0,5\n");
        pc_data_type pc;
        // The returned value is not looked at; the warning is the subject here, and the comma
        // shifts the later values of the row by one place.
        aeroload_tools::read_pc_data_from_file(pc, f);
        EXPECT_EQ(log.count("*** WARNING ***"), 1) << log.text();
        EXPECT_EQ(log.count("*** WARNING *** A comma \",\" stands between two digits in file " + f +
                            " line nr. 5 (\"1,5\")"),
                  1)
            << log.text();
    }
    captured_log log(dir);
    const std::string f = dir.write("comma.ae", "1\n1 2\n0 3 100 1\n61,5 1 30 1\n");
    ae_data_type ae;
    aeroload_tools::read_ae_data_from_file(ae, f);
    EXPECT_EQ(log.count("*** WARNING ***"), 1) << log.text();
    // The quoted piece is just the digit on either side of the comma, so "61,5" in the file
    // appears as "1,5" in the message.
    EXPECT_EQ(log.count("*** WARNING *** A comma \",\" stands between two digits in file " + f + " line nr. 4 (\"1,5\")"),
              1);
}

// Blank means two spaces for the one reader and no characters for the other. Either way the
// message says so in words, since a quoted blank name could not be seen in it.
TEST_F(AeroFiles, BlankFileNameIsSaidToBeBlank) {
    ae_data_type ae;
    pc_data_type pc;
    EXPECT_EXIT(aeroload_tools::read_ae_data_from_file(ae, "  "), ::testing::ExitedWithCode(1),
                "Error opening AE data file - the file name is blank");
    EXPECT_EXIT(aeroload_tools::read_pc_data_from_file(pc, ""), ::testing::ExitedWithCode(1),
                "Error opening PC data file - the file name is blank");
}

}  // namespace
