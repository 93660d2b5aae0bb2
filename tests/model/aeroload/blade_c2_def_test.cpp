// The blade_c2_def block and the blade centre-line geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/blade_c2_def.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using test_support::scratch_dir;

// Holds a model file written into the scratch folder together with the reading state the block
// reader needs. mf points at the object's own main, so a copied snippet would still point into the
// first one.
struct snippet {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("c2.wmx", text);
        main.unit = 97961;
        units::open(main.unit, main.name, units::action::read);
        // Takes the begin line before the reader under test is called, which then goes on from the
        // line after it.
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
    // Reads one more line and returns its first word, or an empty string for a line without words.
    // The tests use it to see at which line the reader stopped.
    std::string next_word() {
        command_words_type w;
        genout_tools::readline(mf, line, 0);
        genout_tools::getwords(line(1), w, mf);
        return w.nwords > 0 ? w.word_vec(1) : "";
    }
};

class BladeC2 : public ::testing::Test {
protected:
    void SetUp() override { global_vars::global_vars_init(); }
    scratch_dir dir;
};

TEST_F(BladeC2, SameSectionsForEveryBlade) {
    test_support::captured_log log(dir, 97962);
    // Blade 0 stands for all blades, so the one list below must reach all three. The sections come
    // out of order, with a blank line and a fractional number among them.
    snippet s(dir, "begin blade_c2_def ;\n blade 0 5 ;\n"
                   " sec 1 0 0 0 90 ;\n sec 2 0 0 10 0 ;\n sec 2.5 0 0 20 0 ;\n sec 4 0 0 30 0 ;\n sec 5 0 0 40 0 ;\n"
                   "\n sec 3 0 0 20 0 ;\nend blade_c2_def ;\n");
    blade_c2_def::blade_c2_input(s.mf, 3);
    // The loop indexes blades 1 to 3, so a wrong size has to end the test here.
    ASSERT_EQ(blade_c2_def::bc2_input.c2di.size(1), 3);
    for (int b = 1; b <= 3; ++b) {
        const blade_c2_input_type& c = blade_c2_def::bc2_input.c2di(b);
        EXPECT_EQ(c.nsec, 5);
        EXPECT_DOUBLE_EQ(c.sec(3).z, 20.0);
        // Twist is given in degrees and stored in radians: 90 becomes pi/2.
        EXPECT_DOUBLE_EQ(c.sec(1).twist, 3.141592653589793 / 2);
        // Reading leaves the splines unbuilt; the first position request builds them.
        EXPECT_FALSE(c.splines_ready);
    }
    EXPECT_EQ(log.count("blade_c2_inputs read with succes"), 1);
}

TEST_F(BladeC2, IncompleteAndRefusedLines) {
    struct c2_case {
        std::string lines;
        const char* message;
    };
    // Each case expects one message, so a text that gives two messages is listed twice. The rotor
    // has two blades here, which makes blade 3 invalid and leaves the first case incomplete with
    // blade 1 alone.
    const c2_case cases[] = {
        {" blade 1 4 ;\n sec 1 0 0 0 0 ;\n sec 2 0 0 1 0 ;\n sec 3 0 0 2 0 ;\n sec 4 0 0 3 0 ;\n",
         "*** ERROR *** Not all needed blade_c2_input commands present - error"},
        {" blade 1 3 ;\n", "Number of blade_c2_def sections less than 4, problems with akima splimes will occur!"},
        {" blade 3 4 ;\n", "*** ERROR *** Error in command line "},
        {" blade 1 4 ;\n sec 5 0 0 0 0 ;\n", "*** ERROR *** Error in command line "},
        {" nsec 4 ;\n", "*** ERROR *** Error in command line "},
        // A section count that could never be given, refused before the sections are sized.
        {" blade 1 2147483647 ;\n", "\n 2147483647 blade_c2_def sections, at most 10000 are allowed\n"},
        {" blade 3 4 ;\n", "\n Blade number 3 is not a blade of the rotor (0 for all, 1 to 2)\n"},
        {" blade 1 4 ;\n sec 5 0 0 0 0 ;\n", "\n Section number 5 outside the sections given on the blade line\n"},
    };
    for (const c2_case& c : cases) {
        test_support::captured_log log(dir, 97963);
        snippet s(dir, "begin blade_c2_def ;\n" + c.lines + "end blade_c2_def ;\nnext ;\n");
        blade_c2_def::blade_c2_input(s.mf, 2);
        EXPECT_TRUE(log.has(c.message)) << c.lines << log.text();
        // In spite of the errors the reader has gone on to the end line, so the next line read is
        // the one after the block.
        EXPECT_EQ(s.next_word(), "next");
    }
    // A sec line before any blade line ends the reader at once.
    test_support::captured_log log(dir, 97964);
    snippet s(dir, "begin blade_c2_def ;\n sec 1 0 0 0 0 ;\n blade 1 4 ;\nend blade_c2_def ;\n");
    blade_c2_def::blade_c2_input(s.mf, 1);
    EXPECT_TRUE(log.has("*** ERROR *** Error in blade_c2_input command - blade command not specifyed before sec"));
    // The reader stopped at the sec line, so the blade line after it is still unread.
    EXPECT_EQ(s.next_word(), "blade");
    // The end of the model file ends the block.
    test_support::captured_log log2(dir, 97965);
    snippet e(dir, "begin blade_c2_def ;\n blade 1 4 ;\n");
    blade_c2_def::blade_c2_input(e.mf, 1);
    EXPECT_EQ(log2.count("*** ERROR *** Error in command line "), 1);
}

