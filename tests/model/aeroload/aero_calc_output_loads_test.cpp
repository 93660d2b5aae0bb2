// The "aero" channels of the section loads, the blade and rotor integrals,
// the section motions and the inflow of the first rotor on a rotor record of
// the test's own (aero_calc_output_fixture.h).
#include <gtest/gtest.h>

#include "tests/model/aeroload/aero_calc_output_fixture.h"

namespace {

using aero_calc_output_test::AeroCalcOutput;
using aero_calc_output_test::trim;

// Blade 2 straight along global z with a uniform load of 1000 N/m along global y.
void uniform_blade(rotor_type& r) {
    rotor_blade_type& bl = r.blade(2);
    for (int k = 1; k <= 3; ++k) {
        // The radius is read back from the section, so the outer one lands at the fixture's 30.25
        // m and the load runs 20.25 m from the first section to the last. Setting a plain 10 k
        // here would upset the expected integrals.
        bl.sec(k).pos_g = vec3{0.0, 0.0, bl.sec(k).radius};
        // The force is given in section axes. It is also along global y only because the fixture
        // leaves every section frame as the identity.
        bl.sec(k).force_sec = vec3{0.0, 1000.0, 0.0};
    }
}

// The parameters are blade, component, radius and, for the force, the frame: 1 for section axes, 3
// for global. A request at 30.4 m takes the nearest section, at 30.25 m, and the loads are
// reported in thousands, so 1000 N/m reads as 1.0.
TEST_F(AeroCalcOutput, SectionForceMomentAndTheirFrames) {
    rotor_type& r = rotors.rotor(1);
    aero_section_type& sec = r.blade(2).sec(3);
    sec.force_sec = vec3{1000.0, 2000.0, 3000.0};
    sec.moment_sec = vec3{0.0, 0.0, -500.0};
    // The section frame turned a quarter about global z: section x is global y.
    sec.tsg = mat33{0, 1, 0, -1, 0, 0, 0, 0, 1};
    // This is the transpose of the matrix above, and the two must be changed together. Read by
    // rows it takes the section force (1000, 2000, 3000) to global (-2000, 1000, 3000), which
    // gives the -2.0 and 1.0 expected from the two global channels.
    sec.tgs = mat33{0, -1, 0, 1, 0, 0, 0, 0, 1};
    add("aero", "secforce", {2, 1, 30.4, 1}, "mid");
    add("aero", "secforce", {2, 1, 30.4, 3}, "mid");
    add("aero", "secforce", {2, 2, 30.4, 3});
    // Frame 5 is not refused here: the channel falls back to section axes, in value as well as in
    // name.
    add("aero", "secforce", {2, 1, 30.4, 5});
    add("aero", "secmoment", {2, 3, 30.4}, "mid");
    // There is no fourth component and, on the next line, no blade 0. Either one makes the channel
    // Empty.
    add("aero", "secforce", {2, 4, 30.4, 1});
    add("aero", "secmoment", {0, 1, 30.4});
    evaluate();
    EXPECT_EQ(ch(1).value, 1.0);
    EXPECT_EQ(ch(1).desc, "Aero force  Fx of blade   2 at radius  30.25, A.coo mid");
    // The name carries the radius asked for, 30.4, while the description carries the radius of the
    // section found, 30.25.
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
    // Unlike the section loads, this description repeats the requested radius, 30.40, and not the
    // section's 30.25.
    EXPECT_EQ(ch(1).desc, "Ae ActuatorDiskLoad  Fa of blade   3 at radius  30.40 x");
    // No free wind at the sections: 0, never a division by zero.
    EXPECT_EQ(ch(1).value, 0.0);
    EXPECT_EQ(ch(2).value, 0.0);
}

TEST_F(AeroCalcOutput, BladeIntegralsOfAUniformLoad) {
    rotor_type& r = rotors.rotor(1);
    uniform_blade(r);
    // The order differs from the section loads: frame, blade, component, then the radius at which
    // the integral starts.
    add("aero", "int_force", {3, 2, 2, 10.0});
    add("aero", "int_moment", {3, 2, 1, 10.0}, "root");
    add("aero", "int_moment", {3, 2, 1, 12.5}, "root");
    add("aero", "int_force", {3, 2, 2, 30.25});
    // Frame 5 is not accepted, and on the next line blade 4 does not exist. The first case logs an
    // error and gives 0, the second is Empty.
    add("aero", "int_moment", {5, 2, 1, 10.0});
    add("aero", "int_force", {3, 4, 2, 10.0});
    // The log must be captured before the first evaluation, since the count below covers both
    // steps.
    test_support::captured_log log(dir);
    evaluate();
    // 1000 N/m over 20.25 m; its moment about the section at 10 m.
    EXPECT_NEAR(ch(1).value, 20.25, 1e-12);
    // The load is along y and the arm s along z, so the moment about x is -s times the force.
    // Integrated over 20.25 m this is -1000 * 20.25^2 / 2 = -205031.25 Nm, or about -205.03 kNm.
    EXPECT_NEAR(ch(2).value, -1000.0 * 20.25 * 20.25 / 2.0 / 1000.0, 1e-9);
    EXPECT_EQ(ch(3).desc, "Aero int. moment Mx of blade   2 at radius  12.50, global coo.root");
    EXPECT_EQ(ch(3).name, "Ae intmom Mx, glco, R= 12.5");
    EXPECT_EQ(ch(3).unit, "kNm");
    EXPECT_EQ(ch(4).value, 0.0);  // from the tip on
    EXPECT_EQ(ch(1).name, "Ae intfrc Fy, glco, R= 10.0");
    // An unaccepted frame: its line at every step, value 0, no texts.
    o.sensor(5).ov.value = 9.0;
    // The 9.0 planted just before shows that the rejected line writes 0 at this step too, and does
    // not merely leave an old value standing.
    evaluate();
    EXPECT_EQ(log.count(" *** ERROR *** Error in coordinate system input for aero int_moment command"), 2);
    EXPECT_EQ(ch(5).value, 0.0);
    EXPECT_EQ(ch(5).desc, "");
    // The unit is set even though the frame is rejected; only the name and description are left
    // out.
    EXPECT_EQ(ch(5).unit, "kNm");
    EXPECT_EQ(ch(6).desc, " Empty");
}

// The parameters are frame and component, with 3 for global and 4 for rotor axes. Most other
// channels keep a description that is already there; these replace it, which the preset text on
// the first line brings out.
TEST_F(AeroCalcOutput, RotorIntegralsRewriteTheirTexts) {
    rotor_type& r = rotors.rotor(1);
    uniform_blade(r);
    sensor_type& f = add("aero", "int_rotor_force", {4, 2});
    f.ov.desc = "given";
    // Frame 1 is not accepted for a rotor sum, so this line logs its error and reports 0, still
    // with its unit.
    add("aero", "int_rotor_moment", {1, 2});
    add("aero", "int_rotor_force", {3, 2}, "all");
    test_support::captured_log log(dir);
    evaluate();
    // From radius 0 the load before the first section is the same 1000 N/m.
    EXPECT_NEAR(ch(1).value, 30.25, 1e-12);
    // The preset "given" is gone. The rotor frame is the identity in the fixture, so the
    // rotor-axes force equals the global one, and blade 2 alone carries load.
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
    // This line is added after the first evaluation, so its texts are made with no blades present,
    // while channel 1 already has a full description to be replaced by Empty.
    add("aero", "int_rotor_moment", {3, 1});
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");
    EXPECT_EQ(ch(4).value, 0.0);
    EXPECT_EQ(ch(4).desc, "Aero int. rotor moment Mx, global coo.");
}

// The parameters are frame, blade, component and radius, with frame 1 for section axes, 2 for
// blade axes and 3 for global. The three frames point in different directions, so a mix-up between
// them changes the expected numbers.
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
    // The matrix is diagonal and so its own transpose, which is why a plain copy will do. A turn
    // by another angle would need the transposed elements here.
    r.blade(1).base_link.tbase_t = r.blade(1).base_link.tbase;
    add("aero", "position", {3, 1, 1, 20.0}, "tip");
    add("aero", "position", {1, 1, 3, 20.0});
    add("aero", "position", {2, 1, 1, 20.0});
    add("aero", "position", {2, 1, 3, 20.0});
    // Blade 4 is outside the rotor and gets the "requested outside" texts. Frame 5 on the next
    // line is a different case: value 0, no description, but the unit m is kept.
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
    // Blade-frame positions are taken from the rotor centre: (1, -5, 110) - (0, -5, 90) = (1, 0,
    // 20). The half turn about z makes this (-1, 0, 20), hence -1 here and 20 for z.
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
    // For the motions the name shows the radius of the section found, 20.0, and not the 20.3 asked
    // for.
    EXPECT_EQ(ch(7).name, "Ae vel Vx, glco, R= 20.0");
    EXPECT_EQ(ch(8).value, 4.0);  // section x is global y
    EXPECT_EQ(ch(9).value, -9.0);
    EXPECT_EQ(ch(9).desc, "Aero acceleration Acc_z of blade   1 at radius  20.00, local ae coo.");
    EXPECT_EQ(ch(9).name, "Ae acc Acc_z, locco, R= 20.0");
    EXPECT_EQ(ch(9).unit, "m/s^2");
    // Blade y is global -y, so the velocity component 4 changes sign.
    EXPECT_EQ(ch(10).value, -4.0);
    EXPECT_EQ(ch(11).name, "Ae acc requested outside struc");
}

