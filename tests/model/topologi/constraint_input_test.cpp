// The constraint sub-block reader and the readers of every constraint kind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/general/global_vars.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "structure_build_support.h"
#include "tests/support/test_data.h"

namespace {

using structure_test::at_line;
using topologi_typesnvars::constraint_input_type;

// A file that cannot be opened gives an empty string and no failure here; the trouble then shows
// up in the reader.
std::string data_file(const std::string& name) {
    std::ifstream in(test_support::test_data_dir() + "/model/topologi/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Main bodies "tower" (11 nodes) and "hub" (3 nodes), read but not split.
class ConstraintInput : public structure_build::structure_fixture {
protected:
    // The main bodies come before any constraint, because "last" is resolved from the node count
    // of a main body already read. No split is needed for reading.
    void SetUp() override {
        structure_fixture::SetUp();
        structure_build::add_main_body(input(), "tower", structure_build::z_points(11), 1);
        structure_build::add_main_body(input(), "hub", structure_build::z_points(3), 1);
    }
    void read(const std::string& text) {
        structure_test::read_snippet(dir, text, [&](masterfile_type*& mf) {
            topologi_constraint::constraint_input(mf, cinput);
        });
    }
    constraint_input_type cinput;
};

TEST_F(ConstraintInput, EveryKindIsReadIntoItsList) {
    structure_test::captured_log log(dir);
    read(data_file("constraint_kinds.wmx"));
    const auto& c = cinput;
    // The counts are asserted before an entry is used, since a list without entries is not even
    // allocated.
    ASSERT_EQ(c.nctr_fix0, 1);
    EXPECT_EQ(c.ctr_fix0_input(1).mbdy_name, "hub");
    EXPECT_EQ(c.ctr_fix0_input(1).disable_at, 10.0);
    EXPECT_EQ(c.ctr_fix0_input(1).enable_at, 20.0);

    ASSERT_EQ(c.nctr_fix1, 1);
    const auto& f1 = c.ctr_fix1_input(1);
    EXPECT_EQ(f1.node1, 11);  // "last" of the tower
    EXPECT_EQ(f1.node2, 3);   // 3.9 truncated
    EXPECT_EQ(f1.disable_at, 3.0);
    EXPECT_EQ(f1.enable_at, -1.0);
    // Both flags are left at 0 by the reader, as the input does not concern itself with the split
    // into bodies.
    EXPECT_EQ(f1.next_body1 + f1.next_body2, 0);

    ASSERT_EQ(c.nctr_fix2, 1);
    EXPECT_EQ(c.ctr_fix2_input(1).dofnr, (fixed_array<int, 3>{1, 0, 1}));  // 1.5 truncates to 1
    EXPECT_EQ(c.ctr_fix2_input(1).mbdy_nodenr, 1);
    ASSERT_EQ(c.nctr_fix3, 1);
    EXPECT_EQ(c.ctr_fix3_input(1).mbdy_nodenr, 11);
    ASSERT_EQ(c.nctr_fix4, 1);
    EXPECT_EQ(c.ctr_fix4_input(1).time, 2.0);  // the default ramp
    EXPECT_EQ(c.ctr_fix4_input(1).node1, 2);

    ASSERT_EQ(c.nctr_bea1, 1);
    const auto& b1 = c.ctr_bea1_input(1);
    EXPECT_EQ(b1.name, "shaft");
    EXPECT_EQ(b1.node2, 2);          // 2.9 truncated
    // Node numbers are truncated but the frame number is rounded, so the two conversions must not
    // be merged.
    EXPECT_EQ(b1.vector_frame, 2);   // 1.5 rounded
    EXPECT_EQ(b1.bearing_vector, (vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(b1.sensor_offset, 1.5707963267948966);
    ASSERT_EQ(c.nctr_bea2, 1);
    EXPECT_EQ(c.ctr_bea2_input(1).sensor_offset, 0.5);  // the later offset line
    EXPECT_EQ(c.ctr_bea2_input(1).enable_at, 5.0);
    ASSERT_EQ(c.nctr_bea3, 1);
    EXPECT_EQ(c.ctr_bea3_input(1).vector_frame, 1);
    EXPECT_EQ(c.ctr_bea3_input(1).bearing_vector, (vec3{0.0, 0.0, 1.0}));  // made a unit vector
    EXPECT_EQ(c.ctr_bea3_input(1).omegas, 1.25);
    ASSERT_EQ(c.nctr_bea4, 1);
    EXPECT_EQ(c.ctr_bea4_input(1).name, "cardan");

    // Library constraints are kept in a global list, apart from the other kinds in cinput.
    const auto& dlls = topologi_constraint_dll::constraint_dlls;
    ASSERT_EQ(topologi_constraint_dll::constraint_dll_count(dlls), 1);
    const auto& d = dlls(1);
    EXPECT_EQ(d.filename, "ctr.so");
    EXPECT_EQ(d.init_name, "Init_C");  // apostrophes keep the capitals
    EXPECT_EQ(d.update_name, "update");
    EXPECT_EQ(d.neq, 3);
    EXPECT_EQ(d.mbdy_nodes(1), -1);  // "last", resolved at set-up
    EXPECT_EQ(d.mbdy_names(2), "hub");
    EXPECT_EQ(d.mbdy_nodes(2), 2);
    // The text keeps its capitals, with one blank before each word and one at the end.
    EXPECT_EQ(d.user, " abc XY 12 ");

    // Every block's own success line, then the sub-block's.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               " Fix0 constraint input commands read with succes",
                               " Fix1 constraint input commands read with succes",
                               " fix2 constraint input commands read with succes",
                               " fix3 constraint input commands read with succes",
                               " fix4 constraint input commands read with succes",
                               " Bearing1 constraint input commands read with succes",
                               " bearing2 constraint input commands read with succes",
                               " bearing3 constraint input commands read with succes",
                               " bea4 constraint input commands read with succes",
                               " dll constraint input commands read with succes",
                               " constraint input commands read with succes",
                           }));
}

// An end line alone is a valid sub-block: it leaves the count at 0 and the list unallocated, so
// the count has to be looked at first.
TEST_F(ConstraintInput, EmptyAndRepeatedSubBlocks) {
    structure_test::captured_log log(dir);
    read("end constraint ;\n");
    EXPECT_EQ(cinput.nctr_fix0, 0);
    EXPECT_FALSE(cinput.ctr_fix0_input.allocated());
    EXPECT_EQ(log.count(" constraint input commands read with succes"), 1);
    // A second sub-block appends to the same lists, in input order.
    read("begin fix0 ;\nmbdy tower ;\nend fix0 ;\nend constraint ;\n");
    // Keywords match in capitals, "body" stands for "mbdy", and the name is stored in small
    // letters. A bare end closes the sub-block.
    read("BEGIN FIX0 ;\nBODY HUB ;\nEND FIX0 ;\nEND ;\n");
    ASSERT_EQ(cinput.nctr_fix0, 2);
    EXPECT_EQ(cinput.ctr_fix0_input(1).mbdy_name, "tower");
    EXPECT_EQ(cinput.ctr_fix0_input(2).mbdy_name, "hub");
}

TEST_F(ConstraintInput, UnknownLinesEndTheRun) {
    auto run = [&](const std::string& text) { read(text); };
    // The fix0 block before it is complete, although no main body "a" exists: the name is not
    // looked up while reading. Only "last" needs the main body at this point, as the final case of
    // this test shows.
    EXPECT_STRUCTURE_STOP(run("begin fix0 ;\nbody a ;\nend fix0 ;\nbegin fix5 ;\n"),
                          " *** ERROR *** Unknown begin command in topologi constraint. Line number: " + at_line(4),
                          "Masterfile name: ");
    // A body line is valid only inside a block, so here the first line already ends the run.
    EXPECT_STRUCTURE_STOP(run("body tower ;\n"), " *** ERROR ***  in command line " + at_line(1));
    // bearing4 does not take disable_at, although fix0 does. When the text ends inside a block,
    // the message gives the last line read.
    EXPECT_STRUCTURE_STOP(run("begin bearing4 ;\nname b ;\ndisable_at 3 ;\n"),
                          " *** ERROR ***  in command line " + at_line(3));
    // The end of the model file inside a block.
    EXPECT_STRUCTURE_STOP(run("begin fix1 ;\nmbdy1 tower 1 ;\n"), "End of file reached",
                          " *** ERROR ***  in command line " + at_line(2));
    // "last" for a main body not read yet.
    EXPECT_STRUCTURE_STOP(run("begin fix1 ;\nmbdy1 blade last ;\n"),
                          " *** ERROR *** Main body not found, name: blade");
}

// Each block closes properly but lacks something, and the check is made at its end line. For
// example, fix1 has no second node, bearing2 no name and bearing3 no omegas. A library block needs
// a positive neq, as many node lines as nbodies says, and no negative count.
TEST_F(ConstraintInput, IncompleteBlocksEndTheRun) {
    const struct {
        const char* block;
        const char* message;
    } cases[] = {
        {"begin fix0 ;\ndisable_at 1 ;\nend fix0 ;\n", "Not all needed Fix0 constraint"},
        {"begin fix1 ;\nmbdy1 tower 1 ;\nend fix1 ;\n", "Not all needed fix1 constraint"},
        {"begin fix2 ;\nmbdy tower ;\nend fix2 ;\n", "Not all needed fix2 constraint"},
        {"begin fix3 ;\ndof 1 1 1 ;\nend fix3 ;\n", "Not all needed fix3 constraint"},
        {"begin fix4 ;\nmbdy2 tower 1 ;\nend fix4 ;\n", "Not all needed fix4 constraint"},
        {"begin bearing1 ;\nname a ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nend ;\n", "Not all needed bearing1 constraint"},
        {"begin bearing2 ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nbearing_vector 0 0 0 1 ;\nend ;\n",
         "Not all needed bearing2 constraint"},
        {"begin bearing3 ;\nname a ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nbearing_vector 0 0 0 1 ;\nend ;\n",
         "Not all needed bearing3 constraint"},
        {"begin bearing4 ;\nname a ;\nmbdy1 tower 1 ;\nbearing_vector 0 0 0 1 ;\nend ;\n",
         "Not all needed bea4 constraint"},
        {"begin dll ;\nnbodies 0 ;\nend ;\n", "Not all needed dll constraint"},  // no equations
        {"begin dll ;\nneq -1 ;\nend ;\n", "Not all needed dll constraint"},
        {"begin dll ;\nneq 1 ;\nnbodies 2 ;\nmbdy_node tower 1 ;\nend ;\n", "Not all needed dll constraint"},
        {"begin dll ;\nneq 1 ;\nnesys -1 ;\nend ;\n", "Not all needed dll constraint"},
    };
    for (const auto& c : cases) {
        // The block is added to the failure text, since several cases share the same message.
        EXPECT_STRUCTURE_STOP(read(c.block), std::string(" *** ERROR *** ") + c.message + " commands present - error")
            << c.block;
    }
}

// Axes that give no bearing and node lines that the lists have no room for
// are refused where they are read.
TEST_F(ConstraintInput, RefusedAxesAndNodeLines) {
    // The first number of bearing_vector selects the frame, and 3 and -1 are refused. An axis of
    // length 0 or 1e-10 has no usable direction. Node lines need their count first and may not
    // exceed it; in the last case a second nbodies line makes no more room, so the line after it
    // is refused.
    const struct {
        const char* block;
        int line;
    } cases[] = {
        {"begin bearing1 ;\nname a ;\nbearing_vector 3 0 0 1 ;\n", 3},
        {"begin bearing2 ;\nbearing_vector -1 0 0 1 ;\n", 2},
        {"begin bearing4 ;\nbearing_vector 0 0 0 0 ;\n", 2},
        {"begin bearing3 ;\nbearing_vector 0 0 0 1e-10 ;\n", 2},
        {"begin dll ;\nneq 1 ;\nmbdy_node tower 1 ;\n", 3},                         // before its count
        {"begin dll ;\nnesys 1 ;\nesys_node a 1 ;\nesys_node b 1 ;\n", 4},            // beyond its count
        {"begin dll ;\nnbodies 1 ;\nmbdy_node tower 1 ;\nnbodies 2 ;\nbody_node hub 1 ;\n", 5},
    };
    for (const auto& c : cases)
        EXPECT_STRUCTURE_STOP(read(c.block), " *** ERROR ***  in command line " + at_line(c.line)) << c.block;
    // Small but not zero: taken, and made a unit vector by bearing3.
    structure_test::captured_log log(dir);
    // The vector (0, 3e-9, 0) becomes (0, 1, 0). omegas 0 counts as given: what matters is that
    // the line is there, not that its value differs from zero.
    read("begin bearing3 ;\nname a ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nbearing_vector 0 0 3e-9 0 ;\nomegas 0 ;\n"
         "end ;\nend ;\n");
    EXPECT_EQ(cinput.ctr_bea3_input(1).bearing_vector, (vec3{0.0, 1.0, 0.0}));
}

TEST_F(ConstraintInput, UserTextKeepsAtMost256Characters) {
    std::string words;
    // A blank and 6 characters make 7 per word, so 40 words give 280 and exceed the limit. 36
    // words fill 252, which puts the cut inside the 37th.
    for (int i = 0; i < 40; ++i) words += " word" + std::to_string(10 + i);  // 40 words of 6 characters
    structure_test::captured_log log(dir);
    // "id" and "user" set the same text. Neither block gives nbodies or nesys, so a positive neq
    // is enough for a block to be complete.
    read("begin dll ;\nneq 1 ;\nid" + words + " ;\nend ;\nbegin dll ;\nneq 2 ;\nuser ;\nend ;\nend ;\n");
    const auto& dlls = topologi_constraint_dll::constraint_dlls;
    ASSERT_EQ(topologi_constraint_dll::constraint_dll_count(dlls), 2);
    EXPECT_EQ(dlls(1).user.size(), 256u);
    EXPECT_EQ(dlls(1).user.substr(0, 15), " word10 word11 ");
    EXPECT_EQ(dlls(2).user, " ");  // the keyword alone: blank
}

}  // namespace
