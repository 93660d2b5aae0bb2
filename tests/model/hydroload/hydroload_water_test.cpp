// The water frame, the current, the water-kinematics library and the water
// functions exported to user libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "model/dispatch/external_procedures.h"
#include "tests/model/dll/dll_test_support.h"
#include "tests/model/hydroload/hydro_test_support.h"

namespace {

using dll_test::captured_log;
using dll_test::plugin;
using dll_test::probe;
using dll_test::scratch_dir;

// Radians per degree; the direction fields of the water and of the current are set in radians.
const double deg = 0.017453292519943295;

// Fixture for tests that share process-wide state: the global variables and the hydro object that
// the exported water functions answer from. A test fills a water description, calls water_init to
// build the frame and load a library if one is named, sets the time where waves matter, and then
// queries motion or surface. Most expected values are worked out from sines and cosines or from a
// separate Airy wave, while probes read back what the wave library was given.
class Water : public ::testing::Test {
protected:
    void SetUp() override {
        // Stop time, time step and current time are changed by the tests, so each one starts again
        // from a default object before the initialisation runs on it.
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        hydroload_typesnvars::hydro_object.reset();
    }
    void TearDown() override { hydroload_typesnvars::hydro_object.reset(); }
    scratch_dir dir;
};

TEST_F(Water, FrameAndCurrent) {
    water_properties_type w;
    w.mwl = -1.0;
    w.mudlevel = 19.0;
    for (double b : {0.0, 30.0, -135.0}) {
        w.wave_direction = b * deg;
        // The rotation depends on the wave direction, so water_init has to follow every change of
        // it. The current is assigned after this call and still takes effect at the next query.
        hydroload_water::water_init(w);
        const double sb = std::sin(b * deg), cb = std::cos(b * deg);
        const vec3 p{3.0, -2.0, 5.0};
        const vec3 q = utils::matmul(w.tmat_global_to_water, p);
        // The matrix only rotates: the mean water level of -1 does not enter. At direction 0 the
        // point (3, -2, 5) becomes (-2, 3, -5), so water x lies along global y and water z points
        // up.
        EXPECT_NEAR(q(1), -3.0 * sb - 2.0 * cb, 1e-14);
        EXPECT_NEAR(q(2), 3.0 * cb - 2.0 * sb, 1e-14);
        EXPECT_NEAR(q(3), -5.0, 1e-14);
        for (double d : {0.0, 90.0, 200.0}) {
            // The current's direction counts from the wave direction, which is why the expected
            // velocity uses the sum d + b.
            w.current = current_type{1, 2.0, 0.0, d * deg};
            vec3 v, a;
            // A nonzero start shows that the pressure is overwritten with zero when there are no
            // waves.
            double pd = 7.0;
            hydroload_water::get_water_vel_acc(p, w, v, a, pd);
            EXPECT_NEAR(v(1), -2.0 * std::sin((d + b) * deg), 1e-14);
            EXPECT_NEAR(v(2), 2.0 * std::cos((d + b) * deg), 1e-14);
            EXPECT_NEAR(v(3), 0.0, 1e-14);
            EXPECT_EQ(a(1), 0.0);
            EXPECT_EQ(pd, 0.0);
        }
    }
    // Profile 1, 2 m/s towards 90 degrees: along global -x with no wave direction.
    w.wave_direction = 0.0;
    hydroload_water::water_init(w);
    w.current = current_type{1, 2.0, 0.0, 90.0 * deg};
    vec3 v, a;
    double pd;
    hydroload_water::get_water_vel_acc(vec3{0.0, 0.0, 5.0}, w, v, a, pd);
    EXPECT_NEAR(v(1), -2.0, 1e-14);
    EXPECT_NEAR(v(2), 0.0, 1e-14);
    // Power law, exponent 1: 1, 1.5, 2 times u0 at the surface, halfway and the mud line; none outside.
    w.current = current_type{2, 1.0, 1.0, 0.0};
    // Global z points down, so the water reaches from -1 to 19, a depth of 20. The point at 9 is
    // 10 below the surface, half the depth, giving 1.5. Both end points still count as water; the
    // last two lie 0.5 outside it.
    const double z[] = {-1.0, 9.0, 19.0, -1.5, 19.5};
    const double speed[] = {1.0, 1.5, 2.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) {
        hydroload_water::get_water_vel_acc(vec3{0.0, 0.0, z[i]}, w, v, a, pd);
        EXPECT_NEAR(v(2), speed[i], 1e-14) << z[i];
    }
    // With no wave library the surface is the mean water level wherever the point is.
    EXPECT_EQ(hydroload_water::get_water_surface(vec3{4.0, 4.0, 4.0}, w), -1.0);
    // The default mud level 0 under a negative mean water level: no current below the origin.
    w.mudlevel = 0.0;
    w.current = current_type{1, 1.0, 0.0, 0.0};
    hydroload_water::get_water_vel_acc(vec3{0.0, 0.0, 0.5}, w, v, a, pd);
    EXPECT_EQ(v(2), 0.0);
}

// The linear-wave library: what its init receives, its dispersion relation,
// and its waves through the water frame for several wave directions; the
// exported water functions give the same.
TEST_F(Water, LinearWavesThroughTheWaterFrame) {
    auto obj = std::make_shared<hydro_object_type>();
    // The exported functions take no water argument, so the object is published here for them to
    // use the same data as the direct calls through w.
    hydroload_typesnvars::hydro_object = obj;
    water_properties_type& w = obj->water;
    w.mwl = -2.0;
    w.mudlevel = 18.0;
    w.wkin_dll = std::make_shared<wkin_dll_type>();
    w.wkin_dll->dllname = plugin("linear_waves");
    // The trailing blanks must be gone when the library gets the text: 8 characters are expected
    // below. The library turns underscores into blanks and reads amplitude 1.5, period 9 and depth
    // 20, which matches 18 - (-2).
    w.wkin_dll->init_string = "1.5_9_20   ";
    global_vars::global.time_stop = 60.0;
    global_vars::global.deltat = 0.05;
    {
        captured_log log(dir);
        hydroload_water::water_init(w);
        EXPECT_FALSE(log.has("ERROR")) << log.text();
    }
    EXPECT_EQ(probe<std::int64_t (*)()>("linear_waves", "probe_init_length")(), 8);
    EXPECT_EQ(std::string(probe<const char* (*)()>("linear_waves", "probe_init_text")()), "1.5_9_20");
    EXPECT_EQ(probe<std::int64_t (*)()>("linear_waves", "probe_init_zero")(), 0);
    EXPECT_EQ(probe<double (*)()>("linear_waves", "probe_init_stop")(), 60.0);
    EXPECT_EQ(probe<double (*)()>("linear_waves", "probe_init_dt")(), 0.05);
    const hydro_test::airy wave{1.5, 9.0, 20.0};
    const double k = probe<double (*)()>("linear_waves", "probe_wave_number")();
    // Checks the library's Newton solution against the dispersion relation itself; the next check
    // compares it with the test's own wave number.
    EXPECT_NEAR(wave.omega() * wave.omega(), 9.81 * k * std::tanh(k * 20.0), 1e-12);
    EXPECT_NEAR(k, wave.k(), 1e-12);

    for (double b : {0.0, 40.0, 180.0}) {
        w.wave_direction = b * deg;
        w.current = current_type{1, 0.7, 0.0, 25.0 * deg};
        // The library is never told the wave direction. It works in water coordinates, so the
        // direction acts only through the frame rebuilt here.
        hydroload_water::water_init(w);
        const double t = 3.3;
        // The library keeps the time and computes the phase from it, so this must come before the
        // queries. Otherwise the second and third passes would still use the 1.25 left by the pass
        // before.
        hydroload_water::water_setnewtime(w, t);
        const vec3 p{12.0, -7.0, 6.0};
        const double sb = std::sin(b * deg), cb = std::cos(b * deg);
        const double xw = -p(1) * sb + p(2) * cb;
        // Height above the mean level: -2 - 6 = -8, so the point is 8 below it. At direction 0 its
        // water x is -7, at 180 it is 7.
        const double zw = w.mwl - p(3);
        double u, ww, ax, az, eta, pr;
        wave.at(xw, zw, t, u, ww, ax, az, eta, pr);
        // Water x turned into global axes: (-sin b, cos b, 0); water z is global -z.
        const double cur = 0.7;
        const vec3 vexp{-u * sb - cur * std::sin((25.0 + b) * deg), u * cb + cur * std::cos((25.0 + b) * deg), -ww};
        // The current is steady and adds nothing to the acceleration.
        const vec3 aexp{-ax * sb, ax * cb, -az};
        vec3 v, a;
        double pd = 0.0;
        hydroload_water::get_water_vel_acc(p, w, v, a, pd);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(v(i), vexp(i), 1e-12) << b << " " << i;
            EXPECT_NEAR(a(i), aexp(i), 1e-12) << b << " " << i;
        }
        // The pressure scale is 1000 * 9.81 * 1.5 = 14715, hence a wider tolerance than for the
        // velocities.
        EXPECT_NEAR(pd, pr, 1e-8);
        // A crest lifts the surface, which lowers its global z, so the elevation is subtracted.
        EXPECT_NEAR(hydroload_water::get_water_surface(p, w), w.mwl - eta, 1e-12);
        // The exported functions.
        double vc[3], ac[3], further = 0.0, elev = 0.0;
        get_water_vel_acc(p.data(), vc, ac, &further);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(vc[i], v(i + 1));
            EXPECT_EQ(ac[i], a(i + 1));
        }
        EXPECT_EQ(further, pd);
        // The surface at another time; the library is at the simulation time afterwards.
        global_vars::global.time = 1.25;
        const double t2 = 7.0;
        get_water_surface(&t2, p.data(), &elev);
        double u2, w2, ax2, az2, eta2, pr2;
        wave.at(xw, zw, t2, u2, w2, ax2, az2, eta2, pr2);
        EXPECT_NEAR(elev, w.mwl - eta2, 1e-12);
        EXPECT_EQ(probe<double (*)()>("linear_waves", "probe_time")(), 1.25);
    }
}