// The parameters are blade, component, radius and frame. The fixture's blade frame is the
// identity, so the section matrices alone hold the whole rotation, and 0.3 rad should come back as
// about 17.19 degrees.
TEST_F(AeroCalcOutput, SectionRotationAboutEachAxis) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    const double t = 0.3, c = std::cos(t), sn = std::sin(t);
    add("aero", "rotation", {1, 2, 20.0, 1}, "tip");
    add("aero", "rotation", {1, 1, 20.0, 1});
    // Blade 4 does not exist, which here gives the name "empty"; the next line asks for frame 3,
    // which is rejected with a log line and the value 0.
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
    // The count is for a single step, so it is checked before the second evaluation.
    EXPECT_EQ(log.count(" *** ERROR *** Error in output command aero rotation : coo"), 1);
    // Turned by t about the blade's x axis.
    sec.tsg = mat33{1, 0, 0, 0, c, sn, 0, -sn, c};
    sec.tgs = mat33{1, 0, 0, 0, c, -sn, 0, sn, c};
    evaluate();
    EXPECT_NEAR(ch(2).value, t * raddeg, 1e-12);
}

// The reported velocity is the sum of the two stored inductions, 0.5 + 0.25 = 0.75 along global x,
// and it is then turned into the requested frame.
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
    // The outside text is cut to 30 characters, which leaves only the first letter of its last
    // word.
    EXPECT_EQ(ch(3).name, "Aero induc requested outside s");
    EXPECT_EQ(ch(3).desc, "");
    EXPECT_EQ(ch(3).unit, "-");
    EXPECT_EQ(ch(4).value, 0.0);
    EXPECT_EQ(ch(4).unit, "m/s");
}

