// "mbdy" actions of a user library: reading the lines, and the loads that the
// library's values put on the nodes of the main bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_actions.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "tests/model/topologi/mainbody_sensor_support.h"

namespace {

using mbdy_sensor_test::words_of;
namespace acts = topologi_mainbody_actions;

// Tests first turn command lines into records with line(), which needs no model. To apply loads
// they call build() and then mbdy_action_call with a record number and a value, and read the
// result from qextall of the bodies. Loads are cleared before a call so that what is read stems
// from that call.
class MbdyActions : public mbdy_sensor_test::structure_model {
protected:
    void SetUp() override {
        structure_model::SetUp();
        // File name and line number that the error messages have to show.
        mf.name = "model.wmx";
        mf.line_nr = 23;
    }
    void line(const std::vector<std::string>& w) { acts::mbdy_action_input(words_of(w), &mf, list); }
    // The body holding a main-body node (the earlier body at a joint), its
    // external loads cleared.
    body_type& body_of(const std::string& mbdy, int n, int& nb) {
        body_type* b = nullptr;
        // The result is used without a check, so the main body and node must exist in a model
        // already built. nb receives the node number within the body found.
        topologi_mainbody_typesnvars::get_bodynnode_by_mbdy_namennode(mbdy, n, false, b, nb);
        return *b;
    }
    void clear_loads() {
        for (int i = 1; i <= multibodyproto::strc.nbody; ++i) multibodyproto::strc.body(i).qextall.fill(0.0);
    }
    // Force sum in global axes and the node's rows in body axes.
    static vec3 global_force(const body_type& b) { return vec3{b.qextall(1), b.qextall(2), b.qextall(3)}; }
    static vec3 body_moment(const body_type& b) { return vec3{b.qextall(4), b.qextall(5), b.qextall(6)}; }
    static vec3 node_rows(const body_type& b, int node, int first) {
        // Six rows per node: node 5 with first 1 gives rows 25 to 27. For node 1 this would be
        // rows 1 to 3, the ones that global_force reads as the sum.
        const int i0 = 6 * node - 6 + first;
        return vec3{b.qextall(i0), b.qextall(i0 + 1), b.qextall(i0 + 2)};
    }
    masterfile_type mf;
    action_list_type list;
};

TEST_F(MbdyActions, LinesBecomeRecords) {
    line({"mbdy", "force_ext", "tower", "5", "-2", "global"});
    line({"mbdy", "ignore", "3"});
    line({"mbdy", "moment_int", "shaft", "3", "1", "local", "gen", "1", "0.5"});
    line({"mbdy", "moment_int", "shaft", "3", "1", "local", "gen", "1"});
    line({"mbdy", "force_int", "shaft", "3", "1", "local", "gen", "2", "0.5"});
    line({"mbdy", "printvar"});
    // The ignore line takes as many records as its number says: 1 + 3 + 1 + 1 + 1 + 1 = 8. The
    // lines after it move up accordingly, and it is the record number that mbdy_action_call is
    // given.
    ASSERT_EQ(list.count, 8);
    const action_sensor_type& f = list.sensor(1);
    EXPECT_EQ(f.words(1), "mbdy");
    EXPECT_EQ(f.words(2), "force_ext");
    EXPECT_EQ(f.words(3), "tower");
    // Words and numbers are stored apart. The numbers 5 and -2 go to params, so the sixth word of
    // the line becomes words(4).
    EXPECT_EQ(f.words(4), "global");
    EXPECT_EQ(f.params(1), 5.0);
    EXPECT_EQ(f.params(2), -2.0);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(list.sensor(i).words(2), "ignore");
    const action_sensor_type& m = list.sensor(5);
    EXPECT_EQ(m.words(5), "gen");
    EXPECT_EQ(m.params(3), 1.0);
    EXPECT_EQ(m.params(4), 0.5);
    // A factor left out is stored as 0, which the call treats as 1.
    EXPECT_EQ(list.sensor(6).params(4), 0.0);
    EXPECT_EQ(list.sensor(7).params(3), 2.0);
    EXPECT_EQ(list.sensor(7).params(4), 0.0);  // no factor for a force pair
    EXPECT_EQ(list.sensor(8).words(2), "printvar");
}

TEST_F(MbdyActions, RefusedLinesTakeNoValue) {
    // One accepted line first, to show that refused ones leave it alone.
    line({"mbdy", "force_ext", "tower", "5", "1", "global"});
    structure_test::captured_log log(dir);
    // One reason per line: an unknown action, a node below 1 (twice), axis numbers that round to 0
    // and -4, an ignore count that rounds to 0, a moment pair without its second node, and a
    // second node of 0.
    const std::vector<std::vector<std::string>> bad = {
        {"mbdy", "force_pull", "tower", "5", "1", "global"},
        {"mbdy", "force_ext", "tower", "0", "1", "global"},
        {"mbdy", "force_ext", "tower", "-3", "1", "global"},
        {"mbdy", "force_ext", "tower", "5", "0.3", "global"},
        {"mbdy", "force_ext", "tower", "5", "-3.5", "global"},
        {"mbdy", "ignore", "0.4"},
        {"mbdy", "moment_int", "shaft", "3", "1", "local", "gen"},
        {"mbdy", "force_int", "shaft", "3", "1", "local", "gen", "0"},
    };
    for (const auto& w : bad) line(w);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(log.count("Action sensor neglected"), static_cast<int>(bad.size()));
    EXPECT_EQ(log.count("*** ERROR ***  in command line"), static_cast<int>(bad.size()));
    EXPECT_TRUE(log.has("23  Masterfile name: model.wmx"));
    line({"mbdy", "printvar"});
    // The next accepted line gets record 2: refused lines leave no gap.
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.sensor(1).words(2), "force_ext");
}

