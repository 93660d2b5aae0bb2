// The "aero" channels of the first rotor on a rotor record of the test's own:
// the walk over the sensor list, the section look-up, the channel texts and
// the values of the rotor-state, section-flow and section-load families.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "string_utils.h"
#include "tests/support/test_files.h"

namespace {

std::string trim(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

class AeroCalcOutput : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        o.data_format = "none";
        // Three blades with sections at 10, 20 and 30 m; blade 2's outer one at 30.25 m.
        rotors.nrotor = 1;
        rotors.rotor.allocate(1);
        rotor_type& r = rotors.rotor(1);
        r.nblades = 3;
        r.blade.allocate(3);
        r.tgr = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
        r.trg = r.tgr;
        for (int b = 1; b <= 3; ++b) {
            rotor_blade_type& bl = r.blade(b);
            bl.nsec = 3;
            bl.sec.allocate(3);
            for (int k = 1; k <= 3; ++k) {
                aero_section_type& sec = bl.sec(k);
                sec.radius = 10.0 * k;
                sec.tgs = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
                sec.tsg = sec.tgs;
                sec.vrel = 100.0 * b + k;
                sec.lift = 1000.0 * (10.0 * b + k);
            }
            bl.base_link.tbase_t = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
        }
        r.blade(2).sec(3).radius = 30.25;
        aeinps.naeinp = 1;
        aeinps.aeinp.allocate(1);
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { quenmarglobals::error_flag = false; }

    // Appends one "aero" sensor line of n channels.
    sensor_type& add(const std::string& group, const std::string& kw, const std::vector<double>& p = {},
                     const std::string& label = "", int n = 1) {
        genout_tools::inc_output_sensor(o, n);
        const int first = o.nsensor - n + 1;
        for (int j = first; j <= o.nsensor; ++j) {
            sensor_type& s = o.sensor(j);
            s.words(1) = j == first ? group : "";
            s.words(2) = kw;
            s.label = label;
        }
        sensor_type& s = o.sensor(first);
        for (std::size_t k = 0; k < p.size(); ++k) s.params(static_cast<int>(k) + 1) = p[k];
        return s;
    }
    void evaluate(const char* status = " ") { aeroload_output::aero_calc_output(&rotors, &aeinps, status, o); }
    const output_value_type& ch(int i) const { return o.sensor(i).ov; }

    rotor_list_type rotors;
    aeinp_list_type aeinps;
    output_type o;
    test_support::scratch_dir dir;
};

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

// Blade 2 straight along global z with a uniform load of 1000 N/m along global y.
void uniform_blade(rotor_type& r) {
    rotor_blade_type& bl = r.blade(2);
    for (int k = 1; k <= 3; ++k) {
        bl.sec(k).pos_g = vec3{0.0, 0.0, bl.sec(k).radius};
        bl.sec(k).force_sec = vec3{0.0, 1000.0, 0.0};
    }
}

TEST_F(AeroCalcOutput, SectionForceMomentAndTheirFrames) {
    rotor_type& r = rotors.rotor(1);
    aero_section_type& sec = r.blade(2).sec(3);
    sec.force_sec = vec3{1000.0, 2000.0, 3000.0};
    sec.moment_sec = vec3{0.0, 0.0, -500.0};
    // The section frame turned a quarter about global z: section x is global y.
    sec.tsg = mat33{0, 1, 0, -1, 0, 0, 0, 0, 1};
    sec.tgs = mat33{0, -1, 0, 1, 0, 0, 0, 0, 1};
    add("aero", "secforce", {2, 1, 30.4, 1}, "mid");
    add("aero", "secforce", {2, 1, 30.4, 3}, "mid");
    add("aero", "secforce", {2, 2, 30.4, 3});
    add("aero", "secforce", {2, 1, 30.4, 5});
    add("aero", "secmoment", {2, 3, 30.4}, "mid");
    add("aero", "secforce", {2, 4, 30.4, 1});
    add("aero", "secmoment", {0, 1, 30.4});
    evaluate();
    EXPECT_EQ(ch(1).value, 1.0);
    EXPECT_EQ(ch(1).desc, "Aero force  Fx of blade   2 at radius  30.25, A.coo mid");
    EXPECT_EQ(ch(1).name, "Ae secfrc Fx, A.coo, R= 30.4");
    EXPECT_EQ(ch(1).unit, "kN/m");
    EXPECT_EQ(ch(2).value, -2.0);  // global x = - section y
    EXPECT_EQ(ch(2).desc, "Aero force  Fx of blade   2 at radius  30.25, G.coo mid");
    EXPECT_EQ(ch(3).value, 1.0);
    EXPECT_EQ(ch(4).value, 1.0);
    EXPECT_EQ(ch(4).name, "Ae secfrc Fx, A.coo, R= 30.4");
    EXPECT_EQ(ch(5).value, -0.5);
    EXPECT_EQ(ch(5).desc, "Aero moment Mz of blade   2 at radius  30.25 mid");
    EXPECT_EQ(ch(5).name, "Ae secmom Mz, R= 30.4");
    EXPECT_EQ(ch(5).unit, "kNm/m");
    for (int i : {6, 7}) EXPECT_EQ(ch(i).desc, " Empty") << i;
}

TEST_F(AeroCalcOutput, ActuatorDiscLoadTextsAndUndefinedDivisions) {
    add("aero", "actuatordiskload", {2, 30.4}, "x");
    add("aero", "actuatordiskload", {2, 15.0});
    evaluate();
    EXPECT_EQ(ch(1).name, "Ae Disk Fa, blco, R= 30.4");
    EXPECT_EQ(ch(1).unit, "[]");
    EXPECT_EQ(ch(1).desc, "Ae ActuatorDiskLoad  Fa of blade   3 at radius  30.40 x");
    // No free wind at the sections: 0, never a division by zero.
    EXPECT_EQ(ch(1).value, 0.0);
    EXPECT_EQ(ch(2).value, 0.0);
}

TEST_F(AeroCalcOutput, BladeIntegralsOfAUniformLoad) {
    rotor_type& r = rotors.rotor(1);
    uniform_blade(r);
    add("aero", "int_force", {3, 2, 2, 10.0});
    add("aero", "int_moment", {3, 2, 1, 10.0}, "root");
    add("aero", "int_moment", {3, 2, 1, 12.5}, "root");
    add("aero", "int_force", {3, 2, 2, 30.25});
    add("aero", "int_moment", {5, 2, 1, 10.0});
    add("aero", "int_force", {3, 4, 2, 10.0});
    test_support::captured_log log(dir);
    evaluate();
    // 1000 N/m over 20.25 m; its moment about the section at 10 m.
    EXPECT_NEAR(ch(1).value, 20.25, 1e-12);
    EXPECT_NEAR(ch(2).value, -1000.0 * 20.25 * 20.25 / 2.0 / 1000.0, 1e-9);
    EXPECT_EQ(ch(3).desc, "Aero int. moment Mx of blade   2 at radius  12.50, global coo.root");
    EXPECT_EQ(ch(3).name, "Ae intmom Mx, glco, R= 12.5");
    EXPECT_EQ(ch(3).unit, "kNm");
    EXPECT_EQ(ch(4).value, 0.0);  // from the tip on
    EXPECT_EQ(ch(1).name, "Ae intfrc Fy, glco, R= 10.0");
    // An unaccepted frame: its line at every step, value 0, no texts.
    o.sensor(5).ov.value = 9.0;
    evaluate();
    EXPECT_EQ(log.count(" *** ERROR *** Error in coordinate system input for aero int_moment command"), 2);
    EXPECT_EQ(ch(5).value, 0.0);
    EXPECT_EQ(ch(5).desc, "");
    EXPECT_EQ(ch(5).unit, "kNm");
    EXPECT_EQ(ch(6).desc, " Empty");
}

TEST_F(AeroCalcOutput, RotorIntegralsRewriteTheirTexts) {
    rotor_type& r = rotors.rotor(1);
    uniform_blade(r);
    sensor_type& f = add("aero", "int_rotor_force", {4, 2});
    f.ov.desc = "given";
    add("aero", "int_rotor_moment", {1, 2});
    add("aero", "int_rotor_force", {3, 2}, "all");
    test_support::captured_log log(dir);
    evaluate();
    // From radius 0 the load before the first section is the same 1000 N/m.
    EXPECT_NEAR(ch(1).value, 30.25, 1e-12);
    EXPECT_EQ(ch(1).desc, "Aero int. rotor force Fy, non-rot. RP coo.");
    EXPECT_EQ(ch(1).name, "Ae rotor intfrc Fy, rpco");
    EXPECT_EQ(ch(1).unit, "kN");
    EXPECT_EQ(ch(2).unit, "kNm");
    EXPECT_EQ(ch(2).value, 0.0);
    EXPECT_EQ(log.count("aero int_rotor_moment command, needs to be 3 (global) or 4 (rotor polar)"), 1);
    EXPECT_EQ(ch(3).desc, "Aero int. rotor force  Fy, global coo.all");
    EXPECT_EQ(ch(3).name, "Ae rotor intfrc Fy, glco");
    // A rotor without blades: the force sum is Empty, the moment sum 0 with its texts.
    r.nblades = 0;
    add("aero", "int_rotor_moment", {3, 1});
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");
    EXPECT_EQ(ch(4).value, 0.0);
    EXPECT_EQ(ch(4).desc, "Aero int. rotor moment Mx, global coo.");
}

TEST_F(AeroCalcOutput, SectionPositionVelocityAndAccelerationInTheirFrames) {
    rotor_type& r = rotors.rotor(1);
    r.center_g = vec3{0.0, -5.0, 90.0};
    aero_section_type& sec = r.blade(1).sec(2);
    sec.pos_g = vec3{1.0, -5.0, 110.0};
    sec.vel_g = vec3{3.0, 4.0, 0.0};
    sec.acc_g = vec3{0.0, 0.0, -9.0};
    // Section axes: section x along global y, section y along -x.
    sec.tsg = mat33{0, 1, 0, -1, 0, 0, 0, 0, 1};
    sec.tgs = mat33{0, -1, 0, 1, 0, 0, 0, 0, 1};
    // Blade axes: blade x along global -x, y along -y (turned half about z).
    r.blade(1).base_link.tbase = mat33{-1, 0, 0, 0, -1, 0, 0, 0, 1};
    r.blade(1).base_link.tbase_t = r.blade(1).base_link.tbase;
    add("aero", "position", {3, 1, 1, 20.0}, "tip");
    add("aero", "position", {1, 1, 3, 20.0});
    add("aero", "position", {2, 1, 1, 20.0});
    add("aero", "position", {2, 1, 3, 20.0});
    add("aero", "position", {3, 4, 1, 20.0});
    add("aero", "position", {5, 1, 1, 20.0});
    add("aero", "velocity", {3, 1, 1, 20.3});
    add("aero", "velocity", {1, 1, 1, 20.0});
    add("aero", "acceleration", {1, 1, 3, 20.0});
    add("aero", "velocity", {2, 1, 2, 20.0});
    add("aero", "acceleration", {3, 7, 3, 20.0});
    evaluate();
    EXPECT_EQ(ch(1).value, 1.0);
    EXPECT_EQ(ch(1).desc, "Aero position x of blade   1 at radius  20.00, global coo.tip");
    EXPECT_EQ(ch(1).name, "Ae pos x, glco, R= 20.0");
    EXPECT_EQ(ch(1).unit, "m");
    EXPECT_EQ(ch(2).value, 0.0);  // the section's own origin
    EXPECT_EQ(ch(3).value, -1.0);
    EXPECT_EQ(ch(4).value, 20.0);
    EXPECT_EQ(ch(5).desc, "Aero position requested outside structure!");
    EXPECT_EQ(ch(5).name, "Ae pos requested outside struc");
    EXPECT_EQ(ch(5).unit, "-");
    EXPECT_EQ(ch(6).value, 0.0);
    EXPECT_EQ(ch(6).desc, "");
    EXPECT_EQ(ch(6).unit, "m");
    EXPECT_EQ(ch(7).value, 3.0);
    EXPECT_EQ(ch(7).desc, "Aero velocity Vx of blade   1 at radius  20.00, global coo.");
    EXPECT_EQ(ch(7).name, "Ae vel Vx, glco, R= 20.0");
    EXPECT_EQ(ch(8).value, 4.0);  // section x is global y
    EXPECT_EQ(ch(9).value, -9.0);
    EXPECT_EQ(ch(9).desc, "Aero acceleration Acc_z of blade   1 at radius  20.00, local ae coo.");
    EXPECT_EQ(ch(9).name, "Ae acc Acc_z, locco, R= 20.0");
    EXPECT_EQ(ch(9).unit, "m/s^2");
    EXPECT_EQ(ch(10).value, -4.0);
    EXPECT_EQ(ch(11).name, "Ae acc requested outside struc");
}

TEST_F(AeroCalcOutput, SectionRotationAboutEachAxis) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    const double t = 0.3, c = std::cos(t), sn = std::sin(t);
    add("aero", "rotation", {1, 2, 20.0, 1}, "tip");
    add("aero", "rotation", {1, 1, 20.0, 1});
    add("aero", "rotation", {4, 1, 20.0, 1});
    add("aero", "rotation", {1, 2, 20.0, 3});
    const double raddeg = 180.0 / 3.141592653589793;
    // Turned by t about the blade's y axis.
    sec.tsg = mat33{c, 0, -sn, 0, 1, 0, sn, 0, c};
    sec.tgs = mat33{c, 0, sn, 0, 1, 0, -sn, 0, c};
    test_support::captured_log log(dir);
    evaluate();
    EXPECT_NEAR(ch(1).value, t * raddeg, 1e-12);
    EXPECT_EQ(ch(1).desc, "Aero rotation ty of blade   1 at radius  20.00, Bl.co tip");
    EXPECT_EQ(ch(1).name, "Ae rot ty, Bl.co, R= 20.0");
    EXPECT_EQ(ch(1).unit, "deg");
    EXPECT_NEAR(ch(2).value, 0.0, 1e-15);
    EXPECT_EQ(ch(3).name, "empty");
    EXPECT_EQ(ch(3).desc, "");
    EXPECT_EQ(ch(3).unit, "-");
    EXPECT_EQ(ch(4).value, 0.0);
    EXPECT_EQ(log.count(" *** ERROR *** Error in output command aero rotation : coo"), 1);
    // Turned by t about the blade's x axis.
    sec.tsg = mat33{1, 0, 0, 0, c, sn, 0, -sn, c};
    sec.tgs = mat33{1, 0, 0, 0, c, -sn, 0, sn, c};
    evaluate();
    EXPECT_NEAR(ch(2).value, t * raddeg, 1e-12);
}

