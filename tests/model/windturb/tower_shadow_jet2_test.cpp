// The jet tower shadow of towers that follow a main body: the sub-block,
// radius and drag coefficient along the axis, and the deficit behind the
// tower against the plane jet's closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/windturb/windturb_tshadow_jet2.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;

class JetShadow2 : public ::testing::Test {
protected:
    void SetUp() override { reset_wind(); }
    void TearDown() override { reset_wind(); }
    bool read(const std::string& body, std::shared_ptr<tsj2_input_type>& in) {
        snippet_reader r(dir, "begin tower_shadow_jet2 ;\n" + body);
        return windturb_tshadow_jet2::tshadow_jet2_input(r.mf, in);
    }
    // From z = 0 (radius 3, cd 0.6) up to z = 20 (radius 2, cd 0.8).
    jet2_tower_type tower() {
        jet2_tower_type t;
        EXPECT_TRUE(read("  nsec 2 ;\n  radius 0 3 0.6 ;\n  radius 20 2 0.8 ;\n  tower_mbdy_link tower ;\nend ;\n",
                         t.tsj_input));
        return t;
    }
    scratch_dir dir;
};

// The relative velocity change of the plane jet behind a tower of radius r
// and drag coefficient cd, at distance a across and b >= 0 downstream.
double jet_change(double r, double cd, double a, double b) {
    const double pi = global_vars::global.pi;  // the model's constant
    const double xe = b / r + 5.840000152587891, w = a / r;
    const double t = std::tanh(7.67 * w / xe);
    return -std::sqrt(3.0) / 2.0 * std::sqrt((16.0 / (3.0 * pi) + 0.125) * cd * cd * 7.67 / (pi * xe)) *
           (1.0 - t * t);
}

vec3 shadowed(const vec3& pos, const vec3& wind, jet2_tower_type& t) {
    vec3 fact{1.0, 1.0, 1.0};
    windturb_tshadow_jet2::tshadow_jet2_calc(pos, wind, t, fact);
    return vec3{wind(1) * fact(1), wind(2) * fact(2), wind(3) * fact(3)};
}

TEST_F(JetShadow2, SubBlock) {
    captured_log log(dir);
    std::shared_ptr<tsj2_input_type> in;
    EXPECT_TRUE(read("  nsec 2 ;\n  radius 0 3 0.6 ;\n\n  radius 20 2 0.8 ;\n  tower_mbdy_link tower ;\nend ;\n", in));
    EXPECT_EQ(in->sec(2).cd, 0.8);
    EXPECT_EQ(in->tower_mbdy_link, "tower");
    EXPECT_EQ(log.count("Tower shadow (jet2 flow) commands read with succes"), 1);
    struct bad_case {
        std::string body, message;
        bool complete;
    };
    const std::string link = "  tower_mbdy_link tower ;\n";
    const std::vector<bad_case> cases = {
        {"  radius 0 3 0.6 ;\nend ;\n",
         " *** ERROR ***  in tower shadow jet2 input - nsec not specifyed before radius", false},
        {"  nsec 2 ;\n  radius 0 3 0.6 ;\n  radius -0.1 2 0.8 ;\n" + link + "end ;\n",
         " *** ERROR ***  in tower shadow jet2 input - Z coordinate negative!", false},
        {"  nsec 2 ;\n  radius 0 3 0.6 ;\n  radius 10 2 0.8 ;\n  radius 20 2 0.8 ;\n" + link + "end ;\n",
         "*** ERROR *** Tower shadow radius beyond nsec rows in command line ", false},
        {"  nsec 2 ;\n  radius 0 3 0.6 ;\n  rad 20 2 0.8 ;\n  radius 20 2 0.8 ;\n" + link + "end ;\n",
         " *** ERROR ***  in command line ", true},
        {"  nsec 1 ;\n  radius 0 3 0.6 ;\n" + link + "end ;\n",
         "Not all needed Tower shadow (jet2 flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 0.6 ;\n  radius 20 -1 0.8 ;\n" + link + "end ;\n",
         "Not all needed Tower shadow (jet2 flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 0.6 ;\n" + link, "Not all needed Tower shadow (jet2 flow) commands present",
         false},
    };
    for (const bad_case& c : cases) {
        captured_log bad(dir);
        EXPECT_EQ(read(c.body, in), c.complete) << c.body;
        EXPECT_TRUE(bad.has(c.message)) << c.body << bad.text();
        EXPECT_EQ(bad.has("commands read with succes"), c.complete) << c.body;
    }
}

TEST_F(JetShadow2, RadiusAndDragAlongTheAxis) {
    jet2_tower_type t = tower();
    struct row {
        double z, r, cd;
    };
    for (const row& c : {row{0.0, 3.0, 0.6}, {5.0, 2.75, 0.65}, {20.0, 2.0, 0.8}, {25.0, 2.0, 0.8}, {-1.0, 3.0, 0.6}}) {
        double r = 0.0, cd = 0.0;
        windturb_tshadow_jet2::gettower_radius_cd(c.z, *t.tsj_input, r, cd);
        EXPECT_NEAR(r, c.r, 1e-12) << c.z;
        EXPECT_NEAR(cd, c.cd, 1e-12) << c.z;
    }
}

