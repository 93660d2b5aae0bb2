// Induction of a rotor: free wind over the induction grid, the vertical-axis
// induction (state, post-initialisation, update), the per-step dispatch and
// the radius check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "tests/model/aeroload/nearwake_sweep_test_support.h"
#include "model/aeroload/aeroload_induction_vawt.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/aeroload/aero_test_support.h"

namespace {

using aero_test::scratch_dir;
namespace vawt = aeroload_induction_vawt;

const double pi = 3.141592653589793;

// Builds a profile with an analytic lift curve, cl = 2 pi sin(a) cos(a), which is close to 2 pi a
// for small angles and stays bounded over the full circle, and a constant drag of 0.02. Point 1 of
// the table is at -pi and the points are dalfa apart. Each call returns a table of its own, so a
// test can change the chord of one section without touching the others.
std::shared_ptr<profdata_type> flat_profile(double chord) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int k = 1; k <= p->nalfa; ++k) {
        const double a = static_cast<double>(k - 1) * p->dalfa - pi;
        p->cl(k) = 2.0 * pi * std::sin(a) * std::cos(a);
        p->cd(k) = 0.02;
    }
    return p;
}

// A vertical-axis rotor: axis along global z, blades straight and vertical at
// radius r, section k at height k, blade b at disc azimuth 2 pi (b - 1) / nb.
rotor_type vawt_rotor(int nb, int ndisc, double r, double chord = 0.2) {
    rotor_type rot;
    rot.name = "v";
    rot.nblades = nb;
    rot.blade.allocate(nb);
    // Rotor frame: first axis x, second (the rotor axis) z, third -y.
    rot.trg(1, 1) = 1.0;
    // With the indices as (row, column), the columns of trg are the rotor axes in global
    // coordinates, and the third is the cross product of the first two, which keeps the frame
    // right-handed.
    rot.trg(3, 2) = 1.0;
    rot.trg(2, 3) = -1.0;
    // The inverse of a rotation is its transpose, so tgr leads from global to rotor coordinates.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rot.tgr(i, j) = rot.trg(j, i);
    for (int b = 1; b <= nb; ++b) {
        rotor_blade_type& bl = rot.blade(b);
        bl.nsec = ndisc;
        bl.sec.allocate(ndisc);
        // With three blades the azimuths are 0, 120 and 240 degrees.
        const double phi = 2.0 * pi * (b - 1) / nb;
        for (int k = 1; k <= ndisc; ++k) {
            aero_section_type& s = bl.sec(k);
            // Azimuth zero is at +y and grows towards -x, the same convention that get_azi is
            // checked for below. Blade 1 is thus at (0, r), and a blade at 90 degrees would be at
            // (-r, 0).
            s.pos_g = vec3{-r * std::sin(phi), r * std::cos(phi), static_cast<double>(k)};
            for (int i = 1; i <= 3; ++i) s.tsg(i, i) = s.tgs(i, i) = 1.0;
            s.profdata = flat_profile(chord);
        }
    }
    return rot;
}

// Sets the global wind for the whole program state, so it also affects samples taken later by
// rotors that already exist. Without a gradient the shear format is 1, with one it is 4.
void uniform_wind(double u, double gradient = 0.0) {
    using windturb_typesnvars::gwsd;
    // Starting from a fresh object drops the settings of an earlier call, such as its gradient.
    gwsd = wind_data_type{};
    gwsd.wsp = u;
    gwsd.shear_format = gradient == 0.0 ? 1 : 4;
    gwsd.shear_gradient = gradient;
    // All three angles are zero; both matrices are rebuilt here because the sampled wind is wanted
    // in global components.
    windturb_calls::make_trans_matrices(0.0, 0.0, 0.0, windturb_typesnvars::gwv.wind_to_global,
                                        windturb_typesnvars::gwv.global_to_wind);
}

// Samples the global wind state at the moment of the call. Expected values taken from here follow
// the last uniform_wind, so a value meant to represent the earlier wind has to be fetched before
// the wind is changed.
vec3 wind_at(const vec3& p) {
    vec3 w;
    const std::int32_t no = 0;
    GETWINDSPEED(p.data(), w.data(), &no);
    return w;
}