TEST_F(AeroCalcOutput, InducedVelocityInItsFrames) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    sec.induc_g = vec3{0.5, -2.0, 0.0};
    sec.induc_nw_g = vec3{0.25, 0.0, 0.0};
    sec.tsg = mat33{0, 1, 0, -1, 0, 0, 0, 0, 1};
    sec.tgs = mat33{0, -1, 0, 1, 0, 0, 0, 0, 1};
    add("aero", "induc", {3, 1, 1, 20.3}, "tip");
    add("aero", "induc", {1, 1, 1, 20.3});
    add("aero", "induc", {3, 4, 1, 20.3});
    add("aero", "induc", {6, 1, 1, 20.3});
    evaluate();
    EXPECT_EQ(ch(1).value, 0.75);
    EXPECT_EQ(ch(1).desc, "Induced wsp Vx of blade   1 at radius  20.00, global coo.tip");
    EXPECT_EQ(ch(1).name, "Induc. Vx, glco, R= 20.0");
    EXPECT_EQ(ch(1).unit, "m/s");
    EXPECT_EQ(ch(2).value, -2.0);  // section x is global y
    EXPECT_EQ(ch(3).name, "Aero induc requested outside s");
    EXPECT_EQ(ch(3).desc, "");
    EXPECT_EQ(ch(3).unit, "-");
    EXPECT_EQ(ch(4).value, 0.0);
    EXPECT_EQ(ch(4).unit, "m/s");
}

