// The "aero_mr" channels of the induction grid, the profile slopes, inflow
// angle, flaps, circulation and tip-speed ratio, the actuator disc and the
// wind-speed boom from a small rotor built by hand (aero_output_fixture.h).
#include <gtest/gtest.h>

#include "tests/model/aeroload/aero_output_fixture.h"

namespace {

using namespace aero_output_test;

// Grid lookup by radius and azimuth: the radii 0.25, 0.75 and 1.0 times the rotor radius of 40 m
// lie at 10, 30 and 40 m, and four sectors span 90 deg each, the first starting at 0.
TEST_F(AeroOutput, InductionGridSectors) {
    rotor_type& rotor = add_rotor();
    rotor.radius = 40.0;
    aeroload_typesnvars::aeinps_gl->aeinp(1).induction_method = 1;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 4;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 0.75;
    bem.radius_nd(3) = 1.0;
    bem.grid.allocate(4, 3);
    // Each cell holds a value that names it, sector in the tens and radius in the units, so 32 can
    // come only from sector 3 at the second radius.
    for (int s = 1; s <= 4; ++s)
        for (int i = 1; i <= 3; ++i) bem.grid(s, i).ct = 10.0 * s + i;
    bem.am_norm.allocate(3);
    bem.am_norm(1) = 4.0;
    bem.wsp_rotor = 8.5;
    struct {
        double azi;
        int sector;
    } cases[] = {{0.0, 1}, {100.0, 2}, {180.0, 3}, {-10.0, 4}, {360.0, 1}, {370.0, 1}};
    // Azimuths outside 0 to 360 deg are wrapped first: -10 becomes 350 and falls in sector 4,
    // while 360 and 370 come back to sector 1.
    for (const auto& c : cases) {
        channel({"induc_sector_ct", "rotor1", "35", std::to_string(c.azi)});
        EXPECT_EQ(ov().value, 10.0 * c.sector + 2) << c.azi;  // 35 m lies above the grid radius 30 m
    }
    // The texts give the start of the sector and the grid radius that were used, not the azimuth
    // and radius asked for: 45 and 35 become 0.00 and 30.00.
    channel({"induc_sector_ct", "rotor1", "35", "45"});
    EXPECT_EQ(ov().desc, "CT in induction grid at azi   0.00 at radius  30.00");
    EXPECT_EQ(ov().name, "CT, azi    0.00 r  30.00");
    // Just below a full turn the azimuth must stay in sector 4 and not spill into a fifth. It is
    // written as text because std::to_string keeps six decimals and would round it to 360. The
    // radius of 5 m, inside the innermost grid radius, takes the first one, hence 41.
    channel({"induc_sector_ct", "rotor1", "5", "359.9999999999999"});
    EXPECT_EQ(ov().value, 41.0);
    // A radius equal to the outermost grid radius already counts as outside the grid.
    channel({"induc_sector_ct", "rotor1", "40", "10"});
    EXPECT_EQ(ov().desc, " Empty");
    channel({"induc_a_norm", "rotor1"});
    EXPECT_EQ(ov().value, 8.5);
    channel({"induc_am_norm", "rotor1", "5"});
    EXPECT_EQ(ov().value, 4.0);
    EXPECT_EQ(ov().desc, "Norm. wind speed used in induc. calc. at rad.  10.00");
    // The local reference bem must not be used after this. Without the state the channels have no
    // value, yet they keep their units.
    rotor.dyn_induc->bem.reset();
    channel({"induc_sector_a", "rotor1", "35", "0"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "-");
    channel({"induc_am_norm", "rotor1", "5"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "m/s");
}

TEST_F(AeroOutput, SectorOfHalfWayAzimuthNamesItsStart) {
    rotor_type& rotor = add_rotor();
    rotor.radius = 40.0;
    aeroload_typesnvars::aeinps_gl->aeinp(1).induction_method = 1;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 8;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 0.75;
    bem.radius_nd(3) = 1.0;
    bem.grid.allocate(8, 3);
    // Eight sectors span 45 deg each, so 50 deg lies in the second, and the text names its start
    // at 45, not its middle at 67.5. The cells stay unset because only the text is checked.
    channel({"induc_sector_ct", "rotor1", "35", "50"});
    EXPECT_EQ(ov().desc, "CT in induction grid at azi  45.00 at radius  30.00");
}

TEST_F(AeroOutput, SlopesInflowAngleFlapsCirculationAndLambda) {
    rotor_type& rotor = add_rotor();
    auto prof = std::make_shared<profdata_type>();
    prof->nalfa = 3601;
    // Point j lies at -pi + (j - 1) * dalfa, in steps of 0.1 deg, so the 3601 points cover the
    // full circle with both ends included.
    prof->dalfa = 2.0 * pi / 3600.0;
    prof->cl.allocate(prof->nalfa);
    prof->cd.allocate(prof->nalfa);
    prof->cm.allocate(prof->nalfa);
    for (int j = 1; j <= prof->nalfa; ++j) {
        // A linear cl has the same slope in every interval, 0.01 per 0.1 deg, or 0.1 per deg. The
        // quadratic cd has a slope that changes from one interval to the next: 38.03 per deg
        // between points 1901 and 1902, and a mean of 38.02 at point 1901.
        prof->cl(j) = 0.01 * j;
        prof->cd(j) = 0.001 * j * j;
        prof->cm(j) = 0.0;
    }
    aero_section_type& sec = rotor.blade(1).sec(2);
    sec.profdata = prof;
    const double d = prof->dalfa;
    const double r2d = global_vars::global.rad2deg;
    sec.alfa = -pi + 1900.5 * d;  // inside the interval of points 1901 and 1902
    channel({"dcldalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.01 / (d * r2d), 1e-4);
    EXPECT_EQ(ov().unit, "deg^-1");
    EXPECT_EQ(ov().name, "dCl/dalfa, R=  5.0");
    channel({"dcddalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.001 * (1902.0 * 1902.0 - 1901.0 * 1901.0) / (d * r2d), 1e-2);
    sec.alfa = -pi + 1900.0 * d;  // on point 1901: the mean of the two slopes
    channel({"dcddalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.001 * (1902.0 * 1902.0 - 1900.0 * 1900.0) / 2.0 / (d * r2d), 1e-2);

    // The rotor axis along the section's second axis: inflow angle = alfa.
    sec.alfa = 0.2;
    channel({"inflow_angle", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.2 * r2d, 1e-12);
    EXPECT_EQ(ov().desc, "Inflow angle of blade  1 at radius   5.00");

    channel({"beta", "rotor1", "1", "2"});  // no flap model: texts only
    EXPECT_EQ(ov().desc, "Flap angle for blade  1 flap number  2");
    EXPECT_EQ(ov().name, "setbeta");
    EXPECT_EQ(ov().unit, "deg");
    // Blades count from 1, so blade 0 gives the empty text, as does a flap number of 100; the unit
    // is set even then.
    channel({"beta", "rotor1", "0", "2"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "deg");
    channel({"beta", "rotor1", "1", "100"});
    EXPECT_EQ(ov().desc, " Empty");
    // This must follow the checks above, which rely on a rotor without a flap model.
    aeroload_typesnvars::aeinps_gl->aeinp(1).dynstall_method = 2;
    channel({"beta", "rotor1", "1", "2"});  // flap model without its input
    EXPECT_EQ(ov().desc, " Empty");

    sec.gamma = 12.5;
    // The 4 m asked for resolve to the section at 5 m, and the text gives the radius of that
    // section.
    channel({"gamma", "rotor1", "1", "4"});
    EXPECT_EQ(ov().value, 12.5);
    EXPECT_EQ(ov().desc, "Blade= 1 r=  5.00");
    channel({"gamma", "rotor1", "4", "4"});
    EXPECT_EQ(ov().unit, "m^2/s");
    EXPECT_EQ(ov().desc, " Empty");
    rotor.tsr = 7.5;
    channel({"lambda", "rotor1"});
    EXPECT_EQ(ov().value, 7.5);
    EXPECT_EQ(ov().unit, "[]");
}

// The first number picks the load, 1 tangential and 2 axial, and the second the radius. With a
// speed of 2 rad/s, 100 N/m, 8 m/s and a density of 1.25 the tangential result is 200 / (640 *
// 3.1415), about 0.0995.
TEST_F(AeroOutput, ActuatorDiskLoadIsTheBladeMean) {
    rotor_type& rotor = add_rotor();
    windturb_typesnvars::gwsd.density = 1.25;
    rotor.omega_r = vec3{0.0, -2.0, 0.0};
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) {
            // The first section axis is tangential, so this load has no part along the rotor axis
            // and the axial channel must read zero.
            rotor.blade(b).sec(s).force_sec = vec3{100.0, 0.0, 0.0};
            rotor.blade(b).sec(s).wsp_g = vec3{0.0, 8.0, 0.0};
        }
    channel({"actuatordiskload", "rotor1", "2", "10"});
    EXPECT_EQ(ov().value, 0.0);  // no axial force
    EXPECT_EQ(ov().name, "Ae Disk Fa, blco, R= 10.0");
    EXPECT_EQ(ov().unit, "[]");
    // Tangential load of 100 N/m on every blade: |Omega| F / (V^3 rho 3.1415), the blade mean.
    channel({"actuatordiskload", "rotor1", "1", "10"});
    // The 3.1415 has to match the constant behind the channel: with the full pi the result would
    // shift by about 3e-6, far beyond the tolerance.
    EXPECT_NEAR(ov().value, 2.0 * 100.0 / (512.0 * 1.25 * 3.1415), 1e-12);
    EXPECT_EQ(ov().desc, "Ae ActuatorDiskLoad  Ft of blade  3 at radius  10.00 ");
    channel({"actuatordiskload", "rotor1", "1", "20"});  // at the last section
    EXPECT_EQ(ov().value, 0.0);
    {
        captured_log log(dir);
        // Radius 0 gives zero as well, but unlike the last section it also logs an error, once per
        // evaluation.
        channel({"actuatordiskload", "rotor1", "1", "0"});
        EXPECT_EQ(ov().value, 0.0);
        EXPECT_EQ(log.count("*** ERROR *** Aero actuatordiskload"), 1);
    }
    // The density is a global that neither SetUp nor TearDown assigns, so it is put back here for
    // the tests that follow.
    windturb_typesnvars::gwsd.density = 0.0;
}

// The boom line adds three channels and the time line a fourth. The evaluation has to step over
// the whole boom block, even when its blade does not exist, for the time to land in channel 4.
TEST_F(AeroOutput, WindspeedBoomOwnsThreeChannels) {
    add_rotor();
    output_type o;
    o.data_format = "none";
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "windspeed_boom", "rotor1", "5", "35.7", "1.9", "-1.9"}),
                                       &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    ASSERT_EQ(o.nsensor, 4);
    global_vars::global.time = 3.0;
    aeroload_output_mr::aero_calc_output_mr(" ", o);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(o.sensor(c).ov.desc, " Empty") << c;  // blade 5 of 3
    EXPECT_EQ(o.sensor(4).ov.value, 3.0);
    EXPECT_EQ(o.sensor(4).ov.name, "Time");
}

// No rotor is added, so the rotor list is still null from SetUp. The evaluation must then return
// without touching the channel: the 7.0 stays and no name is written.
TEST_F(AeroOutput, SingleRotorChannelsWithoutRotorsAreLeftAlone) {
    captured_log log(dir);
    output_type o;
    o.data_format = "none";
    aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
    o.sensor(1).ov.value = 7.0;
    aeroload_output::aero_calc_output(nullptr, nullptr, "1", o);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(o.sensor(1).ov.value, 7.0);
    EXPECT_EQ(o.sensor(1).ov.name, "");
}

}  // namespace
