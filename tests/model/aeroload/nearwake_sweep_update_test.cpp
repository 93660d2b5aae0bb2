// The per-step update of the swept-blade near-wake model on test rotors set
// up from stand-in fit tables: the tip test of the geometry set-up, the
// swept blade geometry and its maps, the pairs' regions and sweep ratio, the
// convergence test, the relaxation refresh, the wake angle, the hand-over to
// the sections, the iteration limit, the log lines, and a rotor through the
// induction dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/induction_bem_test_support.h"
#include "tests/model/aeroload/nearwake_sweep_test_support.h"
#include "tests/support/test_files.h"

namespace {

namespace sw = aeroload_induction_nearwake_sweep;
using test_support::captured_log;
using test_support::scratch_dir;

constexpr double pi = 3.141592653589793;

std::shared_ptr<profdata_type> linear_profile(double chord, double slope) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int i = 1; i <= p->nalfa; ++i) p->cl(i) = slope * ((i - 1) * p->dalfa - pi);
    return p;
}

// nb blades, all with sections at the radii r (global z) and the in-plane
// offsets x (global x) of their three-quarter-chord points; the chord points
// along the rotor axis (global y), so the quarter-chord point lies beside
// it along the axis. Rotor and polar frames are the global one: tangential
// x, axial y, radial z. The sections turn at omega (velocity +x) in the
// axial wind u, and their angle of attack is the inflow angle.
rotor_type swept_rotor(int nb, const std::vector<double>& r, const std::vector<double>& x, double omega = 2.0,
                       double u = 8.0) {
    rotor_type rotor;
    rotor.name = "swept";
    rotor.nblades = nb;
    rotor.blade.allocate(nb);
    const int n = static_cast<int>(r.size());
    mat33 id{};
    for (int i = 1; i <= 3; ++i) id(i, i) = 1.0;
    double tip = 0.0;
    for (double v : r) tip = std::max(tip, v);
    rotor.radius = tip;
    for (int b = 1; b <= nb; ++b) {
        rotor_blade_type& bl = rotor.blade(b);
        bl.nsec = n;
        bl.sec.allocate(n);
        for (int j = 1; j <= n; ++j) {
            aero_section_type& s = bl.sec(j);
            const double rj = r[static_cast<std::size_t>(j - 1)];
            s.pos_g = vec3{x[static_cast<std::size_t>(j - 1)], 0.0, rj};
            s.tsg(2, 1) = 1.0;  // chord along the rotor axis
            s.tsg(1, 2) = 1.0;
            s.tsg(3, 3) = 1.0;
            s.tgs = id;
            s.trpg_sec = id;
            s.tgrp_sec = id;
            s.wsp_g = vec3{0.0, u, 0.0};
            s.vel_g = vec3{omega * rj, 0.0, 0.0};
            s.profdata = linear_profile(1.0, 2.0 * pi);
        }
    }
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = n;
    bem.kfw.allocate(n);
    bem.kfw.fill(1.0);
    bem.vinduc_ax = -2.0;
    aeroload_calcforces::calc_alfavrel(rotor);
    return rotor;
}

class NearwakeSweepUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.02;
        global_vars::global.time = 20.0;
        global_vars::global.log_nsteps = 1;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { global_vars::global = global_vars::global_type{}; }
    // Six sections from 4 to 20 m on two straight blades, neutral tables.
    void make(int nb = 2) {
        rotor = swept_rotor(nb, {4, 6, 9, 13, 17, 20}, std::vector<double>(6, 0.0));
        sw::get_induction_nearwake_sweep_init(rotor, sweep_test::neutral_data());
    }
    nearwake_sweep_state_type& s() { return *rotor.dyn_induc->nearwake_sweep; }
    void update(bool newstep = true) { sw::get_induction_nearwake_sweep_update(rotor, a, newstep); }
    scratch_dir dir;
    captured_log log{dir, 97993};
    rotor_type rotor;
    aeinp_type a;
};