TEST_F(AeroCalcOutput, TheodorsenInducedVelocityAlongTheSectionY) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    sec.dw_ds = 0.4;
    sec.tsg = mat33{0, 1, 0, -1, 0, 0, 0, 0, 1};
    sec.tgs = mat33{0, -1, 0, 1, 0, 0, 0, 0, 1};
    add("aero", "induc_theodorsen", {1, 1, 2, 20.3}, "tip");
    add("aero", "induc_theodorsen", {1, 1, 1, 20.3});
    add("aero", "induc_theodorsen", {3, 1, 1, 20.3});
    add("aero", "induc_theodorsen", {2, 1, 1, 20.3}, "tip");
    evaluate();
    EXPECT_EQ(ch(1).value, 0.4);
    EXPECT_EQ(ch(2).value, 0.0);
    EXPECT_EQ(ch(3).value, -0.4);  // section y is global -x
    EXPECT_EQ(ch(1).name, "Theo. induc. Vy, locco, R= 20.");  // 31 characters cut to 30
    EXPECT_EQ(ch(4).desc, "Theodorsen induced wsp Vx of blade   1 at radius  20.00, local bl coo.tip");
    EXPECT_EQ(ch(4).name, "Theo. induc. Vx, blco, R= 20.0");
}

TEST_F(AeroCalcOutput, InflowAngleAndPolarSlopes) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    const double raddeg = 180.0 / 3.141592653589793;
    // A table with points every 0.1 rad; cl rises from 0.2 to 0.8 between
    // the points at -pi + 31 * 0.1 and -pi + 32 * 0.1.
    auto pd = std::make_shared<profdata_type>();
    pd->nalfa = 64;
    pd->dalfa = 0.1;
    pd->cl.allocate(64);
    pd->cd.allocate(64);
    pd->cm.allocate(64);
    pd->cl(32) = 0.2;
    pd->cl(33) = 0.8;
    pd->cd(32) = 0.01;
    pd->cd(33) = 0.01;
    sec.profdata = pd;
    sec.alfa = -3.141592653589793 + 3.15;
    // The section turned about its third axis so that the rotor axis lies at
    // -5 degrees in its plane.
    const double t = 5.0 / raddeg, c = std::cos(t), sn = std::sin(t);
    sec.tgs = mat33{c, sn, 0, -sn, c, 0, 0, 0, 1};
    sec.tsg = mat33{c, -sn, 0, sn, c, 0, 0, 0, 1};
    add("aero", "dcldalfa", {1, 20.3}, "s");
    add("aero", "dcddalfa", {1, 20.3});
    add("aero", "inflow_angle", {1, 20.3});
    add("aero", "inflow_angle", {4, 20.3});
    evaluate();
    EXPECT_NEAR(ch(1).value, 6.0 / raddeg, 1e-5);
    EXPECT_NEAR(0.10471975511965977, 6.0 / raddeg, 1e-16);
    EXPECT_EQ(ch(1).desc, "dCl/dalfa of blade   1 at radius  20.00 s");
    EXPECT_EQ(ch(1).name, "dCl/dalfa, R= 20.3");
    EXPECT_EQ(ch(1).unit, "deg^-1");
    EXPECT_NEAR(ch(2).value, 0.0, 1e-9);
    EXPECT_NEAR(ch(3).value, sec.alfa * raddeg + 5.0, 1e-9);
    EXPECT_EQ(ch(3).name, "Inflow ang, R= 20.3");
    EXPECT_EQ(ch(4).desc, " Empty");
}

