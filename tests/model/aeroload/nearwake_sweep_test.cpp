// The swept-blade near-wake model around its update step: the fit tables of
// this build and the refusal of the model while they are incomplete, the
// state of a rotor set up from a complete stand-in data set, the decay
// factors, the relaxation with its residual, the curved bound vortex, the
// influence coefficients of the first two trailed layers and the
// relaxation factor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/nearwake_sweep_test_support.h"
#include "tests/support/test_files.h"

namespace {

namespace sw = aeroload_induction_nearwake_sweep;
using test_support::captured_log;
using test_support::scratch_dir;

constexpr double pi = 3.141592653589793;
const double nan = std::numeric_limits<double>::quiet_NaN();

using sweep_test::stand_in_data;

std::shared_ptr<profdata_type> profile(double chord) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    return p;
}

// A rotor of nb blades whose BEM state has n points and KFW of 1.
rotor_type bem_rotor(int nb, int n) {
    rotor_type rotor;
    rotor.name = "sweep1";
    rotor.nblades = nb;
    rotor.blade.allocate(nb);
    for (int b = 1; b <= nb; ++b) {
        rotor.blade(b).nsec = n;
        rotor.blade(b).sec.allocate(n);
        for (int s = 1; s <= n; ++s) rotor.blade(b).sec(s).profdata = profile(1.0);
    }
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    rotor.dyn_induc->bem->nrad = n;
    rotor.dyn_induc->bem->kfw.allocate(n > 0 ? n : 0);
    rotor.dyn_induc->bem->kfw.fill(1.0);
    return rotor;
}

// Within one unit in the last place.
void expect_ulp(double got, double want) {
    EXPECT_TRUE(got == want || std::nextafter(got, want) == want) << got << " vs " << want;
}

class NearwakeSweep : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.02;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { global_vars::global = global_vars::global_type{}; }
    scratch_dir dir;
    captured_log log{dir, 97991};
};

// ---- Fit tables and the refusal ----------------------------------------------------------

TEST_F(NearwakeSweep, FitTablesOfThisBuildHoldTheKnownValuesOnly) {
    const inf_coeff_data_type& d = sw::inf_coeff_data();
    EXPECT_FALSE(d.complete());
    EXPECT_EQ(d.missing(), 1010);
    const double first[5] = {-30.26299531477237, 14.14434276249343, 9.116651882630487, -10.950183308662474,
                             -5.725805519355044};
    const double last[5] = {-0.6412762098361334, -1.1843151666953764, -1.5671077157494393, -0.7046139014274481,
                            -0.7734640616441337};
    for (int t = 1; t <= 5; ++t) {
        EXPECT_EQ(d.table(t)(1, 1, 1), first[t - 1]);
        EXPECT_EQ(d.table(t)(5, 6, 7), last[t - 1]);
        EXPECT_TRUE(d.given(t)(1, 1, 1));
        EXPECT_TRUE(d.given(t)(5, 6, 7));
        EXPECT_FALSE(d.given(t)(2, 2, 2));
    }
    // The sample rows of the axial table of region 1.
    EXPECT_EQ(d.table(1)(5, 1, 1), -1.8728116958290817);
    EXPECT_EQ(d.table(1)(3, 6, 1), 0.03179705034576118);
    EXPECT_EQ(d.table(1)(4, 1, 7), 27.444677497671933);
    EXPECT_EQ(d.table(5)(5, 1, 1), 1.6494928926108356);
    EXPECT_TRUE(stand_in_data().complete());
}

TEST_F(NearwakeSweep, IncompleteFitTablesRefuseTheModel) {
    rotor_type rotor = bem_rotor(3, 5);
    EXPECT_EXIT(sw::get_induction_nearwake_sweep_init(rotor), ::testing::ExitedWithCode(1),
                "\\*\\*\\* ERROR \\*\\*\\* The swept-blade near-wake model \\(nw_sweep 1\\) of rotor sweep1 is not "
                "available in this build: the fit coefficients of the first two trailed-vortex layers are missing");
    // One missing value is enough.
    inf_coeff_data_type d = stand_in_data();
    d.given(3)(2, 4, 6) = false;
    EXPECT_EXIT(sw::get_induction_nearwake_sweep_init(rotor, d), ::testing::ExitedWithCode(1), "nw_sweep 1");
}

