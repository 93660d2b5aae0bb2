/*
 * Tests the reader of a visualization_profile sub-block, from its command lines to a filled
 * structure or a stopped run. The fixture writes the lines to a snippet file and hands it to the
 * reader. The type decides how many numbers a sec line gives, nsec sets the number of sections,
 * and sec lines fill them in order, so type must come before nsec and nsec before sec. The error
 * cases run in a child process whose log goes to standard error, where the messages are matched.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/topologi/topologi_visualization_profile.h"
#include "structure_test_support.h"

namespace {

using structure_test::at_line;
using structure_test::captured_log;
using structure_test::read_snippet;
using structure_test::scratch_dir;
using topologi_visualization_profile::visualization_profile_input_type;

class VisualizationProfile : public ::testing::Test {
protected:
    visualization_profile_input_type read(const std::string& lines) {
        visualization_profile_input_type vp;
        read_snippet(dir, lines, [&](masterfile_type*& mf) {
            topologi_visualization_profile::visualization_profile_input(mf, vp);
        });
        return vp;
    }
    scratch_dir dir;
};

TEST_F(VisualizationProfile, CylinderSections) {
    captured_log log(dir);
    const auto vp = read("type cylinder ;\nnsec 3 ;\nsec 0 6 ;\n\nsec 0.5 4.5 ;\nsec 1 3.87 ;\nend ;\n");
    EXPECT_EQ(vp.type, "cylinder");
    EXPECT_EQ(vp.nparam, 2);
    ASSERT_EQ(vp.nsec, 3);
    ASSERT_EQ(vp.sec.size(1), 3);
    EXPECT_EQ(vp.sec(2).param(1), 0.5);
    EXPECT_EQ(vp.sec(2).param(2), 4.5);
    EXPECT_EQ(vp.sec(3).param(2), 3.87);
    // A cylinder takes two numbers, so the third slot keeps its initial zero.
    EXPECT_EQ(vp.sec(3).param(3), 0.0);
    EXPECT_TRUE(vp.sec(1).defined);
    EXPECT_EQ(log.lines().back(), " visualization_profile read with succes");
}

// The count is rounded to the nearest whole number, 2.6 giving 3, and is not cut off to 2.
TEST_F(VisualizationProfile, BladeKeepsThreeNumbersAndRoundsTheCount) {
    const auto vp = read("type blade ;\nnsec 2.6 ;\nsec 0 1 2 99 ;\nsec 3 4 5 ;\nsec 6 7 8 ;\nend ;\n");
    EXPECT_EQ(vp.nparam, 3);
    ASSERT_EQ(vp.nsec, 3);
    EXPECT_EQ(vp.sec(1).param(3), 2.0);
    EXPECT_EQ(vp.sec(1).param(4), 0.0);  // a fourth number is not read
    EXPECT_EQ(vp.sec(3).param(1), 6.0);
}

// The second type line lowers nparam from 3 to 2 but neither clears the sections nor restarts
// their count, so sec 4 5 lands in section 2.
TEST_F(VisualizationProfile, SecondTypeLineKeepsTheSections) {
    const auto vp = read("type cube ;\nnsec 2 ;\nsec 1 2 3 ;\ntype cylinder ;\nsec 4 5 ;\nend ;\n");
    EXPECT_EQ(vp.type, "cylinder");
    EXPECT_EQ(vp.nparam, 2);
    EXPECT_EQ(vp.sec(1).param(3), 3.0);
    EXPECT_EQ(vp.sec(2).param(2), 5.0);
}

// Each error ends the run; none hands the rest of the sub-block back to the
// main-body reader.
TEST_F(VisualizationProfile, ErrorsStopTheRun) {
    const auto closing = [](int line) { return "*** ERROR ***  in command line " + at_line(line) + "  Masterfile name: "; };
    auto type = [&] { read("type sphere ;\nnsec 2 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(type(), closing(1), " type not recognized", closing(1), "\n1\n");
    auto nsec_first = [&] { read("nsec 2 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(nsec_first(),
                          "*** ERROR ***  in visualization_profile command - type not specifyed before nsec\n1\n");
    auto one_section = [&] { read("type cylinder ;\nnsec 1.4 ;\nsec 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(one_section(),
                          "*** ERROR *** Number of visualization_profile sections less than 2, line not defined!",
                          closing(2));
    auto sec_first = [&] { read("sec 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(sec_first(),
                          "*** ERROR ***  in visualization_profile command - nsec not specifyed before sec\n1\n");
    auto too_many = [&] { read("type cylinder ;\nnsec 3 ;\nsec 0 1 ;\nsec 0 1 ;\nsec 0 1 ;\nsec 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(too_many(), "*** ERROR *** In visualization_profile, more sections defined than nsec=" +
                                          at_line(3),
                          closing(6));
    // Two of three sections are given, a shortage that can only be known at the end line.
    auto missing = [&] { read("type cylinder ;\nnsec 3 ;\nsec 0 1 ;\nsec 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(missing(), "*** ERROR *** Not all needed visualization_profile commands present - error");
    // A count that no sub-block could fill is refused at the end, without
    // storing sections that were never given.
    auto huge = [&] { read("type cylinder ;\nnsec 2e9 ;\nsec 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(huge(), "*** ERROR *** Not all needed visualization_profile commands present - error");
    auto no_nsec = [&] { read("type cylinder ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(no_nsec(), "*** ERROR *** Not all needed visualization_profile commands present - error");
    auto unknown = [&] { read("type cylinder ;\nradius 3 ;\n"); };
    EXPECT_STRUCTURE_STOP(unknown(), closing(2), "\n1\n");
    // Without an end line the reader runs out of text, and the error names the last line that was
    // read.
    auto end_of_file = [&] { read("type cylinder ;\n"); };
    EXPECT_STRUCTURE_STOP(end_of_file(), "End of file reached", closing(1));
}

}  // namespace