TEST_F(AeroCalcOutput, FlapAngleCirculationAndTipSpeedRatio) {
    rotor_type& r = rotors.rotor(1);
    r.blade(1).sec(3).gamma = 12.5;
    r.tsr = 7.25;
    add("aero", "beta", {2, 1}, "te");
    add("aero", "beta", {0, 1});
    add("aero", "gamma", {1, 29.8}, "g");
    add("aero", "gamma", {4, 29.8});
    add("aero", "lambda", {}, "l");
    o.sensor(1).ov.value = 3.0;
    evaluate();
    // Without the flap model the value is not written.
    EXPECT_EQ(ch(1).value, 3.0);
    EXPECT_EQ(ch(1).desc, "Flap angle for blade  2 flap number   1 te");
    EXPECT_EQ(ch(1).name, "setbeta");
    EXPECT_EQ(ch(2).desc, " Empty");
    EXPECT_EQ(ch(2).unit, "deg");
    EXPECT_EQ(ch(3).value, 12.5);
    EXPECT_EQ(ch(3).desc, "Blade=  1 r= 30.00 g");
    EXPECT_EQ(ch(3).unit, "m^2/s");
    EXPECT_EQ(ch(4).unit, "m^2/s");
    EXPECT_EQ(ch(4).desc, " Empty");
    EXPECT_EQ(ch(5).value, 7.25);
    EXPECT_EQ(ch(5).desc, "lambda l");
    EXPECT_EQ(ch(5).name, "tip-speed");
    EXPECT_EQ(ch(5).unit, "[]");
}