// Builds a blade along the z axis with constant twist, converted from degrees to radians. A sign
// of -1 turns it round: z 40 becomes -40.
blade_c2_input_type straight_blade(double sign, double twist_deg, std::initializer_list<double> zs) {
    blade_c2_input_type b;
    b.nsec = static_cast<int>(zs.size());
    b.sec.allocate(b.nsec);
    int i = 0;
    for (double z : zs) b.sec(++i) = blade_c2_section_type{0.0, 0.0, sign * z, twist_deg * 0.017453292519943295, true};
    return b;
}

TEST_F(BladeC2, StraightBladeGeometry) {
    blade_c2_input_type b = straight_blade(1.0, 0.0, {0, 10, 20, 30, 40});
    vec3 p;
    mat33 m;
    blade_c2_def::get_blade_pos(b, 0.5, p);
    EXPECT_TRUE(b.splines_ready);
    EXPECT_NEAR(p(3), 20.0, 1e-12);
    // Beyond the tip the position is extrapolated: 1.1 of a length of 40 gives 44.
    blade_c2_def::get_blade_pos(b, 1.1, p);
    EXPECT_NEAR(p(3), 44.0, 1e-12);
    blade_c2_def::get_blade_posnorientation(b, 0.3, p, m);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), i == j ? 1.0 : 0.0, 1e-12);

    blade_c2_input_type t = straight_blade(1.0, 90.0, {0, 10, 20, 30, 40});
    blade_c2_def::get_blade_posnorientation(t, 0.7, p, m);
    // Each inner list is one column of m, hence the swapped indices in the comparison. A twist of
    // 90 degrees turns the x axis to y and the y axis to -x.
    const double cols[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m(i, j), cols[j - 1][i - 1], 1e-12);

    blade_c2_input_type d = straight_blade(-1.0, 0.0, {0, 10, 20, 30, 40});
    blade_c2_def::get_blade_posnorientation(d, 0.5, p, m);
    // The third column follows the blade, here -z. The first column changes sign with it, which
    // keeps the system right-handed.
    const double dcols[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m(i, j), dcols[j - 1][i - 1], 1e-12);

    // Uneven spacing shows that the argument is a fraction of the length and not of the section
    // count: 0.75 of 40 is 30, while counting sections would give 32.5.
    blade_c2_input_type u = straight_blade(1.0, 5.0, {0, 10, 30, 40});
    blade_c2_def::get_blade_pos(u, 0.75, p);
    EXPECT_NEAR(p(3), 30.0, 1e-12);
    double tw = 0.0;
    blade_c2_def::get_blade_twist(u, 1.0, tw);
    EXPECT_DOUBLE_EQ(tw, 5.0 * 0.017453292519943295);

    // The third column is the unit vector along the given direction, so the length 5 drops out.
    blade_c2_def::get_orientation_thetaz(vec3{0.0, 5.0, 0.0}, 0.0, m);
    const double tcols[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m(i, j), tcols[j - 1][i - 1], 1e-15);
}

}  // namespace