// At time 0 the tower stands on the global z axis; in an oblique wind the
// deficit acts along the wind, downstream only.
TEST_F(JetShadow2, DeficitBehindTheTower) {
    jet2_tower_type t = tower();
    captured_log log(dir);
    const double u = 10.0, theta = 0.4;
    const vec3 along{-std::sin(theta), std::cos(theta), 0.0}, across{std::cos(theta), std::sin(theta), 0.0};
    const vec3 wind{u * along(1), u * along(2), 0.5};
    struct point_case {
        double a, b, z;
    };
    // Downstream, at the end rows' heights too.
    for (const point_case& p : {point_case{1.0, 12.0, 10.0}, {-4.0, 30.0, 5.0}, {0.5, 8.0, 0.0},
                                {2.0, 6.0, 20.0}}) {
        const double r = 3.0 - p.z / 20.0, cd = 0.6 + 0.2 * p.z / 20.0;
        const double f = jet_change(r, cd, p.a, p.b);
        const vec3 pos{p.a * across(1) + p.b * along(1), p.a * across(2) + p.b * along(2), p.z};
        const vec3 got = shadowed(pos, wind, t);
        for (int i = 1; i <= 2; ++i) EXPECT_NEAR(got(i), wind(i) * (1.0 + f), 1e-12) << p.a << " " << p.b;
        EXPECT_EQ(got(3), 0.5);
    }
    // Beside the tower (b = 0, outside): shadowed with xe = 5.84.
    const vec3 y_wind{0.0, u, 0.0};
    EXPECT_NEAR(shadowed(vec3{3.5, 0.0, 10.0}, y_wind, t)(2), u * (1.0 + jet_change(2.5, 0.7, 3.5, 0.0)), 1e-12);
    // Upstream and outside: unchanged; inside: the wind across the axis cancelled.
    const vec3 up = shadowed(vec3{-6.0 * along(1), -6.0 * along(2), 10.0}, wind, t);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(up(i), wind(i));
    EXPECT_FALSE(log.has("inside tubular tower"));
    const vec3 inside = shadowed(vec3{-1.0 * along(1), -1.0 * along(2), 10.0}, wind, t);
    EXPECT_NEAR(inside(1), 0.0, 1e-12);
    EXPECT_NEAR(inside(2), 0.0, 1e-12);
    EXPECT_EQ(log.count(" *** WARNING *** Wind speed requested inside tubular tower ..."), 1);
    // Above the top on the axis within the top radius: inside.
    shadowed(vec3{0.0, 0.0, 21.0}, wind, t);
    EXPECT_EQ(log.count("inside tubular tower"), 2);
}

// Beyond the top the top row's values and the distance to the top's axis
// point: straight above, h up and b downstream, w = h/r. The reference speed
// is the wind speed across the axis (the wind is horizontal).
TEST_F(JetShadow2, BeyondTheTop) {
    jet2_tower_type t = tower();
    const vec3 wind{0.0, 9.0, 0.0};
    const double h = 4.0, b = 7.0;
    const vec3 got = shadowed(vec3{0.0, b, 20.0 + h}, wind, t);
    EXPECT_NEAR(got(2), 9.0 * (1.0 + jet_change(2.0, 0.8, h, b)), 1e-12);
}

// Below the base the base row's values and the distance to the base's axis
// point: straight below, h down and b downstream, w = h/r; the turn towards
// the point leaves a horizontal wind across the axis as it is.
TEST_F(JetShadow2, BelowTheBase) {
    jet2_tower_type t = tower();
    const vec3 wind{0.0, 9.0, 0.0};
    const double h = 5.0, b = 6.0;
    const vec3 got = shadowed(vec3{0.0, b, -h}, wind, t);
    EXPECT_NEAR(got(2), 9.0 * (1.0 + jet_change(3.0, 0.6, h, b)), 1e-12);
    EXPECT_EQ(got(1), 0.0);
    // Upstream of the base's axis point: no deficit.
    EXPECT_EQ(shadowed(vec3{0.0, -b, -h}, wind, t)(2), 9.0);
}

TEST_F(JetShadow2, WindBlockAddsATowerPerSubBlock) {
    captured_log log(dir);
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 4");
    const std::string sub = "  begin tower_shadow_jet2 ;\n    nsec 2 ;\n    radius 0 3 0.6 ;\n"
                            "    radius 20 2 0.8 ;\n    tower_mbdy_link tower ;\n  end tower_shadow_jet2 ;\n";
    snippet_reader r(dir, block + sub + sub + "end wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_FALSE(log.has("*** ERROR ***"));
    auto& gwsd = windturb_typesnvars::gwsd;
    ASSERT_EQ(gwsd.ntj2v, 2);
    vec3 fact{1.0, 1.0, 1.0};
    for (int i = 1; i <= 2; ++i)
        windturb_tshadow_jet2::tshadow_jet2_calc(vec3{1.0, 12.0, 10.0}, vec3{0.0, 8.0, 0.0}, gwsd.tj2v_all(i), fact);
    const double one = 1.0 + jet_change(2.5, 0.7, 1.0, 12.0);
    EXPECT_NEAR(fact(2), one * one, 1e-12);
}

}  // namespace