// Fixture of the induction tests. Before each test it resets the globals, the time, the time step
// and the error flag, sets a uniform wind of 8, and selects induction method 3, for which the
// initialisation creates the vertical-axis state.
class AeroInduction : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.time = 0.0;
        global_vars::global.deltat = 0.01;
        quenmarglobals::error_flag = false;
        uniform_wind(8.0);
        in.induction_method = 3;
    }
    // Set-up and post-initialisation of a vertical-axis rotor in the free wind.
    void set_up(rotor_type& rot) {
        // The order matters: the initialisation creates the state, the sections then get their
        // free wind, and the post-initialisation works on both. A rotor prepared without the
        // middle step would enter it with sections that have no wind.
        aeroload_induction_calls::get_induction_init(rot, in);
        for (int b = 1; b <= rot.nblades; ++b)
            for (int k = 1; k <= rot.blade(b).nsec; ++k) rot.blade(b).sec(k).wsp_g = wind_at(rot.blade(b).sec(k).pos_g);
        aeroload_induction_calls::get_induction_post_init(rot, in);
    }
    scratch_dir dir;
    aeinp_type in;
};

TEST_F(AeroInduction, VerticalAxisStateAndInfluenceCoefficients) {
    rotor_type rot = vawt_rotor(3, 4, 2.0);
    test_support::captured_log log(dir, 98501);
    aeroload_induction_calls::get_induction_init(rot, in);
    EXPECT_EQ(log.count(" Initialization of rotor induction"), 1);
    // The lines below follow both pointers, so the test stops here if the initialisation created
    // no state.
    ASSERT_TRUE(rot.dyn_induc && rot.dyn_induc->vawt);
    const vawt_induc_type& v = *rot.dyn_induc->vawt;
    // No grid size is set in the input, so this is the default of 36 points, 10 degrees apart. The
    // number of discs comes from the sections per blade.
    EXPECT_EQ(v.nazi, 36);
    EXPECT_EQ(v.ndisc, 4);
    EXPECT_EQ(v.ramp_t0, 1.0);
    EXPECT_EQ(v.ramp_t3, 10.0);
    EXPECT_EQ(v.a_ct_c1, 0.2460);
    EXPECT_EQ(v.a_ct_c3, 0.0883);
    // The two filter blocks are found in the input after the initialisation, with default values
    // in them.
    ASSERT_TRUE(in.bem_fw && in.bem_nw);
    EXPECT_EQ(in.bem_fw->tau_fac, 2.0);
    EXPECT_EQ(in.bem_fw->weight, 0.4);
    EXPECT_EQ(in.bem_nw->tau_fac, 0.5);
    EXPECT_EQ(in.bem_nw->weight, 0.6);
    ASSERT_EQ(rot.dyn_induc->blade.size(1), 3);
    EXPECT_EQ(rot.dyn_induc->blade(3).sec.size(1), 4);
    EXPECT_EQ(rot.dyn_induc->blade(3).sec(4).val(21), 0.0);
    for (int j = 1; j <= 36; ++j) {
        const vawt_grid_type& g = v.disc(1).grid(j);
        // The influence of an element on its own point is a closed value that changes sign between
        // the halves of the circle: pi (1/36 - 1), about -3.054, for points 1 to 18 and pi (1/36 +
        // 1), about 3.229, for points 19 to 36.
        EXPECT_NEAR(g.rwx(j), j <= 18 ? pi * (1.0 / 36 - 1.0) : pi * (1.0 / 36 + 1.0), 1e-15) << j;
        EXPECT_EQ(g.rwy(j), 0.0);
        EXPECT_TRUE(g.filt_fw_x.first && g.filt_nw_y.first);
        // The coefficients depend on the grid alone, so disc 4 has to hold the same numbers as
        // disc 1.
        for (int k = 1; k <= 36; ++k) EXPECT_EQ(v.disc(4).grid(j).rwx(k), g.rwx(k));
    }
    // An element of another point: the kernel integrated over its arc, here by Simpson's rule.
    const int j = 3, k = 20;
    // Point 3 is at 20 degrees and element 20 is centred at 190 degrees, on a circle of radius 1.
    const double psi_j = 2.0 * pi * (j - 1) / 36, psi_k = 2.0 * pi * (k - 1) / 36;
    const double x = -std::sin(psi_j), y = std::cos(psi_j);
    // a and b are the distances from the point to the arc element at angle t. Their squared sum is
    // zero when t is the point's own azimuth, which is why this comparison uses an element far
    // from the point.
    const auto fx = [&](double t) {
        const double a = x + std::sin(t), b = y - std::cos(t);
        return (std::sin(t) * a - std::cos(t) * b) / (a * a + b * b);
    };
    const auto fy = [&](double t) {
        const double a = x + std::sin(t), b = y - std::cos(t);
        return (std::cos(t) * a + std::sin(t) * b) / (a * a + b * b);
    };
    double sx = 0.0, sy = 0.0;
    // Simpson's rule needs an even number of intervals. The weights run 1, 4, 2, ..., 4, 1.
    const int n = 2000;
    // The arc reaches half a spacing to either side of the element's centre, from 185 to 195
    // degrees, and is divided into n steps.
    const double lo = psi_k - pi / 36, h = 2.0 * pi / 36 / n;
    for (int i = 0; i <= n; ++i) {
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sx += w * fx(lo + i * h);
        sy += w * fy(lo + i * h);
    }
    // The factor h/3 completes Simpson's rule. The tolerance of 1e-4 leaves room for a coarser
    // integration in the code under test.
    EXPECT_NEAR(v.disc(2).grid(j).rwx(k), sx * h / 3.0, 1e-4);
    EXPECT_NEAR(v.disc(2).grid(j).rwy(k), sy * h / 3.0, 1e-4);
}

