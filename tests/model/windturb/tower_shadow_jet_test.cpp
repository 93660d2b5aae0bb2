// The jet tower shadow: its sub-block, the tower table over height and the
// deficit of the plane jet behind the tower against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/windturb/windturb_tshadow_jet.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_tshadow_jet::tsj_input;

class JetShadow : public ::testing::Test {
protected:
    void SetUp() override {
        reset_wind();
        tsj_input = tsj_input_type{};
        windturb_typesnvars::gwsd.density = 1.225;
    }
    void TearDown() override {
        tsj_input = tsj_input_type{};
        reset_wind();
    }
    bool read(const std::string& body) {
        snippet_reader r(dir, "begin tower_shadow_jet ;\n" + body);
        return windturb_tshadow_jet::tshadow_jet_input(r.mf);
    }
    // Rows at z = 0 (r 3, cd 0.6) and z = -80 (r 2, cd 0.8), shifted by 10 m.
    void tower() {
        ASSERT_TRUE(read("  nsec 2 ;\n  tower_offset 10 ;\n  radius 0 3 0.6 ;\n  radius -80 2 0.8 ;\nend ;\n"));
    }
    scratch_dir dir;
};

// Centre-line deficit of a plane jet from the drag of a cylinder: momentum
// M = V^2 r rho / pi (16/(3 pi) + 1/8) cd^2, centre speed sqrt(3 M sigma /(rho xe)),
// profile 1 - tanh^2(sigma w / xe), the jet starting 2.922 diameters upstream.
double jet_deficit(double v, double r, double cd, double w, double y) {
    const double pi = global_vars::global.pi, rho = 1.225, sigma = 7.67;  // the model's pi
    const double xe = 2.0 * 2.921999931335449 * r + std::abs(y);
    const double m = v * v * r * rho / pi * (16.0 / (3.0 * pi) + 0.125) * cd * cd;
    const double t = std::tanh(sigma * w / xe);
    return -0.5 * std::sqrt(3.0 * m * sigma / (rho * xe)) * (1.0 - t * t);
}

vec3 shadowed(const vec3& pos, const vec3& wind) {
    vec3 fact{1.0, 1.0, 1.0};
    windturb_tshadow_jet::tshadow_jet_calc(pos, wind, fact);
    return vec3{wind(1) * fact(1), wind(2) * fact(2), wind(3) * fact(3)};
}

TEST_F(JetShadow, SubBlockAndTable) {
    captured_log log(dir);
    tower();
    EXPECT_EQ(log.count("Tower shadow (jet model) commands read with succes"), 1);
    double r = 0.0, cd = 0.0;
    windturb_tshadow_jet::gettower_radius_cd(-60.0, r, cd);
    EXPECT_NEAR(r, 2.25, 1e-12);
    EXPECT_NEAR(cd, 0.75, 1e-12);
    windturb_tshadow_jet::gettower_radius_cd(-80.0, r, cd);
    EXPECT_EQ(r, 2.0);
    EXPECT_EQ(cd, 0.8);
    windturb_tshadow_jet::gettower_radius_cd(-80.5, r, cd);
    EXPECT_EQ(r, 1.0e-5);
    EXPECT_EQ(cd, 0.0);
    for (const char* body : {"  radius 0 3 1 ;\nend ;\n", "  nsec 2 ;\n  radius 0 3 1 ;\nend ;\n",
                             "  nsec 2 ;\n  radius 0 3 1 ;\n  radius -8 0 1 ;\nend ;\n"}) {
        tsj_input = tsj_input_type{};
        captured_log bad(dir);
        EXPECT_FALSE(read(body)) << body;
        EXPECT_TRUE(bad.has("*** ERROR ***")) << body;
        EXPECT_FALSE(bad.has("read with succes")) << body;
    }
}

TEST_F(JetShadow, DeficitAlongAndAcrossTheWind) {
    tower();
    // Wind along +y: only the y component changes, alike upstream and downstream.
    for (double y : {6.0, -6.0}) {
        const vec3 w = shadowed(vec3{1.5, y, -50.0}, vec3{0.0, 8.0, 0.2});
        EXPECT_EQ(w(1), 0.0);
        EXPECT_NEAR(w(2), 8.0 + jet_deficit(8.0, 2.25, 0.75, 1.5, y), 1e-12) << y;
        EXPECT_EQ(w(3), 0.2);
    }
    // An oblique wind: the deficit lies along the wind direction.
    const double theta = 0.4, v = 9.0;
    const vec3 wind{-v * std::sin(theta), v * std::cos(theta), 0.0};
    const double xg = 2.0, yg = 7.0;
    const double a = xg * std::cos(theta) + yg * std::sin(theta), b = -xg * std::sin(theta) + yg * std::cos(theta);
    const double du = jet_deficit(v, 2.25, 0.75, a, b);
    const vec3 w = shadowed(vec3{xg, yg, -50.0}, wind);
    EXPECT_NEAR(w(1), wind(1) - du * std::sin(theta), 1e-12);
    EXPECT_NEAR(w(2), wind(2) + du * std::cos(theta), 1e-12);
    // Beyond the top: the top row and the distance from the top's axis point.
    const vec3 above = shadowed(vec3{1.0, 5.0, -73.0}, vec3{0.0, 8.0, 0.0});
    EXPECT_NEAR(above(2), 8.0 + jet_deficit(8.0, 2.0, 0.8, std::hypot(1.0, 3.0), 5.0), 1e-12);
    // No horizontal wind, no change.
    const vec3 calm = shadowed(vec3{1.5, 6.0, -50.0}, vec3{0.0, 0.0, 0.5});
    EXPECT_EQ(calm(3), 0.5);
}

TEST_F(JetShadow, InsideTheTowerAndThroughTheWindBlock) {
    tower();
    {
        captured_log log(dir);
        const vec3 w = shadowed(vec3{0.0, 0.0, -50.0}, vec3{2.0, 8.0, 0.7});
        EXPECT_NEAR(w(1), 0.0, 1e-12);
        EXPECT_NEAR(w(2), 0.0, 1e-12);
        EXPECT_EQ(w(3), 0.7);
        EXPECT_EQ(log.count(" *** WARNING *** Wind speed requested inside tubular tower ..."), 1);
    }
    tsj_input = tsj_input_type{};
    captured_log log(dir);
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 2");
    snippet_reader r(dir, block + "  begin tower_shadow_jet ;\n    nsec 2 ;\n    tower_offset 10 ;\n"
                                  "    radius 0 3 0.6 ;\n    radius -80 2 0.8 ;\n  end tower_shadow_jet ;\nend wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_FALSE(log.has("*** ERROR ***"));
    windturb_calls::getwindspeed_init();
    const vec3 w = wind_at(1.5, 6.0, -50.0, true);
    EXPECT_NEAR(w(2), 8.0 + jet_deficit(8.0, 2.25, 0.75, 1.5, 6.0), 1e-12);
}

}  // namespace
