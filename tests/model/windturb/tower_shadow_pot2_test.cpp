// The potential-flow tower shadow of towers that follow a main body: the
// sub-block, the radius along the axis, the flow round the tower, its ends
// and a tower frame carried by its body.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/modules/body_typesnvars.h"
#include "model/modules/structur.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/windturb_tshadow_jet2.h"
#include "model/windturb/windturb_tshadow_pot2.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;

class PotentialShadow2 : public ::testing::Test {
protected:
    void SetUp() override { reset_wind(); }
    void TearDown() override {
        body_typesnvars::bodies = vec_view_t<body_type>{};
        reset_wind();
    }
    bool read(const std::string& body, std::shared_ptr<tsp2_input_type>& in) {
        snippet_reader r(dir, "begin tower_shadow_potential_2 ;\n" + body);
        return windturb_tshadow_pot2::tshadow_pot2_input(r.mf, in);
    }
    // A tower from z = 0 (radius 3) up to z = 20 (radius 2) on the body frame.
    pot2_tower_type tower() {
        pot2_tower_type t;
        EXPECT_TRUE(read("  nsec 2 ;\n  radius 0 3 ;\n  radius 20 2 ;\n  tower_mbdy_link tower ;\nend ;\n",
                         t.tsp_input));
        return t;
    }
    scratch_dir dir;
};

// The wind round a cylinder of radius r on the z axis in a horizontal stream
// of speed U from the direction theta (wind (-U sin theta, U cos theta)):
// along U(1 + r^2(a^2 - b^2)/rho^4), across -2 U r^2 a b / rho^4, with a
// across and b along the stream.
vec3 cylinder_flow(double u, double theta, double r, double x, double y, double vertical) {
    const vec3 across{std::cos(theta), std::sin(theta), 0.0};
    const vec3 along{-std::sin(theta), std::cos(theta), 0.0};
    const double a = x * across(1) + y * across(2), b = x * along(1) + y * along(2);
    const double rho2 = a * a + b * b;
    const double va = -2.0 * u * r * r * a * b / (rho2 * rho2);
    const double vb = u * (1.0 + r * r * (a * a - b * b) / (rho2 * rho2));
    return vec3{va * across(1) + vb * along(1), va * across(2) + vb * along(2), vertical};
}

vec3 shadowed(const vec3& pos, const vec3& wind, pot2_tower_type& t) {
    vec3 fact{1.0, 1.0, 1.0};
    windturb_tshadow_pot2::tshadow_pot2_calc(pos, wind, t, fact);
    return vec3{wind(1) * fact(1), wind(2) * fact(2), wind(3) * fact(3)};
}

TEST_F(PotentialShadow2, SubBlock) {
    captured_log log(dir);
    std::shared_ptr<tsp2_input_type> in;
    EXPECT_TRUE(read("  nsec 2.6 ;\n\n  radius 0 3 ;\n  radius 10 2.5 ;\n  radius 20 2 ;\n"
                     "  tower_mbdy_link tower ;\nend ;\n",
                     in));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->nsec, 3);
    EXPECT_EQ(in->sec(3).z, 20.0);
    EXPECT_EQ(in->sec(3).radius, 2.0);
    EXPECT_EQ(in->tower_mbdy_link, "tower");
    EXPECT_EQ(log.count("Tower shadow (potential2 flow) commands read with succes"), 1);
    struct bad_case {
        std::string body, message;
        bool complete;
    };
    const std::string link = "  tower_mbdy_link tower ;\n";
    const std::vector<bad_case> cases = {
        {"  radius 0 3 ;\n  nsec 2 ;\nend ;\n",
         " *** ERROR ***  in tower shadow2 input - nsec not specifyed before radius", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius -0.1 2 ;\n" + link + "end ;\n",
         " *** ERROR ***  in tower shadow2 input - Z coordinate negative!", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  raduis 20 2 ;\n  radius 20 2 ;\n" + link + "end ;\n",
         " *** ERROR ***  in command line ", true},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius 10 2 ;\n  radius 20 2 ;\n" + link + "end ;\n",
         "*** ERROR *** Tower shadow radius beyond nsec rows in command line ", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius 20 2 ;\nend ;\n",
         "Not all needed Tower shadow (potential2 flow) commands present", false},
        {"  nsec 1 ;\n  radius 0 3 ;\n" + link + "end ;\n",
         "Not all needed Tower shadow (potential2 flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n  radius 20 0 ;\n" + link + "end ;\n",
         "Not all needed Tower shadow (potential2 flow) commands present", false},
        {"  nsec 2 ;\n  radius 0 3 ;\n" + link,
         "Not all needed Tower shadow (potential2 flow) commands present", false},
    };
    for (const bad_case& c : cases) {
        captured_log bad(dir);
        EXPECT_EQ(read(c.body, in), c.complete) << c.body;
        EXPECT_TRUE(bad.has(c.message)) << c.body << bad.text();
        EXPECT_EQ(bad.has("commands read with succes"), c.complete) << c.body;
    }
    // A row at z = 0 is accepted; the negative row stays stored.
    EXPECT_EQ(in->sec(1).z, 0.0);
    read("  nsec 2 ;\n  radius 0 3 ;\n  radius -0.1 2 ;\nend ;\n", in);
    EXPECT_EQ(in->sec(2).z, -0.1);
}