TEST_F(AeroInduction, VerticalAxisGridOfTheSubBlock) {
    rotor_type rot = vawt_rotor(2, 3, 2.0);
    // 24 points are 15 degrees apart. Of the two filter blocks one is given with its own values
    // and the other is left to the defaults.
    in.nazi = 24;
    in.bem_fw = std::make_shared<wake_filter_type>();
    in.bem_fw->weight = 0.3;
    in.bem_fw->tau_fac = 1.5;
    aeroload_induction_calls::get_induction_init(rot, in);
    const vawt_induc_type& v = *rot.dyn_induc->vawt;
    ASSERT_EQ(v.azimuth.size(1), 24);
    for (int i = 1; i <= 24; ++i) {
        // Azimuths above 180 degrees are stored as negative angles: point 13 stays at +180, and
        // point 14, at 195 degrees, becomes -165.
        const double a = 15.0 * (i - 1);
        EXPECT_NEAR(v.azimuth(i), (a > 180.0 ? a - 360.0 : a) * pi / 180.0, 1e-12) << i;
    }
    // Values from the input must survive the initialisation, while the block that was not given
    // receives its default 0.5.
    EXPECT_EQ(in.bem_fw->weight, 0.3);
    EXPECT_EQ(in.bem_fw->tau_fac, 1.5);
    EXPECT_EQ(in.bem_nw->tau_fac, 0.5);

    rotor_type odd = vawt_rotor(2, 3, 2.0);
    // With an odd number of points the first half is rounded down: 35 / 2 gives 17, so point 17
    // still has the negative form and point 18 the positive one.
    in.nazi = 35;
    aeroload_induction_calls::get_induction_init(odd, in);
    EXPECT_NEAR(odd.dyn_induc->vawt->disc(1).grid(17).rwx(17), pi * (1.0 / 35 - 1.0), 1e-15);
    EXPECT_NEAR(odd.dyn_induc->vawt->disc(1).grid(18).rwx(18), pi * (1.0 / 35 + 1.0), 1e-15);
}

TEST_F(AeroInduction, VerticalAxisRotorsTheModelCannotHold) {
    // Two sections per blade are one fewer than the model takes. The exit happens in the child
    // process of the death test, so the test goes on with the next rotor.
    rotor_type two = vawt_rotor(2, 2, 2.0);
    EXPECT_EXIT(aeroload_induction_calls::get_induction_init(two, in), ::testing::ExitedWithCode(1),
                "Vertical-axis rotor v needs at least three aerodynamic sections per blade");
    rotor_type short_blade = vawt_rotor(2, 4, 2.0);
    // Just the count is lowered; the sections stay allocated. The discs are built from the section
    // numbers of blade 1, so each blade needs as many.
    short_blade.blade(2).nsec = 3;
    EXPECT_EXIT(aeroload_induction_calls::get_induction_init(short_blade, in), ::testing::ExitedWithCode(1),
                "blade 2 has fewer aerodynamic sections than blade 1");
    rotor_type flat = vawt_rotor(2, 3, 2.0);
    // The heights become 1, 2 and 1. The initialisation accepts this rotor, and the
    // post-initialisation is the step that compares the heights and ends the run, also when the
    // equal discs are not neighbours.
    for (int b = 1; b <= 2; ++b) flat.blade(b).sec(3).pos_g(3) = 1.0;
    aeroload_induction_calls::get_induction_init(flat, in);
    EXPECT_EXIT(aeroload_induction_calls::get_induction_post_init(flat, in), ::testing::ExitedWithCode(1),
                "Vertical-axis rotor v: discs 1 and 3 lie at one height");
}