TEST_F(AeroCalcOutput, StoredFreeWindAtASection) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    sec.wsp_g = vec3{0.5, 8.0, -1.0};
    add("aero", "windspeed", {3, 1, 2, 20.3, 1}, "hub");
    add("aero", "windspeed", {1, 1, 2, 20.3, 1}, "hub");
    add("aero", "windspeed", {5, 1, 3, 20.3, 1});
    add("aero", "windspeed", {3, 4, 2, 20.3, 1});
    evaluate();
    EXPECT_EQ(ch(1).value, 8.0);
    EXPECT_EQ(ch(1).desc, "Wind speed Vy of blade   1 at radius  20.00, global coo. hub");
    EXPECT_EQ(ch(1).name, "WSP Vy, glco, R= 20.0");
    EXPECT_EQ(ch(2).desc, "Wind speed Vy of blade   1 at radius  20.00, local ae coo.hub");
    EXPECT_EQ(ch(3).value, -1.0);  // no such frame: global, without texts
    EXPECT_EQ(ch(3).desc, "");
    EXPECT_EQ(ch(3).unit, "m/s");
    EXPECT_EQ(ch(4).name, "Aero wsp requested outside str");
    EXPECT_EQ(ch(4).desc, "");
}

TEST_F(AeroCalcOutput, InductionGridSectors) {
    rotor_type& r = rotors.rotor(1);
    r.radius = 40.0;
    add("aero", "induc_sector_ct", {35.0, 100.0}, "ct3");
    add("aero", "induc_sector_a", {35.0, -90.0});
    add("aero", "induc_sector_am", {35.0, 360.0});
    add("aero", "induc_sector_cq", {35.0, 180.0});
    add("aero", "induc_am_norm", {35.0});
    add("aero", "induc_a_norm");
    add("aero", "induc_sector_ct", {40.0, 0.0});
    add("aero", "induc_sector_ct", {20.0, 0.0});
    evaluate();
    // No induction state yet: Empty, with the speed channels in m/s.
    EXPECT_EQ(ch(1).desc, " Empty");
    EXPECT_EQ(ch(1).unit, "-");
    EXPECT_EQ(ch(5).unit, "m/s");
    EXPECT_EQ(ch(6).unit, "m/s");
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *r.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 4;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 30.5 / 40.0;
    bem.radius_nd(3) = 1.0;
    bem.am_norm.allocate(3);
    bem.am_norm(2) = 33.0;
    bem.wsp_rotor = 9.5;
    bem.grid.allocate(4, 3);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            bem.grid(j, i).ct = 10.0 * j + i;
            bem.grid(j, i).a = 100.0 * j + i;
            bem.grid(j, i).am = 1000.0 * j + i;
            bem.grid(j, i).cq = -(10.0 * j + i);
        }
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");  // induction method 0
    aeinps.aeinp(1).induction_method = 1;
    for (int i = 1; i <= 8; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    EXPECT_EQ(ch(1).value, 22.0);
    EXPECT_EQ(ch(1).desc, "CT in induction grid at azi  90.00 at radius  30.50 ct3");
    EXPECT_EQ(ch(1).name, "CT, azi   90.00 r  30.50");
    EXPECT_EQ(ch(2).value, 402.0);  // -90 deg: sector 4
    EXPECT_EQ(ch(2).name, "a_grid, azi  270.00 r  30.50");
    EXPECT_EQ(ch(3).value, 1002.0);  // 360 deg: sector 1
    EXPECT_EQ(ch(4).value, -32.0);   // 180 deg: sector 3
    EXPECT_EQ(ch(5).value, 33.0);
    EXPECT_EQ(ch(5).desc, "Norm. wind speed used in induc. calc. at rad.  30.50 ");
    EXPECT_EQ(ch(6).value, 9.5);
    EXPECT_EQ(ch(6).name, "a_norm");
    EXPECT_EQ(ch(7).desc, " Empty");  // at the outer grid point
    EXPECT_EQ(ch(8).value, 11.0);      // inside the second point: the first
}

