// The "aero" channels of the first rotor on a rotor record of the test's own:
// the walk over the sensor list, the section look-up, the channel texts and
// the values of the rotor-state and section-flow families. The section loads
// and motions are in aero_calc_output_loads_test.cpp, the induction grids and
// lidars in aero_calc_output_grid_test.cpp.
#include <gtest/gtest.h>

#include "tests/model/aeroload/aero_calc_output_fixture.h"

namespace {

using aero_calc_output_test::AeroCalcOutput;
using aero_calc_output_test::trim;

TEST_F(AeroCalcOutput, NearestSectionAndBladeNumbers) {
    struct lookup_case {
        double blade, radius;
        double vrel;  // 100 blade + section, or 0 outside
    };
    const std::vector<lookup_case> cases{{1, 14.9, 101}, {1, 15.0, 102}, {1, 31.0, 103}, {1, 2.0, 101},
                                         {2.7, 20.0, 202}, {4, 20.0, 0},   {0, 20.0, 0},    {-1, 20.0, 0}};
    for (const lookup_case& c : cases) add("aero", "vrel", {c.blade, c.radius}, "tip");
    evaluate();
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(ch(static_cast<int>(k) + 1).value, cases[k].vrel) << k;
    EXPECT_EQ(trim(ch(5).desc), "Relative velocity of blade   2 at radius  20.00 tip");
    EXPECT_EQ(trim(ch(5).name), "Vrel, R= 20.0");
    EXPECT_EQ(trim(ch(5).unit), "m/s");
    // Beyond the blades: the outside channel, its name cut to 30 characters.
    EXPECT_EQ(ch(6).desc, "Relative velocity requested outside structure! tip");
    EXPECT_EQ(ch(6).name, std::string("Vrel requested outside structure!").substr(0, 30));
    EXPECT_EQ(ch(6).unit, "-");
    EXPECT_EQ(ch(7).name, ch(6).name);
}

TEST_F(AeroCalcOutput, TextsAreMadeOnceAndValuesEveryStep) {
    add("aero", "lift", {2, 30.4}, "mid");
    sensor_type& kept = add("aero", "cl", {1, 20.0});
    kept.ov.desc = "my own";
    add("other", "lift", {2, 30.4});
    add("aero", "alfa", {5, 1.0});
    evaluate("1");
    EXPECT_EQ(ch(1).desc, "Lift force of blade   2 at radius  30.25 mid");
    EXPECT_EQ(ch(1).name, "Lift, R= 30.4");
    EXPECT_EQ(ch(1).unit, "kN/m");
    EXPECT_EQ(ch(1).value, 23.0);
    EXPECT_EQ(ch(2).desc, "my own");
    EXPECT_EQ(ch(3).name, "");  // another group is left alone
    EXPECT_EQ(ch(4).desc, "Angle of attack requested outside structure!");  // no blank before the label
    rotors.rotor(1).blade(2).sec(3).lift = 5000.0;
    rotors.rotor(1).blade(2).sec(3).radius = 31.0;
    evaluate();
    EXPECT_EQ(ch(1).value, 5.0);
    EXPECT_EQ(ch(1).desc, "Lift force of blade   2 at radius  30.25 mid");
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(AeroCalcOutput, RotorStateChannels) {
    rotor_type& r = rotors.rotor(1);
    // Blade 1 along the rotor's z axis, blade 2 along x, blade 3 along -z.
    r.blade(2).base_link.tbase_t = mat33{0, 0, -1, 0, 1, 0, 1, 0, 0};
    r.blade(3).base_link.tbase_t = mat33{-1, 0, 0, 0, 1, 0, 0, 0, -1};
    r.omega_r = vec3{0.0, 1.25, 0.0};
    global_vars::global.time = 2.5;
    add("aero", "time", {}, "");
    for (double b : {1.0, 2.0, 3.0, 4.0}) add("aero", "azimuth", {b}, "az");
    add("aero", "omega", {}, "rot");
    evaluate();
    EXPECT_EQ(ch(1).value, 2.5);
    EXPECT_EQ(ch(1).desc, "Time ");
    EXPECT_EQ(ch(1).name, "Time");
    EXPECT_NEAR(ch(2).value, 0.0, 1e-12);
    EXPECT_NEAR(ch(3).value, 90.0, 1e-12);
    EXPECT_NEAR(ch(4).value, 180.0, 1e-12);
    EXPECT_EQ(ch(3).desc, "Azimuth of blade  2 az");
    EXPECT_EQ(ch(3).name, "Azi   2");
    EXPECT_EQ(ch(5).value, 0.0);
    EXPECT_EQ(ch(5).desc, " Empty");
    EXPECT_EQ(ch(5).unit, "-");
    EXPECT_EQ(ch(6).value, 1.25);
    EXPECT_EQ(ch(6).desc, " Rotor speed rot");
    EXPECT_EQ(trim(ch(6).name), " Omega");
    EXPECT_EQ(ch(6).unit, "rad/s");
}

TEST_F(AeroCalcOutput, RotorAverageWindInGlobalAndRotorFrames) {
    rotor_type& r = rotors.rotor(1);
    // The rotor axis (second rotor axis) along global x.
    r.tgr = mat33{0, 1, 0, 1, 0, 0, 0, 0, 1};
    r.trg = mat33{0, 1, 0, 1, 0, 0, 0, 0, 1};
    const double u = 7.5;
    add("aero", "wsp_rotor_avg", {2, 2}, " lab");  // the axial wind in rotor axes
    add("aero", "wsp_rotor_avg", {1, 1});          // the same in global axes
    add("aero", "wsp_rotor_avg", {2, 4});          // no fourth component
    add("aero", "wsp_rotor_avg", {3, 1});          // no frame 3: global, no texts
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");  // no BEM grid yet
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *r.dyn_induc->bem;
    bem.nrad = 2;
    bem.nazi = 2;
    bem.area.allocate(3);
    bem.area(1) = 1.0;
    bem.area(2) = 3.0;
    bem.area(3) = 8.0;
    bem.grid.allocate(2, 2);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) bem.grid(j, i).vfree_gl = vec3{u, 0.0, 0.0};
    for (int i = 1; i <= 4; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    EXPECT_NEAR(ch(1).value, u, 1e-12);
    EXPECT_EQ(ch(1).desc, " Rotor average free wind speed Vy, rotor coo. lab");
    EXPECT_EQ(ch(1).name, " WSP rotor avg rotor coo., Vy");
    EXPECT_EQ(ch(1).unit, "m/s");
    EXPECT_NEAR(ch(2).value, u, 1e-12);
    EXPECT_EQ(ch(2).desc, " Rotor average free wind speed Vx, global coo.");
    EXPECT_EQ(ch(3).desc, " Empty");
    EXPECT_NEAR(ch(4).value, u, 1e-12);
    EXPECT_EQ(ch(4).desc, "");
    EXPECT_EQ(ch(4).unit, "m/s");
}

TEST_F(AeroCalcOutput, SectionFlowFromTheSectionVectors) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    // Free wind 2 m/s less the section's motion (-1, 0, -4) and inductions.
    sec.wsp_g = vec3{-2.0, 0.0, 0.0};
    sec.vel_g = vec3{1.0, 0.0, -4.0};
    sec.induc_g = vec3{0.0, 0.0, 0.0};
    sec.induc_nw_g = vec3{0.0, 0.0, 0.0};
    sec.omega_g = vec3{0.1, 0.2, 0.7};
    sec.alfa = 0.25;
    for (const char* kw : {"vrel_3d", "sideslip", "alfadot", "alfa"}) add("aero", kw, {1, 20.0});
    add("aero", "vrel_3d", {9, 20.0});
    add("aero", "alfadot", {9, 20.0});
    evaluate();
    // w = (-3, 0, 4): length 5, side slip atan2(-4, 3).
    EXPECT_NEAR(ch(1).value, 5.0, 1e-14);
    EXPECT_NEAR(ch(2).value, std::atan2(-4.0, 3.0) * 180.0 / 3.141592653589793, 1e-12);
    EXPECT_NEAR(ch(3).value, 0.7, 1e-15);
    EXPECT_NEAR(ch(4).value, 0.25 * 180.0 / 3.141592653589793, 1e-12);
    EXPECT_EQ(ch(1).name, "Vrel 3D, R= 20.0");
    EXPECT_EQ(ch(2).unit, "deg");
    EXPECT_EQ(ch(3).unit, "rad/s");
    EXPECT_EQ(ch(5).name, std::string("Vrel 3D requested outside structure!").substr(0, 30));
    EXPECT_EQ(ch(6).name, "AlfaDot req. outs. strc.!");
    // A flow along the section's negative x axis: no side slip, vrel_3d its speed.
    sec.vel_g = vec3{0.0, 0.0, 0.0};
    evaluate();
    EXPECT_EQ(ch(2).value, 0.0);
    EXPECT_EQ(ch(1).value, 2.0);
}

TEST_F(AeroCalcOutput, FamiliesNotInThisBuildReportZeroAndKeepTheWalk) {
    add("aero", "grid_all_induc_u", {2}, "", 2);
    add("aero", "grid_all_induc_u", {3}, "", 3);
    add("aero", "omega");
    rotors.rotor(1).omega_r = vec3{0.0, 2.0, 0.0};
    test_support::captured_log log(dir);
    evaluate("1");
    evaluate(" ");
    EXPECT_EQ(log.count("aero sensor grid_all_induc_u is not available in this build."), 2);
    EXPECT_TRUE(quenmarglobals::error_flag);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(ch(i).value, 0.0) << i;
    EXPECT_EQ(ch(6).value, 2.0);
    EXPECT_EQ(ch(6).unit, "rad/s");
}

}  // namespace
