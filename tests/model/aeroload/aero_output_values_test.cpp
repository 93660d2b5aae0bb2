// The "aero_mr" channels of the rotor and its sections (azimuth, speed and
// power, section flow and loads, integrated forces, rotations, positions and
// velocities) from a small rotor built by hand (aero_output_fixture.h).
#include <gtest/gtest.h>

#include "tests/model/aeroload/aero_output_fixture.h"

namespace {

using namespace aero_output_test;

// Each quantity is checked by setting rotor fields by hand, requesting one channel and reading
// what ov() then holds. Blade and rotor state carries over between the blocks, so their order
// matters.
TEST_F(AeroOutput, AzimuthOfBladeAxesAndRotorSpeedAndPower) {
    rotor_type& rotor = add_rotor();
    // The azimuth follows from the first and third components of the blade axis alone: (1, 0.3, 0)
    // gives 90 degrees and (-1, 0.3, 0) gives -90. The 0.3 along the second axis must have no
    // effect.
    struct {
        vec3 axis;
        double deg;
    } cases[] = {{{0.0, 0.3, 1.0}, 0.0}, {{1.0, 0.3, 0.0}, 90.0}, {{-1.0, 0.3, 0.0}, -90.0}, {{0.0, 0.3, -1.0}, 180.0}};
    for (const auto& c : cases) {
        // Column 3 of tbase_t is the blade axis. Only that column is replaced, so the matrix is no
        // longer a proper rotation.
        for (int k = 1; k <= 3; ++k) rotor.blade(2).base_link.tbase_t(k, 3) = c.axis(k);
        // The angle must be the same with either setting of the flag.
        for (int flag : {1, 0}) {
            rotor.no_sec_rotation = flag;
            // A blade number given as 2.9 is cut to 2, not rounded to 3, as the description below
            // shows.
            channel({"azimuth", "rotor1", "2.9"});
            EXPECT_NEAR(ov().value, c.deg, 1e-12);
        }
    }
    EXPECT_EQ(ov().desc, "Azimuth of blade  2");
    EXPECT_EQ(ov().name, "Azi  2");
    EXPECT_EQ(ov().unit, "deg");
    // Blade 4 of this three-bladed rotor gives a zero channel marked Empty.
    channel({"azimuth", "rotor1", "4"});
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "-");

    rotor.omega_r = vec3{0.0, 1.5, 0.0};
    channel({"omega", "rotor1"});
    EXPECT_EQ(ov().value, 1.5);
    EXPECT_EQ(ov().desc, " Rotor speed");
    EXPECT_EQ(ov().name, " Omega");

    // A uniform tangential force of 100 N/m on every blade: torque
    // 3 * 100 * integral of (1 + r) over 0..20 = 3 * 100 * 220 N m.
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) rotor.blade(b).sec(s).force_sec = vec3{-100.0, 0.0, 0.0};
    channel({"torque", "rotor1"});
    const double torque = ov().value;
    // 66000 N m is reported as 66 kNm. Only the size is fixed here; the sign is carried into the
    // power check through torque.
    EXPECT_NEAR(std::abs(torque), 66.0, 1e-9);
    EXPECT_EQ(ov().unit, "kNm");
    channel({"power", "rotor1"});
    EXPECT_NEAR(ov().value, torque * 1.5, 1e-9);
    EXPECT_EQ(ov().unit, "kW");
    rotor.omega_r = vec3{};
    channel({"power", "rotor1"});
    EXPECT_EQ(ov().value, 0.0);
}

