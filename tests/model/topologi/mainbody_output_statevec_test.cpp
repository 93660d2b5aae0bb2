// State vector sensors: a point located once along a main body, its position
// or elastic deflection and the rotation vector of its output axes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "tests/model/topologi/mainbody_sensor_support.h"

namespace {

using mbdy_sensor_test::handed;
using mbdy_sensor_test::words_of;

// Evaluation is split from set-up here because set-up fixes the reference that elastic deflections
// are measured from. A test can call run() once, move nodes, and then call calc() to see the
// change.
class MbdyStateVectors : public mbdy_sensor_test::structure_model {
protected:
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    void run() {
        topologi_mainbody_output::mbdy_output_init(object);
        calc();
    }
    void calc() {
        handed.clear();
        topologi_mainbody_output::mbdy_output_calc("1", object);
    }
    // The tower is a single body, so the body of its element 1 is the whole tower, and changes to
    // its coordinates act on the model itself.
    body_type& tower() {
        body_type* b = nullptr;
        int eb = 0;
        topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr("tower", 1, b, eb);
        return *b;
    }
    masterfile_type mf;
    output_type object;
};

TEST_F(MbdyStateVectors, TextsAreWrittenAtSetUp) {
    build();
    def({"mbdy", "statevec_new", "mast", "c2def", "global", "absolute", "30", "1", "0", "0"});
    def({"mbdy", "statevec_new", "mast", "default", "a_rather_long_frame_word_here", "elastic", "1000", "1", "0", "0"});
    // Changed between definition and set-up to show that set-up writes the texts but leaves the
    // unit as it finds it.
    object.sensor(3).ov.unit = "mm";
    structure_test::captured_log log(dir);
    EXPECT_STRUCTURE_STOP(topologi_mainbody_output::mbdy_output_init(object),
                          "*** ERROR *** Main body not found, name: a_rather_long_frame_word_here");
    // Each statevec_new line takes six channels, three for translation and three for rotation.
    // Cutting the count to 6 drops the second sensor, whose frame names no main body, so set-up
    // can now finish.
    object.nsensor = 6;
    topologi_mainbody_output::mbdy_output_init(object);
    EXPECT_EQ(object.sensor(1).ov.desc,
              "absolute Deflection global Dx Mbdy:mast s=  30.00[m] s/S=   0.35 coo: global center:c2def ");
    EXPECT_EQ(object.sensor(6).ov.desc,
              "absolute Rotation global Rz Mbdy:mast s=  30.00[m] s/S=   0.35 coo: global center:c2def ");
    EXPECT_EQ(object.sensor(1).ov.name, "Dx coo: global");
    EXPECT_EQ(object.sensor(1).ov.unit, "m");
    EXPECT_EQ(object.sensor(3).ov.unit, "mm");
    EXPECT_EQ(object.sensor(4).ov.unit, "deg");
}

TEST_F(MbdyStateVectors, AbsolutePositionAndRotation) {
    build();
    def({"mbdy", "statevec_new", "tower", "default", "global", "absolute", "9", "1", "0", "0"});
    // The factor after the position scales the result: (-10, -9, 0) in blade1's frame becomes (10,
    // 9, 0).
    def({"mbdy", "statevec_new", "tower", "default", "blade1", "absolute", "9", "-1", "0", "0"});
    // Middle of element 5, which is the same point as s = 9 m. Its four channels, 12-15, hold the
    // angle in radians and the axis, and their product in degrees is the rotation vector expected
    // in channels 3-5.
    def({"mbdy", "state_rot", "axisangle", "tower", "5", "0.5", "global"});
    run();
    ASSERT_EQ(handed.size(), 16u);
    EXPECT_NEAR(handed[0].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[1].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[2].value, -9.0, 1e-6);
    // The element axes are the output axes: the rotation vector of the
    // section, as the axis-angle sensor gives it, in degrees.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(handed[3 + k].value, handed[12].value * handed[13 + k].value * 57.29577951308232, 1e-9) << k;
    // Relative to blade1's origin (10, 0, 0), in its axes, the sign reversed.
    EXPECT_NEAR(handed[6].value, 10.0, 1e-6);
    EXPECT_NEAR(handed[7].value, 9.0, 1e-6);
    EXPECT_NEAR(handed[8].value, 0.0, 1e-6);
}

// Channels 0-5 are the elastic deflection with c2def axes, 6-11 the same with default axes and
// factor -1, and 12-17 the absolute position used as a control.
TEST_F(MbdyStateVectors, ElasticDeflectionFromTheSetUpConfiguration) {
    build();
    def({"mbdy", "statevec_new", "tower", "c2def", "global", "elastic", "10", "1", "0", "0"});
    def({"mbdy", "statevec_new", "tower", "default", "global", "elastic", "10", "-1", "0.0", "0.0"});
    def({"mbdy", "statevec_new", "tower", "default", "global", "absolute", "10", "1", "0", "0"});
    run();
    ASSERT_EQ(handed.size(), 18u);
    // Gravity has already bent the structure before set-up, yet the deflection is zero, because
    // the reference is the configuration at set-up and not the unloaded shape.
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(handed[j].value, 0.0, 1e-12) << j;
    const double z0 = handed[14].value;

    // A rigid shift of the tower drops out of the deflection.
    body_type& b = tower();
    b.qall(1) += 1.0;
    // Only calc() may be used from here on. Running set-up again would take the moved tower as the
    // new reference.
    calc();
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(handed[j].value, 0.0, 1e-12) << j;
    EXPECT_NEAR(handed[12].value, 1.0, 1e-9);
    // Put back so that the next step starts from the reference configuration.
    b.qall(1) -= 1.0;

    // Node 6 of the tower (s = 10 m) moved 1 cm along x.
    b.qall(6 * 6 - 5) += 0.01;
    // A node n after the first has its six coordinates from 6n - 5 on, the first six being the
    // body frame's, so node 6 starts at 31.
    calc();
    EXPECT_NEAR(handed[0].value, 0.01, 1e-9);
    EXPECT_NEAR(handed[1].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[2].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[6].value, -0.01, 1e-9);
    EXPECT_NEAR(handed[14].value, z0, 1e-9);
}

// Two kinds of failure are told apart: a sensor evaluated without set-up gives " Empty" texts,
// while one that was set up but cannot find its value keeps its normal texts and gives zero.
TEST_F(MbdyStateVectors, SensorsWithoutPointOrSetUpAreZero) {
    build();
    def({"mbdy", "statevec_new", "tower", "default", "global", "bogus", "10", "1", "0", "0"});
    def({"mbdy", "statevec_new", "tower", "default", "blade1", "absolute", "10", "1", "0", "0"});
    structure_test::captured_log log(dir);
    output_type unset;
    topologi_mainbody_output::mbdy_output_def(
        words_of({"mbdy", "statevec_new", "tower", "default", "global", "absolute", "10", "1", "0", "0"}), &mf, unset);
    topologi_mainbody_output::mbdy_output_calc("1", unset);
    ASSERT_EQ(handed.size(), 6u);
    for (const auto& h : handed) {
        EXPECT_EQ(h.value, 0.0);
        EXPECT_EQ(h.desc, " Empty");
    }
    EXPECT_TRUE(log.has("*** ERROR *** In mbdy output - statevec_new of main body tower not set up - error"));

    // With its body list emptied, blade1 can no longer serve as an output frame, so the second
    // sensor fails although its point lies on the tower.
    topologi_mainbody_typesnvars::get_main_body_input_by_name("blade1").nbody_nr_vec = 0;
    run();
    ASSERT_EQ(handed.size(), 12u);
    for (const auto& h : handed) EXPECT_EQ(h.value, 0.0);
    // Channel 0 belongs to the sensor with the unknown word "bogus", which still has six channels
    // and the usual name.
    EXPECT_EQ(handed[0].name, "Dx coo: global");
    EXPECT_TRUE(log.has("*** ERROR ***  finding mbdy blade1 in mainbody output - error"));
}

}  // namespace
