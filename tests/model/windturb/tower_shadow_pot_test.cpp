// The potential-flow tower shadow: its sub-block, the tower radius over height
// and the flow round the tower against the cylinder's closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/windturb/windturb_tshadow_pot.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_tshadow_pot::tsp_input;

class PotentialShadow : public ::testing::Test {
protected:
    void SetUp() override {
        reset_wind();
        tsp_input = tsp_input_type{};
    }
    void TearDown() override {
        tsp_input = tsp_input_type{};
        reset_wind();
    }
    bool read(const std::string& body) {
        snippet_reader r(dir, "begin tower_shadow_potential ;\n" + body);
        return windturb_tshadow_pot::tshadow_pot_input(r.mf);
    }
    // A tower from z = 0 (radius 3) to z = -20 (radius 2).
    void tower(double offset = 0.0) {
        ASSERT_TRUE(read("  nsec 2 ;\n  radius 0 3 ;\n  radius -20 2 ;\n  tower_offset " + std::to_string(offset) +
                         " ;\nend tower_shadow_potential ;\n"));
    }
    scratch_dir dir;
};

// The wind round a cylinder of radius r on the z axis in a horizontal stream
// of speed U from the direction theta (wind (-U sin theta, U cos theta)),
// written in the stream's own frame: along U(1 + r^2(a^2 - b^2)/rho^4), across
// -2 U r^2 a b / rho^4.
vec3 cylinder_flow(double u, double theta, double r, double x, double y, double vertical) {
    const vec3 across{std::cos(theta), std::sin(theta), 0.0};
    const vec3 along{-std::sin(theta), std::cos(theta), 0.0};
    const double a = x * across(1) + y * across(2), b = x * along(1) + y * along(2);
    const double rho2 = a * a + b * b;
    const double va = -2.0 * u * r * r * a * b / (rho2 * rho2);
    const double vb = u * (1.0 + r * r * (a * a - b * b) / (rho2 * rho2));
    return vec3{va * across(1) + vb * along(1), va * across(2) + vb * along(2), vertical};
}

vec3 shadowed(const vec3& pos, const vec3& wind) {
    vec3 fact{1.0, 1.0, 1.0};
    windturb_tshadow_pot::tshadow_pot_calc(pos, wind, fact);
    return vec3{wind(1) * fact(1), wind(2) * fact(2), wind(3) * fact(3)};
}

TEST_F(PotentialShadow, SubBlock) {
    captured_log log(dir);
    EXPECT_TRUE(read("  nsec 2.6 ;\n\n  radius 0 3 ;\n  radius -10 2.5 ;\n  radius -20 2 ;\nend ;\n"));
    EXPECT_EQ(tsp_input.nsec, 3);
    EXPECT_EQ(tsp_input.sec(3).radius, 2.0);
    EXPECT_EQ(tsp_input.tower_offset, 0.0);
    EXPECT_EQ(log.count("Tower shadow (potential flow) commands read with succes"), 1);
    struct bad_case {
        std::string body, message;
        bool complete;  // a refused line leaves the table complete
    };
    const std::vector<bad_case> cases = {
        {"  radius 0 3 ;\n  nsec 2 ;\nend ;\n", " *** ERROR ***  in tower shadow input - nsec not specifyed before radius",
         false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  raduis -20 2 ;\n  radius -20 2 ;\nend ;\n",
         " *** ERROR ***  in command line ", true},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius -10 2 ;\n  radius -20 2 ;\nend ;\n",
         "*** ERROR *** Tower shadow radius beyond nsec rows in command line ", false},
        {"  nsec 1 ;\n  radius 0 3 ;\nend ;\n", "Not all needed Tower shadow (potential flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius -20 0 ;\nend ;\n",
         "Not all needed Tower shadow (potential flow) commands present", false},
        {"  nsec 3 ;\n  radius 0 3 ;\n  radius -20 2 ;\nend ;\n",
         "Not all needed Tower shadow (potential flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n", "*** ERROR ***  in command line ", false},
        // The model file ends inside the sub-block: the closing line says so.
        {"  nsec 2 ;\n  radius 0 3 ;\n", "Not all needed Tower shadow (potential flow) commands present", false},
    };
    for (const bad_case& c : cases) {
        tsp_input = tsp_input_type{};
        captured_log bad(dir);
        EXPECT_EQ(read(c.body), c.complete) << c.body;
        EXPECT_TRUE(bad.has(c.message)) << c.body << bad.text();
        EXPECT_EQ(bad.has("commands read with succes"), c.complete) << c.body;
    }
}