// The values grow with the section number, so each result shows which section was picked. Sections
// 1 to 5 lie at radii 0, 5, 10, 15 and 20.
TEST_F(AeroOutput, SectionFlowCoefficientsAndLoads) {
    rotor_type& rotor = add_rotor();
    for (int s = 1; s <= 5; ++s) {
        aero_section_type& sec = rotor.blade(1).sec(s);
        sec.alfa = 0.1 * s;
        sec.vrel = 10.0 * s;
        sec.cl = 1.0 + s;
        sec.lift = 500.0 * s;
        sec.moment_sec = vec3{0.0, 0.0, 300.0 * s};
    }
    // 0.5 rad is 28.65 degrees. Section 3, the other neighbour of 12.5, holds 0.3 rad and would
    // give 17.19.
    rotor.blade(1).sec(4).alfa = 0.5;
    channel({"alfa", "rotor1", "1", "12.5"});  // midway between 10 and 15: the outer section
    EXPECT_NEAR(ov().value, 28.64788975654116, 1e-12);
    EXPECT_EQ(ov().desc, "Angle of attack of blade  1 at radius  15.00");
    // The name keeps the requested radius, while the description gives the radius of the section
    // used.
    EXPECT_EQ(ov().name, "Alfa, R= 12.5");
    // A radius beyond the tip takes the last section, here 10 * 5 = 50.
    channel({"vrel", "rotor1", "1", "35.0"});
    EXPECT_EQ(ov().value, 50.0);
    EXPECT_EQ(ov().name, "Vrel, R= 35.0");
    EXPECT_EQ(ov().desc, "Relative velocity of blade  1 at radius  20.00");
    // 1000.0 needs six characters and the field has five, so the name is filled with asterisks.
    channel({"vrel", "rotor1", "1", "1000"});
    EXPECT_EQ(ov().name, "Vrel, R=*****");
    // A radius below the first section takes section 1, where cl is 1 + 1 = 2.
    channel({"cl", "rotor1", "1", "-5"});
    EXPECT_EQ(ov().value, 2.0);
    EXPECT_EQ(ov().unit, "deg");
    // Blade 1.9 is cut to 1, and radius 10 is section 3: 500 * 3 = 1500 N/m, reported as 1.5 kN/m.
    channel({"lift", "rotor1", "1.9", "10"});
    EXPECT_EQ(ov().value, 1.5);
    channel({"lift", "rotor1", "1", "25"});
    EXPECT_EQ(ov().value, 2.5);
    EXPECT_EQ(ov().unit, "kN/m");
    EXPECT_EQ(ov().desc, "Lift force of blade  1 at radius  20.00");
    // The component comes before the radius: 3 is Mz, and 25 falls back on section 5, giving 300 *
    // 5 = 1500 N m/m.
    channel({"secmoment", "rotor1", "1", "3", "25"});
    EXPECT_EQ(ov().value, 1.5);
    EXPECT_EQ(ov().name, "Ae secmom Mz, R= 25.0");
    EXPECT_EQ(ov().unit, "kNm/m");
    rotor.blade(1).sec(4).force_sec = vec3{0.0, 2000.0, 0.0};
    // Component 2.7 is cut to 2, and radius 14 is nearest to section 4 at 15.
    channel({"secforce", "rotor1", "1", "2.7", "14"});
    EXPECT_EQ(ov().value, 2.0);
    EXPECT_EQ(ov().desc, "Aero force  Fy of blade  1 at radius  15.00");
    EXPECT_EQ(ov().name, "Ae secfrc Fy, R= 14.0");
    // A component above 3, a blade above or below the range and an unknown rotor all end in the
    // same Empty channel.
    for (const std::vector<std::string>& w : std::vector<std::vector<std::string>>{
             {"secforce", "rotor1", "1", "4", "14"},
             {"secforce", "rotor1", "4", "1", "14"},
             {"secforce", "rotor1", "0", "1", "14"},
             {"cl", "rotor1", "4", "10"},
             {"alfa", "nosuch", "1", "10"}}) {
        channel(w);
        EXPECT_EQ(ov().value, 0.0) << w[0];
        EXPECT_EQ(ov().desc, " Empty") << w[0];
        EXPECT_EQ(ov().name, " Empty") << w[0];
        EXPECT_EQ(ov().unit, "-") << w[0];
    }
}