TEST_F(AeroInduction, VerticalAxisPostInitialisation) {
    // Two blades at radius 0.2: the summed radii equal twice the chord.
    rotor_type rot = vawt_rotor(2, 3, 0.2);
    // For disc 2 the summed radii are 0.4 and twice the larger chord is 0.6, so the disc is
    // switched off. Disc 1 has 0.4 against 0.4 and stays active, which fixes the equal case. It is
    // enough that one blade has the larger chord.
    rot.blade(1).sec(2).profdata->chord = 0.3;
    set_up(rot);
    const vawt_induc_type& v = *rot.dyn_induc->vawt;
    EXPECT_TRUE(v.disc(1).active);
    EXPECT_FALSE(v.disc(2).active);
    // In uniform wind the place of the sample does not matter, so the origin stands for the mean
    // over the disc.
    const vec3 u = wind_at(vec3{});
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(v.disc(3).wind_mean(c), u(c), 1e-12);
}

TEST_F(AeroInduction, VerticalAxisDiscsAndGridWinds) {
    rotor_type rot = vawt_rotor(3, 5, 2.0);
    set_up(rot);
    vawt_induc_type& v = *rot.dyn_induc->vawt;
    const vec3 u = wind_at(vec3{});
    // The horizontal speed is used as a divisor below, and a wind of zero would let several checks
    // pass without meaning.
    ASSERT_GT(utils::vec3_length(u), 0.0);
    vec3 vinf;
    // The last argument marks a new step: with true the grid winds are sampled, with false the
    // stored ones are kept.
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(vinf(c), u(c), 1e-12);
    for (int h = 1; h <= 5; ++h) {
        EXPECT_NEAR(v.radius(h), 2.0, 1e-12);
        EXPECT_NEAR(v.pos_z(h), h, 1e-12);
        EXPECT_NEAR(v.gamma(h), 0.0, 1e-12);
        // Equal azimuth at heights that grow with the disc index.
        EXPECT_NEAR(v.beta(h), pi, 1e-12);
        // The third disc axis is the rotor axis, the first along the disc's mean wind.
        EXPECT_NEAR(v.disc(h).tdg(3, 3), 1.0, 1e-12);
        // Length of the horizontal part of the wind. The first disc axis must be this part made a
        // unit vector, as it is perpendicular to the vertical rotor axis.
        const double un = std::sqrt(u(1) * u(1) + u(2) * u(2));
        EXPECT_NEAR(v.disc(h).tdg(1, 1), u(1) / un, 1e-12);
        EXPECT_NEAR(v.disc(h).tdg(2, 1), u(2) / un, 1e-12);
        for (int i = 1; i <= 36; ++i) {
            const vawt_grid_type& g = v.disc(h).grid(i);
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(g.wind(c), u(c), 1e-12);
            EXPECT_NEAR(g.wind_speed, utils::vec3_length(u), 1e-12);
            // At radius 2 and the disc's own height.
            EXPECT_NEAR(std::hypot(g.pos(1), g.pos(2)), 2.0, 1e-12);
            EXPECT_NEAR(g.pos(3), h, 1e-12);
            // The two frames of a grid point must be exact transposes of each other, since one is
            // used as the inverse of the other.
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c) EXPECT_EQ(g.tgp(r, c), g.tpg(c, r));
        }
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(v.disc(h).wind_mean(c), u(c), 1e-12);
    }
    // A later evaluation of the step samples no wind.
    uniform_wind(20.0);
    aeroload_calls::get_rotor_freewind(rot, vinf, false);
    EXPECT_NEAR(v.disc(2).grid(5).wind(2), u(2), 1e-12);
    // An inactive disc keeps its winds; its grid frames carry no cone tilt,
    // while the active discs of the now conical rotor do.
    v.disc(3).active = false;
    for (int b = 1; b <= 3; ++b)
        for (int c = 1; c <= 2; ++c) rot.blade(b).sec(3).pos_g(c) *= 1.5;
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    EXPECT_NEAR(v.disc(3).grid(5).wind(2), u(2), 1e-12);
    EXPECT_NEAR(v.disc(2).grid(5).wind(2), wind_at(vec3{})(2), 1e-12);
    EXPECT_NE(v.disc(2).grid(5).wind(2), u(2));
    // 1 in this element means that the third axis of the point's frame is upright. For the active
    // disc 2 below, the same element is the cosine of its cone angle.
    EXPECT_NEAR(v.disc(3).grid(5).tpg(3, 3), 1.0, 1e-12);
    EXPECT_NE(v.gamma(2), 0.0);
    EXPECT_NEAR(v.disc(2).grid(5).tpg(3, 3), std::cos(v.gamma(2)), 1e-12);
}