TEST_F(PotentialShadow, RadiusOverHeight) {
    ASSERT_TRUE(read("  nsec 3 ;\n  radius 0 3 ;\n  radius -10 2.5 ;\n  radius -20 1.5 ;\nend ;\n"));
    struct radius_case {
        double z, r;
    };
    for (const radius_case& c : {radius_case{0.0, 3.0}, {-5.0, 2.75}, {-10.0, 2.5}, {-15.0, 2.0}, {-20.0, 1.5},
                                 {-20.5, 0.0}, {4.0, 3.2}}) {
        EXPECT_NEAR(windturb_tshadow_pot::gettower_radius(c.z), c.r, 1e-12) << c.z;
    }
}

TEST_F(PotentialShadow, FlowRoundTheTowerInAnObliqueWind) {
    tower();
    const double u = 10.0, theta = 0.5;
    const vec3 wind{-u * std::sin(theta), u * std::cos(theta), 0.3};
    struct point_case {
        double x, y, z;
    };
    for (const point_case& p : {point_case{4.0, 3.0, -10.0}, {-5.0, 2.0, -5.0}, {3.0, -6.0, -15.0},
                                {0.5, 7.0, -2.0}, {-8.0, -8.0, -19.0}}) {
        const double r = 3.0 - (-p.z) / 20.0;
        const vec3 expected = cylinder_flow(u, theta, r, p.x, p.y, 0.3);
        const vec3 got = shadowed(vec3{p.x, p.y, p.z}, wind);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), expected(i), 1e-12) << p.x << " " << p.y << " " << i;
    }
    // A shifted table: the point 5 m lower in the table sees the radius there.
    tsp_input = tsp_input_type{};
    tower(5.0);
    const vec3 expected = cylinder_flow(u, theta, 2.5, 4.0, 3.0, 0.3);
    const vec3 got = shadowed(vec3{4.0, 3.0, -5.0}, wind);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), expected(i), 1e-12);
}

TEST_F(PotentialShadow, SurfaceSidesAndAboveTheTop) {
    tower();
    captured_log log(dir);
    const vec3 wind{0.0, 8.0, 0.0};
    // The surface facing the wind stops it; the sides double it.
    EXPECT_NEAR(shadowed(vec3{0.0, -2.5, -10.0}, wind)(2), 0.0, 1e-12);
    EXPECT_NEAR(shadowed(vec3{2.5, 0.0, -10.0}, wind)(2), 16.0, 1e-12);
    // On the wind line: -U/y'^2, upwind and downwind alike.
    EXPECT_NEAR(shadowed(vec3{0.0, 5.0, -10.0}, wind)(2), 8.0 - 8.0 / 4.0, 1e-12);
    EXPECT_NEAR(shadowed(vec3{0.0, -5.0, -10.0}, wind)(2), 8.0 - 8.0 / 4.0, 1e-12);
    EXPECT_FALSE(log.has("inside tubular tower"));
    // Above the top the flow lies in the plane of the wind and the line from the top's axis point.
    const vec3 oblique{-3.0, 6.0, 0.4};
    const double u = std::hypot(3.0, 6.0), theta = std::atan2(3.0, 6.0);
    const double xg = 2.0, yg = 1.5, zg = -23.0, r = 2.0;
    const double a = xg * std::cos(theta) + yg * std::sin(theta), b = -xg * std::sin(theta) + yg * std::cos(theta);
    const double d = std::hypot(a, zg + 20.0);
    const double rho2 = (d * d + b * b) / (r * r), xp = d / r, yp = b / r;
    const double cross = -2.0 * u * xp * yp / (rho2 * rho2), along = u * (xp * xp - yp * yp) / (rho2 * rho2);
    const vec3 er{a / d * std::cos(theta), a / d * std::sin(theta), (zg + 20.0) / d};
    const vec3 eb{-std::sin(theta), std::cos(theta), 0.0};
    const vec3 got = shadowed(vec3{xg, yg, zg}, oblique);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), oblique(i) + cross * er(i) + along * eb(i), 1e-12) << i;
    // At the top height it joins the flow below the top, on both sides.
    for (double x : {3.0, -3.0}) {
        const vec3 at_top = shadowed(vec3{x, 2.0, -20.0}, oblique);
        const vec3 below = cylinder_flow(u, theta, 2.0, x, 2.0, 0.0);
        for (int i = 1; i <= 2; ++i) EXPECT_NEAR(at_top(i), below(i), 1e-12) << x;
    }
}