// With a uniform load the integral is the force per metre times the length left to the tip. From 7
// m that is 300 * 13 = 3900 N, or 3.9 kN.
TEST_F(AeroOutput, IntegratedForceFromARadiusToTheTip) {
    rotor_type& rotor = add_rotor();
    const double f = 300.0;  // N/m along the rotor axis on every section
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) rotor.blade(b).sec(s).force_sec = vec3{0.0, f, 0.0};
    // 7 and 12.5 lie between sections, so the first interval must be counted in part; starting at
    // the nearest section would give another value.
    for (double r : {0.0, 7.0, 12.5}) {
        // The numbers are the coordinate system, blade, component and start radius; system 3 is
        // global.
        channel({"int_force", "rotor1", "3", "2", "2", std::to_string(r)});
        EXPECT_NEAR(ov().value, f * (20.0 - r) / 1000.0, 1e-12) << r;
    }
    EXPECT_EQ(ov().desc, "Aero int. force  Fy of blade  2 at radius  12.50, global coo.");
    EXPECT_EQ(ov().name, "Ae intfrc Fy, glco, R= 12.5");
    channel({"int_force", "rotor1", "4", "2", "2", "7"});
    EXPECT_NEAR(ov().value, f * 13.0 / 1000.0, 1e-12);
    EXPECT_EQ(ov().desc, "Aero int. force Fy of blade  2 at radius   7.00, RP coo.");
    // From the tip itself no length is left to integrate.
    channel({"int_force", "rotor1", "3", "2", "2", "20"});
    EXPECT_EQ(ov().value, 0.0);
    channel({"int_moment", "rotor1", "1", "1", "1", "0"});
    EXPECT_EQ(ov().name, "Ae intmom Mx, locco., R=  0.0");
    {
        captured_log log(dir);
        // There is no coordinate system 5: one error is logged and the channel is Empty, but its
        // unit remains kN.
        channel({"int_force", "rotor1", "5", "2", "2", "7"});
        EXPECT_EQ(log.count(" *** ERROR *** Error in coordinate system input for aero int_force command"), 1);
    }
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().name, " Empty");
    EXPECT_EQ(ov().unit, "kN");
}

TEST_F(AeroOutput, RotationAboutOneAxisAndPositions) {
    rotor_type& rotor = add_rotor();
    // Section 3 of blade 1 turned by 30 deg about the blade's third axis.
    const double t = 30.0 * pi / 180.0;
    mat33 rz{};
    rz(1, 1) = std::cos(t);
    rz(1, 2) = -std::sin(t);
    rz(2, 1) = std::sin(t);
    rz(2, 2) = std::cos(t);
    rz(3, 3) = 1.0;
    aero_section_type& sec = rotor.blade(1).sec(3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // tsg becomes tbase_t * rz, so the section's rotation relative to its blade is exactly
            // rz.
            double v = 0.0;
            for (int k = 1; k <= 3; ++k) v += rotor.blade(1).base_link.tbase_t(i, k) * rz(k, j);
            sec.tsg(i, j) = v;
        }
    // The transpose of a rotation is its inverse; tgs has to be renewed along with tsg or the two
    // would disagree.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
    channel({"rotation", "rotor1", "1", "3", "10", "1"});
    EXPECT_NEAR(std::abs(ov().value), 30.0, 1e-12);
    EXPECT_EQ(ov().name, "Ae rot tz, Bl.co, R= 10.0");
    EXPECT_EQ(ov().desc, "Aero rotation tz of blade  1 at radius  10.00, Bl.co");
    channel({"rotation", "rotor1", "1", "1", "10", "1"});
    EXPECT_NEAR(ov().value, 0.0, 1e-12);
    {
        captured_log log(dir);
        // Rotation refuses system 3, which the position channel below accepts as global.
        channel({"rotation", "rotor1", "1", "1", "10", "3"});
        EXPECT_EQ(log.count(" *** ERROR *** Error in output command aero rotation : coo"), 1);
        EXPECT_EQ(ov().value, 0.0);
        EXPECT_EQ(ov().name, " Empty");
    }
    channel({"rotation", "rotor1", "4", "1", "10", "1"});
    EXPECT_EQ(ov().name, "empty");

    // The section at radius 10 lies 11 m from the origin along blade 2, which points to 120
    // degrees, so its global z is 11 * cos(120 deg) = -5.5.
    channel({"position", "rotor1", "3", "2", "3", "10"});
    EXPECT_NEAR(ov().value, 11.0 * std::cos(2.0 * pi / 3.0), 1e-12);
    EXPECT_EQ(ov().name, "Ae pos z , glco, R= 10.0");
    // In the blade system the same point lies the full 11 m along the third axis.
    channel({"position", "rotor1", "2", "2", "3", "10"});
    EXPECT_NEAR(ov().value, 11.0, 1e-12);
    channel({"position", "rotor1", "1", "2", "3", "10"});
    EXPECT_EQ(ov().value, 0.0);
    channel({"position", "rotor1", "3", "4", "3", "10"});
    // The text is cut at 30 characters, the length of the name.
    EXPECT_EQ(ov().name, "Aero pos requested outside str");
    EXPECT_EQ(ov().unit, "-");
    EXPECT_EQ(trim(ov().desc), "");
}

