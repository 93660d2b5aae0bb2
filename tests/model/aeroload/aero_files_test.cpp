// The blade layout (ae) and profile-coefficient (pc) readers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "tests/support/test_files.h"

namespace {

using test_support::scratch_dir;

class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97801) {}
};

class AeroFiles : public ::testing::Test {
protected:
    void SetUp() override { global_vars::global_vars_init(); }
    scratch_dir dir;
};

TEST_F(AeroFiles, ExampleTurbineFilesReadWithoutAnErrorLine) {
    captured_log log(dir);
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, TARVIK_SOURCE_DIR "/examples/nrel5mw/data/nrel5mw_ae.dat"),
              aeroload_tools::read_ok);
    ASSERT_EQ(ae.nset, 1);
    EXPECT_EQ(ae.set(1).nrows, 19);
    EXPECT_FALSE(ae.set(1).stall_model.allocated());
    EXPECT_DOUBLE_EQ(ae.set(1).radius(19), 1.0);
    EXPECT_DOUBLE_EQ(ae.set(1).radius(2), 1.36670 / ae.set(1).tip_radius);

    pc_data_type pc;
    EXPECT_EQ(aeroload_tools::read_pc_data_from_file(pc, TARVIK_SOURCE_DIR "/examples/nrel5mw/data/nrel5mw_pc.dat"),
              aeroload_tools::read_ok);
    ASSERT_EQ(pc.nset, 2);
    EXPECT_EQ(pc.set(1).nprof, 7);
    EXPECT_EQ(pc.set(2).nprof, 7);
    EXPECT_EQ(pc.set(1).sec(1).nrows, 127);
    EXPECT_DOUBLE_EQ(pc.set(1).sec(1).alfa(1), -3.141592653589793);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    EXPECT_EQ(log.count("Succes opening "), 2);
}

TEST_F(AeroFiles, StallColumnIsDecidedPerSetByItsFirstRow) {
    captured_log log(dir);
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
    EXPECT_DOUBLE_EQ(s2.thickness(2), 30.0);
    // A comment that begins with a whole number is taken as the stall choice.
    EXPECT_TRUE(ae.set(3).stall_model.allocated());
    EXPECT_EQ(ae.set(3).stall_model(1), 3);
    EXPECT_EQ(log.count("In reading of ae_file, column for dyn. stall choice found and used"), 2);
}

TEST_F(AeroFiles, AeReadFailuresKeepWhatWasReadAndAreReturned) {
    struct failing_case {
        const char* text;
        int complete_sets;
        std::string where;  // the line of the file that the message names
    };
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
        captured_log log(dir);
        dir.write("bad.ae", c.text);
        ae_data_type ae;
        EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, f), aeroload_tools::read_failed) << c.text;
        EXPECT_EQ(log.count("*** ERROR *** Error during read of AE file"), 1) << c.text;
        EXPECT_TRUE(log.has("*** ERROR *** Error during read of AE file\n" + c.where + "\n")) << log.text();
        for (int s = 1; s <= c.complete_sets; ++s) EXPECT_DOUBLE_EQ(ae.set(s).radius(ae.set(s).nrows), 1.0);
    }
    // The set after the failing one has no rows.
    captured_log log(dir);
    ae_data_type ae;
    aeroload_tools::read_ae_data_from_file(ae, dir.write("c.ae", "3\n1 2\n0 1 100 1\n10 1 50 1\n2 3\n0 1 100 1\n"));
    ASSERT_EQ(ae.nset, 3);
    EXPECT_DOUBLE_EQ(ae.set(2).radius(1), 0.0);
    EXPECT_EQ(ae.set(3).nrows, 0);
}

TEST_F(AeroFiles, EmptyAeFileListOpensAndCloses) {
    captured_log log(dir);
    ae_data_type ae;
    EXPECT_EQ(aeroload_tools::read_ae_data_from_file(ae, dir.write("e.ae", "0\n")), aeroload_tools::read_ok);
    EXPECT_EQ(ae.nset, 0);
    EXPECT_FALSE(log.has("ERROR"));
}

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
    const std::string f = dir.write("a.pc",
                                    "2\n"
                                    "2 first set\n"
                                    "1.0 3 24.1 a profile name\n"
                                    "180 0.1 0.01 -0.1\n"
                                    "-90 0.2\n 0.02 0.0  split row\n"
                                    "0 0.3 0.03 0.0\n"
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
    EXPECT_DOUBLE_EQ(p.alfa(1), 3.141592653589793);
    EXPECT_DOUBLE_EQ(p.alfa(2), -3.141592653589793 / 2.0);
    EXPECT_DOUBLE_EQ(p.alfa(3), 0.0);
    EXPECT_DOUBLE_EQ(p.cd(2), 0.02);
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

}  // namespace