TEST_F(NearwakeSweepUpdate, TipMovementDecidesTheGeometrySetUp) {
    make();
    update();
    EXPECT_TRUE(s().geometry_set);
    EXPECT_FALSE(s().tip_changed);
    EXPECT_EQ(s().r_tip(1), 20.0);
    EXPECT_EQ(s().r_tip_old(2), 20.0);
    EXPECT_EQ(s().x_rp_tip_old(2), 0.0);
    const double limit = 0.005 * 20.0;
    aero_section_type& tip2 = rotor.blade(2).sec(6);
    // Blade 2's tip across the rotor plane by exactly the limit: no set-up.
    tip2.pos_g(1) = limit;
    update();
    EXPECT_EQ(s().x_rp_tip(2), limit);
    EXPECT_EQ(s().x_rp_tip_old(2), 0.0);
    // By 0.6 % of blade 1's tip radius: a set-up, and new references.
    tip2.pos_g(1) = 0.006 * 20.0;
    update();
    EXPECT_EQ(s().x_rp_tip_old(2), 0.006 * 20.0);
    // 0.3 % per step: the set-up comes on the second step.
    const double ref = tip2.pos_g(1);
    tip2.pos_g(1) = ref + 0.003 * 20.0;
    update();
    EXPECT_EQ(s().x_rp_tip_old(2), ref);
    tip2.pos_g(1) = ref + 0.006 * 20.0;
    update();
    EXPECT_EQ(s().x_rp_tip_old(2), ref + 0.006 * 20.0);
    // A tip radius that grows by 0.6 %.
    rotor.blade(1).sec(6).pos_g(3) = 20.12;
    update();
    EXPECT_EQ(s().r_tip_old(1), 20.12);
    EXPECT_EQ(s().r_bem(6, 1), 20.12);

    // A tip at radius 0 still gets its geometry in the first update; the
    // radii then do not increase, which stops the run.
    rotor_type zero = swept_rotor(1, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0});
    sw::get_induction_nearwake_sweep_init(zero, sweep_test::neutral_data());
    EXPECT_EXIT(sw::get_induction_nearwake_sweep_update(zero, a, true), ::testing::ExitedWithCode(1),
                "rotor swept do not increase from root to tip");
}

TEST_F(NearwakeSweepUpdate, RotorsTheModelCannotServeStopTheRun) {
    // Fewer than four sections per blade: no two control points for the maps.
    rotor_type three = swept_rotor(2, {4, 10, 20}, {0, 0, 0});
    sw::get_induction_nearwake_sweep_init(three, sweep_test::neutral_data());
    EXPECT_EXIT(sw::get_induction_nearwake_sweep_update(three, a, true), ::testing::ExitedWithCode(1),
                "rotor swept needs at least one blade and four aerodynamic sections per blade");
    // No blade.
    rotor_type none = swept_rotor(0, {4, 10, 15, 20}, {0, 0, 0, 0});
    sw::get_induction_nearwake_sweep_init(none, sweep_test::neutral_data());
    EXPECT_EXIT(sw::get_induction_nearwake_sweep_update(none, a, true), ::testing::ExitedWithCode(1),
                "rotor swept needs at least one blade");
}

TEST_F(NearwakeSweepUpdate, CommitAtANewStepOnly) {
    make();
    update();
    update();
    // Right after the commit the accepted states equal their iterates of the
    // previous step.
    const farray<double, 2> xc_iter = s().xc_iter;
    const double w = s().w(2, 1, 1);
    update();
    for (int k = 1; k <= s().xc.size(); ++k) EXPECT_EQ(s().xc.data()[k - 1], xc_iter.data()[k - 1]);
    EXPECT_EQ(s().w_lasttime(2, 1, 1), w);
    // Without a new step nothing is committed.
    s().w(2, 1, 1) = 123.0;
    update(false);
    EXPECT_NE(s().w_lasttime(2, 1, 1), 123.0);
    const double w2 = s().w(2, 1, 1);
    update(true);
    EXPECT_EQ(s().w_lasttime(2, 1, 1), w2);
}

