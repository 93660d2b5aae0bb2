/*
 * Checks sensors that measure the angle and speed of one body relative to another about an axis,
 * using small synthetic bodies with known orientations. The angle tests register a sensor, turn a
 * body or overwrite the sensor's stored state, then run the update and compare with hand-worked
 * values. The sensors sit in a module-wide table and the time step is a global, so the fixture
 * resets both around each test. Initialisation has to precede an update, because it sets the
 * reference directions that the update projects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "constraint_test_support.h"
#include "model/general/global_vars.h"
#include "model/modules/pitchsensor.h"
#include "tests/support/test_files.h"

namespace {

using constraint_test::rotation;
using constraint_test::set_frame;
using constraint_test::synthetic_body;

class BearingSensors : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global_vars_init();
        // The speed is an angle difference divided by this step, so a turn of 0.3 rad gives 30
        // rad/s.
        global_vars::global.deltat = 0.01;
        reset();
    }
    void TearDown() override {
        global_vars::global = saved;
        reset();
    }
    static void reset() {
        // The table and its two counters go together: the growth test counts on starting from an
        // empty table with capacity 0.
        pitchsensor::pitchsensors.deallocate();
        pitchsensor::npitchsensor = 0;
        pitchsensor::adim = 0;
    }
    // A sensor on node n1 of b1 and node n2 of b2 about the axis.
    static pitchsensor_type* add(const std::string& name, body_type& b1, int n1, body_type& b2, int n2,
                                 const vec3& axis, double offset = 0.0) {
        pitchsensor_type* s = nullptr;
        pitchsensor::pitchsensor_add(s);
        s->name = name;
        s->body1 = &b1;
        s->node1 = n1;
        s->body2 = &b2;
        s->node2 = n2;
        s->axis = axis;
        s->offset = offset;
        // Runs last because it works from the fields set above: it normalises the axis and starts
        // the angle at the offset.
        pitchsensor::pitchsensor_initialise(*s);
        return s;
    }
    global_vars::global_type saved;
};

TEST_F(BearingSensors, ReferenceDirectionsFromTheAxis) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    // The expected wl is the cross product of axis and dirvec, for example z x y = -x. The third
    // axis has length 5 and must give the same directions as the unit one.
    const struct {
        vec3 axis, dirvec, wl;
    } cases[] = {
        {vec3{0.0, 0.0, 1.0}, vec3{0.0, 1.0, 0.0}, vec3{-1.0, 0.0, 0.0}},
        {vec3{1.0, 0.0, 0.0}, vec3{0.0, 0.0, 1.0}, vec3{0.0, -1.0, 0.0}},
        {vec3{0.0, 0.0, 5.0}, vec3{0.0, 1.0, 0.0}, vec3{-1.0, 0.0, 0.0}},
    };
    for (const auto& k : cases) {
        pitchsensor_type* s = add("s", b1, 1, b2, 1, k.axis, 0.2);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(s->r1(i), k.dirvec(i));  // body frames are the global axes
            EXPECT_EQ(s->r2(i), k.dirvec(i));
            EXPECT_EQ(s->rw(i), k.wl(i));
        }
        EXPECT_EQ(utils::vec3_length(s->axis), 1.0);
        EXPECT_EQ(s->angle, 0.2);
        EXPECT_EQ(s->angle_old, 0.0);
    }
}

TEST_F(BearingSensors, AngleOfTheSecondBodyAboutTheAxis) {
    body_type b1, b2;
    const vec3 n{0.0, 0.6, 0.8};
    synthetic_body(b1, 2, rotation(vec3{1.0, 0.0, 0.0}, 0.4));
    synthetic_body(b2, 2, rotation(vec3{0.0, 1.0, 0.0}, -0.3), vec3{0.0, 0.0, 1.0});
    pitchsensor_type* s = add("pitch1", b1, 3, b2, 2, n, 0.1);
    // With true, the angle held before the call becomes the previous value for the speed. It is
    // already the offset 0.1, so the speed is zero although the bodies start with different
    // orientations.
    pitchsensor::pitchsensor_update(*s, true);
    EXPECT_NEAR(s->angle, 0.1, 1e-15);
    EXPECT_NEAR(s->speed, 0.0, 1e-12);
    pitchsensor::pitchsensor_update(*s, false);
    EXPECT_NEAR(s->speed, 0.0, 1e-12);
    // Body 2 turned by +0.3 rad about the axis relative to body 1.
    utils::vec4 e;
    utils::sumrot(b2.euler, rotation(n, 0.3), e);
    set_frame(b2, e);
    pitchsensor::pitchsensor_update(*s, true);
    EXPECT_NEAR(s->angle, 0.4, 1e-14);
    EXPECT_NEAR(s->speed, 0.3 / 0.01, 1e-10);
    // The same turn made by the node's rotation vector of body 1, the other way.
    set_frame(b2, rotation(vec3{0.0, 1.0, 0.0}, -0.3));
    // The rotation vector of node 3, entries 16 to 18 of qall, is given in the body frame, so the
    // global axis is multiplied by the transpose of body 1's matrix. Turning body 1 by -0.3 equals
    // turning body 2 by +0.3, hence 0.1 + 0.3 = 0.4 again.
    mat33 a1;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a1(i, j) = b1.amat(i, j);
    for (int i = 1; i <= 3; ++i)
        b1.qall(6 + 6 + 3 + i) = -0.3 * (a1(1, i) * n(1) + a1(2, i) * n(2) + a1(3, i) * n(3));
    pitchsensor::pitchsensor_update(*s, false);
    EXPECT_NEAR(s->angle, 0.4, 1e-14);
}

TEST_F(BearingSensors, FirstNodeUsesTheBodyFrame) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    pitchsensor_type* s = add("s", b1, 1, b2, 1, vec3{0.0, 0.0, 1.0});
    // These entries belong to the second node; a sensor on node 1 must not react to them.
    for (int i = 7; i <= 12; ++i) b2.qall(i) = 0.7;
    pitchsensor::pitchsensor_update(*s, true);
    EXPECT_EQ(s->angle, 0.0);
}

TEST_F(BearingSensors, SpeedAcrossTheEndsOfTheAngleRange) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    pitchsensor_type* s = add("s", b1, 1, b2, 1, vec3{0.0, 0.0, 1.0});
    // Going from 3.1 to -3.1 crosses pi, so the real step is 2 pi - 6.2 = 0.0832 rad and the speed
    // 8.32 rad/s; the plain difference would give -620.
    set_frame(b2, rotation(vec3{0.0, 0.0, 1.0}, -3.1));
    s->angle = 3.1;
    pitchsensor::pitchsensor_update(*s, true);
    EXPECT_NEAR(s->angle, -3.1, 1e-14);
    const double pi = 3.141592653589793;
    EXPECT_NEAR(s->speed, (-3.1 + 2.0 * pi - 3.1) / 0.01, 1e-9);
    EXPECT_NEAR(s->speed, 8.3185, 1e-4);
    // And the other way round.
    set_frame(b2, rotation(vec3{0.0, 0.0, 1.0}, 3.1));
    s->angle = -3.1;
    pitchsensor::pitchsensor_update(*s, true);
    EXPECT_NEAR(s->speed, -8.3185, 1e-4);
}

TEST_F(BearingSensors, ProjectionsAreClampedBeforeTheAngle) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    pitchsensor_type* s = add("s", b1, 1, b2, 1, vec3{0.0, 0.0, 1.0});
    s->r2(2) = 1.5;  // a stretched direction: projection above 1
    pitchsensor::pitchsensor_update(*s, true);
    // The stored projection keeps the raw 1.5, while the angle uses the value limited to 1; an
    // inverse cosine of 1.5 would be NaN.
    EXPECT_EQ(s->proj_r1, 1.5);
    EXPECT_EQ(s->angle, 0.0);
}

TEST_F(BearingSensors, LookupAndGrowth) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    for (int i = 1; i <= 10; ++i) add("bearing" + std::to_string(i), b1, 1, b2, 1, vec3{0.0, 0.0, 1.0}, 0.1 * i);
    EXPECT_EQ(pitchsensor::adim, 10);
    // The eleventh sensor exceeds the capacity of 10 and raises it to 20; the earlier records must
    // survive this. Its duplicate name is accepted.
    pitchsensor_type* twin = add("bearing3", b1, 1, b2, 1, vec3{1.0, 0.0, 0.0});
    EXPECT_EQ(pitchsensor::adim, 20);
    EXPECT_EQ(pitchsensor::npitchsensor, 11);
    EXPECT_EQ(twin, &pitchsensor::pitchsensors(11));
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(pitchsensor::pitchsensors(i).offset, 0.1 * i);
    EXPECT_EQ(pitchsensor::pitchsensors(12).axis(3), 1.0);  // unused records hold the defaults
    pitchsensor_type* s = nullptr;
    // Trailing blanks are ignored, and of the two records with this name the first, 3 and not 11,
    // is returned.
    pitchsensor::pitchsensor_get_from_name(s, "bearing3  ");
    EXPECT_EQ(s, &pitchsensor::pitchsensors(3));
    EXPECT_TRUE(log.text().empty());
    // Case matters, as does a leading blank below. A miss nulls the pointer and logs an error, but
    // does not end the program.
    pitchsensor::pitchsensor_get_from_name(s, "Bearing3  ");
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(log.lines().back(), " *** ERROR *** Bearing sensor Bearing3 not found");
    pitchsensor::pitchsensor_get_from_name(s, " bearing3");
    EXPECT_EQ(s, nullptr);
}

TEST_F(BearingSensors, AxisTooShortIsRefused) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    // The squared length 0.81e-6 is below the limit, whereas 1.1e-3 gives 1.21e-6 and passes. The
    // exit happens in a child process, so the test can carry on.
    EXPECT_EXIT(add("main_bearing", b1, 1, b2, 1, vec3{0.0, 0.0, 0.9e-3}), ::testing::ExitedWithCode(1),
                "Bearing sensor main_bearing");
    // Just long enough: a column of squared length above 1e-6.
    pitchsensor_type* s = add("ok", b1, 1, b2, 1, vec3{0.0, 0.0, 1.1e-3});
    EXPECT_EQ(s->r1(2), 1.0);
}

}  // namespace
