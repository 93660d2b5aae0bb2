/*
 * Feeds short c2_def sub-blocks to the reader and checks either the centre line it returns or the
 * messages with which it ends the run. Good blocks go through read() in this process; bad ones go
 * through expect_stop(), which runs the same read() in a child process and then examines the log.
 * The tests cover the section table, the conversion of twist, the length of the polyline and its
 * lower limit, and a list of malformed blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/topologi/topologi_c2def.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::captured_log;
using topologi_test::snippet_reader;
namespace c2d = topologi_c2def;

class C2defInput : public topologi_test::topologi_fixture {
protected:
    // Reads the sub-block that follows the begin line of the snippet.
    c2def_input_type read(const std::string& body) {
        snippet_reader r(dir.write("m.wmx", "begin c2_def ;\n" + body));
        c2def_input_type c2;
        // The name only serves the messages here, such as the one for two sections at the same
        // point.
        c2d::c2_def_input(r.mf, c2, "blade1");
        return c2;
    }
    // The reader ends the run with exit status 1; the log then holds `lines`,
    // in this order.
    void expect_stop(const std::string& body, const std::vector<std::string>& lines) {
        // EXPECT_EXIT runs read() in a child process, so its result is lost to this one and only
        // the log can be examined. The capture must be in place before the child starts.
        captured_log log(dir);
        EXPECT_EXIT(read(body), ::testing::ExitedWithCode(1), "");
        topologi_test::expect_lines_in_order(log.text(), lines);
        EXPECT_EQ(log.count("read with succes"), 0);
    }
    static std::string location(int line) { return topologi_test::command_line_error_at(line); }
};

// Section 1 is given twice and the later row counts. Words after the fifth number are ignored, the
// end line matches in capitals, and the nsec 99 behind it is not read.
TEST_F(C2defInput, RowsInAnyOrderLastLineWinsTwistInRadians) {
    captured_log log(dir);
    const c2def_input_type c2 = read(
        "  nsec 2.5 ;\n"
        "\n"
        "  ; a comment line\n"
        "  sec 3 4 0 3 90 extra words ;\n"
        "  sec 1 9 9 9 9 ;\n"
        "  sec 2 0 0 3 0 ;\n"
        "  sec 1 0 0 0 -45 ;\n"
        "END C2_DEF ;\n"
        "  nsec 99 ;\n");
    ASSERT_EQ(c2.nsec, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(c2.sec(1).x, 0.0);
    EXPECT_EQ(c2.sec(1).twist, -45 * 0.017453292519943295);
    EXPECT_EQ(c2.sec(3).x, 4.0);
    EXPECT_EQ(c2.sec(3).z, 3.0);
    EXPECT_EQ(c2.sec(3).twist, 1.5707963267948966);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(c2.sec(i).defined);
    EXPECT_FALSE(c2.splines_built);
    EXPECT_EQ(c2.nintervals, 0);
    EXPECT_EQ(log.count("topologi_c2def_inputs read with succes"), 1);
    EXPECT_EQ(log.count("*** ERROR"), 0);
    // From (0, 0, 0) to (0, 0, 3) to (4, 0, 3): 3 + 4 = 7.
    EXPECT_EQ(c2d::get_mbdy_total_length(c2), 7.0);
}

TEST_F(C2defInput, SecondNsecLineStartsTheTableAgain) {
    const c2def_input_type c2 = read(
        "nsec 3 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 3 0 0 2 0 ;\n"
        "nsec 2.4 ;\nsec 1 0 0 5 0 ;\nsec 2 0 0 7 0 ;\nend c2_def ;\n");
    ASSERT_EQ(c2.nsec, 2);
    EXPECT_EQ(c2.sec(1).z, 5.0);
    EXPECT_EQ(c2.sec(2).z, 7.0);
    // The second nsec line discards the three rows already read, even with the same count, so the
    // block is incomplete at its end.
    expect_stop("nsec 3 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 3 0 0 2 0 ;\nnsec 3 ;\nend c2_def ;\n",
                {"*** ERROR *** Not all needed topologi_c2def_input commands present - error"});
}

// A length of exactly 1.0e-7 is accepted; three equal points have length 0 and are refused.
TEST_F(C2defInput, LengthThresholdIsInclusive) {
    const c2def_input_type c2 = read("nsec 2 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1.0e-7 0 ;\nend ;\n");
    EXPECT_EQ(c2d::get_mbdy_total_length(c2), 1.0e-7);
    expect_stop("nsec 3 ;\nsec 1 5 5 5 0 ;\nsec 2 5 5 5 0 ;\nsec 3 5 5 5 0 ;\nend ;\n",
                {"*** ERROR *** In c2_def, length of structure less than 1.000000000000000E-007  - error?"});
}

// One section or none has no segment, so the length is 0.
TEST_F(C2defInput, TotalLengthOfThePolyline) {
    using topologi_test::make_c2;
    EXPECT_EQ(c2d::get_mbdy_total_length(make_c2({{0, 0, 0, 0}, {0, 0, 3, 0}, {4, 0, 3, 0}})), 7.0);
    EXPECT_EQ(c2d::get_mbdy_total_length(make_c2({{1, 2, 3, 0}})), 0.0);
    EXPECT_EQ(c2d::get_mbdy_total_length(c2def_input_type{}), 0.0);
}

// Each bad sub-block ends the run after its lines; none leaves a centre line
// half read for the main-body reader to go on with.
TEST_F(C2defInput, BadSubBlocksStopTheRun) {
    struct bad_case {
        std::string body;
        std::vector<std::string> lines;
    };
    const std::vector<bad_case> cases = {
        {"nsec 1 ;\n", {"*** ERROR *** Number of c2_def sections less than 2, line not defined!", location(2)}},
        {"nsec -4 ;\n", {"*** ERROR *** Number of c2_def sections less than 2, line not defined!", location(2)}},
        {";\nsec 1 0 0 0 0 ;\n", {"*** ERROR ***  in topologi_c2_input command - nsec not specifyed before sec"}},
        {"nsec 3 ;\nsec 4 0 0 1 0 ;\n",
         {"*** ERROR *** In c2_def, more sections defined than nsec=           3", location(3)}},
        {"nsec 3 ;\nsec 0.4 0 0 1 0 ;\n", {"*** ERROR *** In c2_def, section number less than 1:", location(3)}},
        {"nsec 3 ;\nsec -2 0 0 1 0 ;\n", {"*** ERROR *** In c2_def, section number less than 1:", location(3)}},
        {"nsec 3 ;\nsec 1 0 0 0 0 ;\nsec 3 0 0 2 0 ;\nend c2_def ;\n",
         {"*** ERROR *** Not all needed topologi_c2def_input commands present - error"}},
        {"end c2_def ;\n", {"*** ERROR *** Not all needed topologi_c2def_input commands present - error"}},
        {"nsec 3 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 3 0 0 1 0 ;\nend c2_def ;\n",
         {"*** ERROR *** In c2_def of main body blade1, section           3  lies at the point of section           2",
          location(6)}},
        {"nsec 2 ;\nnsecs 3 ;\n", {location(3)}},
        {"nsec 2 ;\nsec 1 0 0 0 0 ;\n", {"*** INFO *** End of file reached.", location(3)}},
        {"nsec 2 ;\nsec 1 0 0 ;\n", {"Expected 5 parameters, but received 3", "Error reading parameters"}},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.body);
        expect_stop(c.body, c.lines);
    }
}

}  // namespace