TEST_F(AeroInduction, AzimuthOfASection) {
    rotor_type rot = vawt_rotor(1, 3, 2.0);
    // With the identity as frame, disc and global coordinates agree, and the expected angles can
    // be read from the positions.
    mat33 t{};
    for (int i = 1; i <= 3; ++i) t(i, i) = 1.0;
    aero_section_type s;
    struct azi_case {
        vec3 pos;
        double azi;
    };
    // The angle is the one from +y towards -x, and the height plays no part: (-2, 0) gives pi/2,
    // (2, 0) gives -pi/2 and (-1, 1) gives pi/4. The point 5e-7 from the axis in x and y has no
    // meaningful direction and gives 0, where the plain formula would give -pi/4.
    const azi_case cases[] = {{{0, 2, 5}, 0.0},          {{-2, 0, 1}, pi / 2},       {{2, 0, 0}, -pi / 2},
                              {{5e-7, 5e-7, 3}, 0.0},      {{-1, 1, 0}, pi / 4}};
    for (const azi_case& c : cases) {
        s.pos_g = c.pos;
        EXPECT_NEAR(vawt::get_azi(rot, t, s), c.azi, 1e-15);
    }
    s.pos_g = vec3{0.0, -2.0, 0.0};
    // The point opposite to azimuth zero may come out as +pi or -pi, so the size alone is
    // compared.
    EXPECT_NEAR(std::abs(vawt::get_azi(rot, t, s)), pi, 1e-15);
}

TEST_F(AeroInduction, VerticalAxisUpdate) {
    rotor_type rot = vawt_rotor(3, 4, 2.0);
    set_up(rot);
    vawt_induc_type& v = *rot.dyn_induc->vawt;
    vec3 vinf;
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    // The mean wind speed is the divisor in the expected time constants.
    const double u = utils::vec3_length(v.disc(1).wind_mean);
    // Filter time constants follow the start-up ramp.
    struct ramp_case {
        double t, f;
    };
    // The factor is 1 until 1 s, falls linearly to 0.05 at 2 s, stays there, and is halfway back
    // at 9.5 s, reaching 1 again by 10 s. At 1.5 s it is 1 - 0.95 * 0.5 = 0.525, the same as at
    // 9.5 s.
    const ramp_case ramps[] = {{0.5, 1.0}, {1.5, 1.0 - 0.95 * 0.5}, {2.0, 0.05}, {5.0, 0.05}, {9.5, 0.05 + 0.95 * 0.5},
                               {10.5, 1.0}};
    for (const ramp_case& c : ramps) {
        global_vars::global.time = c.t;
        aeroload_induction_calls::get_induction(rot, in, vinf, true);
        const vawt_grid_type& g = v.disc(2).grid(7);
        // The time constant is the ramp factor times the filter's tau_fac times radius over wind
        // speed. For a speed of 8 and a factor of 1 that is 2 * 2 / 8 = 0.5 for the one filter and
        // 0.5 * 2 / 8 = 0.125 for the other.
        EXPECT_NEAR(g.filt_fw_x.tau, c.f * 2.0 * 2.0 / u, 1e-12) << c.t;
        EXPECT_NEAR(g.filt_nw_y.tau, c.f * 0.5 * 2.0 / u, 1e-12) << c.t;
    }
    // The sections take the grid's induced velocity at their azimuth.
    for (int b = 1; b <= 3; ++b)
        for (int k = 1; k <= 4; ++k) {
            // The azimuth has to be taken in the frame of the section's own disc, because the grid
            // is laid out from the mean wind of that disc.
            const double psi = vawt::get_azi(rot, v.disc(k).tgd, rot.blade(b).sec(k));
            std::vector<double> comp(36);
            for (int m = 1; m <= 36; ++m) comp[static_cast<std::size_t>(m - 1)] = v.disc(k).grid(m).induc_vel(2);
            // Exact equality holds because the expected value is formed with the same
            // interpolation from the same 36 points.
            EXPECT_EQ(rot.blade(b).sec(k).induc_g(2),
                      aeroload_tools::intpol_pol_vec(psi, std::span<const double>(v.azimuth.data(), 36), comp));
            EXPECT_TRUE(std::isfinite(rot.blade(b).sec(k).induc_g(1)));
        }
    // The rotor slows the wind through it.
    const vawt_grid_type& up = v.disc(2).grid(10);
    EXPECT_LT(up.induc_vel(1) * v.disc(2).wind_mean(1) + up.induc_vel(2) * v.disc(2).wind_mean(2), 0.0);

    // A later evaluation of the step advances nothing.
    const vec3 kept = rot.blade(1).sec(2).induc_g;
    // The time moves on but the new-step argument is false. The argument alone has to hold back
    // the update, not the clock.
    global_vars::global.time = 11.0;
    aeroload_induction_calls::get_induction(rot, in, vinf, false);
    EXPECT_EQ(rot.blade(1).sec(2).induc_g, kept);
    // An inactive disc leaves its grid and sections untouched.
    v.disc(2).active = false;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_EQ(rot.blade(1).sec(2).induc_g, kept);
}

