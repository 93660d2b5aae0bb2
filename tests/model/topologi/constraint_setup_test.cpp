// The set-up of the constraints of every kind on bodies built in memory.
#include <gtest/gtest.h>

#include <string>

#include "model/genout/genout_tools.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_bearing2.h"
#include "model/topologi/topologi_constraint_bearing3.h"
#include "structure_build_support.h"

namespace {

using topologi_typesnvars::constraint_input_type;

vec3 fix3(const constraint_type& c, int first) { return vec3{c.fix(first), c.fix(first + 1), c.fix(first + 2)}; }

// Main body "tower" (5 nodes, two bodies of two elements: the split joins
// them at node 3) and "hub" (3 nodes, one body). The tower's first body is
// turned 90 degrees about x: its frame axes are x, z and -y.
class ConstraintSetup : public structure_build::structure_fixture {
protected:
    void SetUp() override {
        structure_fixture::SetUp();
        structure_build::add_main_body(input(), "tower", structure_build::z_points(5), 2);
        structure_build::add_main_body(input(), "hub", structure_build::z_points(3), 1);
        input().constraint = std::make_unique<constraint_input_type>();
    }
    constraint_input_type& cin() { return *input().constraint; }
    // Splits the main bodies (which appends the tower's joint) and turns the
    // tower's first body.
    void build() {
        split();
        farray<double, 2>& a = strc.body(1).amat;
        a.fill(0.0);
        a(1, 1) = 1.0;
        a(3, 2) = 1.0;
        a(2, 3) = -1.0;
    }
    void setup() { topologi_constraint::constraint_init(strc, cin()); }
    std::string types() const {
        std::string t;
        for (int i = 1; i <= strc.ncstr; ++i) t += std::to_string(strc.cstr(i).type) + " ";
        return t;
    }
    body_type* tower1() { return &strc.body(1); }
    body_type* tower2() { return &strc.body(2); }
    body_type* hub() { return &strc.body(3); }
};

TEST_F(ConstraintSetup, EveryKindInItsOrderWithItsEquations) {
    auto& c = cin();
    // Records in the order the model file may give them; the set-up goes by kind.
    topologi_constraint_bearing4::inc_constraint_bea4(c.ctr_bea4_input);
    c.ctr_bea4_input(++c.nctr_bea4) = {"cardan", "hub", "tower", 1, 5, 0, {0.0, 0.0, 1.0}};
    topologi_constraint_bearing3::inc_constraint_bea3(c.ctr_bea3_input);
    c.ctr_bea3_input(++c.nctr_bea3) = {"gen", "hub", "tower", 1, 1, 0, {1.0, 0.0, 0.0}, 1.25, 0};
    topologi_constraint_bearing2::inc_constraint_bea2(c.ctr_bea2_input);
    c.ctr_bea2_input(++c.nctr_bea2) = {"pitch", "hub", "tower", 3, 1, 0, {0.0, 0.0, 1.0}, 0, -1.0, 5.0, 0.25};
    topologi_constraint_bearing1::inc_constraint_bea1(c.ctr_bea1_input);
    c.ctr_bea1_input(++c.nctr_bea1) = {"shaft", "tower", "hub", 2, 2, 1, {0.0, 0.0, 1.0}, 3.0, -1.0, 0.1};
    topologi_constraint_fix4::inc_constraint_fix4(c.ctr_fix4_input);
    c.ctr_fix4_input(++c.nctr_fix4) = {"tower", "hub", 1, 3};
    topologi_constraint_fix3::inc_constraint_fix3(c.ctr_fix3_input);
    c.ctr_fix3_input(++c.nctr_fix3) = {"hub", 3, {0, 0, 1}};
    topologi_constraint_fix2::inc_constraint_fix2(c.ctr_fix2_input);
    c.ctr_fix2_input(++c.nctr_fix2) = {"hub", 1, {1, 0, 1}};
    topologi_constraint_fix1::inc_constraint_fix1(c.ctr_fix1_input);
    c.ctr_fix1_input(++c.nctr_fix1) = {"tower", "hub", 3, 1, 0, 0, 2.0, -1.0};
    topologi_constraint_fix0::inc_constraint_fix0(c.ctr_fix0_input);
    c.ctr_fix0_input(++c.nctr_fix0) = {"hub", 10.0, 20.0};
    build();
    ASSERT_EQ(c.nctr_fix1, 2);  // the user's joint, then the split's
    setup();

    EXPECT_EQ(types(), "3 4 6 6 6 4 6 6 6 2 2 6 4 4 6 6 4 6 6 13 4 6 6 12 4 6 ");
    int neq = 0;
    for (int i = 1; i <= strc.ncstr; ++i) neq += strc.cstr(i).neq;
    EXPECT_EQ(neq, 6 + 2 * 6 + 2 + 1 + 3 + 5 + 6 + 6 + 4);

    // fix0: the hub clamped, with its times.
    const constraint_type& f0 = strc.cstr(1);
    EXPECT_EQ(f0.body(1).b, hub());
    EXPECT_EQ(f0.disable_at, 10.0);
    EXPECT_EQ(f0.enable_at, 20.0);
    // fix1: the junction node 3 on the earlier tower body; the locks carry the
    // axis pairs of that body's frame: (x, z), (x, -y), (z, -y).
    const constraint_type& f1 = strc.cstr(2);
    EXPECT_EQ(f1.body(1).b, tower1());
    EXPECT_EQ(f1.node(1), 3);
    EXPECT_EQ(f1.body(2).b, hub());
    EXPECT_EQ(f1.node(2), 1);
    EXPECT_EQ(f1.disable_at, 2.0);
    EXPECT_EQ(fix3(strc.cstr(3), 1), (vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(fix3(strc.cstr(3), 4), (vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(fix3(strc.cstr(4), 4), (vec3{0.0, -1.0, 0.0}));
    EXPECT_EQ(fix3(strc.cstr(5), 1), (vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(strc.cstr(3).disable_at, 2.0);
    // The split's joint: last node of the first tower body to node 1 of the second.
    const constraint_type& auto1 = strc.cstr(6);
    EXPECT_EQ(auto1.body(1).b, tower1());
    EXPECT_EQ(auto1.node(1), 3);
    EXPECT_EQ(auto1.body(2).b, tower2());
    EXPECT_EQ(auto1.node(2), 1);
    // fix2: x and z of the hub frame.
    EXPECT_EQ(strc.cstr(10).dof(1), 1);
    EXPECT_EQ(strc.cstr(11).dof(1), 3);
    EXPECT_EQ(strc.cstr(11).body(1).b, hub());
    // fix3: the hub's last node locked about z against a global vector.
    const constraint_type& f3 = strc.cstr(12);
    EXPECT_EQ(f3.nbodies, 1);
    EXPECT_EQ(f3.node(1), 3);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(f3.fix(i), (fixed_array<double, 6>{1, 0, 0, 0, 1, 0})(i)) << i;
    // fix4: the default ramp time, the offset carried by the first body.
    EXPECT_EQ(strc.cstr(13).fix(1), 2.0);
    EXPECT_EQ(strc.cstr(13).fix(2), 1.0);
    EXPECT_EQ(strc.cstr(13).body(1).b, tower1());
    // bearing1: the axis z of the turned tower body is -y globally.
    EXPECT_EQ(fix3(strc.cstr(15), 1), (vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(fix3(strc.cstr(15), 4), (vec3{0.0, -1.0, 0.0}));
    EXPECT_EQ(fix3(strc.cstr(16), 1), (vec3{0.0, 0.0, 1.0}));
    for (int i = 14; i <= 16; ++i) EXPECT_EQ(strc.cstr(i).disable_at, 3.0) << i;
    // bearing2: the imposed angle and its reference start at the offset.
    const constraint_type& drive2 = strc.cstr(20);
    EXPECT_EQ(drive2.fix(1), 0.25);
    EXPECT_EQ(drive2.fix(17), 0.25);
    EXPECT_EQ(fix3(drive2, 2), (vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(fix3(drive2, 5), (vec3{0.0, 1.0, 0.0}));
    EXPECT_EQ(drive2.enable_at, 5.0);
    EXPECT_EQ(c.ctr_bea2_input(1).cstr_index, 20);
    // bearing3: the speed; no times.
    EXPECT_EQ(strc.cstr(24).fix(1), 1.25);
    EXPECT_EQ(strc.cstr(24).enable_at, -1.0);
    EXPECT_EQ(c.ctr_bea3_input(1).cstr_index, 24);
    // bearing4: the twist lock of R1 against R2.
    EXPECT_EQ(fix3(strc.cstr(26), 1), (vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(fix3(strc.cstr(26), 4), (vec3{0.0, 1.0, 0.0}));
    EXPECT_EQ(strc.cstr(26).node(2), 3);  // "tower" node 5: the last node of its second body

    // The bearing angle sensors in kind order, each at its offset.
    ASSERT_EQ(pitchsensor::npitchsensor, 5);
    const char* names[] = {"shaft", "pitch", "gen", "cardan_r1", "cardan_r2"};
    const double angles[] = {0.1, 0.25, 0.0, 0.0, 0.0};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(pitchsensor::pitchsensors(i).name, names[i - 1]);
        EXPECT_EQ(pitchsensor::pitchsensors(i).angle, angles[i - 1]) << i;
    }
    EXPECT_EQ(pitchsensor::pitchsensors(4).axis, (vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(pitchsensor::pitchsensors(5).axis, (vec3{0.0, 1.0, 0.0}));

    // The handles: imposed angle, then imposed speed; actions write them.
    topologi_constraint_bearing2::bearing2_handles_init(c.nctr_bea2, c.ctr_bea2_input, strc);
    topologi_constraint_bearing3::bearing3_handles_init(c.nctr_bea3, c.ctr_bea3_input, strc);
    ASSERT_EQ(handle::nhandles, 2);
    EXPECT_EQ(handle::handles(1).val, &strc.cstr(20).fix(1));
    EXPECT_EQ(handle::handles(2).val, &strc.cstr(24).fix(1));
    action_list_type actions;
    genout_tools::inc_action_sensor(actions, 2);
    actions.sensor(1).words = {"constraint", "bearing2", "angle_deg", "pitch"};
    actions.sensor(2).words = {"constraint", "bearing3", "omegas", "gen"};
    topologi_constraint::constraint_action_calc(1, actions, 90.0);
    topologi_constraint::constraint_action_calc(2, actions, -2.0);
    EXPECT_EQ(strc.cstr(20).fix(1), 1.5707963267948966);
    EXPECT_EQ(strc.cstr(24).fix(1), -2.0);
    actions.sensor(1).words(3) = "angle";
    topologi_constraint::constraint_action_calc(1, actions, 0.25);
    EXPECT_EQ(strc.cstr(20).fix(1), 0.25);
}

// The rotation locks of fix3 about x, y and z, in that order, with the plane
// vectors of each axis.
TEST_F(ConstraintSetup, NodeRotationLocksOfEveryAxis) {
    auto& c = cin();
    topologi_constraint_fix3::inc_constraint_fix3(c.ctr_fix3_input);
    c.ctr_fix3_input(++c.nctr_fix3) = {"tower", 3, {1, 1, 1}};
    build();
    c.nctr_fix1 = 0;  // without the split's joint
    setup();
    ASSERT_EQ(strc.ncstr, 3);
    const vec3 r1[] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    const vec3 r2[] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(fix3(strc.cstr(i), 1), r1[i - 1]) << i;
        EXPECT_EQ(fix3(strc.cstr(i), 4), r2[i - 1]) << i;
        EXPECT_EQ(strc.cstr(i).body(1).b, tower1());  // the junction node on the earlier body
        EXPECT_EQ(strc.cstr(i).node(1), 3);
    }
}

// A main-body node that lies on no body stops the set-up; nothing is built on it.
TEST_F(ConstraintSetup, NodeOutsideTheMainBodyEndsTheRun) {
    build();
    auto& c = cin();
    c.nctr_fix1 = 0;
    topologi_constraint_fix4::inc_constraint_fix4(c.ctr_fix4_input);
    c.ctr_fix4_input(++c.nctr_fix4) = {"tower", "hub", 1, 4};
    EXPECT_STRUCTURE_STOP(setup(),
                          "*** ERROR *** Error finding body based on main body name and node number, name: hub node:",
                          "\n1\n");
    c.ctr_fix4_input(1).node2 = 1;
    c.ctr_fix4_input(1).node1 = 0;
    EXPECT_STRUCTURE_STOP(setup(), "name: tower node:           0");
    topologi_constraint_bearing1::inc_constraint_bea1(c.ctr_bea1_input);
    c.nctr_fix4 = 0;
    c.ctr_bea1_input(++c.nctr_bea1) = {"b", "tower", "ghost", 1, 1, 0, {0.0, 0.0, 1.0}};
    EXPECT_STRUCTURE_STOP(setup(), "*** ERROR *** Main body not found, name: ghost");
}

}  // namespace