TEST_F(MbdyActions, MissingNumberStopsTheRun) {
    // A moment_int line this short is merely neglected, but for force_int the missing second node
    // number ends the run.
    auto missing = [&] { line({"mbdy", "force_int", "shaft", "3", "1", "local", "gen"}); };
    EXPECT_STRUCTURE_STOP(missing(), "Error reading parameters in command line: mbdy force_int");
    // The factor may be left out, but once given it must be a number.
    auto word9 = [&] { line({"mbdy", "moment_int", "shaft", "3", "1", "local", "gen", "1", "half"}); };
    EXPECT_STRUCTURE_STOP(word9(), "Error reading parameters in command line: mbdy moment_int");
}

TEST_F(MbdyActions, ExternalForceInGlobalAxes) {
    build();
    line({"mbdy", "force_ext", "tower", "5", "-2", "global"});
    // Node and axis are rounded to whole numbers: 4.6 gives node 5 and 2.4 gives axis 2. Halves go
    // away from zero, so 2.5 and -2.5 in the next lines give 3 and -3. The sign of the axis number
    // turns the load around.
    line({"mbdy", "force_ext", "tower", "4.6", "2.4", "global"});
    line({"mbdy", "force_ext", "tower", "5", "2.5", "global"});
    line({"mbdy", "force_ext", "tower", "5", "-2.5", "global"});
    int nb = 0;
    body_type& tower = body_of("tower", 5, nb);
    ASSERT_EQ(nb, 5);
    const int expect_axis[4] = {2, 2, 3, 3};
    const double expect_sign[4] = {-1, 1, 1, -1};
    for (int k = 1; k <= 4; ++k) {
        clear_loads();
        acts::mbdy_action_call(k, list, 1000.0);
        vec3 want;
        want(expect_axis[k - 1]) = 1000.0 * expect_sign[k - 1];
        // The same force is expected in two places: in the sum of the body and in the rows of node
        // 5.
        const vec3 f = global_force(tower);
        const vec3 rows = node_rows(tower, 5, 1);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(f(j), want(j), 1e-9) << k << " " << j;
            // The tower is not turned: body and global axes agree.
            EXPECT_NEAR(rows(j), want(j), 1e-6) << k << " " << j;
        }
    }
}

TEST_F(MbdyActions, JointNodeGoesToTheEarlierBody) {
    build();
    line({"mbdy", "force_ext", "blade1", "3", "3", "global"});
    clear_loads();
    acts::mbdy_action_call(1, list, 500.0);
    const auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name("blade1");
    // Node 3 is where the two bodies of blade1 meet, so it belongs to both. The load must be put
    // on once, or it would count double.
    ASSERT_EQ(mb.nbody_nr_vec, 2);
    const body_type& first = multibodyproto::strc.body(mb.body_nr_vec(1));
    const body_type& second = multibodyproto::strc.body(mb.body_nr_vec(2));
    EXPECT_NEAR(global_force(first)(3), 500.0, 1e-9);
    // These rows are in body axes, which may be turned against the global ones. The length does
    // not change with a rotation, so it is compared instead of the components.
    EXPECT_NEAR(std::hypot(node_rows(first, 3, 1)(1), node_rows(first, 3, 1)(2), node_rows(first, 3, 1)(3)), 500.0, 1e-6);
    EXPECT_EQ(global_force(second)(3), 0.0);
}

