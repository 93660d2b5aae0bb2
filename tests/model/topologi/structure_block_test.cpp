/*
 * These tests feed short command snippets to topologi_calls::topologi_input and check three
 * results: the record left in structure_input, the lines written to the log, and the message with
 * which bad input stops the run. The reader works on shared global state (structure_input, the
 * main body view mbds and the hook main_body_lookup), so the fixture resets the structure before
 * and after each test. Where one test reads independent snippets that succeed, it resets in
 * between, because a second read without a reset counts as a second structure block. Tests that
 * check messages create their captured_log before they read.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/topologi/topologi_calls.h"
#include "structure_test_support.h"

namespace {

using structure_test::at_line;
using structure_test::captured_log;
using structure_test::read_snippet;
using structure_test::scratch_dir;
using topologi_typesnvars::structure_input;
using topologi_typesnvars::structure_input_type;

class StructureBlock : public ::testing::Test {
protected:
    void SetUp() override { structure_test::reset_structure(); }
    void TearDown() override { structure_test::reset_structure(); }

    void read(const std::string& text) {
        read_snippet(dir, text, [](masterfile_type*& mf) { topologi_calls::topologi_input(mf); });
    }
    scratch_dir dir;
};

TEST_F(StructureBlock, EmptyBlockReportsMissingOrientationAndConstraintAndReturns) {
    captured_log log(dir);
    // The second line would be reported as unknown if the reader went on past the end line, so the
    // exact count of three log lines below also proves that it returned there.
    read("end new_wmx_structure ;\nnot read ;\n");
    ASSERT_TRUE(structure_input);
    EXPECT_EQ(structure_input->nmain_body, 0);
    EXPECT_FALSE(structure_input->orientation);
    EXPECT_FALSE(structure_input->constraint);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " *** ERROR *** In topologi, orientation not defined!");
    EXPECT_EQ(lines[1], " *** ERROR *** In topologi, constraint not defined!");
    EXPECT_EQ(lines[2], " Topologi commands read with succes");
    // The analysis block now checks its main bodies against this block.
    ASSERT_NE(quenmar2_calls::main_body_lookup, nullptr);
    // The hook is set even by an empty block, so a main body name is now answered with false
    // instead of going unchecked.
    EXPECT_FALSE(quenmar2_calls::main_body_lookup("tower"));
}

TEST_F(StructureBlock, DefaultsOfANewRecord) {
    read("end ;\n");
    const structure_input_type& s = *structure_input;
    EXPECT_TRUE(s.structure_eigenanalysis_option);
    EXPECT_FALSE(s.system_eigenanalysis);
    EXPECT_TRUE(s.system_eigenanalysis_standard_form);
    EXPECT_EQ(s.system_eigenanalysis_nmodes, 20);
    EXPECT_EQ(s.system_eigenanalysis_time, 0.0);
}

TEST_F(StructureBlock, FileRequestsSetTheirFlagAndName) {
    captured_log log(dir);
    // The first request has no name and still sets its flag. The snippet also holds a blank line
    // and an end line with arbitrary words after it; neither may be reported.
    read("beam_output_file_name ;\n"
         "body_output_file_name first.dat ;\n"
         "body_output_file_name Second.DAT ;\n"
         "struct_inertia_output_file_name 'Inertia.txt' ;\n"
         "body_eigenanalysis_file_name eig.dat ;\n"
         "constraint_output_file_name con.dat ;\n"
         "body_matrix_output mat ;\n"
         "element_matrix_output elem.txt ;\n"
         "\n"
         "end anything else ;\n");
    const structure_input_type& s = *structure_input;
    EXPECT_TRUE(s.beam_output);
    EXPECT_EQ(s.beam_output_file_name, "");
    EXPECT_TRUE(s.body_output);
    EXPECT_EQ(s.body_output_file_name, "second.dat");  // the later line wins; lower-cased
    EXPECT_TRUE(s.struct_inertia_output);
    EXPECT_EQ(s.struct_inertia_output_file_name, "Inertia.txt");  // quoted text keeps its case
    EXPECT_TRUE(s.body_eigenanalysis);
    EXPECT_EQ(s.body_eigenanalysis_file_name, "eig.dat");
    EXPECT_TRUE(s.constraint_output);
    EXPECT_EQ(s.constraint_output_file_name, "con.dat");
    EXPECT_TRUE(s.body_matrix_output);
    EXPECT_EQ(s.body_matrix_output_file_name, "mat");
    EXPECT_TRUE(s.element_matrix_output);
    EXPECT_EQ(s.element_matrix_output_file_name, "elem.txt");
    // The body eigenanalysis request sets its own flag and must leave this similarly named one
    // alone.
    EXPECT_FALSE(s.structure_eigenanalysis);
    EXPECT_EQ(log.count("in command line"), 0);
}

// The option word is rounded to the nearest integer, halves away from zero.
TEST_F(StructureBlock, StructureEigenanalysisOptionRounds) {
    // 0.4 and -0.49 round to 0 and give false, while 0.5 rounds to 1 and gives true. In the last
    // case the second line has no option word, which puts the option back to true after the 0 of
    // the first line.
    const struct {
        const char* line;
        bool option;
    } cases[] = {{"structure_eigenanalysis_file_name s.dat 0.4 ;", false},
                 {"structure_eigenanalysis_file_name s.dat 0.5 ;", true},
                 {"structure_eigenanalysis_file_name s.dat -0.49 ;", false},
                 {"structure_eigenanalysis_file_name s.dat 1 ;", true},
                 {"structure_eigenanalysis_file_name s.dat 0 ;\nstructure_eigenanalysis_file_name s.dat ;", true}};
    for (const auto& c : cases) {
        // Without this reset a value could survive from the case before, and each read after the
        // first would count as a repeated structure block.
        structure_test::reset_structure();
        read(std::string(c.line) + "\nend ;\n");
        EXPECT_TRUE(structure_input->structure_eigenanalysis) << c.line;
        EXPECT_EQ(structure_input->structure_eigenanalysis_file_name, "s.dat");
        EXPECT_EQ(structure_input->structure_eigenanalysis_option, c.option) << c.line;
    }
}

TEST_F(StructureBlock, StructureEigenanalysisBadOptionOrCountStops) {
    auto option = [&] { read("\nstructure_eigenanalysis_file_name s.dat 1.5 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(option(),
                          "*** ERROR *** in structure_eigenanalysis_file_name 3rd parameter must be 0 or 1",
                          "*** ERROR ***  in command line " + at_line(2) + "  Masterfile name: ", "\n1\n");
    // The parameter count includes the command word itself: this line has four words, one more
    // than the three allowed.
    auto count = [&] { read("structure_eigenanalysis_file_name s.dat 1 2 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(count(),
                          "*** ERROR *** in structure_eigenanalysis_file_name number of parameters (2 or 3 needed!)",
                          "*** ERROR ***  in command line " + at_line(1));
    // A word that is not a number fails while the parameters are being read, with a different
    // message from that of a number out of range.
    auto bad_number = [&] { read("structure_eigenanalysis_file_name s.dat x ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(bad_number(), "Error reading parameters in command line: structure_eigenanalysis_file_name");
}

TEST_F(StructureBlock, SystemEigenanalysisRequest) {
    read("system_eigenanalysis sys.dat ;\nend ;\n");
    EXPECT_TRUE(structure_input->system_eigenanalysis);
    EXPECT_EQ(structure_input->system_eigenanalysis_file_name, "sys.dat");
    EXPECT_TRUE(structure_input->system_eigenanalysis_standard_form);
    EXPECT_EQ(structure_input->system_eigenanalysis_nmodes, 20);
    EXPECT_EQ(structure_input->system_eigenanalysis_time, 0.0);

    structure_test::reset_structure();
    // The first line sets the form, mode count and time; the second gives a new name and a form of
    // 1. The name is replaced, while the values the second line leaves out keep what the first one
    // set.
    read("system_eigenanalysis sys.dat 0 12.7 30 ;\nsystem_eigenanalysis other.dat 1 ;\nend ;\n");
    EXPECT_EQ(structure_input->system_eigenanalysis_file_name, "other.dat");
    EXPECT_FALSE(structure_input->system_eigenanalysis_standard_form);  // a later 1 does not restore it
    // The mode count is cut to an integer, not rounded as the structure eigenanalysis option is:
    // 12.7 gives 12, where rounding would give 13.
    EXPECT_EQ(structure_input->system_eigenanalysis_nmodes, 12);
    EXPECT_EQ(structure_input->system_eigenanalysis_time, 30.0);

    // Five words were accepted above (command, name, form, modes, time), so it is the sixth that
    // stops the run.
    auto six = [&] { read("system_eigenanalysis sys.dat 0 12 30 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(six(), "*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)",
                          "*** ERROR ***  in command line " + at_line(1));
    // The file name is required here, unlike in beam_output_file_name, which is accepted without
    // one.
    auto one = [&] { read("system_eigenanalysis ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(one(), "*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)");
}

TEST_F(StructureBlock, UnknownLinesAreReportedAndSkipped) {
    captured_log log(dir);
    read("begin ;\n"
         "something 1 2 ;\n"
         "beam_output_file_name b.dat ;\n"
         "end ;\n");
    EXPECT_EQ(log.count("*** ERROR ***  in command line " + at_line(2) + "  Masterfile name: "), 1);
    EXPECT_EQ(log.count("in command line"), 1);  // the bare "begin" line is passed over silently
    EXPECT_TRUE(structure_input->beam_output);
    EXPECT_EQ(log.count("Topologi commands read with succes"), 1);
}

TEST_F(StructureBlock, UnknownBeginStopsTheRun) {
    // A begin with an unknown name is fatal, whereas a bare begin or an unknown command lets the
    // reading continue.
    auto run = [&] { read("\nbegin gearbox ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(run(), "*** ERROR *** Unknown begin command in topologi. Line number: " + at_line(2) +
                                     "  Masterfile name: ");
}

TEST_F(StructureBlock, EndOfFileInsideTheBlockStopsTheRun) {
    auto run = [&] { read("beam_output_file_name b.dat ;\n"); };
    EXPECT_STRUCTURE_STOP(run(), "End of file reached", "*** ERROR ***  in command line " + at_line(1));
}

// The required order is main bodies, then orientation, then constraints. An empty sub-block
// already counts as defined, which is why these snippets need no content.
TEST_F(StructureBlock, OrderOfSubBlocks) {
    auto orientation_after_constraint = [&] {
        read("begin constraint ;\nend constraint ;\nbegin orientation ;\nend orientation ;\nend ;\n");
    };
    EXPECT_STRUCTURE_STOP(orientation_after_constraint(),
                          "*** ERROR *** Orientation is written after a constraint has been defined",
                          "*** ERROR ***  in command line " + at_line(3));
    // The snippet breaks off right after begin main_body, so the order has to be checked before
    // the contents of the sub-block are read; otherwise the end of the file would be met first.
    auto main_body_after_constraint = [&] { read("begin constraint ;\nend constraint ;\nbegin main_body ;\n"); };
    EXPECT_STRUCTURE_STOP(main_body_after_constraint(),
                          "*** ERROR *** Main_body is written after a constraint has been defined");
    auto main_body_after_orientation = [&] { read("begin orientation ;\nend orientation ;\nbegin main_body ;\n"); };
    EXPECT_STRUCTURE_STOP(main_body_after_orientation(),
                          "*** ERROR *** Main_body is written after orientation has been defined");
}

// External-system sub-blocks are passed over whole for now; every constraint
// sub-block feeds the one constraint record.
TEST_F(StructureBlock, TwoConstraintSubBlocks) {
    captured_log log(dir);
    read("begin constraint ;\n"
         "  begin fix0 ;\n    mbdy tower ;\n  end fix0 ;\n"
         "end constraint ;\n"
         "begin constraint ;\nend constraint ;\n"
         "end ;\n");
    // The second constraint sub-block is empty and must not clear what the first one stored, so
    // the fix0 entry is still there.
    ASSERT_TRUE(structure_input->constraint);
    const topologi_typesnvars::constraint_input_type& c = *structure_input->constraint;
    EXPECT_EQ(c.nctr_fix0, 1);
    EXPECT_EQ(c.ctr_fix0_input(1).mbdy_name, "tower");
    EXPECT_EQ(c.nctr_fix1 + c.nctr_fix2 + c.nctr_fix3 + c.nctr_fix4, 0);
    EXPECT_EQ(c.nctr_bea1 + c.nctr_bea2 + c.nctr_bea3 + c.nctr_bea4 + c.nctr_bea5, 0);
    // One message comes from the nested fix0 and one from each of the two constraint sub-blocks: 1
    // + 2 = 3.
    EXPECT_EQ(log.count("constraint input commands read with succes"), 3);
    EXPECT_EQ(log.count("in command line"), 0);
    EXPECT_EQ(log.count("constraint not defined"), 0);
    EXPECT_EQ(log.count("orientation not defined"), 1);
}

TEST_F(StructureBlock, TwoOrientationSubBlocksFeedOneRecord) {
    captured_log log(dir);
    read("begin orientation ;\n"
         "  begin base ;\n    body a ;\n    inipos 1 2 3 ;\n    body_eulerang 0 0 0 ;\n  end base ;\n"
         "end orientation ;\n"
         "begin orientation ;\n"
         "  begin base ;\n    body b ;\n    inipos 4 5 6 ;\n    body_eulerang 0 0 0 ;\n  end base ;\n"
         "end orientation ;\n"
         "end ;\n");
    ASSERT_TRUE(structure_input->orientation);
    const auto& o = *structure_input->orientation;
    // The second sub-block appends to the list instead of starting it again, so the count goes
    // from 1 to 2 and the entries keep their reading order.
    ASSERT_EQ(o.nori_base, 2);
    EXPECT_EQ(o.ori_base_input(1).mbdy_name, "a");
    EXPECT_EQ(o.ori_base_input(2).mbdy_name, "b");
    EXPECT_EQ(o.ori_base_input(2).inipos(3), 6.0);
    EXPECT_EQ(log.count("Orientation input commands read with succes"), 2);
    EXPECT_EQ(log.count("orientation not defined"), 0);
}

TEST_F(StructureBlock, MainBodyListGrowsOneRecordAtATime) {
    structure_input_type s;
    for (const char* name : {"tower", "shaft", "blade1"}) {
        // The call raises nmain_body by one, so the index nmain_body then addresses the new
        // record. Growing the list must keep the earlier records; the names checked after the loop
        // show that it does.
        topologi_calls::inc_main_body(s);
        EXPECT_EQ(s.main_body(s.nmain_body).nbodies, 0);
        EXPECT_EQ(s.main_body(s.nmain_body).body_distribution, "auto");
        s.main_body(s.nmain_body).name = name;
    }
    ASSERT_EQ(s.nmain_body, 3);
    ASSERT_EQ(s.main_body.size(1), 3);
    // The view holds the address of the list inside s, not a copy, so it must not be followed once
    // s has gone out of scope.
    ASSERT_EQ(topologi_mainbody_typesnvars::mbds, &s.main_body);
    EXPECT_EQ((*topologi_mainbody_typesnvars::mbds)(1).name, "tower");
    EXPECT_EQ((*topologi_mainbody_typesnvars::mbds)(3).name, "blade1");
}

// A second structure block replaces the record; the main bodies of the first
// stay readable through the view until the second adds its own.
TEST_F(StructureBlock, SecondBlockReplacesTheFirst) {
    captured_log log(dir);
    read("system_eigenanalysis sys.dat ;\nend ;\n");
    // The main body is added directly to the record, which spares the snippet a full main_body
    // sub-block.
    topologi_calls::inc_main_body(*structure_input);
    structure_input->main_body(1).name = "tower";
    read("end ;\n");
    EXPECT_EQ(log.count("*** ERROR *** Topologi_input is called more than once! Previous topologi_input are neglected"),
              1);
    EXPECT_FALSE(structure_input->system_eigenanalysis);
    EXPECT_EQ(structure_input->nmain_body, 0);
    // The new record has no main bodies, yet the look-up still finds the tower, so the list of the
    // first block has to outlive the record that structure_input held before.
    EXPECT_EQ(topologi_mainbody_typesnvars::get_main_body_input_by_name("tower").name, "tower");
}

}  // namespace
