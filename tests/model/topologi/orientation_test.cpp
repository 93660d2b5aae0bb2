/*
 * Feeds short command texts to the parsers for base entries, relative entries and the whole
 * orientation sub-block, and checks the entries they fill, the log lines they write and the errors
 * that stop them. A snippet goes through read_snippet, which hands a masterfile pointer to a
 * lambda calling the parser; the lambda writes into an entry owned by the caller. Main bodies live
 * in the global structure input, so a test that uses the node word "last" must register its main
 * body before parsing. Expected rotations come from closed half-angle values or from products of
 * reference matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_calls.h"
#include "model/topologi/topologi_orientation.h"
#include "model/topologi/topologi_orientation_base.h"
#include "model/topologi/topologi_orientation_relative.h"
#include "structure_test_support.h"
#include "tests/support/rotation_reference.h"

namespace {

using structure_test::at_line;
using structure_test::captured_log;
using structure_test::read_snippet;
using structure_test::scratch_dir;
using topologi_typesnvars::ori_base_input_type;
using topologi_typesnvars::ori_rel_input_type;
using topologi_typesnvars::orientation_input_type;

// Turns degrees into radians. Quaternions hold half angles, so a turn of 30 degrees is checked
// against cos(15 * deg) and sin(15 * deg).
constexpr double deg = 3.141592653589793 / 180.0;

using test_support::mul;
using test_support::rx;
using test_support::ry;
using test_support::rz;

// The fixed array counts from 1 and holds the scalar part first, so e(1) is compared with e0. The
// comparison is by component: a quaternion with all signs flipped describes the same rotation but
// fails here.
void expect_quaternion(const fixed_array<double, 4>& e, double e0, double e1, double e2, double e3) {
    EXPECT_NEAR(e(1), e0, 1e-14);
    EXPECT_NEAR(e(2), e1, 1e-14);
    EXPECT_NEAR(e(3), e2, 1e-14);
    EXPECT_NEAR(e(4), e3, 1e-14);
}

// Compares by way of the matrix utils::camat builds from the parameters, so a chain of rotations
// can be checked against a matrix product without working out its quaternion by hand.
void expect_matrix(const fixed_array<double, 4>& e, const mat33& expected) {
    mat33 a;
    utils::camat(e, a);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), expected(i, j), 1e-14) << i << "," << j;
}

// Holds the scratch folder and the parse helpers. The structure input is a global, so it is reset
// before and after each test; main bodies added by one test would otherwise be found by name
// lookups in the next.
class Orientation : public ::testing::Test {
protected:
    void SetUp() override {
        structure_test::reset_structure();
        global_vars::global_vars_init();
    }
    void TearDown() override { structure_test::reset_structure(); }

    // Parses one base entry. The text starts after the "begin base ;" line, which the sub-block
    // parser consumes, and must run to its own "end" line. The entry is filled through the
    // reference captured by the lambda and then returned.
    ori_base_input_type base(const std::string& lines) {
        ori_base_input_type e;
        read_snippet(dir, lines, [&](masterfile_type*& mf) { topologi_orientation_base::orientation_base_input(mf, e); });
        return e;
    }
    // Same path for a relative entry. A text that says "last" for a node needs an earlier
    // main_body call for that name, since the node count is looked up while the line is read.
    ori_rel_input_type relative(const std::string& lines) {
        ori_rel_input_type e;
        read_snippet(dir, lines,
                     [&](masterfile_type*& mf) { topologi_orientation_relative::orientation_relative_input(mf, e); });
        return e;
    }
    // A main body of the given node count in the structure input.
    void main_body(const std::string& name, int nnodes) {
        // Created on first use only, so several calls in one test add to the same structure input
        // instead of replacing it.
        if (!topologi_typesnvars::structure_input)
            topologi_typesnvars::structure_input = std::make_unique<topologi_typesnvars::structure_input_type>();
        auto& s = *topologi_typesnvars::structure_input;
        // Must come before the two assignments: they write to the entry that nmain_body indexes
        // after the list has grown.
        topologi_calls::inc_main_body(s);
        s.main_body(s.nmain_body).name = name;
        s.main_body(s.nmain_body).nnodes = nnodes;
    }
    scratch_dir dir;
};

// ---- Rotations

TEST_F(Orientation, EulerAngleLinesComposeAboutTheRotatedAxes) {
    // With c = s = sqrt(0.5), (c, s, 0, 0) times (c, 0, s, 0) is (cc, sc, cs, ss), so all four
    // parts are 0.5. Multiplying in the reverse order would make the last part -0.5, which is how
    // the check catches a wrong order.
    const auto two_lines = base("body a ;\ninipos 0 0 0 ;\nbody_eulerang 90 0 0 ;\nbody_eulerang 0 90 0 ;\nend ;\n");
    const auto one_line = base("body a ;\ninipos 0 0 0 ;\nbody_eulerang 90 90 0 ;\nend ;\n");
    expect_quaternion(two_lines.eulerpar, 0.5, 0.5, 0.5, 0.5);
    expect_quaternion(one_line.eulerpar, 0.5, 0.5, 0.5, 0.5);
    expect_matrix(one_line.eulerpar, mul(rx(90 * deg), ry(90 * deg)));

    // The mbdy_ spelling of the keyword is accepted as well, and leading zero angles leave a pure
    // z rotation.
    const auto z30 = base("mbdy a ;\ninipos 0 0 0 ;\nmbdy_eulerang 0 0 30 ;\nend ;\n");
    expect_quaternion(z30.eulerpar, std::cos(15 * deg), 0.0, 0.0, std::sin(15 * deg));

    // Three angles stand for Rx(t1) Ry(t2) Rz(t3); a later line multiplies on the right.
    const auto general = base("body a ;\ninipos 0 0 0 ;\nbody_eulerang 30 -40 50 ;\nbody_eulerang 10 0 0 ;\nend ;\n");
    // Unequal angles, one of them negative, expose a swapped factor or a lost sign that equal
    // right angles could hide.
    expect_matrix(general.eulerpar, mul(mul(mul(rx(30 * deg), ry(-40 * deg)), rz(50 * deg)), rx(10 * deg)));
}

// The axis is not scaled to unit length before use: the vector part is the axis as written times
// the sine of half the angle. With axis (0, 0, 2) and 30 degrees the last part is 2 sin(15), so
// the stored quaternion has a length other than 1.
TEST_F(Orientation, AxisAngleLinesTakeTheAxisAsGiven) {
    const auto unit = base("body a ;\ninipos 0 0 0 ;\nbody_axisangle 0 0 1 30 ;\nend ;\n");
    expect_quaternion(unit.eulerpar, std::cos(15 * deg), 0.0, 0.0, std::sin(15 * deg));
    const auto twice = base("body a ;\ninipos 0 0 0 ;\nbody_axisangle 0 0 2 30 ;\nend ;\n");
    expect_quaternion(twice.eulerpar, std::cos(15 * deg), 0.0, 0.0, 2.0 * std::sin(15 * deg));
    // About x by 90 degrees, then about the rotated y by 90 degrees.
    const auto composed = base("body a ;\ninipos 0 0 0 ;\nbody_axisangle 1 0 0 90 ;\nmbdy_axisangle 0 1 0 90 ;\nend ;\n");
    expect_quaternion(composed.eulerpar, 0.5, 0.5, 0.5, 0.5);
}

// A body_eulerpar line is divided by its length, so (2, 0, 0, 0) becomes (1, 0, 0, 0), and it
// overwrites the rotation built so far. Rotation lines that follow it still multiply on.
TEST_F(Orientation, BaseEulerParametersAreScaledAndReplace) {
    const auto alone = base("body a ;\ninipos 0 0 0 ;\nbody_eulerpar 2 0 0 0 ;\nend ;\n");
    expect_quaternion(alone.eulerpar, 1.0, 0.0, 0.0, 0.0);
    // The 30 degrees read first leave no trace, because the parameters replace them instead of
    // composing with them.
    const auto before = base("body a ;\ninipos 0 0 0 ;\nbody_eulerang 0 0 30 ;\nbody_eulerpar 2 0 0 0 ;\nend ;\n");
    expect_quaternion(before.eulerpar, 1.0, 0.0, 0.0, 0.0);
    // The parameters (0, 0, 0, 3) scale to (0, 0, 0, 1), a half turn about z, which the following
    // line then extends.
    const auto after = base("body a ;\ninipos 0 0 0 ;\nmbdy_eulerpar 0 0 0 3 ;\nbody_eulerang 0 0 30 ;\nend ;\n");
    // 180 degrees about z, then 30 more: 210 degrees about z.
    expect_quaternion(after.eulerpar, std::cos(105 * deg), 0.0, 0.0, std::sin(105 * deg));
}

TEST_F(Orientation, BaseEntryFieldsAndRotationSpeed) {
    captured_log log(dir);
    // The line positions matter: the repeated speed command is the fifth line, and the log message
    // checked below must name it. The blank line before the end is skipped.
    const auto e = base("body tower ;\n"
                        "inipos 1 2 3 ;\n"
                        "body_eulerang 0 0 0 ;\n"
                        "body_ini_rotvec_d1 0 0 2 5 ;\n"
                        "body_ini_rotvec_d1 1 0 0 7 ;\n"
                        "\n"
                        "end base ;\n");
    EXPECT_EQ(e.mbdy_name, "tower");
    // The speed line gives an axis and a magnitude. Unlike the axis of a rotation line, this axis
    // is scaled first: (0, 0, 2) with speed 5 becomes (0, 0, 5), not (0, 0, 10).
    EXPECT_EQ(e.inipos, (vec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(e.ini_rotvec_d1, (vec3{0.0, 0.0, 5.0}));  // the second speed line is refused
    EXPECT_EQ(log.count(" *** ERROR *** body_ini_rotvec_d1 allready defined. Line skipped, line nr: " + at_line(5)), 1);
    EXPECT_EQ(log.count("Base orientation input commands read with succes"), 1);

    // An axis of zero length has no direction to scale, so the result is a zero vector and the
    // entry is still accepted.
    const auto zero_axis = base("body a ;\ninipos 0 0 0 ;\nbody_eulerang 0 0 0 ;\nmbdy_ini_rotvec_d1 0 0 0 5 ;\nend ;\n");
    EXPECT_EQ(zero_axis.ini_rotvec_d1, (vec3{0.0, 0.0, 0.0}));
}

// Completeness is judged at the "end" line, while unknown words and bad numbers stop at their own
// line. Each case is wrapped in a lambda so that the parser runs when the macro evaluates its
// first argument.
TEST_F(Orientation, IncompleteOrWrongBaseEntriesStop) {
    // Name and position are given, yet the entry is refused: there is no default rotation, and an
    // unrotated body needs an explicit line of zero angles.
    auto no_rotation = [&] { base("body a ;\ninipos 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(no_rotation(), "*** ERROR *** Not all needed base orientation commands present - error",
                          "\n1\n");
    auto empty = [&] { base("end ;\n"); };
    EXPECT_STRUCTURE_STOP(empty(), "*** ERROR *** Not all needed base orientation commands present - error");
    // relpos is a word of the relative entry, so inside a base entry it counts as unknown.
    auto unknown = [&] { base("body a ;\nrelpos 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(unknown(), "*** ERROR ***  in command line " + at_line(2) + "  Masterfile name: ");
    // Running out of text before "end" also stops the run; the half-read entry is not handed back.
    auto end_of_file = [&] { base("body a ;\n"); };
    EXPECT_STRUCTURE_STOP(end_of_file(), "End of file reached", "*** ERROR ***  in command line ");
    // Four zeros cannot be scaled to length 1, so the parser stops and names the line.
    auto zero_parameters = [&] { base("body a ;\ninipos 0 0 0 ;\nbody_eulerpar 0 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(zero_parameters(), "*** ERROR *** Euler parameters of zero length in command line " +
                                                 at_line(3));
    auto short_line = [&] { base("body a ;\ninipos 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(short_line(), "Error reading parameters in command line: inipos");
}

// ---- Relative orientations

TEST_F(Orientation, RelativeEntryNodesAndRotations) {
    main_body("tower", 11);
    const auto e = relative("mbdy1 tower last ;\n"
                            "mbdy2 towertop 3.9 ;\n"
                            "mbdy2_eulerang 0 0 0 ;\n"
                            "end relative ;\n");
    EXPECT_EQ(e.mbdy1_name, "tower");
    EXPECT_EQ(e.mbdy1_nodenr, 11);
    EXPECT_EQ(e.mbdy2_name, "towertop");
    EXPECT_EQ(e.mbdy2_nodenr, 3);
    EXPECT_EQ(e.relpos, (vec3{0.0, 0.0, 0.0}));
    expect_quaternion(e.eulerpar, 1.0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(e.used);

    // Relative Euler parameters are taken as written; the rotation keywords of
    // all three prefixes act on the one rotation of the entry.
    const auto p = relative("body1 tower 2 ;\nbody2 shaft 1 ;\nbody2_eulerpar 2 0 0 0 ;\nend ;\n");
    expect_quaternion(p.eulerpar, 2.0, 0.0, 0.0, 0.0);
    const auto q = relative("body1 tower 2 ;\nbody2 shaft 1 ;\nesys_eulerang 0 0 30 ;\nrelpos 1 2 3 ;\nend ;\n");
    expect_quaternion(q.eulerpar, std::cos(15 * deg), 0.0, 0.0, std::sin(15 * deg));
    EXPECT_EQ(q.relpos, (vec3{1.0, 2.0, 3.0}));
    // The axis is again taken as written: 2 sin(30) gives exactly 1.0 in the last part.
    const auto r = relative("body1 tower 2 ;\nbody2 shaft 1 ;\nmbdy2_axisangle 0 0 2 60 ;\nend ;\n");
    expect_quaternion(r.eulerpar, std::cos(30 * deg), 0.0, 0.0, 1.0);
}

// An external system can stand in for the child body. Its node number shares the field
// mbdy2_nodenr with a body child, while its name has a field of its own, so mbdy2_name stays
// empty. The number 2.7 is cut to 2, and axis (0, 3, 0) with speed 2 becomes (0, 2, 0).
TEST_F(Orientation, RelativeEntryWithAnExternalSystemChild) {
    const auto e = relative("mbdy1 tower 1 ;\next_sys gen 2.7 ;\nesys_ini_rotvec_d1 0 3 0 2 ;\n"
                            "esys_eulerang 0 0 0 ;\nend ;\n");
    EXPECT_EQ(e.esys_name, "gen");
    EXPECT_EQ(e.mbdy2_name, "");
    EXPECT_EQ(e.mbdy2_nodenr, 2);
    EXPECT_EQ(e.ini_rotvec_d1, (vec3{0.0, 2.0, 0.0}));
    // A child named both ways keeps both names.
    const auto both = relative("mbdy1 tower 1 ;\nesys gen 4 ;\nmbdy2 shaft 1 ;\nbody2_eulerang 0 0 0 ;\nend ;\n");
    EXPECT_EQ(both.esys_name, "gen");
    EXPECT_EQ(both.mbdy2_name, "shaft");
    EXPECT_EQ(both.mbdy2_nodenr, 1);
    // An external system takes a number only; "last" fails as an unreadable parameter.
    auto last = [&] { relative("mbdy1 tower 1 ;\nesys gen last ;\nesys_eulerang 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(last(), "Error reading parameters in command line: esys gen");
}

// A relative entry needs a child and a rotation. A relpos line does not make up for a missing
// rotation.
TEST_F(Orientation, IncompleteOrWrongRelativeEntriesStop) {
    auto no_child = [&] { relative("mbdy1 tower 1 ;\nmbdy2_eulerang 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(no_child(), "*** ERROR *** Not all needed relative orientation commands present - error");
    auto no_rotation = [&] { relative("mbdy1 tower 1 ;\nmbdy2 shaft 1 ;\nrelpos 0 0 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(no_rotation(),
                          "*** ERROR *** Not all needed relative orientation commands present - error");
    auto unknown = [&] { relative("mbdy1 tower 1 ;\ninipos 0 0 0 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(unknown(), "*** ERROR ***  in command line " + at_line(2));
    // The name is looked up because the node is "last". With a plain number, as in the other cases
    // here, an unregistered main body is accepted at this stage.
    auto unknown_main_body = [&] { relative("mbdy1 nacelle last ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(unknown_main_body(), "*** ERROR *** Main body not found, name: nacelle");
}

// With entries 1 and 3 marked, entry 2 alone is reported. The log accumulates, so the second check
// over the same list raises the count from 1 to 2; a count of 7 for a list of three adds nothing
// more.
TEST_F(Orientation, UnusedRelativeOrientationsAreReportedOneLineEach) {
    captured_log log(dir);
    farray<ori_rel_input_type, 1> list;
    topologi_orientation_relative::check_for_unused_relative_orientations(list, 0);
    EXPECT_EQ(log.count("unused"), 0);
    for (int i = 0; i < 3; ++i) topologi_orientation_relative::inc_ori_rel(list);
    list(1).used = true;
    list(3).used = true;
    topologi_orientation_relative::check_for_unused_relative_orientations(list, 3);
    EXPECT_EQ(log.count(" *** ERROR *** There are unused relative orientations in the input file - error\n"), 1);
    // A count beyond the list reads no entry outside it.
    topologi_orientation_relative::check_for_unused_relative_orientations(list, 7);
    EXPECT_EQ(log.count("unused"), 2);
}

TEST_F(Orientation, ListsGrowKeepingTheirEntries) {
    farray<ori_base_input_type, 1> list;
    topologi_orientation_base::inc_ori_base(list);
    list(1).mbdy_name = "a";
    // The default is 1.0, so storing 0.0 shows that growing the list copied the old entry and did
    // not rebuild it with defaults.
    list(1).eulerpar(1) = 0.0;
    topologi_orientation_base::inc_ori_base(list);
    ASSERT_EQ(list.size(1), 2);
    EXPECT_EQ(list(1).mbdy_name, "a");
    EXPECT_EQ(list(1).eulerpar(1), 0.0);
    EXPECT_EQ(list(2).mbdy_name, "");
    expect_quaternion(list(2).eulerpar, 1.0, 0.0, 0.0, 0.0);
}

// ---- The sub-block

TEST_F(Orientation, SubBlockAppendsEntriesInOrder) {
    // The main body has to exist before the snippet is read, because the first relative block asks
    // for the last node of "tower".
    captured_log log(dir);
    main_body("tower", 11);
    orientation_input_type o;
    read_snippet(dir,
                 "begin base ;\n  body tower ;\n  inipos 0 0 0 ;\n  body_eulerang 0 0 0 ;\nend base ;\n"
                 "\n"
                 "begin relative ;\n  mbdy1 tower last ;\n  mbdy2 towertop 1 ;\n  mbdy2_eulerang 0 0 0 ;\nend ;\n"
                 "begin relative ;\n  mbdy1 towertop 2 ;\n  mbdy2 shaft 1 ;\n  mbdy2_eulerang 0 0 0 ;\nend ;\n"
                 "end orientation ;\n",
                 [&](masterfile_type*& mf) { topologi_orientation::orientation_input(mf, o); });
    EXPECT_EQ(o.nori_base, 1);
    ASSERT_EQ(o.nori_rel, 2);
    EXPECT_EQ(o.ori_rel_input(1).mbdy1_nodenr, 11);
    EXPECT_EQ(o.ori_rel_input(2).mbdy2_name, "shaft");
    EXPECT_EQ(log.count("relative orientation input commands read with succes"), 2);
    // The capital O matters: the messages of the single blocks contain "orientation" in lower case
    // and are therefore not counted here.
    EXPECT_EQ(log.count("Orientation input commands read with succes"), 1);
}

// The two failures take different paths: an unknown word after "begin" has a message of its own,
// while a line such as "body a", valid inside a base block, is rejected as a command at this
// level.
TEST_F(Orientation, SubBlockStopsOnUnknownLines) {
    orientation_input_type o;
    auto unknown_begin = [&] {
        read_snippet(dir, "begin basis ;\n", [&](masterfile_type*& mf) { topologi_orientation::orientation_input(mf, o); });
    };
    EXPECT_STRUCTURE_STOP(unknown_begin(), "*** ERROR *** Unknown begin command in topologi orientation. Line number: " +
                                               at_line(1) + "  Masterfile name: ");
    auto unknown = [&] {
        read_snippet(dir, "body a ;\n", [&](masterfile_type*& mf) { topologi_orientation::orientation_input(mf, o); });
    };
    EXPECT_STRUCTURE_STOP(unknown(), "*** ERROR ***  in command line " + at_line(1));
}

}  // namespace