// The single value dw_ds acts along section y alone. It therefore shows in full as section y, not
// at all as section x, and with its sign reversed as global x.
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
    // The blade-frame tag is one character shorter than "locco", so this name fits into 30
    // characters uncut.
    EXPECT_EQ(ch(4).name, "Theo. induc. Vx, blco, R= 20.0");
}

TEST_F(AeroCalcOutput, InflowAngleAndPolarSlopes) {
    aero_section_type& sec = rotors.rotor(1).blade(1).sec(2);
    const double raddeg = 180.0 / 3.141592653589793;
    // A table with points every 0.1 rad; cl rises from 0.2 to 0.8 between
    // the points at -pi + 31 * 0.1 and -pi + 32 * 0.1.
    auto pd = std::make_shared<profdata_type>();
    // Point i lies at -pi + (i - 1) * 0.1, so 64 points reach 6.3 rad past the start and cover the
    // full circle.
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
    // The angle lies midway between points 32 and 33, away from the kinks of the table. The slope
    // there is (0.8 - 0.2) / 0.1 = 6 per radian, about 0.1047 per degree.
    sec.alfa = -3.141592653589793 + 3.15;
    // The section turned about its third axis so that the rotor axis lies at
    // -5 degrees in its plane.
    const double t = 5.0 / raddeg, c = std::cos(t), sn = std::sin(t);
    sec.tgs = mat33{c, sn, 0, -sn, c, 0, 0, 0, 1};
    // By rows, this takes the rotor's second axis (0, 1, 0) to (-sn, c, 0) in section axes, which
    // is the -5 degrees. The inflow angle is then alfa + 5, about 0.48 + 5 = 5.48 degrees.
    sec.tsg = mat33{c, -sn, 0, sn, c, 0, 0, 0, 1};
    add("aero", "dcldalfa", {1, 20.3}, "s");
    add("aero", "dcddalfa", {1, 20.3});
    add("aero", "inflow_angle", {1, 20.3});
    add("aero", "inflow_angle", {4, 20.3});
    evaluate();
    EXPECT_NEAR(ch(1).value, 6.0 / raddeg, 1e-5);
    EXPECT_NEAR(0.10471975511965977, 6.0 / raddeg, 1e-16);
    EXPECT_EQ(ch(1).desc, "dCl/dalfa of blade   1 at radius  20.00 s");
    // These names show the requested radius, 20.3, while the description gives the section's
    // 20.00.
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
    // A planted 3.0 tells a value left alone from one written as 0.
    o.sensor(1).ov.value = 3.0;
    evaluate();
    // Without the flap model the value is not written.
    EXPECT_EQ(ch(1).value, 3.0);
    EXPECT_EQ(ch(1).desc, "Flap angle for blade  2 flap number   1 te");
    EXPECT_EQ(ch(1).name, "setbeta");
    EXPECT_EQ(ch(2).desc, " Empty");
    EXPECT_EQ(ch(2).unit, "deg");
    // The request at 29.8 m finds the outer section of blade 1, at 30 m.
    EXPECT_EQ(ch(3).value, 12.5);
    EXPECT_EQ(ch(3).desc, "Blade=  1 r= 30.00 g");
    EXPECT_EQ(ch(3).unit, "m^2/s");
    // The unit is set even for a blade that does not exist; only the description turns to Empty.
    EXPECT_EQ(ch(4).unit, "m^2/s");
    EXPECT_EQ(ch(4).desc, " Empty");
    EXPECT_EQ(ch(5).value, 7.25);
    EXPECT_EQ(ch(5).desc, "lambda l");
    EXPECT_EQ(ch(5).name, "tip-speed");
    EXPECT_EQ(ch(5).unit, "[]");
}

// The parameters start with frame, blade, component and radius. An unknown frame behaves
// differently here than for the positions and inductions: the value is still reported, in global
// axes, where those give 0.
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
    // The global text has a blank before the label and the section-axes text has none; both are
    // compared exactly, so the difference matters.
    EXPECT_EQ(ch(1).name, "WSP Vy, glco, R= 20.0");
    EXPECT_EQ(ch(2).desc, "Wind speed Vy of blade   1 at radius  20.00, local ae coo.hub");
    EXPECT_EQ(ch(3).value, -1.0);  // no such frame: global, without texts
    EXPECT_EQ(ch(3).desc, "");
    EXPECT_EQ(ch(3).unit, "m/s");
    EXPECT_EQ(ch(4).name, "Aero wsp requested outside str");
    EXPECT_EQ(ch(4).desc, "");
}

}  // namespace