TEST_F(PotentialShadow2, RadiusAlongTheAxis) {
    std::shared_ptr<tsp2_input_type> in;
    ASSERT_TRUE(read("  nsec 3 ;\n  radius 0 3 ;\n  radius 10 2.5 ;\n  radius 20 1.5 ;\n"
                     "  tower_mbdy_link t ;\nend ;\n",
                     in));
    struct radius_case {
        double z, r;
    };
    for (const radius_case& c : {radius_case{0.0, 3.0}, {5.0, 2.75}, {10.0, 2.5}, {15.0, 2.0}, {20.0, 1.5},
                                 {20.5, 0.0}, {-0.5, 0.0}}) {
        EXPECT_NEAR(windturb_tshadow_pot2::gettower_radius(c.z, *in), c.r, 1e-12) << c.z;
    }
}

// At time 0 the tower stands on the global z axis at the origin.
TEST_F(PotentialShadow2, FlowRoundTheTowerInAnObliqueWind) {
    pot2_tower_type t = tower();
    const double u = 10.0, theta = 0.5;
    const vec3 wind{-u * std::sin(theta), u * std::cos(theta), 0.3};
    struct point_case {
        double x, y, z;
    };
    for (const point_case& p : {point_case{4.0, 3.0, 10.0}, {-5.0, 2.0, 5.0}, {3.0, -6.0, 15.0},
                                {-8.0, -8.0, 19.0}, {4.0, 4.0, 0.0}, {4.0, 4.0, 20.0}}) {
        const double r = 3.0 - p.z / 20.0;
        const vec3 expected = cylinder_flow(u, theta, r, p.x, p.y, 0.3);
        const vec3 got = shadowed(vec3{p.x, p.y, p.z}, wind, t);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), expected(i), 1e-12) << p.x << " " << p.y << " " << i;
    }
    // A wind along the axis is not disturbed.
    const vec3 axial = shadowed(vec3{4.0, 3.0, 10.0}, vec3{0.0, 0.0, 7.0}, t);
    EXPECT_EQ(axial(3), 7.0);
}

// Beyond either end the flow is rounded about the end's axis point: straight
// above the top (or below the base) at distance h and along-wind offset b,
// the cylinder flow with x' = h/r turns its cross-wind part towards the
// point, that is along +z above and -z below.
TEST_F(PotentialShadow2, RoundedBeyondBothEnds) {
    pot2_tower_type t = tower();
    const double u = 8.0;
    struct end_case {
        double z, h, r, sign;
    };
    for (const end_case& c : {end_case{24.0, 4.0, 2.0, 1.0}, {-6.0, 6.0, 3.0, -1.0}}) {
        const double b = 2.5, xp = c.h / c.r, yp = b / c.r;
        const double rho2 = xp * xp + yp * yp;
        vec3 fact{1.0, 1.0, 1.0};
        // A small vertical component carries the turned cross-wind part.
        const vec3 w{0.0, u, 1.0};
        windturb_tshadow_pot2::tshadow_pot2_calc(vec3{0.0, b, c.z}, w, t, fact);
        EXPECT_NEAR(u * fact(2), u * (1.0 + (xp * xp - yp * yp) / (rho2 * rho2)), 1e-12) << c.z;
        EXPECT_NEAR(fact(3) - 1.0, c.sign * (-2.0 * u * xp * yp / (rho2 * rho2)), 1e-12) << c.z;
    }
}