// A BEM grid of nrad radial and nazi azimuth points; cell (j, r) holds ct 10 j + r.
bem_state_type& add_grid(rotor_type& r, int nrad, int nazi) {
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *r.dyn_induc->bem;
    bem.nrad = nrad;
    bem.nazi = nazi;
    bem.radius_nd.allocate(nrad);
    for (int i = 1; i <= nrad; ++i) bem.radius_nd(i) = i / double(nrad);
    bem.grid.allocate(nazi, nrad);
    for (int j = 1; j <= nazi; ++j)
        for (int i = 1; i <= nrad; ++i) {
            bem.grid(j, i).ct = 10.0 * j + i;
            bem.grid(j, i).vfree_gl = vec3{1.0 * j, 2.0 * i, 3.0};
            bem.grid(j, i).tgrp = mat33{0, 1, 0, 1, 0, 0, 0, 0, 1};
        }
    return bem;
}

TEST_F(AeroCalcOutput, PolarGridBlocks) {
    add("aero", "grid_all_ct", {14}, "g", 14);
    add("aero", "grid_radius_nd", {5}, "g", 5);
    add("aero", "grid_all_wsp", {2, 1.9}, "w1", 6);
    add("aero", "grid_all_wsp", {2, 2}, "", 4);
    add("aero", "grid_all_ct", {0});
    add("aero", "omega");
    rotors.rotor(1).omega_r = vec3{0.0, 1.5, 0.0};
    evaluate();
    // No BEM grid: Empty channels, and the walk reaches the last line.
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(ch(i).desc, " Empty") << i;
    EXPECT_EQ(ch(31).value, 1.5);
    add_grid(rotors.rotor(1), 3, 4);
    for (int i = 1; i <= 30; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    // Radius fastest: (1,1), (1,2), (1,3), (2,1), ... (4,3); then two Empty.
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(ch(k).value, 10.0 * ((k - 1) / 3 + 1) + ((k - 1) % 3 + 1)) << k;
    EXPECT_EQ(ch(6).desc, "Grid ct, azi   2 rad   3 g");
    EXPECT_EQ(ch(6).name, "Grid Ct");
    EXPECT_EQ(ch(6).unit, "[-]");
    EXPECT_EQ(ch(13).desc, " Empty");
    EXPECT_EQ(ch(14).unit, "-");
    EXPECT_NEAR(ch(17).value, 1.0, 1e-15);
    EXPECT_EQ(ch(17).desc, "Grid radius nd    3 g");
    EXPECT_EQ(ch(17).unit, "[r/R]");
    EXPECT_EQ(ch(18).desc, " Empty");
    // Global wind of cells 1 and 2: x, y, z each.
    EXPECT_EQ(ch(20).value, 1.0);
    EXPECT_EQ(ch(21).value, 2.0);
    EXPECT_EQ(ch(24).value, 4.0);
    EXPECT_EQ(ch(20).desc, "Grid wsp global wsp_x    , azi   1 rad   1 w1");
    EXPECT_EQ(ch(20).name, "Grid gl. WSP_x");
    // Polar: the two first components in the point's frame.
    EXPECT_EQ(ch(26).value, 2.0);
    EXPECT_EQ(ch(27).value, 1.0);
    EXPECT_EQ(ch(28).value, 4.0);
    EXPECT_EQ(ch(27).desc, "Grid wsp polar wsp_t    , azi   1 rad   1 ");
    EXPECT_EQ(ch(27).name, "Grid pol. WSP_t");
    EXPECT_EQ(ch(30).desc, " Empty");  // no cells on the line
    EXPECT_EQ(ch(31).value, 1.5);
}

TEST_F(AeroCalcOutput, PolarGridWindOfAnyFormButOneIsPolar) {
    // Lines read by the sensor reader, so that each reserves its own block.
    for (const char* form : {"0", "2.7"}) {
        command_words_type w;
        const char* words[6] = {"aero", "grid_all_wsp", "2", form, "#", "p"};
        for (int k = 1; k <= 6; ++k) w.word_vec(k) = words[k - 1];
        w.nwords = 6;
        aeroload_output::aero_output(w, nullptr, o);
    }
    add("aero", "omega");
    ASSERT_EQ(o.nsensor, 9);
    rotors.rotor(1).omega_r = vec3{0.0, 1.5, 0.0};
    add_grid(rotors.rotor(1), 3, 4);
    evaluate();
    // Cells (1,1) and (1,2): the point frame swaps x and y, so a = 2 r, t = j.
    const double polar[4] = {2.0, 1.0, 4.0, 1.0};
    for (int line = 0; line < 2; ++line)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ch(1 + 4 * line + c).value, polar[c]) << line << " " << c;
    EXPECT_EQ(ch(7).desc, "Grid wsp polar wsp_a    , azi   1 rad   2  p");  // the label as read: " p"
    EXPECT_EQ(ch(8).name, "Grid pol. WSP_t");
    EXPECT_EQ(ch(9).value, 1.5);
}