TEST_F(Water, WithoutHydroModelTheExportsAnswerStillWater) {
    // The nines make sure that the exports write zeros and do not just leave their outputs
    // untouched.
    double p[3] = {1.0, 2.0, 3.0}, v[3] = {9, 9, 9}, a[3] = {9, 9, 9}, further = 9.0, elev = 9.0, t = 4.0;
    get_water_vel_acc(p, v, a, &further);
    get_water_surface(&t, p, &elev);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i], 0.0);
        EXPECT_EQ(a[i], 0.0);
    }
    EXPECT_EQ(further, 0.0);
    EXPECT_EQ(elev, 0.0);
}

// A library without its kinematics procedure: the error line, a warning and
// still water; one that does not exist: the error line with its name.
TEST_F(Water, MissingLibraryOrProcedure) {
    water_properties_type w;
    w.mudlevel = 20.0;
    w.wkin_dll = std::make_shared<wkin_dll_type>();
    w.wkin_dll->dllname = plugin("waves_no_kinematics");
    w.wkin_dll->init_string = "1_10_20";
    {
        captured_log log(dir);
        hydroload_water::water_init(w);
        // The message is compared as literal text, so a change of its wording or spacing has to be
        // made here too.
        EXPECT_TRUE(log.has(" *** ERROR *** In water kinematics. The DLL subroutineget_kinematics could not be loaded - error!\n"))
            << log.text();
        EXPECT_TRUE(log.has("*** WARNING *** Water kinematics without get_kinematics: still water is used")) << log.text();
    }
    // Time 0 and x 0 give phase 0 and cosine 1, so the elevation checked further down is the full
    // amplitude.
    hydroload_water::water_setnewtime(w, 0.0);
    vec3 v{5, 5, 5}, a{5, 5, 5};
    double pd = 5.0;
    hydroload_water::get_water_vel_acc(vec3{0.0, 0.0, 5.0}, w, v, a, pd);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(v(i), 0.0);
        EXPECT_EQ(a(i), 0.0);
    }
    EXPECT_EQ(pd, 0.0);
    // Its elevation is still there: amplitude 1 at time 0 and x 0.
    EXPECT_NEAR(hydroload_water::get_water_surface(vec3{0.0, 0.0, 0.0}, w), -1.0, 1e-14);

    water_properties_type w2;
    w2.wkin_dll = std::make_shared<wkin_dll_type>();
    // Nothing creates this file in the scratch directory, so the load fails.
    w2.wkin_dll->dllname = dir.file("no_such_waves.so");
    captured_log log(dir);
    hydroload_water::water_init(w2);
    EXPECT_TRUE(log.has(" *** ERROR *** Water kinematics DLL " + dir.file("no_such_waves.so") + " could not be loaded - error!\n"))
        << log.text();
    // After the failed load the surface falls back to the mean water level, here left at its
    // default.
    EXPECT_EQ(hydroload_water::get_water_surface(vec3{0.0, 0.0, 0.0}, w2), 0.0);
}

}  // namespace