TEST_F(AeroInduction, VerticalAxisBracketingBlades) {
    // One blade: both bracketing loads are that blade's.
    rotor_type one = vawt_rotor(1, 3, 2.0);
    set_up(one);
    vec3 vinf;
    aeroload_calls::get_rotor_freewind(one, vinf, true);
    // Called directly instead of through the dispatch, so that the last argument, the factor on
    // the loads, can be chosen: 1 for the full loads here, 0 further down.
    aeroload_induction_vawt::get_induction_vawt_update(one, in, true, 1.0);
    for (int i = 1; i <= 36; ++i) {
        const vawt_grid_type& g = one.dyn_induc->vawt->disc(2).grid(i);
        EXPECT_EQ(g.qn_blade(1), g.qn_blade(2));
        // Interpolating between two equal loads has to return that load for any position between
        // the blades; rounding is allowed for, unlike in the comparison of the two stored values.
        EXPECT_NEAR(g.qn, g.qn_blade(1), 1e-12);
        EXPECT_EQ(g.qn_ind, g.qn);
    }
    // No load: no thrust and no induced velocity.
    rotor_type three = vawt_rotor(3, 3, 2.0);
    set_up(three);
    aeroload_calls::get_rotor_freewind(three, vinf, true);
    // With the factor 0 exact zeros are expected, as nothing remains that could build up a thrust
    // or an induced velocity.
    aeroload_induction_vawt::get_induction_vawt_update(three, in, true, 0.0);
    for (int i = 1; i <= 36; ++i) {
        const vawt_grid_type& g = three.dyn_induc->vawt->disc(1).grid(i);
        EXPECT_EQ(g.qn, 0.0);
        EXPECT_EQ(g.wx, 0.0);
        EXPECT_EQ(utils::vec3_length(g.induc_vel), 0.0);
    }
}