// All sections of blade 2 hold the same vectors, so the radius affects only the labels and the
// frame decides the value.
TEST_F(AeroOutput, VelocityWindAndInducedVelocityInFrames) {
    rotor_type& rotor = add_rotor();
    for (int s = 1; s <= 5; ++s) {
        aero_section_type& sec = rotor.blade(2).sec(s);
        sec.vel_g = vec3{1.0, 2.0, 3.0};
        sec.wsp_g = vec3{0.5, 8.0, 0.0};
        sec.induc_g = vec3{0.0, -2.0, 0.0};
        sec.induc_nw_g = vec3{0.0, -0.5, 0.0};
    }
    channel({"velocity", "rotor1", "3", "2", "3", "9"});
    EXPECT_EQ(ov().value, 3.0);
    EXPECT_EQ(ov().desc, "Aero velocity Vz of blade  2 at radius  10.00, global coo.");
    // Here the name gives the radius of the section used, 10, not the requested 9.
    EXPECT_EQ(ov().name, "Ae vel Vz, glco, R= 10.0");
    channel({"velocity", "rotor1", "2", "2", "3", "9"});  // along the blade at 120 deg
    EXPECT_NEAR(ov().value, std::sin(2.0 * pi / 3.0) * 1.0 + std::cos(2.0 * pi / 3.0) * 3.0, 1e-12);
    channel({"acceleration", "rotor1", "3", "5", "3", "9"});
    EXPECT_EQ(ov().name, "Aero acc requested outside str");
    channel({"windspeed", "rotor1", "3", "2", "2", "9"});
    EXPECT_EQ(ov().value, 8.0);
    EXPECT_EQ(ov().name, "WSP Vy, glco, R= 10.0");
    // The induced velocity is the sum of both parts: -2.0 + -0.5 = -2.5.
    channel({"induc", "rotor1", "4", "2", "2", "9"});
    EXPECT_NEAR(ov().value, -2.5, 1e-12);
    EXPECT_EQ(ov().desc, "Induced wsp Vy of blade  2 at radius  10.00, RP. coo.");
    channel({"induc", "rotor1", "3", "4", "2", "9"});
    EXPECT_EQ(ov().name, "Aero induc requested outside s");
    // An unknown system gives zero and Empty but keeps the unit of the quantity.
    channel({"velocity", "rotor1", "7", "2", "3", "9"});
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().name, " Empty");
    EXPECT_EQ(ov().unit, "m/s");
}

}  // namespace