TEST_F(MbdyActions, InternalMomentPairInElementAxes) {
    build();
    // The three lines differ in factor and frame: 0.5, then 0, then left out with the axes of
    // blade1 and a negative axis number.
    line({"mbdy", "moment_int", "blade1", "3", "1", "local", "tower", "1", "0.5"});
    line({"mbdy", "moment_int", "blade1", "3", "1", "local", "tower", "1", "0"});
    line({"mbdy", "moment_int", "blade1", "3", "-1", "blade1", "tower", "1"});
    int nb = 0;
    body_type& b = body_of("blade1", 3, nb);
    body_type& tower = body_of("tower", 1, nb);
    // The x axis of element 2 of blade1 in global axes.
    const mat33& e = b.elem(2).geometry.local_vec;
    vec3 ex;
    // First column of amat times local_vec: the element's x axis goes to body axes first and then
    // to global axes.
    for (int i = 1; i <= 3; ++i) ex(i) = b.amat(i, 1) * e(1, 1) + b.amat(i, 2) * e(2, 1) + b.amat(i, 3) * e(3, 1);
    // The 0 of the second line acts as a factor of 1.
    const double factor[2] = {0.5, 1.0};
    for (int k = 1; k <= 2; ++k) {
        clear_loads();
        acts::mbdy_action_call(k, list, 200.0);
        const vec3 mb = body_moment(b);
        const vec3 mt = body_moment(tower);
        for (int j = 1; j <= 3; ++j) {
            // Body axes of blade1 back to global axes.
            const double mg = b.amat(j, 1) * mb(1) + b.amat(j, 2) * mb(2) + b.amat(j, 3) * mb(3);
            EXPECT_NEAR(mg, 200.0 * factor[k - 1] * ex(j), 1e-9) << k << " " << j;
            // The body axes of the tower agree with the global ones, so its moment needs no
            // turning back. It is the reaction and has the opposite sign.
            EXPECT_NEAR(mt(j), -200.0 * factor[k - 1] * ex(j), 1e-9) << k << " " << j;
        }
    }
    // In the axes of blade1 itself: about its -x axis, the global -x axis.
    clear_loads();
    acts::mbdy_action_call(3, list, 200.0);
    // Axis -1 puts -200 about x on blade1, so the tower receives +200.
    EXPECT_NEAR(body_moment(tower)(1), 200.0, 1e-9);
    EXPECT_NEAR(body_moment(tower)(2), 0.0, 1e-9);
    EXPECT_NEAR(body_moment(tower)(3), 0.0, 1e-9);
}

TEST_F(MbdyActions, MissingNodesAreReportedAtEveryCall) {
    build();
    // Node 5 of the tower exists and node 9 of blade1 does not, so just one half of the pair can
    // be applied.
    line({"mbdy", "force_int", "tower", "5", "1", "global", "blade1", "9"});
    line({"mbdy", "force_ext", "tower", "12", "1", "global"});
    line({"mbdy", "printvar"});
    int nb = 0;
    body_type& tower = body_of("tower", 5, nb);
    structure_test::captured_log log(dir);
    for (int call = 1; call <= 2; ++call) {
        clear_loads();
        for (int k = 1; k <= 3; ++k) acts::mbdy_action_call(k, list, 300.0);
        // The load on the first node is put on although the second node is not found, and the line
        // with node 12 adds nothing to it.
        EXPECT_NEAR(global_force(tower)(1), 300.0, 1e-9);  // the first load of the pair stays
    }
    EXPECT_EQ(log.count("*** ERROR *** In mbdy actions, main body blade1 not found - error"), 2);
    EXPECT_EQ(log.count("*** ERROR *** In mbdy actions, main body tower not found - error"), 2);
    // printvar writes its line once per call.
    EXPECT_EQ(log.count("local_test_var ="), 2);
}

TEST_F(MbdyActions, FrameMainBodyWithoutBodiesEndsTheRun) {
    build();
    line({"mbdy", "force_ext", "tower", "5", "1", "blade1"});
    auto no_bodies = [&] {
        // blade1 is the frame here and not the loaded main body. Without bodies it has no axes in
        // which to express the force.
        topologi_mainbody_typesnvars::get_main_body_input_by_name("blade1").nbody_nr_vec = 0;
        acts::mbdy_action_call(1, list, 1.0);
    };
    EXPECT_STRUCTURE_STOP(no_bodies(), "*** ERROR ***  finding mbdy blade1 in mainbody actions - error");
    line({"mbdy", "force_ext", "tower", "5", "1", "rotor"});
    // The line with the unknown name was accepted above. The frame is looked up when the action is
    // applied, so the run stops here.
    EXPECT_STRUCTURE_STOP(acts::mbdy_action_call(2, list, 1.0), "*** ERROR *** Main body not found, name: rotor");
}

}  // namespace