TEST_F(PotentialShadow, InsideTheTowerAndSmallComponents) {
    tower();
    captured_log log(dir);
    const vec3 wind{1.0, 8.0, 0.5};
    for (int i = 0; i < 3; ++i) {
        const vec3 w = shadowed(vec3{0.5, 0.5, -10.0}, wind);
        EXPECT_NEAR(w(1), 0.0, 1e-12);
        EXPECT_NEAR(w(2), 0.0, 1e-12);
        EXPECT_EQ(w(3), 0.5);
    }
    EXPECT_EQ(log.count(" *** WARNING *** Wind speed requested inside tubular tower ..."), 3);
    // Wind along global x: the cross-wind disturbance would act on a zero component and is lost.
    const vec3 along_x{8.0, 0.0, 0.0};
    const vec3 w = shadowed(vec3{3.0, 4.0, -10.0}, along_x);
    EXPECT_EQ(w(2), 0.0);
    const double a = -4.0, b = 3.0, r = 2.5, rho2 = (a * a + b * b) / (r * r);
    EXPECT_NEAR(w(1), 8.0 * (1.0 + (a * a - b * b) / (r * r) / (rho2 * rho2)), 1e-12);
    // A component of 1e-6 keeps its factor.
    vec3 fact{1.0, 1.0, 1.0};
    windturb_tshadow_pot::tshadow_pot_calc(vec3{3.0, 4.0, -10.0}, vec3{1.0e-6, 8.0, 0.0}, fact);
    EXPECT_EQ(fact(1), 1.0);
}

// Far from the tower the disturbance fades as 1/rho^2: a distance beyond
// the range of the numbers (a huge tower offset, a point far away) leaves
// the wind as it is.
TEST_F(PotentialShadow, NoShadowWhereTheDistanceOverflows) {
    struct far_case {
        const char* offset;
        vec3 pos;
    };
    for (const far_case& c : {far_case{"1e308", vec3{1.0, 4.0, -10.0}}, far_case{"0", vec3{1e200, 4.0, -10.0}},
                              far_case{"0", vec3{1.0, 4.0, -1e200}}}) {
        tsp_input = tsp_input_type{};
        ASSERT_TRUE(read(std::string("  nsec 2 ;\n  radius 0 3 ;\n  radius -20 2 ;\n  tower_offset ") + c.offset +
                         " ;\nend tower_shadow_potential ;\n"));
        const vec3 wind{1.0, 8.0, 0.5};
        const vec3 w = shadowed(c.pos, wind);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(w(i), wind(i)) << c.offset << " " << c.pos(1) << " " << c.pos(3) << " " << i;
    }
}

TEST_F(PotentialShadow, WindBlockHandsTheSubBlockOn) {
    captured_log log(dir);
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 1");
    snippet_reader r(dir, block + "  begin tower_shadow_potential ;\n    nsec 2 ;\n    radius 0 3 ;\n"
                                  "    radius -20 2 ;\n  end tower_shadow_potential ;\nend wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_FALSE(log.has("*** ERROR ***"));
    windturb_calls::getwindspeed_init();
    // The wind (along global y, 8 m/s) with and without the shadow asked for.
    const vec3 free = wind_at(1.0, 4.0, -10.0);
    EXPECT_NEAR(free(2), 8.0, 1e-12);
    const vec3 w = wind_at(1.0, 4.0, -10.0, true);
    EXPECT_NEAR(w(2), cylinder_flow(8.0, 0.0, 2.5, 1.0, 4.0, 0.0)(2), 1e-12);
}

}  // namespace
