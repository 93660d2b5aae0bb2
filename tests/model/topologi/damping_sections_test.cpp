/*
 * Feeds small text blocks to the distributed damping reader and checks the sections it stores, the
 * damping coefficients it then gives each element, and the messages and exit code for bad blocks.
 * Good blocks go through the fixture's read to a damping_input_type, which
 * get_damping_data_section turns into a 2 x 3 coefdp per element. That call leaves its place along
 * the main body in sec0 and isec0, namespace state outside the arguments, so elements are asked
 * for in order from 1. Bad blocks end the process, so they run in a child process and are judged
 * by their log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/topologi/topologi_timoschenko.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::captured_log;
using topologi_test::snippet_reader;
namespace tt = topologi_timoschenko;

class DampingSections : public topologi_test::topologi_fixture {
protected:
    // The begin line is put in front of the body, so body line n is line n + 1 of the file. The
    // numbers passed to location count from the file: 3 means the second line of the body.
    damping_input_type read(const std::string& body) {
        snippet_reader r(dir.write("m.wmx", "begin damping_posdef_distributed ;\n" + body));
        damping_input_type d;
        tt::damping_input(r.mf, d);
        return d;
    }
    // EXPECT_EXIT runs read in a child process, whose memory changes never reach this one. The log
    // is therefore set up before the child starts and read after it has ended. The empty pattern
    // accepts whatever goes to stderr, leaving the wording to the log check.
    void expect_stop(const std::string& body, const std::vector<std::string>& lines) {
        captured_log log(dir);
        EXPECT_EXIT(read(body), ::testing::ExitedWithCode(1), "");
        topologi_test::expect_lines_in_order(log.text(), lines);
    }
    static std::string location(int line) { return topologi_test::command_line_error_at(line); }
};

// Copies a 0-based vector into the 1-based array that the section routine takes; the values are
// relative node positions, rising from 0 to 1.
farray<double, 1> nodes(const std::vector<double>& r) {
    farray<double, 1> rr;
    rr.allocate(static_cast<int>(r.size()));
    for (int i = 1; i <= rr.size(1); ++i) rr(i) = r[static_cast<std::size_t>(i - 1)];
    return rr;
}

// The second members of the elements of a main body, element after element.
std::vector<double> second_members(const damping_input_type& d, const std::vector<double>& r, int k = 1) {
    // Neighbouring entries of r bound one element, so n nodes give n - 1 results. The loop must
    // rise from 1, because an element's start value comes from the state left by the one before
    // it.
    const farray<double, 1> rr = nodes(r);
    std::vector<double> out;
    for (int e = 1; e + 1 <= rr.size(1); ++e) {
        element_section_type sec;
        // The main-body values are all 9, so any that leaked into the result in place of the
        // section values would show up.
        tt::get_damping_data_section(&d, fixed_array<double, 6>{9, 9, 9, 9, 9, 9}, "pos", rr, e, sec);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(sec.coefdp(1, j), 0.0);
        out.push_back(sec.coefdp(2, k));
    }
    return out;
}

// The blank line, the comment line and the words after the fourth number must all be skipped
// without counting as rows or errors.
const char* three_rows =
    "  nsec 3 ;\n"
    "  sec 0 0.001 0.001 0.001 ;\n"
    "\n"
    "  ; comment\n"
    "  sec 30 0.002 0.002 0.002 extra words ;\n"
    "  sec 60 0.004 0.004 0.004 ;\n"
    "end damping_posdef_distributed ;\n";

TEST_F(DampingSections, SectionsAlongTheMainBody) {
    captured_log log(dir);
    const damping_input_type d = read(three_rows);
    ASSERT_EQ(d.nsec, 3);
    // Positions are divided by the last one: 0, 30 and 60 become 0, 0.5 and 1.
    EXPECT_EQ(d.sec(1).z, 0.0);
    EXPECT_EQ(d.sec(2).z, 0.5);
    EXPECT_EQ(d.sec(3).z, 1.0);
    EXPECT_EQ(d.sec(3).coef(2), 0.004);
    EXPECT_EQ(log.count("damping_posdef_dist input commands read with succes"), 1);

    // Elements between the sections: means of the end values on the lines between them.
    const std::vector<double> even = second_members(d, {0, 0.25, 0.5, 0.75, 1}, 3);
    // The end values are 0.001, 0.0015, 0.002, 0.003 and 0.004; the first mean is (0.001 + 0.0015)
    // / 2 = 0.00125.
    const double want_even[] = {0.00125, 0.00175, 0.0025, 0.0035};
    ASSERT_EQ(even.size(), 4u);
    for (int e = 0; e < 4; ++e) EXPECT_NEAR(even[static_cast<std::size_t>(e)], want_even[e], 1e-15);

    // The second element holds the section at 0.5: its end value lies on the
    // line from (0.4, 0.0018) to (1, 0.004), not on the section's value.
    const std::vector<double> spans = second_members(d, {0, 0.4, 0.8, 1});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0], 0.0014, 1e-15);
    // The end value at 0.8 is 0.0018 + 0.4 / 0.6 * 0.0022 = 0.0032667; interpolating between the
    // sections themselves would give 0.0032.
    EXPECT_NEAR(spans[1], (0.0018 + 0.0018 + 0.4 / 0.6 * 0.0022) / 2, 1e-15);
    EXPECT_NEAR(spans[1], 0.00253333, 5e-9);
    EXPECT_NEAR(spans[2], 0.00363333, 5e-9);
    // The walk state after the last element: its end and its end values.
    EXPECT_EQ(tt::sec0.z, 1.0);
    EXPECT_NEAR(tt::sec0.coef(1), 0.004, 1e-15);
    EXPECT_EQ(tt::isec0, 1);

    // An element that ends on a section takes that section's value at its end.
    const std::vector<double> on = second_members(d, {0, 0.5, 1});
    // The earlier walk left sec0 at z = 1, so element 1 must start afresh from the first section
    // to give 0.001 here.
    EXPECT_NEAR(on[0], (0.001 + 0.002) / 2, 1e-15);
    EXPECT_NEAR(on[1], (0.002 + 0.004) / 2, 1e-15);
}

TEST_F(DampingSections, OneSectionForTheWholeMainBody) {
    const damping_input_type d = read("nsec 1 ;\nsec 25 0.5 0.6 0.7 ;\nend ;\n");
    EXPECT_EQ(d.sec(1).z, 25.0);  // kept as read
    const farray<double, 1> rr = nodes({0, 0.3, 1});
    // With a single section there is nothing to interpolate, so both elements get its coefficients
    // unchanged, whatever their length.
    for (int e = 1; e <= 2; ++e) {
        element_section_type sec;
        tt::get_damping_data_section(&d, fixed_array<double, 6>{}, "kbw", rr, e, sec);
        EXPECT_EQ(sec.coefdp(1, 1), 0.0);
        EXPECT_EQ(sec.coefdp(2, 1), 0.5);
        EXPECT_EQ(sec.coefdp(2, 2), 0.6);
        EXPECT_EQ(sec.coefdp(2, 3), 0.7);
    }
    // A fractional count is rounded, with 2.5 going up to 3, so three rows are needed to complete
    // the block.
    EXPECT_EQ(read("nsec 2.5 ;\nsec 0 1 1 1 ;\nsec 1 1 1 1 ;\nsec 2 1 1 1 ;\nend ;\n").nsec, 3);
    // A first position of -0.000001 is still within the tolerance and is scaled like the others:
    // divided by 2 it gives -0.0000005.
    EXPECT_EQ(read("nsec 2 ;\nsec -0.000001 1 1 1 ;\nsec 2 1 1 1 ;\nend ;\n").sec(1).z, -0.0000005);
}

TEST_F(DampingSections, MainBodyValuesWithoutSections) {
    element_section_type sec;
    tt::get_damping_data_section(nullptr, fixed_array<double, 6>{1, 2, 3, 4, 5, 6}, "pos", nodes({0, 1}), 1, sec);
    const double want[] = {1, 4, 2, 5, 3, 6};  // storage order of the 2 x 3 array
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sec.coefdp.data()[i], want[i]);
}

TEST_F(DampingSections, ShearCentreClearedUnderMassAndStiffnessProportionalDamping) {
    struct shear_case {
        const char* type;
        double xsc, ysc;
        double want_x, want_y;
        int warnings_x, warnings_y;
    };
    // The limit applies to the absolute offset of each axis separately: 1.0e-8 is kept, while
    // 2.0e-8 and -3.0e-8 are cleared. Under "pos" even an offset of 1 stays.
    const std::vector<shear_case> cases = {
        {"kbw", 2.0e-8, 0.0, 0.0, 0.0, 1, 0},
        {"kbw", 1.0e-8, -3.0e-8, 1.0e-8, 0.0, 0, 1},
        {"pos", 2.0e-8, 1.0, 2.0e-8, 1.0, 0, 0},
    };
    for (const shear_case& c : cases) {
        captured_log log(dir);
        element_section_type sec;
        sec.xsc = c.xsc;
        sec.ysc = c.ysc;
        tt::get_damping_data_section(nullptr, fixed_array<double, 6>{}, c.type, nodes({0, 1}), 1, sec);
        EXPECT_EQ(sec.xsc, c.want_x);
        EXPECT_EQ(sec.ysc, c.want_y);
        EXPECT_EQ(log.count("*** WARNING *** Shear center x location not in elastic center, set to zero internally!"),
                  c.warnings_x);
        EXPECT_EQ(log.count("*** WARNING *** Shear center y location not in elastic center, set to zero internally!"),
                  c.warnings_y);
        // This advice line follows each axis warning, so its count is the sum of both.
        EXPECT_EQ(log.count("                To avoid this limitation use DAMPING_POSDEF instead!"),
                  c.warnings_x + c.warnings_y);
    }
}

TEST_F(DampingSections, BadSubBlocksStopTheRun) {
    struct bad_case {
        std::string body;
        std::vector<std::string> lines;
    };
    // Where the stop is reported depends on the check. Surplus rows and a last position not above
    // zero stop at the row itself, but equal positions are found only at the end line, after the
    // success message has been logged. The value -0.0000011 lies just past the tolerance for the
    // first row, while -0.0000008 passes it, which lets the last case get as far as the check on
    // the last row.
    const std::vector<bad_case> cases = {
        {"nsec 0 ;\nsec 0 1 1 1 ;\n", {"*** ERROR *** More input sections rows than specified in nsec", location(3)}},
        {"nsec 3 ;\nsec 0 1 1 1 ;\nsec 1 1 1 1 ;\nsec 2 1 1 1 ;\nsec 3 1 1 1 ;\n",
         {"*** ERROR *** More input sections rows than specified in nsec", location(6)}},
        {"nsec 2 ;\nsec -0.0000011 1 1 1 ;\n",
         {"*** ERROR *** Z in damping_posdef_dist element section 1 <0.0 - Error", location(3)}},
        {"nsec 3 ;\nsec 0 1 1 1 ;\nsec 10 1 1 1 ;\nsec 10 1 1 1 ;\nend ;\n",
         {"*** ERROR **** Z in damping_posdef_dist element section data not continously increasing - Error",
          "damping_posdef_dist input commands read with succes", location(6)}},
        {"sec 0 1 1 1 ;\n",
         {"*** ERROR *** Error in damping_posdef_dist element data command - ndata not specifyed before data",
          location(2)}},
        {"sec 0 1 ;\n", {"Expected 4 parameters, but received 2", "Error reading parameters"}},
        {"nsec 3 ;\nsec 0 1 1 1 ;\nsec 1 1 1 1 ;\nend ;\n",
         {"*** ERROR *** Not all needed damping_posdef_dist commands present - error"}},
        {"end ;\n", {"*** ERROR *** Not all needed damping_posdef_dist commands present - error"}},
        {"nsec 2 ;\nnsecs 3 ;\n", {location(3)}},
        {"nsec 2 ;\nsec 0 1 1 1 ;\n", {"*** INFO *** End of file reached.", location(3)}},
        {"nsec 2 ;\nsec 0 1 1 1 ;\nsec 1 1 1 1 ;\nnsec 2 ;\nend ;\n",
         {"*** ERROR *** Second nsec command in damping_posdef_dist element data", location(5)}},
        {"nsec 2 ;\nsec -0.0000008 1 1 1 ;\nsec 0 1 1 1 ;\nend ;\n",
         {"*** ERROR *** Last Z in damping_posdef_dist element section data not above 0.0 - Error", location(4)}},
    };
    for (const bad_case& c : cases) {
        // All cases fail at the same source line, so the trace prints the body to tell them apart.
        SCOPED_TRACE(c.body);
        expect_stop(c.body, c.lines);
    }
}

}  // namespace