TEST_F(NearwakeSweepUpdate, BladeGeometryAndMaps) {
    rotor_type r = swept_rotor(1, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0});
    sw::get_induction_nearwake_sweep_init(r, sweep_test::neutral_data());
    nearwake_sweep_state_type& g = *r.dyn_induc->nearwake_sweep;
    sw::set_blade_geometry(r, g);
    const double r_tp[4] = {0.0, 1.4823619097949583, 2.5176380902050415, 4.0};
    const double bemvfac[4] = {0.0, 0.4823619097949583, 0.5176380902050415, 1.0};
    const int rbemint[5] = {2, 2, 2, 3, 3};
    const double rbemfac[5] = {-1.0, 0.0, 1.0, 1.0, 2.0};
    for (int m = 1; m <= 4; ++m) {
        EXPECT_NEAR(g.r_tp(m, 1), r_tp[m - 1], 1e-15) << m;
        EXPECT_EQ(g.bemvint(m, 1), m);
        EXPECT_NEAR(g.bemvfac(m, 1), bemvfac[m - 1], 1e-15) << m;
    }
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(g.rbemint(j, 1), rbemint[j - 1]) << j;
        EXPECT_NEAR(g.rbemfac(j, 1), rbemfac[j - 1], 1e-15) << j;
        EXPECT_EQ(g.r_bem(j, 1), j - 1.0);
        EXPECT_EQ(g.psi_bem(j, 1), 0.0);
        EXPECT_EQ(g.chord_bem(j, 1), 1.0);
        // The quarter-chord point half a chord towards the leading edge, along the axis here.
        EXPECT_EQ(g.pos_rp_14c_bem(2, j, 1), 0.5);
        EXPECT_EQ(g.pos_rp_34c_bem(2, j, 1), 0.0);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.r_cp(k, 1), k);

    // A blade swept across the rotor plane: the azimuth offset, its sign
    // turned with the sections.
    rotor_type bent = swept_rotor(1, {1, 2, 3, 4}, {0.0, -0.5, -1.0, -2.0});
    sw::get_induction_nearwake_sweep_init(bent, sweep_test::neutral_data());
    nearwake_sweep_state_type& h = *bent.dyn_induc->nearwake_sweep;
    sw::set_blade_geometry(bent, h);
    EXPECT_NEAR(h.psi_bem(4, 1), std::atan2(2.0, 4.0), 1e-15);
    EXPECT_NEAR(h.r_bem(4, 1), std::sqrt(20.0), 1e-14);
    EXPECT_NEAR(h.psi_cp(2, 1), std::atan2(1.0, 3.0), 1e-15);
    const double r_tp2 = h.r_tp(2, 1);
    bent.no_sec_rotation = 0;
    sw::set_blade_geometry(bent, h);
    EXPECT_NEAR(h.psi_bem(4, 1), -std::atan2(2.0, 4.0), 1e-15);
    EXPECT_EQ(h.pos_rp_14c_bem(1, 4, 1), 2.0);
    EXPECT_EQ(h.r_tp(2, 1), r_tp2);

    // Radii 0, 1, 2, 4, 4: the radius message for point 3, then the stop.
    rotor_type bad = swept_rotor(1, {0, 1, 2, 4, 4}, {0, 0, 0, 0, 0});
    sw::get_induction_nearwake_sweep_init(bad, sweep_test::neutral_data());
    EXPECT_EXIT(sw::set_blade_geometry(bad, *bad.dyn_induc->nearwake_sweep), ::testing::ExitedWithCode(1),
                "the radii of the aerodynamic sections of rotor swept do not increase from root to tip");
    EXPECT_EQ(log.count(" *** ERROR *** The radius is not mono. increasing at point           3"), 1);
}

TEST_F(NearwakeSweepUpdate, PairRegionsAndSweepRatio) {
    EXPECT_EQ(sw::wrap_azimuth(pi), -pi);
    EXPECT_EQ(sw::wrap_azimuth(-pi), -pi);
    EXPECT_NEAR(sw::wrap_azimuth(1.5 * pi), -0.5 * pi, 1e-15);
    struct pair_case {
        double e, dpsi;
        int region;
        double x, sweep;
        int warning;  // 0 none, 1 upper, 2 lower
    };
    const double e = 0.2, den_out = 1.5 * e - e * e;        // outboard
    const double ei = -0.25, xi = ei / (ei - 1.0), den_in = xi * xi - 1.5 * xi;  // inboard, x = 0.2
    const std::vector<pair_case> cases = {
        {e, 0.5 * den_out, 1, e, 0.5, 0},    {e, -0.5 * den_out, 1, e, -0.5, 0},
        {e, 1.7 * den_out, 1, e, 1.0, 1},    {e, -1.7 * den_out, 1, e, -1.0, 2},
        {ei, 0.0, -2, xi, 0.0, 0},           {ei, -0.1, -1, xi, -0.1 / den_in, 0},
        {ei, 0.1, -2, xi, 0.1 / den_in, 0},  {ei, 1.7 * den_in, -1, xi, 1.0, 1},  // den_in < 0: dpsi < 0
    };
    for (const pair_case& c : cases) {
        const int before1 = log.count("Too large sweep angle. Checkpoint 1.1");
        const int before2 = log.count("Too large sweep angle. Checkpoint 1.2");
        double x = 0.0, sweep = 0.0;
        EXPECT_EQ(sw::classify_pair(c.e, c.dpsi, x, sweep), c.region) << c.e << " " << c.dpsi;
        EXPECT_NEAR(x, c.x, 1e-15);
        EXPECT_NEAR(sweep, c.sweep, 1e-12);
        EXPECT_EQ(log.count("Too large sweep angle. Checkpoint 1.1") - before1, c.warning == 1 ? 1 : 0);
        EXPECT_EQ(log.count("Too large sweep angle. Checkpoint 1.2") - before2, c.warning == 2 ? 1 : 0);
    }
    EXPECT_EQ(log.count(" *** WARNING *** in Near Wake! Too large sweep angle. Checkpoint 1.1"), 2);
}

