// Near-wake induction of the trailed vorticity: the nearwake_method
// sub-block, the state of a rotor, its geometry and decay parameters, the
// decay factors, the circulation, the coupling with the BEM points, the
// relaxation factor and the update step, on small straight rotors of the
// tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

namespace nwm = aeroload_induction_nearwake;
using test_support::captured_log;
using test_support::scratch_dir;

constexpr double pi = 3.141592653589793;

// A nearwake_method sub-block (its "begin" line first) on an open model file.
struct snippet {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("nw.wmx", text);
        main.unit = 97981;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
};

// A profile of chord c whose lift is cl = slope * alfa on the whole table
// grid, so that the table's linear interpolation is exact.
std::shared_ptr<profdata_type> linear_profile(double chord, double slope) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int i = 1; i <= p->nalfa; ++i) p->cl(i) = slope * ((i - 1) * p->dalfa - pi);
    return p;
}

// A straight rotor whose polar frame of every section is the global frame:
// tangential x, axial y, radial z. Its sections at radius_nd * radius turn
// at omega (section velocity +x) in an axial wind u (+y), so the polar
// inflow of a section is (-omega r, u, 0), and the section frame is the
// global one too, so the angle of attack is the inflow angle. The BEM state
// holds only what the near wake reads of it.
rotor_type straight_rotor(int nblades, const std::vector<double>& radius_nd, double radius, double omega = 2.0,
                          double u = 8.0, double chord = 1.0, double slope = 2.0 * pi) {
    rotor_type rotor;
    rotor.name = "nwrotor";
    rotor.nblades = nblades;
    rotor.radius = radius;
    rotor.blade.allocate(nblades);
    const int n = static_cast<int>(radius_nd.size());
    mat33 id{};
    for (int i = 1; i <= 3; ++i) id(i, i) = 1.0;
    for (int b = 1; b <= nblades; ++b) {
        rotor_blade_type& bl = rotor.blade(b);
        bl.nsec = n;
        bl.sec.allocate(n);
        for (int s = 1; s <= n; ++s) {
            aero_section_type& sec = bl.sec(s);
            const double r = radius * radius_nd[static_cast<std::size_t>(s - 1)];
            sec.trpg_sec = id;
            sec.tgrp_sec = id;
            sec.tsg = id;
            sec.tgs = id;
            sec.wsp_g = vec3{0.0, u, 0.0};
            sec.vel_g = vec3{omega * r, 0.0, 0.0};
            sec.profdata = linear_profile(chord, slope);
        }
    }
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = n;
    bem.radius_nd.allocate(n);
    for (int s = 1; s <= n; ++s) bem.radius_nd(s) = radius_nd[static_cast<std::size_t>(s - 1)];
    bem.kfw.allocate(n);
    bem.kfw.fill(1.0);
    aeroload_calcforces::calc_alfavrel(rotor);
    return rotor;
}

class Nearwake : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.02;
        global_vars::global.time = 20.0;
        global_vars::global.log_nsteps = 1;
        global_vars::global.log_counter = 0;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { global_vars::global = global_vars::global_type{}; }
    void read(const std::string& body, aeinp_type& aeinp) {
        snippet s(dir, "begin nearwake_method ;\n" + body + "end nearwake_method ;\n");
        nwm::get_induction_nearwake_input(s.mf, aeinp);
    }
    scratch_dir dir;
    captured_log log{dir, 97982};
};

// ---- Input ------------------------------------------------------------------------------

TEST_F(Nearwake, InputDefaultsAndCommands) {
    aeinp_type a;
    EXPECT_FALSE(a.nw_sweep);
    EXPECT_TRUE(a.nw_curved_bound);
    EXPECT_EQ(a.only_one_nw_function, 1);
    EXPECT_EQ(a.only_axial_nw, 0);
    EXPECT_EQ(a.fast_nwm, 1);
    EXPECT_EQ(a.nw_log_output, 0);
    EXPECT_EQ(a.fixed_kfw, 1000.0f);
    EXPECT_EQ(a.r_core, 0.0f);

    // Only the end line: nothing changes but the closing line.
    read("", a);
    EXPECT_EQ(log.count("Nearwake commands read with succes"), 1);
    EXPECT_FALSE(a.nw_sweep);

    read(" NW_SWEEP 1.9 ;\n\n nw_curved_bound 0 ;\n only_one_nw_function 2.7 ;\n only_axial_nw -1.5 ;\n"
         " fast_nwm 0 ;\n nw_log_output 1 ;\n fixed_kfw 0 ;\n r_core 0.3 ;\n",
         a);
    EXPECT_TRUE(a.nw_sweep);
    EXPECT_FALSE(a.nw_curved_bound);
    EXPECT_EQ(a.only_one_nw_function, 2);
    EXPECT_EQ(a.only_axial_nw, -1);
    EXPECT_EQ(a.fast_nwm, 0);
    EXPECT_EQ(a.nw_log_output, 1);
    EXPECT_EQ(a.fixed_kfw, 1.0e-6f);
    EXPECT_EQ(a.r_core, 0.3f);
    EXPECT_EQ(log.count(" The sweep modification to the near-wake model is enabled."), 1);
    EXPECT_EQ(log.count(" The curved bound vortex influence in the near-wake model is disabled."), 1);

    // The last occurrence wins; -0.5 truncates to 0.
    read(" nw_sweep -0.5 ;\n fixed_kfw -3 ;\n nw_curved_bound 1 ;\n", a);
    EXPECT_FALSE(a.nw_sweep);
    EXPECT_TRUE(a.nw_curved_bound);
    EXPECT_EQ(a.fixed_kfw, 1.0e-6f);
    EXPECT_EQ(log.count("The sweep modification to the near-wake model is disabled."), 1);
    EXPECT_EQ(log.count("The curved bound vortex influence in the near-wake model is enabled."), 1);
    read(" fixed_kfw 1000 ;\n", a);
    EXPECT_EQ(a.fixed_kfw, 1000.0f);
    EXPECT_EQ(log.count("Nearwake commands read with succes"), 4);
    EXPECT_EQ(log.count("ERROR"), 0);
}