// ---- State -------------------------------------------------------------------------------

TEST_F(NearwakeSweep, InitialisationSizesAndStartValues) {
    const inf_coeff_data_type d = stand_in_data();
    rotor_type rotor = bem_rotor(3, 3);
    sw::get_induction_nearwake_sweep_init(rotor, d);
    ASSERT_TRUE(rotor.dyn_induc->nearwake_sweep);
    const nearwake_sweep_state_type& s = *rotor.dyn_induc->nearwake_sweep;
    EXPECT_EQ(s.n_cp, 1);
    EXPECT_EQ(s.n_tp, 2);
    EXPECT_EQ(s.gammael.lbound(1), 0);
    EXPECT_EQ(s.gammael.ubound(1), 2);
    EXPECT_EQ(s.gammael.size(2), 3);
    EXPECT_EQ(s.gammaelsteady.size(), 9);
    EXPECT_EQ(s.xw.size(1), 2);
    EXPECT_EQ(s.xw.size(2), 1);
    EXPECT_EQ(s.xw.size(3), 3);
    EXPECT_EQ(s.xw.size(4), 2);
    EXPECT_EQ(s.a_ary_7_matrix_ax.size(1), 7);
    EXPECT_EQ(s.a_ary_7_matrix_ax.size(), 7 * 2 * 1 * 3);
    EXPECT_EQ(s.pos_rp_14c_bem.size(), 3 * 3 * 3);
    EXPECT_EQ(s.akima_x_r_coef.size(), 4 * 3);
    EXPECT_EQ(s.w_bound_fac_matrix_x.size(), 1 * 1 * 3);
    EXPECT_EQ(s.hr_region.size(), 2 * 1 * 3);
    for (const farray<double, 3>* a : {&s.w, &s.w_lasttime})
        for (double v : *a) EXPECT_EQ(v, 0.0);
    for (double v : s.xw_iter) EXPECT_EQ(v, 0.0);
    for (double v : s.r_tip_old) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s.relax_safety, 0.2);
    EXPECT_EQ(s.relax_factor, 0.0);
    EXPECT_FALSE(s.relax_recalc);
    EXPECT_FALSE(s.tip_changed);
    EXPECT_EQ(s.decay_a1, 1.359);
    EXPECT_EQ(s.decay_b1, 1.0);
    EXPECT_EQ(s.decay_a2, 0.359);
    EXPECT_EQ(s.decay_b2, 4.0);
    EXPECT_EQ(s.decay_a1 / s.decay_b1 - s.decay_a2 / s.decay_b2, 1.26925);
    EXPECT_EQ(s.nw_iter_min, 500);
    EXPECT_EQ(s.nw_iter_max, 0);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(rotor.dyn_induc->bem->kfw(j), 0.8);
    EXPECT_EQ(s.inf_coeff_mat_ax_reg1(2, 3, 4), d.table(1)(2, 3, 4));
    EXPECT_EQ(s.inf_coeff_mat_tan_regm(5, 6, 7), d.table(5)(5, 6, 7));

    // Two rotors hold the same tables; a second set-up starts afresh.
    rotor_type other = bem_rotor(2, 4);
    sw::get_induction_nearwake_sweep_init(other, d);
    EXPECT_EQ(other.dyn_induc->nearwake_sweep->inf_coeff_mat_ax_regm2, s.inf_coeff_mat_ax_regm2);
    rotor.dyn_induc->nearwake_sweep->w(1, 2, 1) = 5.0;
    rotor.dyn_induc->bem->kfw(2) = 0.1;
    sw::get_induction_nearwake_sweep_init(rotor, d);
    EXPECT_EQ(rotor.dyn_induc->nearwake_sweep->w(1, 2, 1), 0.0);
    EXPECT_EQ(rotor.dyn_induc->bem->kfw(2), 0.8);

    // Small counts give empty dimensions, never negative ones.
    struct size_case {
        int nb, n, gammael, beta, xw, spline;
    };
    for (const size_case& c : {size_case{3, 2, 6, 3, 0, 2}, size_case{3, 1, 3, 0, 0, 1}, size_case{3, 0, 0, 0, 0, 0},
                               size_case{0, 4, 0, 0, 0, 4}}) {
        rotor_type r = bem_rotor(c.nb, c.n);
        sw::get_induction_nearwake_sweep_init(r, d);
        const nearwake_sweep_state_type& t = *r.dyn_induc->nearwake_sweep;
        EXPECT_EQ(t.n_cp, c.n - 2);
        EXPECT_EQ(t.n_tp, c.n - 1);
        EXPECT_EQ(t.gammael.size(), c.gammael) << c.n;
        EXPECT_EQ(t.beta.size(), c.beta) << c.n;
        EXPECT_EQ(t.xw.size(), c.xw) << c.n;
        EXPECT_EQ(t.akima_x_r_break.size(), c.spline) << c.n;
        EXPECT_EQ(t.inf_coeff_mat_tan_reg1(1, 1, 1), d.table(4)(1, 1, 1));
        for (double v : r.dyn_induc->bem->kfw) EXPECT_EQ(v, 0.8);
    }
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(log.text().find("ERROR"), std::string::npos);
}