TEST_F(NearwakeSweepUpdate, ConvergenceTest) {
    EXPECT_FALSE(sw::pass_converged(1.0e-6, 3));
    EXPECT_TRUE(sw::pass_converged(0.99e-6, 3));
    EXPECT_FALSE(sw::pass_converged(std::numeric_limits<double>::quiet_NaN(), 499));
    EXPECT_TRUE(sw::pass_converged(std::numeric_limits<double>::quiet_NaN(), 500));
    EXPECT_TRUE(sw::pass_converged(1.0, 500));
}

TEST_F(NearwakeSweepUpdate, RelaxationRefreshOnATenPercentChange) {
    make();
    update();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    EXPECT_EQ(bem.vind_mean_relax, -2.0);
    struct refresh_case {
        double u_ref, u;
        bool flag, refreshed;
    };
    for (const refresh_case& c : {refresh_case{1.0, 1.1, false, true}, refresh_case{1.0, 1.099, false, false},
                                  refresh_case{1.0, 1.05, true, true}, refresh_case{0.0, 0.0, false, false}}) {
        bem.vind_mean_relax = c.u_ref;
        bem.vinduc_ax = c.u;
        s().relax_recalc = c.flag;
        s().relax_factor = 0.55;
        update();
        EXPECT_EQ(bem.vind_mean_relax, c.refreshed ? c.u : c.u_ref) << c.u;
        EXPECT_EQ(s().relax_factor != 0.55, c.refreshed) << c.u;
        EXPECT_FALSE(s().relax_recalc);
    }
}

TEST_F(NearwakeSweepUpdate, WakeAngleFoldedIntoAQuarterTurn) {
    make();
    // Inflow at 120 degrees in the plane of the tangential and axial axes.
    for (int b = 1; b <= 2; ++b)
        for (int j = 1; j <= 6; ++j) {
            aero_section_type& sec = rotor.blade(b).sec(j);
            sec.wsp_g = vec3{10.0 * std::cos(2.0 * pi / 3.0), 10.0 * std::sin(2.0 * pi / 3.0), 0.0};
            sec.vel_g = vec3{0.0, 0.0, 0.0};
        }
    aeroload_calcforces::calc_alfavrel(rotor);
    update();
    for (int m = 1; m <= 5; ++m) {
        EXPECT_NEAR(s().ang_tilt_local(m, 1), pi / 3.0, 1e-12);
        EXPECT_NEAR(s().cos_tilt_local(m, 1), 0.5, 1e-12);       // -v_t / |v|
        EXPECT_NEAR(s().sin_tilt_local(m, 1), std::sqrt(0.75), 1e-12);
        EXPECT_NEAR(s().beta(m, 1), 0.02 * 10.0 / s().r_tp(m, 1), 1e-12);
    }
}

TEST_F(NearwakeSweepUpdate, HandOverToTheSections) {
    make(1);
    update();
    nearwake_sweep_state_type& g = s();
    // Both control points around section 3 (control points 1 and 2) carry
    // the same induction; the bound vortex 1 across the blade.
    g.w.fill(0.0);
    g.w_bound_rp_save.fill(0.0);
    for (int k = 1; k <= 4; ++k) {
        g.w(k, 1, 1) = 2.0;
        g.w(k, 1, 2) = 1.0;
        g.w_bound_rp_save(1, k, 1) = 1.0;
        g.w_bound_rp_save(3, k, 1) = 0.25;
    }
    struct hand_case {
        int only_axial, flag;
        double v1;
    };
    for (const hand_case& c : {hand_case{0, 1, -1.0}, hand_case{0, 0, 1.0}, hand_case{1, 1, 1.0}, hand_case{1, 0, -1.0}}) {
        a.only_axial_nw = c.only_axial;
        rotor.no_sec_rotation = c.flag;
        sw::write_section_induction(rotor, a, g);
        for (int j = 1; j <= 6; ++j) {
            const vec3& v = rotor.blade(1).sec(j).induc_nw_g;
            EXPECT_NEAR(v(1), c.v1, 1e-14) << c.only_axial << c.flag;
            EXPECT_NEAR(v(2), -2.0, 1e-14);
            EXPECT_NEAR(v(3), 0.25, 1e-14);
        }
    }
}