// Far from the tower the disturbance fades as 1/rho^2: a point whose
// distance in tower radii overflows, across, along the wind or above the
// top, leaves the wind as it is.
TEST_F(PotentialShadow2, NoShadowWhereTheDistanceOverflows) {
    pot2_tower_type t = tower();
    const vec3 wind{1.0, 8.0, 0.5};
    for (const vec3& pos : {vec3{1e200, 4.0, 10.0}, vec3{1.0, -1e200, 10.0}, vec3{1.0, 4.0, 1e200}}) {
        const vec3 w = shadowed(pos, wind, t);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(w(i), wind(i)) << pos(1) << " " << pos(2) << " " << pos(3) << " " << i;
    }
}

// The tower frame follows its body: origin and rotation taken at the first
// query of a later time, kept for movements up to 1e-6.
TEST_F(PotentialShadow2, FrameFollowsTheBody) {
    structur_type s;
    structur::inc_body_array(s);
    body_type& body = s.body(1);
    body.qall.allocate(3);
    body.amat.allocate(3, 3);
    // Body frame at (100, 50, -30), turned 90 degrees about global x: the
    // tower axis (frame z) points along global -y.
    body.qall(1) = 100.0; body.qall(2) = 50.0; body.qall(3) = -30.0;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) body.amat(i, j) = 0.0;
    body.amat(1, 1) = 1.0; body.amat(2, 3) = -1.0; body.amat(3, 2) = 1.0;
    pot2_tower_type t = tower();
    t.body_nr = 1;
    // A wind along global z is across this tower.
    const vec3 wind{0.0, 0.0, 6.0};
    // At time 0 the frame is still the global one: the wind is along its axis.
    EXPECT_EQ(shadowed(vec3{104.0, 40.0, -27.0}, wind, t)(3), 6.0);
    global_vars::global.time = 0.1;
    // Point 10 up the tower, 4 across (x) and 3 downwind (z).
    const vec3 got = shadowed(vec3{104.0, 40.0, -27.0}, wind, t);
    const vec3 expected = cylinder_flow(6.0, 0.0, 2.5, 4.0, 3.0, 0.0);
    EXPECT_NEAR(got(3), expected(2), 1e-12);
    EXPECT_EQ(t.qall_ref(1), 100.0);
    EXPECT_FALSE(t.first_refresh);
    // Movements of up to 1e-6 in position and in rotation keep the frame;
    // a larger one is taken.
    body.qall(1) = 100.0 + 0.5e-6;
    body.amat(1, 1) = 1.0 - 0.5e-6;
    global_vars::global.time = 0.2;
    shadowed(vec3{104.0, 40.0, -27.0}, wind, t);
    EXPECT_EQ(t.qall_ref(1), 100.0);
    body.qall(1) = 101.0;
    shadowed(vec3{104.0, 40.0, -27.0}, wind, t);  // same time: no refresh
    EXPECT_EQ(t.qall_ref(1), 100.0);
    global_vars::global.time = 0.3;
    shadowed(vec3{104.0, 40.0, -27.0}, wind, t);
    EXPECT_EQ(t.qall_ref(1), 101.0);
}

