/*
 * Checks how parsed orientation entries become positions, rotations and speeds of the bodies.
 * Tests build main bodies in the global input, split them into bodies, add base and relative
 * entries directly without parsing, and call place(). Placement starts at each base entry and
 * walks to the children through the relative entries, marking those it applies as used; entries
 * left unmarked are reported. Expected values are worked out in closed form, and the order of the
 * walk is read from the log. The last tests go through topologi_init and topologi_write, which do
 * the splitting, positioning and file output themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/esys.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_orientation.h"
#include "model/topologi/topologi_orientation_relative.h"
#include "structure_build_support.h"

namespace {

using structure_build::add_main_body;
using structure_build::z_points;
using topologi_typesnvars::orientation_input_type;

// Both the cosine and the sine of 45 degrees, so {h, h, 0, 0} is a turn of 90 degrees about x and
// {h, 0, 0, h} one about z.
const double h = std::sqrt(0.5);

// Helpers that fill the orientation input by hand. Except where topologi_init does the work, the
// order is add_main_body, split(), the orientation entries, then place(), since placement looks up
// bodies that the split creates.
class OrientationTree : public structure_build::structure_fixture {
protected:
    // Created only when absent, because splitting a main body can already have stored junction
    // entries that must not be lost.
    orientation_input_type& ori() {
        if (!input().orientation) input().orientation = std::make_unique<orientation_input_type>();
        return *input().orientation;
    }
    void add_base(const std::string& name, vec3 pos, utils::vec4 e = {1, 0, 0, 0}, vec3 w = {0, 0, 0}) {
        // Growing the list does not advance the counter, so the increment on the next line is
        // needed to reach the new entry. The two stay in step as long as entries are added this
        // way.
        topologi_orientation_base::inc_ori_base(ori().ori_base_input);
        auto& b = ori().ori_base_input(++ori().nori_base);
        b.mbdy_name = name;
        b.inipos = pos;
        b.eulerpar = e;
        b.ini_rotvec_d1 = w;
    }
    // Returns the new entry so that a test can set its offset, rotation or speed. Finish with the
    // reference before adding another entry, as growing the list may move the stored ones.
    topologi_typesnvars::ori_rel_input_type& add_rel(const std::string& mother, int mnode, const std::string& child,
                                                     int cnode) {
        topologi_orientation_relative::inc_ori_rel(ori().ori_rel_input);
        auto& r = ori().ori_rel_input(++ori().nori_rel);
        r.mbdy1_name = mother;
        r.mbdy1_nodenr = mnode;
        r.mbdy2_name = child;
        r.mbdy2_nodenr = cnode;
        return r;
    }
    // An empty body name together with an esys name makes the entry an external-system child.
    void add_esys_child(const std::string& mother, const std::string& esys) {
        auto& r = add_rel(mother, 1, "", 0);
        r.esys_name = esys;
    }
    // Gives the first body of a main body. Where the split makes several, the tests reach the
    // later ones through strc.body(n).
    body_type& body(const std::string& main_body) {
        return strc.body(topologi_mainbody_typesnvars::get_main_body_input_by_name(main_body).body_nr_vec(1));
    }
    void place() { topologi_orientation::update_body_posnorientation(ori()); }
};

void expect_vec(const vec3& v, const vec3& want, double tol = 1e-12) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(v(i), want(i), tol) << "component " << i;
}
void expect_q(const utils::vec4& q, const utils::vec4& want, double tol = 1e-12) {
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(q(i), want(i), tol) << "component " << i;
}
// The first three components hold the position of the body's origin, or its speed or acceleration
// in the derivative vectors.
vec3 head(const farray<double, 1>& v) { return vec3{v(1), v(2), v(3)}; }

// The speed of a base entry is given in the body's own axes, and the rates are half the product of
// q and (0, w). For "b", (h, h, 0, 0) with w = (0, 0, 2) gives (0, 0, -h, h); taking w in global
// axes would flip the sign of the third part.
TEST_F(OrientationTree, BaseBodyRatesFromItsRotationSpeedInItsOwnAxes) {
    add_main_body(input(), "a", z_points(3, 5.0), 1);
    add_main_body(input(), "b", z_points(3, 5.0), 1);
    split();
    add_base("a", {1, 2, 3}, {1, 0, 0, 0}, {0, 0, 2});
    add_base("b", {0, 0, 0}, {h, h, 0, 0}, {0, 0, 2});
    // Filled with a nonzero value beforehand, so the zeros checked below prove that placement
    // overwrites old speeds.
    body("a").qalldot.fill(7.0);
    place();
    const body_type& a = body("a");
    expect_q(a.eulerdot, {0, 0, 0, 1});
    expect_vec(head(a.qall), {1, 2, 3});
    for (int k = 1; k <= a.ntot; ++k) {
        // Components 4 to 6 are left out of the zero check; the rotation speed is checked through
        // tdot instead.
        if (k < 4 || k > 6) {
            EXPECT_EQ(a.qalldot(k), 0.0);
        }
    }
    expect_vec(vec3{a.tdot(1), a.tdot(2), a.tdot(3)}, {0, 0, 2});
    expect_q(a.eulerold, a.euler);
    expect_q(body("b").eulerdot, {0, 0, -h, h});
    EXPECT_NEAR(body("b").amat(3, 2), 1.0, 1e-15);  // frame y turned onto global z
}

TEST_F(OrientationTree, ChildPlacedFromTheMotherFrameInClosedForm) {
    add_main_body(input(), "m", z_points(3, 5.0), 1);  // node 3 at (0, 0, 10)
    add_main_body(input(), "c", z_points(3, 5.0), 1);  // node 2 at (0, 0, 5)
    split();
    // Mother turned 90 degrees about z, spinning at 2 rad/s about its z axis.
    add_base("m", {1, 2, 3}, {h, 0, 0, h}, {0, 0, 2});
    // The child is joined at its node 2, not at its origin, so placement must step back 5 along
    // the child's own z axis after finding the joint.
    auto& r = add_rel("m", 3, "c", 2);
    r.relpos = vec3{1, 0, 0};
    r.eulerpar = utils::vec4{h, h, 0, 0};  // 90 degrees about the mother's x axis
    r.ini_rotvec_d1 = vec3{0.5, 0, 0};
    place();
    const body_type& c = body("c");
    // q_C = q_M (x) q_rel, so A_C = Rz(90) Rx(90): x -> y, y -> z, z -> x.
    expect_q(c.euler, {0.5, 0.5, 0.5, 0.5});
    // A plain C array counted from 0, unlike amat, hence the i - 1 and j - 1 in the loop.
    const double ac[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(c.amat(i, j), ac[i - 1][j - 1], 1e-15);
    // x_C = x_M + A_M (RELPOS + (0, 0, 10)) - A_C (0, 0, 5) = (1,2,3) + (0,1,10) - (5,0,0).
    expect_vec(head(c.qall), {-4, 3, 13});
    // omega = (0, 0, 2); v_C = omega x (x_C - x_M), a_C = omega x v_C.
    expect_vec(head(c.qalldot), {-2, -10, 0});
    // With x_C - x_M = (-5, 1, 10), the first cross product is (-2 * 1, 2 * -5, 0) = (-2, -10, 0)
    // and the second is (2 * 10, 2 * -2, 0) = (20, -4, 0). The child's own spin does not enter
    // either one.
    expect_vec(head(c.qalldot2), {20, -4, 0});
    // w_C = A_C^T omega + INI_ROTVEC_D1 = (0, 2, 0) + (0.5, 0, 0).
    const vec3 wc{c.tdot(1), c.tdot(2), c.tdot(3)};
    expect_vec(wc, {0.5, 2, 0});
    // Rates: 1/2 q_C (x) (0, w_C).
    utils::vec4 expected;
    // The right-hand factor of the product is passed first and the left-hand one second; swapping
    // them gives rates for a speed in global axes.
    utils::sumrot(utils::vec4{0, wc(1), wc(2), wc(3)}, c.euler, expected);
    for (int i = 1; i <= 4; ++i) expected(i) *= 0.5;
    expect_q(c.eulerdot, expected);
    expect_q(c.eulerold, c.euler);
    EXPECT_TRUE(ori().ori_rel_input(1).used);
}

// No relative entry is added here: the one marked as used at the end comes from the split itself,
// which links body 2 to the end of body 1.
TEST_F(OrientationTree, SplitBodiesJoinAtTheirJunction) {
    add_main_body(input(), "tower", z_points(7), 2);
    split();
    const double s = std::sin(0.3), co = std::cos(0.3);
    // The quaternion holds half of 0.3. A point 3 along the turned z axis moves by (0, -3
    // sin(0.3), 3 cos(0.3)).
    add_base("tower", {1, 2, 3}, {std::cos(0.15), std::sin(0.15), 0, 0});  // 0.3 rad about x
    place();
    const body_type& b2 = strc.body(2);
    // Body 2 starts at node 4, z = 3 along the turned frame.
    expect_vec(head(b2.qall), {1, 2 - 3 * s, 3 + 3 * co});
    expect_q(b2.euler, strc.body(1).euler);
    EXPECT_TRUE(ori().ori_rel_input(1).used);
}

TEST_F(OrientationTree, WalkIsDepthFirstInListOrder) {
    for (const char* n : {"a", "b", "c", "d"}) add_main_body(input(), n, z_points(3, 5.0), 1);
    split();
    // The external-system children of each body are applied the first time
    // the body is a mother; their (missing) systems log its placing order.
    for (const char* n : {"a", "b", "c", "d"}) add_esys_child(n, std::string("e") + n);
    structure_test::captured_log log(dir);
    add_base("a", {0, 0, 0});
    // "b" and "d" are both children of "a", with "c" below "b". The walk finishes the branch of
    // "b" before taking "d", so the order is a, b, c, d; going level by level would put "d" before
    // "c".
    add_rel("a", 3, "b", 1);
    add_rel("b", 3, "c", 1);
    add_rel("a", 3, "d", 1);
    place();
    EXPECT_TRUE(log.text().find("ESYS 'ea'") < log.text().find("ESYS 'eb'"));
    EXPECT_TRUE(log.text().find("ESYS 'eb'") < log.text().find("ESYS 'ec'"));
    EXPECT_TRUE(log.text().find("ESYS 'ec'") < log.text().find("ESYS 'ed'"));
    EXPECT_EQ(log.count("*** ERROR *** ESYS 'eb' not found!"), 1);
    EXPECT_NEAR(body("c").qall(3), 20.0, 1e-12);  // a -> b -> c, 10 m each
    EXPECT_NEAR(body("d").qall(3), 10.0, 1e-12);
    // Every entry was applied, including those whose external system could not be found.
    EXPECT_EQ(log.count("unused relative orientations"), 0);
}

TEST_F(OrientationTree, WalkOrderFollowsTheListNotTheNames) {
    for (const char* n : {"a", "b", "c", "d"}) add_main_body(input(), n, z_points(3, 5.0), 1);
    split();
    for (const char* n : {"a", "b", "c", "d"}) add_esys_child(n, std::string("e") + n);
    structure_test::captured_log log(dir);
    add_base("a", {0, 0, 0});
    // Here "d" precedes "b" among the children of "a", which gives a, d, b, c. The entry b -> c
    // stands before a -> b in the list, yet it has to wait until "b" itself has been placed.
    add_rel("a", 3, "d", 1);
    add_rel("b", 3, "c", 1);
    add_rel("a", 3, "b", 1);
    place();
    const std::string t = log.text();
    EXPECT_TRUE(t.find("'ea'") < t.find("'ed'") && t.find("'ed'") < t.find("'eb'") && t.find("'eb'") < t.find("'ec'"))
        << t;
}

TEST_F(OrientationTree, ExternalSystemChildHandedItsPlacement) {
    add_main_body(input(), "a", z_points(3, 5.0), 1);
    add_main_body(input(), "b", z_points(3, 5.0), 1);
    split();
    // The list of external systems is a global. Registering "ex" makes the lookup succeed, so the
    // log shows the missing start routine instead of an unknown system.
    esys::esyss.allocate(1);
    esys::nesys = 1;
    esys::esyss(1).name = "ex";
    add_base("a", {0, 0, 0});
    add_rel("a", 3, "b", 1);
    add_esys_child("a", "ex");  // after the body child: placed by a later call with the same mother
    structure_test::captured_log log(dir);
    body_type* child = nullptr;
    bool found = false;
    // One call applies entries up to and including the first unused body child, then returns that
    // child. The external system behind it in the list stays untouched until the next call.
    topologi_orientation::getnupdate_newbodychild_from_orientation(ori(), &body("a"), child, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(child, &body("b"));
    EXPECT_FALSE(ori().ori_rel_input(2).used);
    // Cleared so that the check after the second call shows no child was handed out; the call
    // passes the used entry, applies the external system and reports nothing found.
    child = nullptr;
    topologi_orientation::getnupdate_newbodychild_from_orientation(ori(), &body("a"), child, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(child, nullptr);
    EXPECT_TRUE(ori().ori_rel_input(2).used);
    EXPECT_EQ(log.count(" *** ERROR ***  ESYS subroutine '_calc_initcond' was called, but doesn't exist !"), 1);
    // Put back to empty, because these globals outlive the test.
    esys::esyss = farray<esys_type, 1>{};
    esys::nesys = 0;
}

TEST_F(OrientationTree, UnusedOrientationsAreReported) {
    add_main_body(input(), "tower", z_points(7), 2);
    add_main_body(input(), "loose", z_points(3), 1);
    add_main_body(input(), "child", z_points(3), 1);
    split();
    // Neither "loose" nor "child" is reached from a base entry, so this relative entry stays
    // unused in both halves of the test.
    add_rel("loose", 1, "child", 1);
    structure_test::captured_log log(dir);
    place();  // no base orientation: neither the split's junction nor loose -> child is applied
    EXPECT_EQ(log.count("*** ERROR *** There are unused relative orientations in the input file - error"), 2);

    // Called by hand to start again from a fresh structure within the same test.
    SetUp();
    add_main_body(input(), "tower", z_points(7), 2);
    add_main_body(input(), "loose", z_points(3), 1);
    add_main_body(input(), "child", z_points(3), 1);
    split();
    add_rel("loose", 1, "child", 1);
    add_base("tower", {0, 0, 0});
    add_base("tower", {0, 0, 0});  // a second walk applies nothing again
    structure_test::captured_log log2(dir);
    place();
    EXPECT_EQ(log2.count("unused relative orientations"), 1);
}

TEST_F(OrientationTree, BaseWithoutABodyEndsTheRun) {
    // Zero bodies are requested, so the split leaves the name known but without a body, and the
    // base entry has nothing to place.
    add_main_body(input(), "ghost", z_points(3), 0);
    split();
    add_base("ghost", {0, 0, 0});
    EXPECT_STRUCTURE_STOP(place(), "Error finding body based on main body name and node number, name: ghost",
                          "*** ERROR *** Base node not defined - error!", "\n1\n");
}

// The structure build: split, then positioning only when a constraint input exists.
TEST_F(OrientationTree, BuildPositionsOnlyWithAConstraintInput) {
    add_main_body(input(), "tower", z_points(3), 1);
    add_base("tower", {0, 0, 5});
    topologi_calls::topologi_init(strc);
    ASSERT_EQ(strc.nbody, 1);
    EXPECT_EQ(strc.body(1).qall(3), 0.0);  // not positioned

    SetUp();
    add_main_body(input(), "tower", z_points(4), 2);
    add_base("tower", {0, 0, 5});
    // A global that earlier tests may have left set; cleared so that the check below speaks for
    // this run alone.
    quenmarglobals::error_flag = false;
    structure_test::captured_log log(dir);
    topologi_calls::topologi_init(strc);
    EXPECT_EQ(strc.body(1).qall(3), 5.0);
    EXPECT_EQ(strc.body(2).qall(3), 6.0);
    // The split's fix1 joint becomes the four constraints of a clamp.
    EXPECT_EQ(strc.ncstr, 4);
    EXPECT_FALSE(quenmarglobals::error_flag);

    SetUp();
    // Without any structure input the build returns normally and leaves no bodies.
    topologi_typesnvars::structure_input.reset();
    topologi_calls::topologi_init(strc);
    EXPECT_EQ(strc.nbody, 0);
}

TEST_F(OrientationTree, DataFilesWrittenInTheirFixedOrder) {
    auto& s = input();
    // Each file in a folder of its own, so that the log's folder lines show the order.
    s.element_matrix_output = true;
    s.element_matrix_output_file_name = dir.file("elem_files/e.txt");
    s.beam_output = true;
    s.beam_output_file_name = dir.file("beam_files/b.txt");
    s.constraint_output = true;
    s.constraint_output_file_name = dir.file("cons_files/c.txt");
    structure_test::captured_log log(dir);
    topologi_calls::topologi_write(strc);
    const std::string t = log.text();
    const auto beam = t.find("Creating file folder beam_files"), cons = t.find("Creating file folder cons_files"),
               elem = t.find("Creating file folder elem_files");
    // Checking this one is enough: npos is the largest value, so if beam < cons < elem holds and
    // elem was found, the other two were found as well.
    ASSERT_NE(elem, std::string::npos);
    EXPECT_TRUE(beam < cons && cons < elem);
    for (const char* f : {"elem_files/e.txt", "beam_files/b.txt", "cons_files/c.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
    // The iterator does not enter subfolders, so the count covers the top level and would show any
    // stray output file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}),
              4);  // the three folders and the log
    EXPECT_FALSE(quenmarglobals::error_flag);
}

}  // namespace