TEST_F(NearwakeSweepUpdate, IterationLimitRestoresTheStep) {
    make();
    update();
    const farray<double, 3> w_start = s().w;
    s().relax_factor = -1.0;  // every pass jumps across the fixed point
    s().relax_recalc = false;
    update();
    EXPECT_EQ(log.count(" ERROR: Maximum number of near wake iterations reached"), 1);
    EXPECT_EQ(log.count(" safety factor for relaxation increased to"), 1);
    EXPECT_EQ(log.count(" computed relaxation factor"), 1);
    EXPECT_NEAR(s().relax_safety, 0.3, 1e-15);
    EXPECT_NEAR(s().relax_factor, -0.8, 1e-15);
    EXPECT_TRUE(s().relax_recalc);
    for (int k = 1; k <= w_start.size(); ++k) EXPECT_EQ(s().w.data()[k - 1], w_start.data()[k - 1]);
    for (int k = 1; k <= s().xw.size(); ++k) EXPECT_EQ(s().xw_iter.data()[k - 1], s().xw.data()[k - 1]);
}

TEST_F(NearwakeSweepUpdate, IterationReportLines) {
    using aeroload_induction_nearwake::log_iteration_report;
    int mn = 500, mx = 0;
    double sum = 0.0;
    global_vars::global.log_nsteps = 1;
    log_iteration_report(1, 0.8, 5, mn, mx, sum);
    EXPECT_EQ(log.count("kfw =    0.8000                     NW Iter =   5"), 1);
    log_iteration_report(0, 0.8, 5, mn, mx, sum);
    EXPECT_EQ(log.count("kfw"), 1);
    EXPECT_EQ(mn, 500);
    global_vars::global.log_nsteps = 4;
    const int passes[4] = {3, 7, 4, 4};
    for (int k = 1; k <= 4; ++k) {
        global_vars::global.log_counter = k;
        log_iteration_report(1, 0.8, passes[k - 1], mn, mx, sum);
    }
    EXPECT_EQ(log.count("kfw            0.80000 NW Iterations: Min   3  Mean   4.50  Max   7"), 1);
    EXPECT_EQ(mn, 500);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(sum, 0.0);
    // Equal counts give that count as the mean.
    for (int k = 1; k <= 4; ++k) {
        global_vars::global.log_counter = k;
        log_iteration_report(1, 0.8, 6, mn, mx, sum);
    }
    EXPECT_EQ(log.count("Min   6  Mean   6.00  Max   6"), 1);
}

// A rotor of the BEM tests (three blades in the rotor plane, lifting
// sections) through the induction dispatch after 10 s, with the swept-blade
// model on stand-in tables.
TEST_F(NearwakeSweepUpdate, RotorThroughTheDispatchAfterTenSeconds) {
    rotor = bem_test::straight_rotor({0.0, 2 * pi / 3, 4 * pi / 3}, {3, 6, 10, 14, 17, 19, 20}, {1, 1, 1, 1, 1, 1, 1},
                                     20.0);
    for (int b = 1; b <= 3; ++b)
        for (int j = 1; j <= 7; ++j) {
            rotor.blade(b).sec(j).profdata = linear_profile(1.0, 2.0 * pi);
            const vec3 p = rotor.blade(b).sec(j).pos_g;
            // Turning at 1 rad/s about the rotor axis (global y).
            rotor.blade(b).sec(j).vel_g = vec3{p(3), 0.0, -p(1)};
            rotor.blade(b).sec(j).wsp_g = vec3{0.0, 8.0, 0.0};
        }
    rotor.omega_r(2) = 1.0;
    a.induction_method = 2;
    a.nw_sweep = true;
    a.nw_log_output = 1;
    aeroload_induction_bem::get_induction_bem_init(rotor, a);
    aeroload_induction_bem::get_induction_bem_post_init(rotor, a);
    sw::get_induction_nearwake_sweep_init(rotor, sweep_test::neutral_data());
    bem_test::axial_wind(rotor, 8.0);
    vec3 vinf{0.0, 8.0, 0.0};
    for (double t : {9.98, 10.0, 10.02, 10.04, 10.06}) {
        global_vars::global.time = t;
        aeroload_induction_calls::get_induction(rotor, a, vinf, true);
    }
    EXPECT_EQ(log.count("NW Iter ="), 3);  // after 10 s only
    EXPECT_EQ(log.count("not available"), 0);
    for (int b = 1; b <= 3; ++b)
        for (int j = 1; j <= 7; ++j)
            for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(rotor.blade(b).sec(j).induc_nw_g(c))) << b << j << c;
    EXPECT_TRUE(s().geometry_set);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

}  // namespace