TEST_F(Nearwake, InputErrorsEndTheRun) {
    struct bad_case {
        std::string body, message;
    };
    const std::vector<bad_case> cases = {
        {" nw_sweep 2 ;\n", "Error in command line +2 +Masterfile name: .*nw.wmx"},
        {" nw_curved_bound -1 ;\n", "Error in command line +2"},
        {" fixed_kfw ;\n", "Error reading parameters in command line: fixed_kfw"},
        {" only_axial_nw 1 ;\n r_core ;\n", "Error reading parameters in command line: r_core"},
        {" near_wake 1 ;\n", "Error in command line +2"},
        {" fast_nwm x ;\n", "Error reading parameters in command line"},
    };
    for (const bad_case& c : cases) {
        aeinp_type a;
        EXPECT_EXIT(read(c.body, a), ::testing::ExitedWithCode(1), c.message) << c.body;
    }
    // The refused switch value is named before the run stops; a command
    // without its number is named with its line, never read as the last value.
    EXPECT_EQ(log.count("*** ERROR *** nw_sweep should be either 1 or 0."), 1);
    EXPECT_EQ(log.count("*** ERROR *** nw_curved_bound should be either 1 or 0."), 1);
    EXPECT_EQ(log.count("parameters, but received"), 2);

    // A model file that ends inside the sub-block.
    aeinp_type a;
    EXPECT_EXIT(
        {
            snippet s(dir, "begin nearwake_method ;\n fast_nwm 0 ;\n");
            nwm::get_induction_nearwake_input(s.mf, a);
        },
        ::testing::ExitedWithCode(1), "Error in command line");
    EXPECT_EQ(log.count("End of file reached"), 1);
}

// ---- State ------------------------------------------------------------------------------

