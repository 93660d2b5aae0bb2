// Loads of hand-built hydrodynamic sections: buoyancy, added-mass switch,
// rotation lift, torsional friction, axial terms, the wet margins and the
// initial loads in still water.
#include <gtest/gtest.h>

#include <cmath>

#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_element.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "model/modules/utils.h"

namespace {

const double pi = 3.141592653589793;

// A vertical element of n sections at global depths z, section z axis up
// (global -z), section x along global x, tubular sections of diameter d,
// wall thickness th and inner area ai; still water of mean level 0 down to 50.
struct element_fixture {
    hydro_object_type obj;
    hydro_element_type& el;
    explicit element_fixture(const std::vector<double>& z, double d = 2.0, double th = 0.0, double ai = 0.0)
        : el((obj.nelm = 1, obj.elm.allocate(1), obj.elm(1))) {
        global_vars::global_vars_init();
        obj.water.mudlevel = 50.0;
        hydroload_water::water_init(obj.water);
        el.nsections = static_cast<int>(z.size());
        el.sec.allocate(el.nsections);
        for (int k = 1; k <= el.nsections; ++k) {
            hydro_section_type& s = el.sec(k);
            mat33 t{};
            t(1, 1) = 1.0;
            t(2, 2) = -1.0;
            t(3, 3) = -1.0;
            s.point.tsg = t;
            s.point.tgs = t;
            s.point.pos_g = vec3{0.0, 0.0, z[static_cast<std::size_t>(k - 1)]};
            s.diameter = d;
            s.radius = d / 2.0;
            s.thickness = th;
            s.a_out = pi * d * d / 4.0;
            s.a_int = ai;
            s.r_int = std::sqrt(ai / pi);
            s.a_wall = 2.0 * pi * s.radius * th;
            s.a_wall_int = 2.0 * pi * s.r_int * th;
            s.i_out(1) = s.i_out(2) = pi * std::pow(s.radius, 4) / 4.0;
            s.i_int(1) = s.i_int(2) = pi * std::pow(s.r_int, 4) / 4.0;
        }
    }
};

// A submerged element of equal sections without wall: the first section
// carries rg d (A - Ai) up its axis, the last minus that at its own depth,
// the middle ones nothing; no axial distributed buoyancy.
TEST(HydroLoads, EndBuoyancy) {
    element_fixture f({30.0, 20.0, 10.0}, 2.0, 0.0, 0.5);
    f.el.buoyancy = true;
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    const double rg = 1000.0 * static_cast<double>(9.81f);
    const double a = pi, ai = 0.5;
    EXPECT_NEAR(f.el.sec(1).cfb(3), rg * 30.0 * (a - ai), 1e-9);
    EXPECT_NEAR(f.el.sec(3).cfb(3), -rg * 10.0 * (a - ai), 1e-9);
    EXPECT_EQ(f.el.sec(2).cfb(3), 0.0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(f.el.sec(k).fb(3), 0.0);
        // A vertical element: no transverse buoyancy, no buoyancy moment.
        EXPECT_NEAR(f.el.sec(k).fb(1), 0.0, 1e-12);
        EXPECT_NEAR(f.el.sec(k).cmb(1), 0.0, 1e-12);
        EXPECT_EQ(f.el.sec(k).point.fconc(3), f.el.sec(k).cfb(3));
    }
    // The net end loads are the weight of the displaced water, rg (A - Ai) L.
    EXPECT_NEAR(f.el.sec(1).cfb(3) + f.el.sec(3).cfb(3), rg * (a - ai) * 20.0, 1e-6);
}

// A flooded pipe with a wall: each section carries rg d (A_wall - A_wall,int)
// along its axis, and across it the weight of the displaced water less the
// flooded inside, rg (A - Ai) up (global -z) turned into section axes. On a
// section turned out of the vertical, section x and y leaning down by 0.6
// and 0.48, that is -rg (A - Ai) (0.6, 0.48); the wall's buoyancy moment
// rg pi t (r^3 - ri^3) (0.48, -0.6) turns with the same components.
TEST(HydroLoads, FloodedPipeWithWallOnAnInclinedSection) {
    const double th = 0.1, ai = 0.5;
    element_fixture f({30.0, 20.0, 10.0}, 2.0, th, ai);
    f.el.buoyancy = true;
    // Section axes in global components: x (0.8, 0, 0.6), y (-0.36, -0.8, 0.48),
    // z = x cross y (0.48, -0.6, -0.64), upward as in the other sections.
    mat33 t{};
    const double ax[3][3] = {{0.8, 0.0, 0.6}, {-0.36, -0.8, 0.48}, {0.48, -0.6, -0.64}};
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) t(r, c) = ax[c - 1][r - 1];
    f.el.sec(2).point.tsg = t;
    f.el.sec(2).point.tgs = utils::transpose(t);
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    const double rg = 1000.0 * static_cast<double>(9.81f);
    const double a = pi, ri = std::sqrt(ai / pi);
    const double a_wall = 2.0 * pi * 1.0 * th, a_wall_int = 2.0 * pi * ri * th;
    const double mw = pi * th * (1.0 - ri * ri * ri);
    // The vertical first section: nothing across, the wall term along.
    const hydro_section_type& s1 = f.el.sec(1);
    EXPECT_NEAR(s1.fb(1), 0.0, 1e-9);
    EXPECT_NEAR(s1.fb(2), 0.0, 1e-9);
    EXPECT_NEAR(s1.fb(3), rg * 30.0 * (a_wall - a_wall_int), 1e-8);
    EXPECT_GT(s1.fb(3), 0.0);
    // The inclined one at 20 m.
    const hydro_section_type& s2 = f.el.sec(2);
    EXPECT_NEAR(s2.fb(1), -rg * (a - ai) * 0.6, 1e-8);
    EXPECT_NEAR(s2.fb(2), -rg * (a - ai) * 0.48, 1e-8);
    EXPECT_NEAR(s2.fb(3), rg * 20.0 * (a_wall - a_wall_int), 1e-8);
    EXPECT_NEAR(s2.mb(1), rg * mw * 0.48, 1e-8);
    EXPECT_NEAR(s2.mb(2), -rg * mw * 0.6, 1e-8);
    EXPECT_EQ(s2.mb(3), 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s2.point.force_sec(i), s2.fb(i)) << i;  // still water, no other load
        EXPECT_EQ(s2.point.moment_sec(i), s2.mb(i)) << i;
    }
}