TEST_F(AeroCalcOutput, VerticalAxisRotorInductionCells) {
    rotor_type& r = rotors.rotor(1);
    add("aero", "vawt_induc_x", {3, 5}, "up");
    add("aero", "vawt_induc_y", {2.5, 4.5});
    add("aero", "vawt_induc_y", {2.49, 4.49});
    add("aero", "vawt_induc_x", {9, 1});
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->vawt = std::make_shared<vawt_induc_type>();
    vawt_induc_type& v = *r.dyn_induc->vawt;
    v.ndisc = 3;
    v.radius.allocate(3);
    v.radius(3) = 2.5;
    v.disc.allocate(3);
    for (int l = 1; l <= 3; ++l) {
        v.disc(l).grid.allocate(6);
        for (int a = 1; a <= 6; ++a) {
            v.disc(l).grid(a).wx = 10.0 * l + a;
            v.disc(l).grid(a).wy = -(10.0 * l + a);
        }
    }
    aeinps.aeinp(1).induction_method = 3;
    for (int i = 1; i <= 4; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    EXPECT_EQ(ch(1).value, 35.0);
    EXPECT_EQ(ch(1).desc, "VAWT induc_x in grid at azi pos nr  5 at l   2.50 up");
    EXPECT_EQ(ch(1).name, "VAWT ind.x, a  5r 3");
    EXPECT_EQ(ch(1).unit, "-");
    EXPECT_EQ(ch(2).value, -35.0);  // halves away from zero
    EXPECT_EQ(ch(3).value, -24.0);
    EXPECT_EQ(ch(4).desc, " Empty");  // no level 9
}

TEST_F(AeroCalcOutput, EffectiveWindSpeedWithoutCellsOrWithAnUnknownMethod) {
    add("aero", "effective_wind_speed", {3, 20, 7, 0.1, 50, 30, 0, 1, 1, 0.25}, "ews");
    evaluate();
    EXPECT_EQ(ch(1).value, 0.0);  // no grid interval
    EXPECT_EQ(ch(1).desc, "Effective wind speed at focus lenght = 50.00m. ews");
    EXPECT_EQ(ch(1).name, "Rotor plane average");
    EXPECT_EQ(ch(1).unit, "m/s");
    add("aero", "effective_wind_speed", {3, 20, 7, 0.1, 50, 30, 0, 1, 4, 0.25});
    EXPECT_EXIT(evaluate(), ::testing::ExitedWithCode(1), "");
}

TEST_F(AeroCalcOutput, SpinnerLidarScanPatterns) {
    const int ch0 = 1;
    add("aero", "spinner_lidar", {1, 1, 50, 15, 0.5, 0, 0, 0, 0}, "sl", aeroload_output::spinner_lidar_channels);
    add("aero", "spinner_lidar", {1, 3, 50, 15, 0.5, 0, 0, 0, 0}, "", aeroload_output::spinner_lidar_channels);
    add("aero", "spinner_lidar", {1, 7, 50, 15, 0.5, 0, 0, 0, 0}, "", aeroload_output::spinner_lidar_channels);
    struct scan_case {
        double t, psi, cone3;
    };
    // Pattern 1 at n = 0.5: a half turn a second. Pattern 3 (T = 2 s): a
    // triangle between 15 and -15 degrees.
    for (const scan_case c : {scan_case{1.0, 180.0, -15.0}, scan_case{1.5, 270.0, 0.0}, scan_case{2.0, 0.0, 15.0},
                              scan_case{0.5, 90.0, 0.0}}) {
        global_vars::global.time = c.t;
        evaluate();
        EXPECT_NEAR(ch(ch0 + 1).value, c.psi, 1e-9) << c.t;
        EXPECT_NEAR(ch(ch0 + 2).value, 15.0, 1e-12);
        EXPECT_NEAR(ch(ch0 + 5).value, c.cone3, 1e-9) << c.t;
        EXPECT_EQ(ch(ch0 + 6).value, 0.0);  // no pattern 7
    }
    EXPECT_EQ(ch(1).name, "WSP spinder LIDAR,");
    EXPECT_EQ(ch(1).desc, "Measured wind + rot, blade:   0 Meas ang:  15.00 sl");
    EXPECT_EQ(ch(2).name, "AziAng");
    EXPECT_EQ(ch(3).name, "MeasAng");
    EXPECT_EQ(ch(2).desc, "Spinner LIDAR sl");
    EXPECT_EQ(ch(3).unit, "deg");
}

// Values handed to the result writer, by channel index.
std::map<int, double> written;
void record_value(sensor_type& sensor, output_value_type& ov, std::string_view, output_type& object) {
    written[static_cast<int>(&sensor - &object.sensor(1)) + 1] = ov.value;
}

TEST_F(AeroCalcOutput, LidarsFocusedOnTheRotorCentreReportZero) {
    const genout_tools::result_writers_type saved = genout_tools::result_writers;
    genout_tools::result_writers.tarvik_ascii = record_value;
    o.data_format = "tarvik_ascii";
    written.clear();
    // Nacelle lidars at the rotor centre focused at distance 0, single point
    // and sampled; hub lidars likewise.
    add("aero", "nacelle_lidar", {0, 0, 0, 0, 0, 0, 5, 1, 0, 2}, "n", aeroload_output::nacelle_lidar_channels);
    add("aero", "nacelle_lidar", {0, 0, 0, 0, 0, 0, 5, 1, 2, 2}, "n", aeroload_output::nacelle_lidar_channels);
    add("aero", "hub_lidar", {30, 0, 0, 10, 20, 3, 0, 2}, "h", aeroload_output::hub_lidar_channels);
    add("aero", "hub_lidar", {30, 0, 0, 10, 20, 3, 1, 2}, "h", aeroload_output::hub_lidar_channels);
    evaluate();
    genout_tools::result_writers = saved;
    ASSERT_EQ(written.size(), 26u);
    for (const auto& [c, v] : written) EXPECT_TRUE(std::isfinite(v)) << c;
    // Line-of-sight speeds: nacelle channels 1 and 6, hub channels 14, 15, 22, 23.
    for (int c : {1, 6, 14, 15, 22, 23}) EXPECT_EQ(written[c], 0.0) << c;
    // The focus points are the rotor centre.
    for (int c : {3, 4, 5, 8, 9, 10, 11, 12, 13, 19, 20, 21}) EXPECT_EQ(written[c], 0.0) << c;
}

TEST_F(AeroCalcOutput, TorsionWithoutACentreLineOrOutsideTheRotor) {
    add("aero", "tors_e", {1, 20.0});
    add("aero", "rotation_e", {4, 1, 20.0, 1});
    evaluate();
    for (int i : {1, 2}) {
        EXPECT_EQ(ch(i).value, 0.0);
        EXPECT_EQ(ch(i).name, "empty");
        EXPECT_EQ(ch(i).desc, "");
        EXPECT_EQ(ch(i).unit, "-");
    }
}

}  // namespace