TEST_F(Nearwake, InitialisationSizesAndStartValues) {
    std::vector<double> nd(20);
    for (int j = 0; j < 20; ++j) nd[static_cast<std::size_t>(j)] = 0.05 * (j + 1);
    rotor_type rotor = straight_rotor(3, nd, 40.0);
    nwm::get_induction_nearwake_init(rotor);
    ASSERT_TRUE(rotor.dyn_induc->nearwake);
    const nearwake_type& nw = *rotor.dyn_induc->nearwake;
    EXPECT_EQ(nw.n_cp, 18);
    EXPECT_EQ(nw.n_tp, 19);
    EXPECT_EQ(nw.w.size(1), 18);
    EXPECT_EQ(nw.w.size(2), 3);
    EXPECT_EQ(nw.w.size(3), 2);
    EXPECT_EQ(nw.xw.size(1), 19);
    EXPECT_EQ(nw.xw.size(2), 18);
    EXPECT_EQ(nw.xw.size(3), 3);
    EXPECT_EQ(nw.xw.size(4), 2);
    EXPECT_EQ(nw.a_hr.size(1), 4);
    EXPECT_EQ(nw.a_hr.size(2), 19);
    EXPECT_EQ(nw.a_hr.size(3), 18);
    EXPECT_EQ(nw.gammael.lbound(1), 0);
    EXPECT_EQ(nw.gammael.ubound(1), 19);
    EXPECT_EQ(nw.gammael.size(2), 3);
    EXPECT_EQ(nw.rbemint.size(1), 20);
    EXPECT_EQ(nw.bemvfac.size(1), 19);
    for (const farray<double, 3>* a : {&nw.w, &nw.w_lasttime, &nw.w_iter})
        for (int k = 1; k <= a->size(); ++k) EXPECT_EQ(a->data()[k - 1], 0.0);
    for (const farray<double, 4>* a : {&nw.xw_iter, &nw.yw_iter})
        for (int k = 1; k <= a->size(); ++k) EXPECT_EQ(a->data()[k - 1], 0.0);
    EXPECT_EQ(nw.relax_safety_factor, 0.2);
    EXPECT_EQ(nw.relax_factor, 0.0);
    EXPECT_EQ(nw.r_rotor_last, 0.0);
    EXPECT_FALSE(nw.relax_recalc);
    EXPECT_EQ(nw.iter_min, 500);
    EXPECT_EQ(nw.iter_max, 0);
    EXPECT_EQ(nw.iter_sum, 0.0);
    EXPECT_EQ(nw.a_pos(1, 1), -1.64636754184988);
    EXPECT_EQ(nw.a_pos(4, 5), -195.060865844227);
    EXPECT_EQ(nw.a_neg(2, 2), 49.9999999999916);
    EXPECT_EQ(nw.a_neg(4, 5), 1.16610462658971);
    for (int j = 1; j <= 20; ++j) EXPECT_EQ(rotor.dyn_induc->bem->kfw(j), 0.8);

    // A second initialisation starts afresh, whatever the state had become.
    rotor.dyn_induc->nearwake->w(3, 2, 1) = 4.0;
    rotor.dyn_induc->nearwake->relax_safety_factor = 0.7;
    rotor.dyn_induc->nearwake->iter_min = 3;
    rotor.dyn_induc->bem->kfw(4) = 0.3;
    nwm::get_induction_nearwake_init(rotor);
    EXPECT_EQ(rotor.dyn_induc->nearwake->w(3, 2, 1), 0.0);
    EXPECT_EQ(rotor.dyn_induc->nearwake->relax_safety_factor, 0.2);
    EXPECT_EQ(rotor.dyn_induc->nearwake->iter_min, 500);
    EXPECT_EQ(rotor.dyn_induc->bem->kfw(4), 0.8);

    // Two BEM points: no control point, one trailing point.
    rotor_type two = straight_rotor(2, {0.5, 1.0}, 10.0);
    nwm::get_induction_nearwake_init(two);
    const nearwake_type& n2 = *two.dyn_induc->nearwake;
    EXPECT_EQ(n2.n_cp, 0);
    EXPECT_EQ(n2.n_tp, 1);
    EXPECT_TRUE(n2.w.allocated());
    EXPECT_EQ(n2.w.size(), 0);
    EXPECT_EQ(n2.xc.size(), 0);
    EXPECT_EQ(n2.phi.size(), 0);
    EXPECT_EQ(n2.r_cp.size(), 0);
    EXPECT_EQ(n2.r_tp.size(), 1);
    EXPECT_EQ(n2.beta.size(), 2);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// ---- Geometry and maps ------------------------------------------------------------------

TEST_F(Nearwake, GeometryRadiiAndMaps) {
    rotor_type rotor = straight_rotor(1, {0.1, 0.2, 0.3, 0.4, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    nwm::refresh_geometry(rotor, a);
    const nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const std::vector<double> r_bem = {1, 2, 3, 4, 5};
    for (int j = 1; j <= 5; ++j) EXPECT_DOUBLE_EQ(nw.r_bem(j), r_bem[static_cast<std::size_t>(j - 1)]);
    for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(nw.r_cp(i), i + 1.0);
    // Trailing points midway in theta on r = 3 + 2 cos(theta).
    EXPECT_DOUBLE_EQ(nw.r_tp(1), 1.0);
    EXPECT_NEAR(nw.r_tp(2), 3.0 + 2.0 * std::cos(7.0 * pi / 12.0), 1e-14);
    EXPECT_NEAR(nw.r_tp(3), 3.0 + 2.0 * std::cos(5.0 * pi / 12.0), 1e-14);
    EXPECT_DOUBLE_EQ(nw.r_tp(4), 5.0);
    const std::vector<int> rbemint = {2, 2, 2, 3, 3};
    const std::vector<double> rbemfac = {-1, 0, 1, 1, 2};
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(nw.rbemint(j), rbemint[static_cast<std::size_t>(j - 1)]) << j;
        EXPECT_NEAR(nw.rbemfac(j), rbemfac[static_cast<std::size_t>(j - 1)], 1e-15) << j;
    }
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(nw.bemvint(t), t);
    EXPECT_NEAR(nw.bemvfac(2), nw.r_tp(2) - 2.0, 1e-15);

    // The maps on their own, with trailing points at 1, 2.5, 3.5 and 5 m.
    nearwake_type m = nw;
    m.r_tp(2) = 2.5;
    m.r_tp(3) = 3.5;
    nwm::set_interpolation_maps(m, 5);
    const std::vector<double> bemvfac = {0, 0.5, 0.5, 1};
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(m.bemvint(t), t);
        EXPECT_EQ(m.bemvfac(t), bemvfac[static_cast<std::size_t>(t - 1)]);
    }
    EXPECT_EQ(log.count("ERROR"), 0);
}

TEST_F(Nearwake, DecayParametersOfThePairs) {
    rotor_type rotor = straight_rotor(1, {0.1, 0.2, 0.3, 0.4, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    a.only_one_nw_function = 0;
    nwm::refresh_geometry(rotor, a);
    nearwake_type nw = *rotor.dyn_induc->nearwake;

    // A pair outboard (trailing point 4 at 5 m, control point 1 at 2 m) and
    // one inboard (trailing point 1 at 1 m, control point 3 at 4 m); no
    // vortex core: F1 = F2 = 1.
    struct pair_case {
        int t, i;
        double rt, rc;
    };
    for (const pair_case& c : {pair_case{4, 1, 5.0, 2.0}, pair_case{1, 3, 1.0, 4.0}}) {
        const double dr = c.rt - c.rc, x = dr / c.rt;
        const double phi0 = x > 0 ? 0.25 * pi * std::abs((dr / (2 * c.rt) + 1) * std::log(1 - x))
                                  : std::log(1 - x) / (std::log(1 - dr / (2 * c.rt)) + 1.5);
        const double g = c.rt * phi0 / (4 * pi * std::abs(dr) * dr);
        const double f = (1.359 * (1 - std::exp(-pi / (2 * phi0))) - 0.08975 * (1 - std::exp(-2 * pi / phi0))) / 1.26925;
        EXPECT_NEAR(nw.phi(c.t, c.i), f * phi0, 1e-14);
        EXPECT_NEAR(nw.d_x(c.t, c.i), f * 1.359 * g, 1e-14);
        EXPECT_NEAR(nw.d_y(c.t, c.i), f * 0.08975 * g, 1e-14);
        EXPECT_EQ(nw.phi_straight(c.t, c.i), 0.788);
    }
    // The fit of the convection weight: a cubic in x outboard, exponentials inboard.
    const double x = 0.6;
    EXPECT_NEAR(nw.a_hr(2, 4, 1), nw.a_pos(2, 1) + nw.a_pos(2, 2) * x + nw.a_pos(2, 3) * x * x + nw.a_pos(2, 4) * x * x * x,
                1e-12);
    const double xn = -3.0;
    EXPECT_NEAR(nw.a_hr(1, 1, 3),
                nw.a_neg(1, 1) + nw.a_neg(1, 2) * (std::exp(nw.a_neg(1, 3) * xn) - 1) +
                    nw.a_neg(1, 4) * (std::exp(nw.a_neg(1, 5) * xn) - 1),
                1e-12);

    // The one-function scaling on 1 only.
    a.only_one_nw_function = 1;
    nwm::refresh_geometry(rotor, a);
    const nearwake_type& s1 = *rotor.dyn_induc->nearwake;
    EXPECT_EQ(s1.d_x(4, 1), 0.9339587932303164 * nw.d_x(4, 1));
    EXPECT_EQ(s1.phi(4, 1), 1.0530332873744337 * nw.phi(4, 1));
    EXPECT_EQ(s1.phi_straight(4, 1), 1.0530332873744337 * 0.788);
    EXPECT_EQ(s1.d_y(4, 1), nw.d_y(4, 1));
    a.only_one_nw_function = 2;
    nwm::refresh_geometry(rotor, a);
    EXPECT_EQ(rotor.dyn_induc->nearwake->phi(4, 1), nw.phi(4, 1));

    // A vortex core, its cube in single precision.
    a.only_one_nw_function = 0;
    a.r_core = 0.3f;
    nwm::refresh_geometry(rotor, a);
    const nearwake_type& rc = *rotor.dyn_induc->nearwake;
    const double rc3 = static_cast<double>(0.3f * 0.3f * 0.3f);
    const double c = static_cast<double>(0.3f) / 4.5;
    const double f1 = 1 + rc3 / 27.0, f2 = 1 + rc3 / std::pow(c + 3.0, 3);
    EXPECT_NEAR(rc.phi_straight(4, 1), 0.788 * f1 / f2, 1e-15);
}

TEST_F(Nearwake, RadiiThatDoNotIncreaseStopTheRun) {
    // BEM point 3 lies at the tip radius: the radius line names trailing
    // point 2, and the run stops before a section sees the geometry.
    rotor_type rotor = straight_rotor(1, {0.1, 0.2, 0.5, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    EXPECT_EXIT(nwm::refresh_geometry(rotor, a), ::testing::ExitedWithCode(1),
                "rotor nwrotor do not increase from root to tip");
    EXPECT_EQ(log.count(" *** ERROR *** The radius is not mono. increasing at point"), 1);
    EXPECT_NE(log.text().find("increasing at point           2"), std::string::npos);
    // A rotor with fewer than four sections per blade cannot be updated.
    rotor_type few = straight_rotor(2, {0.3, 0.6, 1.0}, 10.0);
    nwm::get_induction_nearwake_init(few);
    EXPECT_EXIT(nwm::get_induction_nearwake_update(few, a, true), ::testing::ExitedWithCode(1),
                "rotor nwrotor has 3 aerodynamic sections per blade; the near-wake model needs at least 4");
}

TEST_F(Nearwake, TiltAndAngleStepOfTheInflow) {
    rotor_type rotor = straight_rotor(1, {0.1, 0.2, 0.3, 0.4, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    nwm::refresh_geometry(rotor, a);
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    struct tilt_case {
        double vt, va;
        int flag;
        double tau, cos, sin;
    };
    const double h = 1.0 / std::sqrt(2.0);
    const std::vector<tilt_case> cases = {
        {-1.0, 1.0, 1, pi / 4, h, h},   {1.0, -1.0, 1, pi / 4, -h, -h}, {0.0, 2.0, 1, pi / 2, 0.0, 1.0},
        {-3.0, 0.0, 1, 0.0, 1.0, 0.0},  {-1.0, 1.0, 0, pi / 4, -h, h},
    };
    for (const tilt_case& c : cases) {
        rotor.no_sec_rotation = c.flag;
        for (int s = 1; s <= 5; ++s) rotor.blade(1).sec(s).vrel_rp = vec3{c.vt, c.va, 7.0};
        nwm::set_pass_geometry(rotor);
        for (int t = 1; t <= 4; ++t) {
            EXPECT_NEAR(nw.ang_tilt_local(t, 1), c.tau, 1e-15);
            EXPECT_NEAR(nw.cos_tilt_local(t, 1), c.cos, 1e-15);
            EXPECT_NEAR(nw.sin_tilt_local(t, 1), c.sin, 1e-15);
            EXPECT_NEAR(nw.beta(t, 1), 0.02 * std::hypot(c.vt, c.va) / nw.r_tp(t), 1e-15);
        }
    }
    // No in-plane inflow: no angle step, and the direction of the previous
    // pass stays (here the last case's).
    rotor.no_sec_rotation = 1;
    for (int s = 1; s <= 5; ++s) rotor.blade(1).sec(s).vrel_rp = vec3{0.0, 0.0, 5.0};
    nwm::set_pass_geometry(rotor);
    EXPECT_EQ(nw.beta(2, 1), 0.0);
    EXPECT_NEAR(nw.cos_tilt_local(2, 1), -h, 1e-15);
    EXPECT_NEAR(nw.sin_tilt_local(2, 1), h, 1e-15);
    // Before any inflow the trailed vorticity counts as axial.
    rotor_type fresh = straight_rotor(1, {0.1, 0.2, 0.3, 0.4, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(fresh);
    nwm::refresh_geometry(fresh, a);
    nwm::set_pass_geometry(fresh);
    EXPECT_EQ(fresh.dyn_induc->nearwake->cos_tilt_local(3, 1), 1.0);
    EXPECT_EQ(fresh.dyn_induc->nearwake->sin_tilt_local(3, 1), 0.0);
    for (double v : fresh.dyn_induc->nearwake->convcorr) EXPECT_TRUE(std::isfinite(v));
}

// ---- Decay factors -----------------------------------------------------------------------

TEST_F(Nearwake, DecayFactorsOfOneAndTwoFunctions) {
    // One blade, two trailing points, one control point.
    const double ln2 = std::log(2.0);
    struct decay_case {
        double beta, phi, conv, q, ey;
    };
    const std::vector<decay_case> cases = {
        {ln2, 1.0, 1.0, 0.5, 1.0 / 16.0},
        {ln2 * 2.0, 2.0, 1.0, 0.5, 1.0 / 16.0},
        {0.0, 1.0, 1.5, 1.0, 1.0},
        // The convection correction stretches the decay length phi conv and
        // scales the factor: beta = 1.5 ln 2 over 1.5 halves the state, and
        // FAC_X = (1 - 1/2) dx 1.5.
        {1.5 * ln2, 1.0, 1.5, 0.5, 1.0 / 16.0},
        {800.0, 1.0, 1.0, 0.0, 0.0},
    };
    for (const decay_case& c : cases) {
        const std::vector<double> beta = {c.beta, c.beta}, phi = {c.phi, c.phi}, conv = {c.conv, c.conv},
                                  dx = {3.0, -2.0}, dy = {0.4, 0.1}, xw = {8.0, 4.0, 2.0, 6.0},
                                  yw = {16.0, 32.0, 48.0, 64.0};
        std::vector<double> xd(4, -9.0), yd(4, -9.0), fx(2, -9.0), fy(2, -9.0);
        nwm::cal_xw_yw_dec_facxy(1, 2, 1, beta.data(), phi.data(), conv.data(), dx.data(), dy.data(), xw.data(),
                                 yw.data(), xd.data(), yd.data(), fx.data(), fy.data());
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(fx[k], (1.0 - c.q) * dx[k] * c.conv, 1e-15);
            EXPECT_NEAR(fy[k], (c.ey - 1.0) * dy[k] * c.conv, 1e-15);
        }
        for (int e = 0; e < 4; ++e) {
            EXPECT_NEAR(xd[e], xw[e] * c.q, 1e-14);
            EXPECT_NEAR(yd[e], yw[e] * c.ey, 1e-13);
        }
        // The one-function routine gives the same x function.
        std::vector<double> xd1(4, -9.0), fx1(2, -9.0);
        nwm::cal_xw_dec_facx(1, 2, 1, beta.data(), phi.data(), conv.data(), dx.data(), xw.data(), xd1.data(),
                             fx1.data());
        EXPECT_EQ(xd1, xd);
        EXPECT_EQ(fx1, fx);
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(fx1[k], (1.0 - c.q) * dx[k] * c.conv, 1e-15);
    }
    // No blade, no trailing point or no control point: nothing is written.
    std::vector<double> one(4, 1.0), out(4, -9.0), out2(4, -9.0);
    nwm::cal_xw_dec_facx(0, 2, 1, one.data(), one.data(), one.data(), one.data(), one.data(), out.data(), out2.data());
    nwm::cal_xw_dec_facx(1, 0, 1, one.data(), one.data(), one.data(), one.data(), one.data(), out.data(), out2.data());
    nwm::cal_xw_yw_dec_facxy(1, 2, 0, one.data(), one.data(), one.data(), one.data(), one.data(), one.data(),
                             one.data(), out.data(), out.data(), out2.data(), out2.data());
    EXPECT_EQ(out, std::vector<double>(4, -9.0));
    EXPECT_EQ(out2, std::vector<double>(4, -9.0));
}

TEST_F(Nearwake, DecayRecursionMatchesTheExponentialResponse) {
    // A constant trailed vorticity fed step by step through the decay
    // factors and the solver: after n steps the state is the exponential
    // response D (1 - exp(-n beta / phi)) dGamma of the decay function.
    const int t = 2, p = 1;
    const std::vector<double> beta = {0.03, 0.07}, phi = {0.9, 1.3}, conv = {1.0, 1.0}, dx = {0.8, -0.5};
    const std::vector<double> gammael = {0.0, 2.0, 0.0};  // one control point of circulation 2
    const std::vector<double> cos_t = {1.0, 1.0};
    std::vector<double> xw(2 * t * p, 0.0), xd(2 * t * p), fx(t * p), xi(2 * t * p), w(2 * p);
    const int nsteps = 60;
    for (int n = 0; n < nsteps; ++n) {
        nwm::cal_xw_dec_facx(1, t, p, beta.data(), phi.data(), conv.data(), dx.data(), xw.data(), xd.data(), fx.data());
        nwm::cal_w_iter_1exp_ax(1, t, p, gammael.data(), cos_t.data(), xd.data(), fx.data(), xi.data(), w.data());
        xw = xi;
    }
    const double dgamma[2] = {0.0 - 2.0, 2.0 - 0.0};
    double expect = 0.0;
    for (int k = 0; k < 2; ++k)
        expect += dx[static_cast<std::size_t>(k)] * dgamma[k] * (1.0 - std::exp(-nsteps * beta[static_cast<std::size_t>(k)] / phi[static_cast<std::size_t>(k)]));
    EXPECT_NEAR(w[0], expect, 1e-13);
}

// ---- Circulation -------------------------------------------------------------------------

TEST_F(Nearwake, CirculationLagsTowardsTheQuasiSteadyValue) {
    rotor_type rotor = straight_rotor(2, {0.1, 0.2, 0.3, 0.4, 0.5}, 20.0, 2.0, 8.0, 1.5, 5.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const aero_section_type& s = rotor.blade(2).sec(3);
    const double gqs = 0.5 * s.vrel * 1.5 * 5.0 * s.alfa;
    const double ds = 0.02 * 2.0 * s.vrel / 1.5;
    const double first = ((1 - std::exp(-0.3064 * ds)) * 0.27735 + (1 - std::exp(-0.0439 * ds)) * 0.0914 +
                          (1 - std::exp(-3.227 * ds)) * 0.13125) *
                         gqs;
    nwm::calc_circulation(rotor, a);
    EXPECT_NEAR(nw.gammael(2, 2), first, 1e-12);
    EXPECT_LT(nw.gammael(2, 2), gqs);
    EXPECT_NEAR(nw.gammaelsteady_iter(2, 2), gqs, 1e-12 * gqs);
    // A second pass of the same step gives the same circulation.
    const double again = nw.gammael(2, 2);
    nwm::calc_circulation(rotor, a);
    EXPECT_EQ(nw.gammael(2, 2), again);
    // Step after step in steady inflow: Gamma = 1/2 V c cl.
    for (int n = 0; n < 3000; ++n) {
        nw.xc = nw.xc_iter;
        nw.yc = nw.yc_iter;
        nw.zc = nw.zc_iter;
        nw.gammaelsteady = nw.gammaelsteady_iter;
        nwm::calc_circulation(rotor, a);
    }
    EXPECT_NEAR(nw.gammael(2, 2), gqs, 1e-9 * gqs);
}

// ---- Coupling with the BEM points ----------------------------------------------------------

TEST_F(Nearwake, InductionReachesEverySection) {
    rotor_type rotor = straight_rotor(2, {0.1, 0.2, 0.3, 0.4, 0.5}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    nwm::refresh_geometry(rotor, a);
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const double wax[3] = {1.0, 2.0, 4.0}, wtan[3] = {0.5, 0.25, -1.0};
    for (int b = 1; b <= 2; ++b)
        for (int i = 1; i <= 3; ++i) {
            nw.w(i, b, 1) = b * wax[i - 1];
            nw.w(i, b, 2) = b * wtan[i - 1];
        }
    // Sections 2..4 take the control points; 1 and 5 are extrapolated.
    const double sax[5] = {0.0, 1.0, 2.0, 4.0, 6.0}, stan[5] = {0.75, 0.5, 0.25, -1.0, -2.25};
    nwm::write_section_induction(rotor, a);
    for (int b = 1; b <= 2; ++b)
        for (int s = 1; s <= 5; ++s) {
            const vec3& v = rotor.blade(b).sec(s).induc_nw_g;
            EXPECT_NEAR(v(1), -b * stan[s - 1], 1e-14);
            EXPECT_NEAR(v(2), -b * sax[s - 1], 1e-14);
            EXPECT_EQ(v(3), 0.0);
        }
    rotor.no_sec_rotation = 0;
    nwm::write_section_induction(rotor, a);
    EXPECT_NEAR(rotor.blade(1).sec(5).induc_nw_g(1), -2.25, 1e-14);
    EXPECT_NEAR(rotor.blade(1).sec(5).induc_nw_g(2), -6.0, 1e-14);
    a.only_axial_nw = 1;
    nwm::write_section_induction(rotor, a);
    EXPECT_EQ(rotor.blade(2).sec(4).induc_nw_g(1), 0.0);
    EXPECT_NEAR(rotor.blade(2).sec(4).induc_nw_g(2), -8.0, 1e-14);

    // The polar inflow: wind plus both inductions less the section's motion.
    rotor.blade(1).sec(3).induc_g = vec3{0.1, -2.0, 0.3};
    nwm::set_section_inflow(rotor);
    const vec3& vl = rotor.blade(1).sec(3).vrel_rp;
    EXPECT_NEAR(vl(1), 0.1 - 0.0 - 2.0 * 3.0, 1e-14);
    EXPECT_NEAR(vl(2), 8.0 - 2.0 - 2.0, 1e-14);
    EXPECT_NEAR(vl(3), 0.3, 1e-14);
}

// ---- Relaxation factor -------------------------------------------------------------------

TEST_F(Nearwake, RelaxationFactorFromItsEstimate) {
    // Four sections: control points 1 and 2. Without wind across the axis
    // and without angle of attack the estimate is g = F pi c (T_i - T_i+1) V / v.
    rotor_type rotor = straight_rotor(1, {0.25, 0.5, 0.75, 1.0}, 10.0);
    nwm::get_induction_nearwake_init(rotor);
    aeinp_type a;
    nwm::refresh_geometry(rotor, a);
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    for (int s = 1; s <= 4; ++s) {
        aero_section_type& sec = rotor.blade(1).sec(s);
        sec.vrel_rp = vec3{-10.0, 0.0, 0.0};  // v = 10 at the tip
        sec.vrel = 20.0;
        sec.alfa = 0.0;
        sec.wsp_g = vec3{0.0, 0.0, 0.0};
    }
    nw.phi.fill(1.0);
    nw.d_x.fill(0.0);
    nw.d_y.fill(0.0);
    const double dt = 0.02, c = 1.0, v = 10.0, vm = 20.0;
    const double ds = (vm + vm) / c * dt;
    const double b1 = 0.3064 * ds, b2 = 0.0439 * ds, b3 = 3.2277 * ds;
    const double f = 1 - 0.5547 / b1 * (1 - std::exp(-b1)) - 0.1828 / b2 * (1 - std::exp(-b2)) -
                     0.2625 / b3 * (1 - std::exp(-b3));
    const double beta1 = v * dt / nw.r_tp(1);
    // T_1 chosen for g = -3 at control point 1; control point 2 gives g = 0.
    const double t1 = -3.0 * v / (f * pi * c * vm);
    nw.d_x(1, 1) = t1 / (1 - std::exp(-beta1));
    nw.relax_factor = 0.0;
    nwm::cal_relax_factor(rotor);
    EXPECT_NEAR(nw.relax_factor, 0.6, 1e-12);
    EXPECT_NEAR(nw.beta(1, 1), beta1, 1e-15);
    // An incoming factor above every candidate stays the start of the maximum.
    nw.relax_factor = 0.7;
    nwm::cal_relax_factor(rotor);
    EXPECT_NEAR(nw.relax_factor, 0.7 + 0.3 * 0.2, 1e-12);
    // g > 1: a candidate above 1, capped.
    nw.d_x(1, 1) = -nw.d_x(1, 1);
    nw.relax_factor = 0.0;
    nwm::cal_relax_factor(rotor);
    EXPECT_EQ(nw.relax_factor, 0.99);
    // No in-plane inflow at the tip: the estimate is no number, the factor 0.99.
    for (int s = 1; s <= 4; ++s) rotor.blade(1).sec(s).vrel_rp = vec3{0.0, 0.0, 0.0};
    nw.relax_factor = 0.0;
    nwm::cal_relax_factor(rotor);
    EXPECT_EQ(nw.relax_factor, 0.99);
    // Every candidate negative (|g| < 1): the safety factor alone.
    for (int s = 1; s <= 4; ++s) rotor.blade(1).sec(s).vrel_rp = vec3{-10.0, 0.0, 0.0};
    nw.d_x.fill(0.0);
    nw.relax_factor = 0.0;
    nwm::cal_relax_factor(rotor);
    EXPECT_DOUBLE_EQ(nw.relax_factor, 0.2);

    // No control point: the incoming factor widened by the safety factor.
    nearwake_type& n = nw;
    n.n_cp = 0;
    n.n_tp = 1;
    n.relax_factor = 0.5;
    nwm::cal_relax_factor(rotor);
    EXPECT_DOUBLE_EQ(n.relax_factor, 0.6);
}

// ---- Update step ---------------------------------------------------------------------------

class NearwakeUpdate : public Nearwake {
protected:
    // Three blades of six sections from 4 to 20 m turning at 2 rad/s in 8 m/s.
    void make(double slope) {
        rotor = straight_rotor(3, {0.2, 0.36, 0.52, 0.68, 0.84, 1.0}, 20.0, 2.0, 8.0, 1.0, slope);
        for (int b = 1; b <= 3; ++b)
            for (int s = 1; s <= 6; ++s) rotor.blade(b).sec(s).induc_g = vec3{0.0, -2.0, 0.0};
        aeroload_calcforces::calc_alfavrel(rotor);
        nwm::get_induction_nearwake_init(rotor);
        rotor.dyn_induc->bem->vinduc_ax = -2.0;
    }
    nearwake_type& nw() { return *rotor.dyn_induc->nearwake; }
    rotor_type rotor;
    aeinp_type a;
};

TEST_F(NearwakeUpdate, ZeroCirculationConvergesInOnePass) {
    make(0.0);
    a.nw_log_output = 1;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().r_rotor_last, 20.0);
    EXPECT_EQ(rotor.dyn_induc->bem->vind_mean_relax, -2.0);
    EXPECT_EQ(log.count("kfw =    0.8000                     NW Iter =   1"), 1);
    for (double v : nw().w) EXPECT_EQ(v, 0.0);

    // Statistics over two steps per line.
    global_vars::global.log_nsteps = 2;
    global_vars::global.log_counter = 1;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().iter_sum, 1.0);
    global_vars::global.log_counter = 2;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(log.count("kfw            0.80000 NW Iterations: Min   1  Mean   1.00  Max   1"), 1);
    EXPECT_EQ(nw().iter_min, 500);
    EXPECT_EQ(nw().iter_max, 0);
    EXPECT_EQ(nw().iter_sum, 0.0);
}

TEST_F(NearwakeUpdate, GeometryFollowsTheRotorRadius) {
    make(2.0 * pi);
    // A small rotor still gets its geometry in the first step.
    rotor.radius = 0.04;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().r_rotor_last, 0.04);
    EXPECT_NEAR(nw().r_bem(6), 0.04, 1e-17);
    rotor.radius = 20.0;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().r_bem(6), 20.0);
    rotor.radius = 20.04;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().r_bem(6), 20.0);
    EXPECT_EQ(nw().r_rotor_last, 20.0);
    rotor.radius = 20.06;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(nw().r_bem(6), 20.06);
    EXPECT_EQ(nw().r_rotor_last, 20.06);
}

TEST_F(NearwakeUpdate, LiftingRotorIsSlowedByItsNearWake) {
    make(2.0 * pi);
    for (int step = 0; step < 40; ++step) nwm::get_induction_nearwake_update(rotor, a, true);
    // Trailed vorticity of a lifting blade slows the flow through the rotor:
    // the near-wake velocity points against the wind, strongest at the tip.
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 6; ++s)
            for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(rotor.blade(b).sec(s).induc_nw_g(c)));
    EXPECT_GT(nw().w(4, 1, 1), nw().w(2, 1, 1));
    EXPECT_GT(nw().w(2, 1, 1), 0.0);
    EXPECT_LT(rotor.blade(1).sec(3).induc_nw_g(2), 0.0);
    EXPECT_EQ(log.count("ERROR"), 0);
    // The sections' angle of attack includes it.
    const aero_section_type& s = rotor.blade(2).sec(4);
    EXPECT_NEAR(s.alfa, std::atan2(8.0 - 2.0 + s.induc_nw_g(2), 2.0 * 20.0 * 0.68 - s.induc_nw_g(1)), 1e-12);
}

TEST_F(NearwakeUpdate, IterationLimitRestoresTheStep) {
    make(2.0 * pi);
    nwm::get_induction_nearwake_update(rotor, a, true);
    const farray<double, 3> w_before = nw().w;
    // A factor of -1 makes every pass jump across the fixed point.
    nw().relax_factor = -1.0;
    nw().relax_recalc = false;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_EQ(log.count(" ERROR: Maximum number of near wake iterations reached"), 1);
    EXPECT_EQ(log.count(" safety factor for relaxation increased to"), 1);
    EXPECT_EQ(log.count(" computed relaxation factor"), 1);
    EXPECT_NEAR(nw().relax_safety_factor, 0.3, 1e-15);
    EXPECT_TRUE(nw().relax_recalc);
    EXPECT_NEAR(nw().relax_factor, -1.0 + 2.0 * 0.1, 1e-15);
    // The step's start is restored: w of the previous step, on every section.
    for (int k = 1; k <= w_before.size(); ++k) EXPECT_EQ(nw().w.data()[k - 1], w_before.data()[k - 1]);
    for (int k = 1; k <= nw().xc.size(); ++k) EXPECT_EQ(nw().xc_iter.data()[k - 1], nw().xc.data()[k - 1]);
    for (int k = 1; k <= nw().gammaelsteady.size(); ++k)
        EXPECT_EQ(nw().gammaelsteady_iter.data()[k - 1], nw().gammaelsteady.data()[k - 1]);

    // A slow iteration sets the refresh request at its 100th pass.
    make(2.0 * pi);
    nwm::get_induction_nearwake_update(rotor, a, true);
    a.nw_log_output = 1;
    nw().relax_factor = 0.99;
    nw().relax_recalc = false;
    for (int b = 1; b <= 3; ++b)
        for (int i = 1; i <= nw().n_cp; ++i) nw().w(i, b, 1) = 2.0;
    nwm::get_induction_nearwake_update(rotor, a, true);
    EXPECT_TRUE(nw().relax_recalc);
    EXPECT_EQ(log.count("Maximum number of near wake iterations"), 1);
    const std::string t = log.text();
    const std::size_t at = t.find("NW Iter = ");
    ASSERT_NE(at, std::string::npos);
    const int passes = std::stoi(t.substr(at + 10, 3));
    EXPECT_GE(passes, 100);
    EXPECT_LT(passes, 500);
}

}  // namespace