// ---- Decay factors -----------------------------------------------------------------------

TEST_F(NearwakeSweep, DecayFactorsOfOneAndTwoTerms) {
    // The worked element: e = exp(-0.2).
    {
        const double beta = 0.1, phi = 0.5, dx = 2.0, xw[2] = {1.0, -3.0};
        double xd[2] = {0, 0}, fx = 0.0;
        sw::cal_xw_dec_facx(1, 1, 1, &beta, &phi, &dx, xw, xd, &fx);
        expect_ulp(fx, 0.18126924692201818);
        expect_ulp(xd[0], 0.8187307530779818);
        expect_ulp(xd[1], -2.4561922592339456);
    }
    struct decay_case {
        double beta, phi, e1, e2;
    };
    const std::vector<decay_case> cases = {
        {0.0, 0.7, 1.0, 1.0},                       // no angle travelled: no decay
        {0.0, 0.0, 1.0, 1.0},                       // ... also over a zero decay-angle scale
        {2.0, 0.0, 0.0, 0.0},                       // any angle over a zero scale: full decay
        {1.0, 1.0, std::exp(-1.0), std::exp(-4.0)}, // ratio 1
        {900.0, 1.0, 0.0, 0.0},
    };
    for (const decay_case& c : cases) {
        // One blade, two trailing points, one control point, the same values at both.
        const std::vector<double> beta = {c.beta, c.beta}, phi = {c.phi, c.phi}, dx = {1.0, 3.0}, dy = {1.0, 0.5},
                                  xw = {1.0, 2.0, 3.0, 4.0}, yw = {5.0, 6.0, 7.0, 8.0};
        std::vector<double> xd(4, -9.0), yd(4, -9.0), fx(2, -9.0), fy(2, -9.0);
        sw::cal_xw_yw_dec_facxy(1, 2, 1, beta.data(), phi.data(), dx.data(), dy.data(), xw.data(), yw.data(), xd.data(),
                                yd.data(), fx.data(), fy.data());
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(fx[k], (1.0 - c.e1) * dx[k] * c.phi, 1e-15) << c.beta << " " << c.phi;
            EXPECT_NEAR(fy[k], (c.e2 - 1.0) * dy[k] * c.phi, 1e-15);
            EXPECT_FALSE(std::isnan(fx[k]));
        }
        for (int e = 0; e < 4; ++e) {
            EXPECT_NEAR(xd[e], xw[e] * c.e1, 1e-15);
            EXPECT_NEAR(yd[e], yw[e] * c.e2, 1e-15);
        }
        std::vector<double> xd1(4, -9.0), fx1(2, -9.0);
        sw::cal_xw_dec_facx(1, 2, 1, beta.data(), phi.data(), dx.data(), xw.data(), xd1.data(), fx1.data());
        EXPECT_EQ(xd1, xd);
        EXPECT_EQ(fx1, fx);
    }
    // Ratio 1 with unit amplitudes and scale.
    const double one = 1.0;
    double xw2[2] = {0, 0}, yw2[2] = {0, 0}, xd[2], yd[2], fx, fy;
    sw::cal_xw_yw_dec_facxy(1, 1, 1, &one, &one, &one, &one, xw2, yw2, xd, yd, &fx, &fy);
    EXPECT_NEAR(fx, 0.63212, 1e-5);
    EXPECT_NEAR(fy, -0.98168, 1e-5);
    // No blade, no trailing point or no control point: nothing is written.
    double out[2] = {-9.0, -9.0}, f = -9.0;
    sw::cal_xw_dec_facx(0, 1, 1, &one, &one, &one, xw2, out, &f);
    sw::cal_xw_dec_facx(1, 0, 1, &one, &one, &one, xw2, out, &f);
    sw::cal_xw_dec_facx(1, 1, -1, &one, &one, &one, xw2, out, &f);
    EXPECT_EQ(out[0], -9.0);
    EXPECT_EQ(f, -9.0);
}

