// The free wind and the wind relative to a moving point of a main body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/topologi/mainbody_sensor_support.h"

namespace {

using mbdy_sensor_test::handed;
using mbdy_sensor_test::words_of;

// The wind lives in global state that outlasts a test, so the fixture copies the two
// transformation matrices when it is constructed and puts them back in TearDown.
class MbdyWind : public mbdy_sensor_test::structure_model {
protected:
    void TearDown() override {
        // Clears the prescribed wind speed, so that the next test has still air unless it calls
        // steady_wind().
        windturb_typesnvars::gwsd.action_windspeed_u.reset();
        windturb_typesnvars::gwv.wind_to_global = saved_w2g;
        windturb_typesnvars::gwv.global_to_wind = saved_g2w;
        structure_model::TearDown();
    }
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    void run() {
        topologi_mainbody_output::mbdy_output_init(object);
        handed.clear();
        topologi_mainbody_output::mbdy_output_calc("1", object);
    }
    // The free-wind stand-in: a steady uniform wind u along global x.
    void steady_wind(double u) {
        auto& v = windturb_typesnvars::gwv;
        v.wind_to_global = mat33{};
        v.global_to_wind = mat33{};
        // With both matrices equal to the identity the wind axes coincide with the global ones, so
        // u arrives unchanged as the global x component.
        for (int i = 1; i <= 3; ++i) v.wind_to_global(i, i) = v.global_to_wind(i, i) = 1.0;
        windturb_typesnvars::gwsd.action_windspeed_u = u;
    }
    // The tower's frame moves at (1, 2, 3) m/s without turning.
    void move_tower() {
        body_type* b = nullptr;
        int eb = 0;
        topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr("tower", 1, b, eb);
        // The first three rates are the translation of the body's frame. The rotation rates are
        // left alone, so every point of the tower has the same velocity.
        for (int k = 1; k <= 3; ++k) b->qalldot(k) = k;
    }
    masterfile_type mf;
    output_type object;
    mat33 saved_w2g = windturb_typesnvars::gwv.wind_to_global;
    mat33 saved_g2w = windturb_typesnvars::gwv.global_to_wind;
};

TEST_F(MbdyWind, StillAirSeenFromAMovingPoint) {
    build();
    // Has to follow build(), which creates the body whose rates are set.
    move_tower();
    def({"mbdy", "wind", "tower", "5", "0.5", "global", "0.0", "0.0"});
    // Text after "#" is appended to the description, here "hub". The 0.1 offset does not change
    // the result because the tower does not turn.
    def({"mbdy", "wind", "tower", "5", "0.5", "relative", "0.0", "0.1", "#", "hub"});
    run();
    ASSERT_EQ(handed.size(), 6u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(handed[j].value, 0.0);
        // Relative wind is the wind minus the velocity of the point: 0 - (1, 2, 3) = (-1, -2, -3).
        EXPECT_NEAR(handed[3 + j].value, -(j + 1.0), 1e-9);
        EXPECT_EQ(handed[j].unit, "m/s");
    }
    EXPECT_EQ(handed[0].name, "WSP gl. coo.,Vx");
    EXPECT_EQ(handed[0].desc, "Global wind speed Vx, at body tower ");
    EXPECT_EQ(handed[5].name, "WSP nonr. rot coo.,Vz");
    EXPECT_EQ(handed[5].desc, "Relative wind speed Vz, at body tower  hub");
}

// The first two and the last sensor are valid. The three between them fail on Z-rel 1.5, on
// element 9 of a blade with 4, and on an unknown kind of wind.
TEST_F(MbdyWind, SteadyWindAtRestAndInvalidPoints) {
    build();
    steady_wind(8.0);
    def({"mbdy", "wind", "blade1", "2", "0.5", "global", "0.0", "0.1"});
    def({"mbdy", "wind", "blade1", "2", "0.5", "relative", "0.0", "0.1"});
    def({"mbdy", "wind", "blade1", "2", "1.5", "global", "0.0", "0.0"});
    def({"mbdy", "wind", "blade1", "9", "0.5", "global", "0.0", "0.0"});
    def({"mbdy", "wind", "blade1", "2", "0.5", "sideways", "0.0", "0.0"});
    def({"mbdy", "wind", "blade1", "2", "0.5", "global", "0.0", "0.0"});
    run();
    ASSERT_EQ(handed.size(), 18u);
    EXPECT_NEAR(handed[0].value, 8.0, 1e-12);
    // The structure is at rest, so the relative wind equals the global wind in all three
    // components.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(handed[3 + j].value, handed[j].value, 1e-12);
    for (int j = 6; j < 15; ++j) {
        EXPECT_EQ(handed[j].value, 0.0);
        EXPECT_EQ(handed[j].desc, " Empty");
        EXPECT_EQ(handed[j].unit, " -");
    }
    // The last sensor starts at channel 15 because each failed one before it still takes three
    // channels.
    EXPECT_NEAR(handed[15].value, 8.0, 1e-12);
}

}  // namespace