TEST_F(AeroInduction, PolarGridWinds) {
    rotor_type rot;
    rot.nblades = 1;
    for (int i = 1; i <= 3; ++i) rot.tgr(i, i) = rot.trg(i, i) = 1.0;
    rot.center_g = vec3{0.0, 0.0, 90.0};
    rot.radius = 40.0;
    // The nines show that the result is overwritten: without an induction state the rotor has no
    // grid to sample, and vinf has to come back as zero.
    vec3 vinf{9.0, 9.0, 9.0};
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    EXPECT_EQ(vinf, (vec3{0.0, 0.0, 0.0}));

    // The state is filled by hand with four azimuths and two radii, so each expected value can be
    // worked out: the radii are 0.5 * 40 = 20 and 1.0 * 40 = 40.
    rot.dyn_induc = std::make_shared<induction_state_type>();
    auto bem = std::make_shared<bem_state_type>();
    bem->nazi = 4;
    bem->nrad = 2;
    bem->radius_nd.allocate(2);
    bem->radius_nd(1) = 0.5;
    bem->radius_nd(2) = 1.0;
    // There is one area more than there are radii. The last entry is the divisor of the mean; 6 is
    // deliberately not the sum 1 + 2, so a wrong divisor would change the result.
    bem->area.allocate(3);
    bem->area(1) = 1.0;
    bem->area(2) = 2.0;
    bem->area(3) = 6.0;
    bem->grid.allocate(4, 2);
    rot.dyn_induc->bem = bem;
    // The polar x axis along global z, the rotor axis along y.
    rot.trg = mat33{};
    rot.trg(3, 1) = 1.0;
    rot.trg(2, 2) = 1.0;
    rot.trg(1, 3) = -1.0;
    rot.tgr = utils::transpose(rot.trg);
    uniform_wind(8.0, 0.1);
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    // The point of azimuth 90 degrees lies at polar x = +r.
    const vec3 up = wind_at(vec3{0.0, 0.0, 130.0}), down = wind_at(vec3{0.0, 0.0, 50.0});
    ASSERT_NE(up(2), down(2));
    EXPECT_NEAR(bem->grid(2, 2).vfree_gl(2), up(2), 1e-12);
    // Point 4 is at 270 degrees, opposite to point 2.
    EXPECT_NEAR(bem->grid(4, 2).vfree_gl(2), down(2), 1e-12);
    // With this value at 0 the azimuth runs the other way round, so point 2 is found at the lower
    // height. Point 1, at azimuth zero, lies along the third rotor axis, which is global -x, at
    // the inner radius 20.
    rot.no_sec_rotation = 0;
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    EXPECT_NEAR(bem->grid(2, 2).vfree_gl(2), down(2), 1e-12);
    EXPECT_NEAR(bem->grid(1, 1).vfree_gl(2), wind_at(vec3{-20.0, 0.0, 90.0})(2), 1e-12);

    // Uniform wind, centre at rest: vinf = tgr U nazi (sum of the areas) / the divisor.
    uniform_wind(8.0);
    const vec3 u = wind_at(vec3{});
    aeroload_calls::get_rotor_freewind(rot, vinf, true);
    const vec3 want = utils::matmul(rot.tgr, u);
    // Four azimuths times the areas 1 + 2, divided by 6, make twice the wind in rotor coordinates.
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(vinf(c), want(c) * 4.0 * 3.0 / 6.0, 1e-12);
    for (const bem_grid_point_type& p : bem->grid) EXPECT_NEAR(p.wsp_loc, utils::vec3_length(u), 1e-12);
    // The wind relative to the moving centre; a later evaluation samples nothing.
    rot.center_vel_g = u;
    uniform_wind(20.0);
    aeroload_calls::get_rotor_freewind(rot, vinf, false);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(vinf(c), 0.0, 1e-12);
    // The local wind speed does not fall to zero with the relative wind but stops at 0.01, which
    // keeps divisions by it possible.
    for (const bem_grid_point_type& p : bem->grid) EXPECT_EQ(p.wsp_loc, 0.01);
}

// A rotor whose first blade has n sections at the given distances from the
// axis (y) and a BEM state of n radial points.
rotor_type radial_rotor(const std::vector<double>& r) {
    rotor_type rot;
    rot.nblades = 2;
    rot.blade.allocate(2);
    for (int i = 1; i <= 3; ++i) rot.tgr(i, i) = rot.trg(i, i) = 1.0;
    for (int b = 1; b <= 2; ++b) {
        rot.blade(b).nsec = static_cast<int>(r.size());
        rot.blade(b).sec.allocate(rot.blade(b).nsec);
        for (int k = 1; k <= rot.blade(b).nsec; ++k) {
            // The 3 along the rotor axis is the same for all sections and must not count in the
            // radius. The distance from the axis is the size of the third coordinate.
            rot.blade(b).sec(k).pos_g = vec3{0.0, 3.0, r[static_cast<std::size_t>(k - 1)]};
            rot.blade(b).sec(k).profdata = flat_profile(1.0);
            for (int i = 1; i <= 3; ++i) rot.blade(b).sec(k).tsg(i, i) = rot.blade(b).sec(k).tgs(i, i) = 1.0;
        }
    }
    rot.dyn_induc = std::make_shared<induction_state_type>();
    rot.dyn_induc->bem = std::make_shared<bem_state_type>();
    // Of the BEM state only the number of radial points is set, which is enough for the radius
    // check. A test that runs the update has to call the initialisation first.
    rot.dyn_induc->bem->nrad = static_cast<int>(r.size());
    return rot;
}