// ---- Relaxation and residual -----------------------------------------------------------

TEST_F(NearwakeSweep, RelaxationAndLargestAxialChange) {
    // Two control points, one blade: w (cp, blade, component).
    const std::vector<double> w = {1.0, 2.0, 10.0, 20.0};
    struct res_case {
        double r;
        std::vector<double> in, out;
        double res;
    };
    const std::vector<res_case> cases = {
        {0.0, {1.5, 1.0, 10.0, 20.0}, {1.5, 1.0, 10.0, 20.0}, 1.0},    // the pass itself: (2 - 1)^2
        {1.0, {7.0, 8.0, 9.0, 9.0}, {1.0, 2.0, 10.0, 20.0}, 0.0},      // a copy of w
        {0.5, {1.0, 2.0, 14.0, 28.0}, {1.0, 2.0, 12.0, 24.0}, 0.0},    // a tangential change only
        {0.0, {1.001, 1.999, 10.0, 20.0}, {1.001, 1.999, 10.0, 20.0}, 1e-6},
    };
    for (const res_case& c : cases) {
        std::vector<double> wi = c.in;
        double res = -1.0;
        sw::cal_resmax(1, 2, c.r, w.data(), wi.data(), res);
        for (int e = 0; e < 4; ++e) EXPECT_NEAR(wi[e], c.out[e], 1e-12) << c.r;
        EXPECT_NEAR(res, c.res, 1e-12 * (1.0 + c.res) + 1e-18) << c.r;
    }
    // An axial change that is no number makes the residual no number, so the
    // caller's "below 1e-6" test fails.
    std::vector<double> wi = {nan, 1.0, 10.0, 20.0};
    double res = 0.0;
    sw::cal_resmax(1, 2, 0.0, w.data(), wi.data(), res);
    EXPECT_TRUE(std::isnan(res));
    EXPECT_FALSE(res < 1e-6);
    // No blades or no control points: residual 0, nothing touched.
    std::vector<double> keep = {3.0, 3.0, 3.0, 3.0};
    sw::cal_resmax(0, 2, 0.3, w.data(), keep.data(), res);
    EXPECT_EQ(res, 0.0);
    sw::cal_resmax(1, 0, 0.3, w.data(), keep.data(), res);
    EXPECT_EQ(res, 0.0);
    EXPECT_EQ(keep, std::vector<double>(4, 3.0));
}

// ---- Curved bound vortex ---------------------------------------------------------------