// Two towers in the wind block: the factors of both multiply.
TEST_F(PotentialShadow2, WindBlockAddsATowerPerSubBlock) {
    captured_log log(dir);
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 3");
    const std::string sub = "  begin tower_shadow_potential_2 ;\n    nsec 2 ;\n    radius 0 3 ;\n"
                            "    radius 20 2 ;\n    tower_mbdy_link tower ;\n  end tower_shadow_potential_2 ;\n";
    snippet_reader r(dir, block + sub + sub + "end wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_FALSE(log.has("*** ERROR ***"));
    auto& gwsd = windturb_typesnvars::gwsd;
    ASSERT_EQ(gwsd.ntp2v, 2);
    ASSERT_TRUE(gwsd.tp2v_all(1).tsp_input && gwsd.tp2v_all(2).tsp_input);
    EXPECT_NE(gwsd.tp2v_all(1).tsp_input, gwsd.tp2v_all(2).tsp_input);
    vec3 fact{1.0, 1.0, 1.0};
    const vec3 wind{0.0, 8.0, 0.0};
    for (int i = 1; i <= 2; ++i) windturb_tshadow_pot2::tshadow_pot2_calc(vec3{1.0, 4.0, 10.0}, wind, gwsd.tp2v_all(i), fact);
    const double one = cylinder_flow(8.0, 0.0, 2.5, 1.0, 4.0, 0.0)(2) / 8.0;
    EXPECT_NEAR(fact(2), one * one, 1e-12);
}

TEST_F(PotentialShadow2, WindBlockWithoutTheSubBlock) {
    captured_log log(dir);
    std::string block = "begin wind ;\n" + required_wind_lines("8");
    block.replace(block.find("tower_shadow_method 0"), 21, "tower_shadow_method 3");
    snippet_reader r(dir, block + "end wind ;\n");
    windturb_calls::windinput(r.mf);
    EXPECT_TRUE(log.has("*** ERROR *** Tower shadow potential_2 input not defined - error"));
    EXPECT_EQ(windturb_typesnvars::gwsd.ntp2v, 0);
}

// Main bodies of the structure input: "tower" with a straight centre line
// from the origin to (0, 10, 10) on structure body 7, "bare" without one.
struct tower_bodies {
    tower_bodies() {
        namespace tt = topologi_typesnvars;
        tt::structure_input = std::make_unique<tt::structure_input_type>();
        tt::structure_input_type& s = *tt::structure_input;
        topologi_mainbody_typesnvars::mbds = &s.main_body;
        s.main_body.allocate(2);
        s.nmain_body = 2;
        tt::main_body_input_type& tower = s.main_body(1);
        tower.name = "tower";
        tower.c2def_input = std::make_shared<c2def_input_type>();
        tower.c2def_input->nsec = 3;
        tower.c2def_input->sec.allocate(3);
        for (int i = 1; i <= 3; ++i) {
            c2def_section_type& p = tower.c2def_input->sec(i);
            p.y = p.z = 5.0 * (i - 1);
            p.defined = true;
        }
        tower.nbody_nr_vec = 1;
        tower.body_nr_vec.allocate(1);
        tower.body_nr_vec(1) = 7;
        s.main_body(2).name = "bare";
    }
    ~tower_bodies() {
        topologi_typesnvars::structure_input.reset();
        topologi_mainbody_typesnvars::mbds = nullptr;
    }
};

// The initialisation takes the tower's axis from the end of its main body's
// centre line and its frame from the first body; a tower main body without
// a centre line stops the run, named in one error line.
TEST_F(PotentialShadow2, InitialisationFromTheTowerMainBody) {
    tower_bodies bodies;
    pot2_tower_type pot;
    pot.tsp_input = tower().tsp_input;
    windturb_tshadow_pot2::tshadow_pot2_init(pot);
    jet2_tower_type jet;
    jet.tsj_input = std::make_shared<tsj2_input_type>();
    jet.tsj_input->tower_mbdy_link = "tower";
    windturb_tshadow_jet2::tshadow_jet2_init(jet);
    const double c = 1.0 / std::sqrt(2.0);
    for (const mat33* t : {&pot.t_c2, &jet.t_c2}) {
        EXPECT_NEAR((*t)(1, 3), 0.0, 1e-12);
        EXPECT_NEAR((*t)(2, 3), c, 1e-12);
        EXPECT_NEAR((*t)(3, 3), c, 1e-12);
    }
    EXPECT_EQ(pot.body_nr, 7);
    EXPECT_EQ(jet.body_nr, 7);

    pot.tsp_input->tower_mbdy_link = "bare";
    jet.tsj_input->tower_mbdy_link = "bare";
    const char* const stop = "(^|\n)\\*\\*\\* ERROR \\*\\*\\* Tower main body has no centre line, name: bare";
    EXPECT_EXIT(windturb_tshadow_pot2::tshadow_pot2_init(pot), ::testing::ExitedWithCode(1), stop);
    EXPECT_EXIT(windturb_tshadow_jet2::tshadow_jet2_init(jet), ::testing::ExitedWithCode(1), stop);
}

}  // namespace