TEST_F(AeroInduction, RadiusCheck) {
    struct check_case {
        std::vector<double> r;
        bool ok;
    };
    // The innermost points are left out on longer blades. With 12 points the 50 in first place is
    // not looked at, but in second place it makes the following 2 a step back. With 13 points the
    // second place is left out as well. Equal neighbours fail, as the radius has to grow strictly,
    // and -3 counts as the distance 3.
    const check_case cases[] = {
        {{1}, true},
        {{50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true},          // n = 12: points 2..12, point 2 against 0
        {{1, 50, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
        {{1, 50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true},       // n = 13: points 3..13
        {{1, 2, 3, 3}, false},                                     // equal distances
        {{1, 2, -3, 4}, true},                                     // distances count, not signs
    };
    for (const check_case& c : cases) {
        rotor_type rot = radial_rotor(c.r);
        test_support::captured_log log(dir, 98502);
        // Starts with the opposite of the expected answer, so a check that leaves the argument
        // unset fails.
        bool ok = !c.ok;
        aeroload_induction_calls::determine_bem_rad_mono_incr(rot, ok);
        EXPECT_EQ(ok, c.ok) << c.r.size();
        EXPECT_EQ(log.count("*** WARNING *** Radius not mono. increase, aero induc. is not updated!"), c.ok ? 0 : 1);
    }
    // Only the first blade is checked.
    rotor_type rot = radial_rotor({1, 2, 3});
    // The distances on blade 2 are now 1, 2 and 0.5, which would fail if that blade were looked
    // at.
    rot.blade(2).sec(3).pos_g(3) = 0.5;
    bool ok = false;
    aeroload_induction_calls::determine_bem_rad_mono_incr(rot, ok);
    EXPECT_TRUE(ok);
}

TEST_F(AeroInduction, PerStepDispatch) {
    rotor_type rot = radial_rotor({1, 2, 3, 4});
    rot.radius = 4.0;
    vec3 vinf{0.0, 8.0, 0.0};
    test_support::captured_log log(dir, 98503);
    in.induction_method = 1;
    aeroload_induction_calls::get_induction_init(rot, in);
    aeroload_induction_calls::get_induction_post_init(rot, in);
    // Taken after both initialisation calls, so that it refers to the state that the following
    // updates work on.
    bem_state_type& bem = *rot.dyn_induc->bem;
    // Whether the BEM update ran since the last question: its first step
    // clears the first-call mark of the rotor-speed filter.
    const auto updated = [&bem] {
        const bool ran = !bem.fvar_omega.first;
        // The mark is set again after each question, so that the next answer covers only the calls
        // made in between. The filter thus also treats the next update as its first.
        bem.fvar_omega.first = true;
        return ran;
    };
    // Neither method 0 nor the unknown method 7 runs the BEM update, even in a new step.
    in.induction_method = 0;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_FALSE(updated());
    in.induction_method = 7;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_FALSE(updated());
    in.induction_method = 1;
    // The same method is called twice; just the new-step argument decides whether the update runs.
    aeroload_induction_calls::get_induction(rot, in, vinf, false);
    EXPECT_FALSE(updated());
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_TRUE(updated());
    // Radii that fold back hold the update.
    in.only_update_r_mono_incr = true;
    // The distances of blade 1 become 1, 2, 1.5 and 4. The option is on, so the update is skipped
    // with one warning; the earlier calls, made with the option off, logged none.
    rot.blade(1).sec(3).pos_g(3) = 1.5;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_FALSE(updated());
    EXPECT_EQ(log.count("Radius not mono. increase"), 1);

    // With near wake: after 10 s only, with fresh angles of attack before it.
    in.only_update_r_mono_incr = false;
    // Restores rising radii, as the near-wake calls below use the same blade.
    rot.blade(1).sec(3).pos_g(3) = 3.0;
    in.induction_method = 2;
    // The initialisation above ran with method 1, so the near-wake state has to be created here
    // before method 2 is used.
    aeroload_induction_nearwake::get_induction_nearwake_init(rot);
    // Exactly 10 s does not yet count as after 10 s: the BEM update runs and the near wake stays
    // without its geometry. The next call, at 10.01 s, is the first to set it.
    global_vars::global.time = 10.0;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_TRUE(updated());
    EXPECT_FALSE(rot.dyn_induc->nearwake->geometry_set);
    // The wind has equal components of 10, which is an angle of 45 degrees, while the stored angle
    // is set to an unrelated 5.0. The call has to replace it by pi/4 from the wind before the near
    // wake uses it.
    rot.blade(2).sec(1).wsp_g = vec3{-10.0, 10.0, 0.0};
    rot.blade(2).sec(1).alfa = 5.0;
    global_vars::global.time = 10.01;
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_TRUE(updated());
    EXPECT_TRUE(rot.dyn_induc->nearwake->geometry_set);
    EXPECT_EQ(log.count("not available"), 0);
    // The grid holds no wind, so the update induces nothing at the section.
    EXPECT_NEAR(rot.blade(2).sec(1).alfa, pi / 4, 1e-12);
    // The swept-blade model instead, on stand-in fit tables.
    in.nw_sweep = true;
    aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_init(rot, sweep_test::neutral_data());
    aeroload_induction_calls::get_induction(rot, in, vinf, true);
    EXPECT_TRUE(rot.dyn_induc->nearwake_sweep->geometry_set);
    EXPECT_EQ(log.count("not available"), 0);
}

}  // namespace