TEST_F(NearwakeSweep, BoundVortexOfEachBladeOnItsOwnControlPoints) {
    // Two blades, three control points (four trailing points).
    const int nb = 2, ncp = 3, ntp = 4;
    std::vector<double> fx(ncp * ncp * nb), fy(ncp * ncp * nb), fz(ncp * ncp * nb);
    for (std::size_t e = 0; e < fx.size(); ++e) {
        fx[e] = 1.0 + e;
        fy[e] = -0.5 * e;
        fz[e] = 0.25 * e * e;
    }
    std::vector<double> gammael((ntp + 1) * nb, 0.0);
    gammael[sw::at_gamma(2, 2, ntp)] = 3.0;                // only element 2 of blade 2
    gammael[sw::at_gamma(0, 1, ntp)] = 99.0;               // the ends take no part
    gammael[sw::at_gamma(ntp, 2, ntp)] = 99.0;
    std::vector<double> out(3 * ncp * nb, -9.0);
    sw::cal_w_bound_3d(nb, ntp, ncp, fx.data(), fy.data(), fz.data(), gammael.data(), out.data());
    for (int i = 1; i <= ncp; ++i) {
        const std::size_t f = static_cast<std::size_t>(1 + ncp * ((i - 1) + ncp * 1));  // element 2, point i, blade 2
        EXPECT_EQ(out[3 * ((i - 1) + ncp * 1) + 0], fx[f] * 3.0);
        EXPECT_EQ(out[3 * ((i - 1) + ncp * 1) + 1], fy[f] * 3.0);
        EXPECT_EQ(out[3 * ((i - 1) + ncp * 1) + 2], fz[f] * 3.0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * (i - 1) + c], 0.0);  // blade 1 has no circulation
    }
    std::vector<double> keep(3 * ncp * nb, -9.0);
    sw::cal_w_bound_3d(0, ntp, ncp, fx.data(), fy.data(), fz.data(), gammael.data(), keep.data());
    sw::cal_w_bound_3d(nb, ntp, 0, fx.data(), fy.data(), fz.data(), gammael.data(), keep.data());
    EXPECT_EQ(keep, std::vector<double>(3 * ncp * nb, -9.0));
}

// ---- Influence coefficients of the first two layers -------------------------------------

TEST_F(NearwakeSweep, InfluenceCoefficientsByHornersRule) {
    const inf_coeff_data_type& real = sw::inf_coeff_data();
    double a[7];
    sw::cal_first_two_layers_inf_coeff_trans(real.table(1).data(), 0.0, 0.0, a);
    EXPECT_EQ(a[0], 0.0002913236770144271);
    sw::cal_first_two_layers_inf_coeff_trans(real.table(1).data(), 0.0, 1.0, a);
    EXPECT_EQ(a[0], 0.02826306220929741);
    sw::cal_first_two_layers_inf_coeff_trans(real.table(1).data(), 0.0, -1.0, a);
    EXPECT_EQ(a[0], -0.06558606446197197);
    sw::cal_first_two_layers_inf_coeff_trans(real.table(1).data(), 0.0, 0.0, a);
    EXPECT_EQ(a[6], -0.6412762098361334);
    // A zero table gives seven zeros, and the rational fit then 1.
    const inf_coeff_table_type zero{};
    sw::cal_first_two_layers_inf_coeff_trans(zero.data(), 0.4, -0.3, a);
    for (double v : a) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(aeroload_tools::polyval_44(std::span<const double>(a, 7), 0.7), 1.0);
    // The closed form of the stand-in table at one point.
    const inf_coeff_data_type d = stand_in_data();
    const double x = 0.3, s = -0.6;
    sw::cal_first_two_layers_inf_coeff_trans(d.table(2).data(), x, s, a);
    for (int i = 1; i <= 7; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= 6; ++j)
            for (int k = 1; k <= 5; ++k) sum += d.table(2)(k, j, i) * std::pow(s, 5 - k) * std::pow(x, 6 - j);
        EXPECT_NEAR(a[i - 1], sum, 1e-13) << i;
    }
}

// ---- Relaxation factor --------------------------------------------------------------------