// A step of the outer area at an inner section without wall carries the
// pressure on the step; after the first section there is none.
TEST(HydroLoads, AreaStep) {
    element_fixture f({30.0, 25.0, 20.0, 15.0});
    f.el.buoyancy = true;
    f.el.sec(3).a_out = 2.0;
    f.el.sec(4).a_out = 2.0;
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    const double rg = 1000.0 * static_cast<double>(9.81f);
    EXPECT_NEAR(f.el.sec(2).cfb(3), rg * 25.0 * (2.0 - pi), 1e-9);
    EXPECT_EQ(f.el.sec(3).cfb(3), 0.0);
    // A wall at the step section: no step force.
    f.el.sec(2).thickness = 0.01;
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    EXPECT_EQ(f.el.sec(2).cfb(3), 0.0);
}

// A section accelerating in still water: with the added mass in the body
// matrices it carries no inertia force; without, -rho (Cm Acm + Ai) a.
TEST(HydroLoads, AddedMassSwitchAndAxialTerms) {
    element_fixture f({10.0}, 1.0, 0.0, 0.2);
    hydro_section_type& s = f.el.sec(1);
    s.cm(1) = s.cm(2) = 1.5;
    s.a_cm = 0.7;
    s.point.acc_g = vec3{2.0, 0.0, -3.0};
    s.point.vel_g = vec3{0.0, 0.0, 0.5};
    s.cm_axial = 2.0;
    s.cd_axial = 0.8;
    s.cl_axial = 0.3;
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    EXPECT_EQ(s.fm(1), 0.0);
    EXPECT_EQ(s.cfm(3), 0.0);
    f.el.addedmass = false;
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    EXPECT_NEAR(s.fm(1), -1000.0 * (1.5 * 0.7 + 0.2) * 2.0, 1e-9);
    // Axial: the section moves along its axis at -0.5 m/s (global +z is section -z) and accelerates at +3.
    const double w3 = 0.5, am3 = -3.0;
    EXPECT_NEAR(s.cfm(3), 500.0 * (pi / 6.0) * 2.0 * am3, 1e-9);
    EXPECT_NEAR(s.cfdrag(3), 500.0 * (pi / 4.0) * (0.8 * w3 * std::abs(w3) + 0.3 * w3), 1e-9);
    // The initial loads in still water: the quadratic axial damping only.
    hydroload_element::hydroelement_getload_ini(f.el, f.obj);
    EXPECT_NEAR(s.cfdrag(3), 500.0 * (pi / 4.0) * 0.8 * w3 * std::abs(w3), 1e-9);
}

// A rotating section in a current: lift from the rotation without drag
// coefficients, and the torsional friction moment.
TEST(HydroLoads, RotationLiftAndFriction) {
    element_fixture f({10.0}, 1.0);
    f.obj.water.current = current_type{1, 2.0, 0.0, 0.0};  // along global +y
    hydro_section_type& s = f.el.sec(1);
    s.c_torsion = 0.4;
    s.point.omega_g = vec3{0.0, 0.0, -0.5};  // 0.5 rad/s about the section axis
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    // Water along global y is section -y: w = (0, -2, 0).
    const double c = 2.0 * 1000.0 * (pi / 4.0) * 1.0 * 0.5;
    EXPECT_NEAR(s.fd(1), c * -2.0, 1e-9);
    EXPECT_NEAR(s.fd(2), 0.0, 1e-12);
    EXPECT_NEAR(s.point.moment_sec(3), -1000.0 * pi / 16.0 * 0.4 * 0.25, 1e-9);
}

// The wet test: a section within 1e-6 of the surface or of the mud line is dry.
TEST(HydroLoads, WetMargins) {
    element_fixture f({5e-7, 2e-6, 50.0 - 5e-7, 49.0});
    f.obj.water.current = current_type{1, 1.0, 0.0, 0.0};
    for (int k = 1; k <= 4; ++k) {
        f.el.sec(k).cd(1) = f.el.sec(k).cd(2) = 1.0;
        f.el.sec(k).wvel = vec3{9.0, 9.0, 9.0};
        f.el.sec(k).point.force_sec = vec3{9.0, 9.0, 9.0};
    }
    hydroload_element::hydroelement_getload(f.el, f.obj, true);
    const bool wet[] = {false, true, false, true};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(f.el.sec(k).wvel(2) != 0.0, wet[k - 1]) << k;
        EXPECT_EQ(f.el.sec(k).point.force_sec(2) != 0.0, wet[k - 1]) << k;
    }
    // Drag of the current: 1/2 rho Cd D U^2, along the current.
    EXPECT_NEAR(f.el.sec(2).point.force_sec(2), -500.0 * 2.0, 1e-9);
}

}  // namespace
