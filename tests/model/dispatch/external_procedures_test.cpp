// The functions that user libraries call for values of the running
// simulation: time, time step, stop time, free wind, water and the model
// file name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/dispatch/external_procedures.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/model/windturb/windturb_test_support.h"

namespace {

// The wind set-up is global, so it is reset before a test as well as after it. The error flag is
// cleared only afterwards, so that a test which raises it does not affect the next one.
class ExternalProcedures : public ::testing::Test {
protected:
    void SetUp() override { windturb_test::reset_wind(); }
    void TearDown() override {
        windturb_test::reset_wind();
        quenmarglobals::error_flag = false;
    }
    test_support::scratch_dir dir;
};

// The three values differ, so a function that returned the wrong one would be noticed.
TEST_F(ExternalProcedures, SimulationTimes) {
    global_vars::global.time = 12.5;
    global_vars::global.deltat = 0.04;
    global_vars::global.time_stop = 600.0;
    double t = 0.0, dt = 0.0, stop = 0.0;
    get_time(&t);
    get_timestep(&dt);
    get_simtime(&stop);
    EXPECT_EQ(t, 12.5);
    EXPECT_EQ(dt, 0.04);
    EXPECT_EQ(stop, 600.0);
}

TEST_F(ExternalProcedures, FileNameIsBlankPaddedWithoutZeroByte) {
    global_vars::global.model_filename = "models/turbine_a.wmx";
    // The offsets below rest on this length: 20 characters of name and 1004 blanks make up the
    // 1024 characters written.
    ASSERT_EQ(global_vars::global.model_filename.size(), 20u);
    char buffer[1030];
    // The filler shows both edges: blanks must replace it up to 1024, and the last 6 of the 1030
    // bytes must keep it, so nothing is written past the end.
    std::memset(buffer, 'x', sizeof buffer);
    get_filename(buffer);
    EXPECT_EQ(std::string(buffer, 20), "models/turbine_a.wmx");
    EXPECT_EQ(std::string(buffer + 20, 1004), std::string(1004, ' '));
    EXPECT_EQ(std::string(buffer + 1024, 6), "xxxxxx");
}

TEST_F(ExternalProcedures, StillWaterWithoutAWaterModel) {
    const double pos[3] = {1.0, 2.0, -10.0};
    // Nonzero starting values prove that the zeros are written by the call.
    double vel[3] = {9, 9, 9}, acc[3] = {9, 9, 9}, further = 9.0;
    get_water_vel_acc(pos, vel, acc, &further);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vel[i], 0.0);
        EXPECT_EQ(acc[i], 0.0);
    }
    EXPECT_EQ(further, 0.0);
    global_vars::global.time = 3.0;
    // The time asked for, 7, differs from the simulation time, 3, so the last check can tell
    // whether the call left the global time alone.
    const double other = 7.0;
    double elevation = 9.0;
    get_water_surface(&other, pos, &elevation);
    EXPECT_EQ(elevation, 0.0);
    EXPECT_EQ(global_vars::global.time, 3.0);
}

TEST_F(ExternalProcedures, FreeWindWithTheTowerShadow) {
    using windturb_typesnvars::gwsd;
    gwsd.shear_format = 1;
    gwsd.wsp = 10.0;
    gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
    windturb_calls::getwindspeed_init();
    // The point lies 5 m from the z axis, since 3, 4 and 5 form a right triangle. The same point
    // serves for the free and the shadowed wind.
    const double pos[3] = {3.0, 4.0, -50.0};
    double w[3] = {0.0, 0.0, 0.0};
    get_wind_speed(pos, w);
    const vec3 free = windturb_test::wind_at(3.0, 4.0, -50.0);
    // The plain array counts from 0 and vec3 from 1, hence the shift.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w[i], free(i + 1));
    EXPECT_NEAR(std::hypot(w[0], w[1]), 10.0, 1e-12);
    // The shadow is asked for: a tower of radius 2 on the z axis slows the wind 5 m from its axis.
    structure_test::captured_log log(dir);
    tsp_input_type& tower = windturb_tshadow_pot::tsp_input;
    tower = tsp_input_type{};
    tower.nsec = 2;
    tower.sec.allocate(2);
    tower.sec(1) = tsp_sec_type{0.0, 2.0};
    // The two sections lie at 0 and -100 with equal radius, so the point at -50 falls between
    // them.
    tower.sec(2) = tsp_sec_type{-100.0, 2.0};
    gwsd.tower_shadow_method = 1;
    get_wind_speed(pos, w);
    // tower refers to the global input, so it is emptied once the shadowed speed has been taken.
    tower = tsp_input_type{};
    EXPECT_LT(std::hypot(w[0], w[1]), 10.0);
    // The lower bound keeps the shadow a modest one: less than a tenth of the 10 m/s may be lost.
    EXPECT_GT(std::hypot(w[0], w[1]), 9.0);
    EXPECT_FALSE(log.has("is not available in this build.")) << log.text();
}

}  // namespace