TEST_F(NearwakeSweep, MeanLagResponseOfTheStep) {
    struct lag_case {
        double s, phi;
    };
    for (const lag_case& c : {lag_case{1.0, 0.26528}, lag_case{10.0, 0.67133}, lag_case{100.0, 0.93996}})
        EXPECT_NEAR(aeroload_induction_nearwake::mean_lag_response(c.s), c.phi, 5e-6) << c.s;
}

TEST_F(NearwakeSweep, RelaxationFactorFromItsEstimate) {
    // One blade of four sections: control points 1 and 2, trailing points
    // 1..3 at radii 1, 2, 3 between sections m and m + 1.
    rotor_type rotor = bem_rotor(1, 4);
    sw::get_induction_nearwake_sweep_init(rotor, stand_in_data());
    nearwake_sweep_state_type& s = *rotor.dyn_induc->nearwake_sweep;
    for (int m = 1; m <= 3; ++m) {
        s.bemvint(m, 1) = m;
        s.bemvfac(m, 1) = 0.0;
        s.r_tp(m, 1) = m;
    }
    for (int j = 1; j <= 4; ++j) {
        aero_section_type& sec = rotor.blade(1).sec(j);
        sec.vrel_rp = vec3{-10.0, 0.0, 0.0};
        sec.vrel = 20.0;
        sec.alfa = 0.0;
    }
    s.phi_ip.fill(1.0);
    s.d_x.fill(0.0);
    s.d_y.fill(0.0);
    s.beta.fill(-1.0);
    // Without wind across the axis or angle of attack g = Phi pi c (T_c - T_c+1) V / v.
    const double dt = 0.02, v = 10.0, vm = 20.0, c = 1.0;
    const double phi = aeroload_induction_nearwake::mean_lag_response(2.0 * vm / c * dt);
    const double beta1 = v * dt / 1.0;
    auto set_g = [&](double g) {
        // T(1) of control point 1 chosen for g; control point 2 gives g = 0.
        s.d_x(1, 1, 1) = g * v / (phi * pi * c * vm) / (1.0 - std::exp(-beta1));
    };
    struct g_case {
        double g, entry, safety, result;
    };
    const std::vector<g_case> cases = {
        {0.0, 0.0, 0.2, 0.2},          // candidates -1: the safety factor alone
        {0.5, 0.0, 0.2, 0.2},          // candidate -3
        {-3.0, 0.0, 0.2, 0.6},         // candidate 0.5, widened
        {-3.0, 0.7, 0.2, 0.76},        // the entry value above every candidate stays
        {3.0, 0.0, 0.2, 0.99},         // a candidate above 1, capped
        {0.0, 0.3, 1.0, 0.99},         // safety 1
    };
    for (const g_case& k : cases) {
        set_g(k.g);
        s.relax_factor = k.entry;
        s.relax_safety = k.safety;
        sw::cal_relax_factor(rotor);
        EXPECT_NEAR(s.relax_factor, k.result, 1e-12) << k.g;
        EXPECT_NEAR(s.beta(1, 1), beta1, 1e-15);
        EXPECT_NEAR(s.beta(3, 1), v * dt / 3.0, 1e-15);
    }
    // No in-plane inflow at the tip: no number, stored as 0.99.
    for (int j = 1; j <= 4; ++j) rotor.blade(1).sec(j).vrel_rp = vec3{0.0, 0.0, 0.0};
    s.relax_factor = 0.0;
    s.relax_safety = 0.2;
    sw::cal_relax_factor(rotor);
    EXPECT_EQ(s.relax_factor, 0.99);
    // No control point: the entry value widened; BETA still refreshed.
    s.n_cp = 0;
    s.relax_factor = 0.5;
    for (int j = 1; j <= 4; ++j) rotor.blade(1).sec(j).vrel_rp = vec3{0.0, 6.0, 0.0};
    sw::cal_relax_factor(rotor);
    EXPECT_DOUBLE_EQ(s.relax_factor, 0.6);
    EXPECT_NEAR(s.beta(2, 1), 6.0 * dt / 2.0, 1e-15);
}

}  // namespace
