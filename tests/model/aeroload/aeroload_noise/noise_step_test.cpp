// The stages of the noise computation step on prepared noise states: the
// time gate, the section state and observer geometry, the source blocks
// (their parameters, floors and the source-model calls, checked against the
// models called here with the arguments worked out by hand), the sums and
// levels, and the output rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/tip_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/aeroload_noise/noise_step_support.h"
#include "units.h"

namespace {

namespace an = aeroload_noise;
namespace lt = loading_thickness_noise_model;
using an::tanid;
using an::tanod;
using noise_step::lines_of;

class NoiseStep : public noise_step::StepTest {};

// A-weighting of IEC 61672-1 at f (Hz), dB: the closed form, independent of
// the level routines.
double a_weight(double f) {
    const double f2 = f * f;
    const double ra = 12194.0 * 12194.0 * f2 * f2 /
                      ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return 20.0 * std::log10(ra) + 2.0;
}

// A source block leaves 4 pi times the model's spectrum in its slot.
void expect_four_pi_times(const std::vector<double>& model, int b, int s, int k, int o) {
    ASSERT_GT(*std::max_element(model.begin(), model.end()), 0.0);
    for (std::size_t f = 0; f < model.size(); ++f) {
        ASSERT_TRUE(std::isfinite(model[f]) && model[f] >= 0.0) << f << " " << model[f];
        EXPECT_DOUBLE_EQ(an::psd_sct(static_cast<int>(f) + 1, b, s, k, o), 2.0 * an::twopi * model[f]) << f;
    }
}

// ---- Step gate -------------------------------------------------------------------

// noise_deltat 0.1 s with a time step of 0.02 s: the first request only
// clears the wait, the next computes, then every fifth time step.
TEST_F(NoiseStep, GateSequence) {
    tanid.noise_deltat = 0.1;
    prepare({2, 2, 2}, 1, 1, false);
    std::vector<int> passed;
    for (int n = 1; n <= 22; ++n) {
        global_vars::global.time = n * 0.02;
        if (an::noise_step_gate()) passed.push_back(n);
    }
    EXPECT_EQ(passed, (std::vector<int>{2, 7, 12, 17, 22}));
    EXPECT_FALSE(an::iter_wait_1it);
    EXPECT_DOUBLE_EQ(an::last_calc_timer, 21 * 0.02);
    EXPECT_NEAR(tanod.dt, 0.1, 1e-12);
    const std::string nl = noise_log();
    EXPECT_NE(nl.find(" Noise calculation at actual Tarvik2 global time:  2.0000000E-02\n"), std::string::npos) << nl;
    EXPECT_EQ(an::timer, 21 * 0.02);
}

TEST_F(NoiseStep, GateEveryStepAndWindow) {
    tanid.noise_deltat = 0.0;
    tanid.noise_start_time = 0.5;
    tanid.noise_end_time = 1.0;
    global_vars::global.deltat = 0.25;
    prepare({2}, 1, 2, false);
    std::vector<int> passed;
    for (int n = 1; n <= 6; ++n) {
        global_vars::global.time = n * 0.25;
        if (an::noise_step_gate()) passed.push_back(n);
    }
    // Both ends of the window belong to it.
    EXPECT_EQ(passed, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(tanod.dt, 0.25);
    EXPECT_EQ(an::last_calc_timer, -1e99);  // left alone without a noise step
    const std::string nl = noise_log();
    EXPECT_NE(nl.find(" * Aerodynamic noise model not active at time t=  2.5000000000000000E-01\n"), std::string::npos)
        << nl;
    EXPECT_NE(nl.find(" * Aerodynamic noise model not active at time t=  1.2500000000000000E+00\n"), std::string::npos);
    // Modes 3 and 4 pass without a gate.
    tanid.noise_mode = 3;
    EXPECT_TRUE(an::noise_step_gate());
}

// ---- Section state and observer geometry ----------------------------------------------

TEST_F(NoiseStep, SpanWidths) {
    prepare({3, 3, 1}, 1, 1, false);
    for (int s = 1; s <= 3; ++s) {
        an::section_state(1, s);
        EXPECT_DOUBLE_EQ(an::sect.dspan, 10.0);
    }
    tanod.radius(2, 3) = 40.0;
    const double expected[3] = {10.0, 15.0, 20.0};
    for (int s = 1; s <= 3; ++s) {
        an::section_state(2, s);
        EXPECT_DOUBLE_EQ(an::sect.dspan, expected[s - 1]);
    }
    // Span vector of an inner section: half the distance of its neighbours.
    an::section_state(1, 2);
    EXPECT_DOUBLE_EQ(an::sect.spanvct(3), -10.0);
    // A blade of one section: no span width, no span vector.
    an::section_state(3, 1);
    EXPECT_EQ(an::sect.dspan, 0.0);
    EXPECT_EQ(an::sect.spanvct, vec3{});
    // Two sections: the same width and span vector for both.
    prepare({2}, 1, 1, false);
    an::section_state(1, 1);
    const vec3 v1 = an::sect.spanvct;
    an::section_state(1, 2);
    EXPECT_EQ(an::sect.spanvct, v1);
    EXPECT_EQ(an::sect.dspan, 10.0);
}

TEST_F(NoiseStep, SectionFlowAndObserverFrames) {
    prepare({2}, 2, 1, false);
    // Section frame rows (0, 1, 0), (1, 0, 0), (0, 0, -1).
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) tanod.tgs(1, 1, r, c) = 0.0;
    tanod.tgs(1, 1, 1, 2) = 1.0;
    tanod.tgs(1, 1, 2, 1) = 1.0;
    tanod.tgs(1, 1, 3, 3) = -1.0;
    for (int c = 1; c <= 3; ++c) tanod.pos_g(1, 1, c) = 0.0;
    tanod.pos_g(1, 1, 3) = -80.0;
    tanod.obsloc(1, 1) = 1.0;
    tanod.obsloc(2, 1) = 2.0;
    tanod.obsloc(3, 1) = -77.0;
    // The second observer at the section's reference point.
    tanod.obsloc(1, 2) = 0.0;
    tanod.obsloc(2, 2) = 0.0;
    tanod.obsloc(3, 2) = -80.0;
    tanod.wsp(1, 1, 1) = 8.0;
    tanod.induc(1, 1, 2) = -1.0;
    tanod.vel_g(1, 1, 3) = 2.0;
    an::section_state(1, 1);
    an::observer_geometry(1, 1);
    EXPECT_EQ(an::sect.section_height, 80.0);
    EXPECT_EQ(an::sect.wsp_abs, 8.0);
    // Relative inflow (8, -1, -2) seen in the section frame.
    EXPECT_EQ(an::sect.vinfl, (vec3{-1.0, 8.0, 2.0}));
    EXPECT_EQ(an::sect.vairf, (vec3{0.0, 0.0, -2.0}));
    EXPECT_DOUBLE_EQ(an::sect.inflow_speed, std::sqrt(69.0));
    EXPECT_DOUBLE_EQ(an::sect.reynolds_number, 2.0 * std::sqrt(69.0) / noise_annex_mod::nup);
    EXPECT_EQ(an::xobsh(1), 2.0);
    EXPECT_EQ(an::yobsh(1), 1.0);
    EXPECT_EQ(an::zobsh(1), -3.0);
    EXPECT_EQ(an::xobsh(2), 0.0);
    EXPECT_EQ(an::yobsh(2), 0.0);
    EXPECT_EQ(an::zobsh(2), 0.0);
    // The distance to the observer is the same in both frames.
    EXPECT_DOUBLE_EQ(std::hypot(an::xobsh(1), an::yobsh(1), an::zobsh(1)), std::sqrt(14.0));
    an::observer_ti_frame(1);
    EXPECT_EQ(an::xobsl(1), -2.0);
    EXPECT_EQ(an::yobsl(1), -3.0);
    EXPECT_EQ(an::zobsl(1), 1.0);
    an::observer_te_frame(1);
    EXPECT_EQ(an::xobsl(1), -2.0);
    EXPECT_EQ(an::yobsl(1), 1.0);
    EXPECT_EQ(an::zobsl(1), 3.0);
}

TEST_F(NoiseStep, SeparationLocations) {
    prepare({2}, 1, 1, false);
    tanid.stall_seploc = 1;
    an::section_state(1, 1);
    EXPECT_EQ(an::sect.xsepn(1), 1e9);
    EXPECT_EQ(an::sect.xsepn(2), 1e9);
    tanid.stall_seploc = 3;
    tanid.stall_xsep = -0.3;
    an::section_state(1, 1);
    EXPECT_EQ(an::sect.xsepn(1), 1e9);
    EXPECT_EQ(an::sect.xsepn(2), 0.3);
    tanid.stall_xsep = 0.3;
    an::section_state(1, 1);
    EXPECT_EQ(an::sect.xsepn(1), 0.3);
    EXPECT_EQ(an::sect.xsepn(2), 1e9);
    // The dynamic-stall point by the sign of the angle of attack; 0 counts
    // as positive, and a section without a point passes 9e99.
    tanid.stall_seploc = 2;
    tanod.xsep(1, 1) = 0.4;
    tanod.aoa(1, 1) = 0.0;
    an::section_state(1, 1);
    EXPECT_EQ(an::sect.xsepn(1), 0.4);
    EXPECT_EQ(an::sect.xsepn(2), 1e9);
    tanod.aoa(1, 1) = -3.0;
    tanod.xsep(1, 1) = 9e99;
    an::section_state(1, 1);
    EXPECT_EQ(an::sect.xsepn(1), 1e9);
    EXPECT_EQ(an::sect.xsepn(2), 9e99);
}

TEST_F(NoiseStep, ResetTotals) {
    an::wriolt = true;
    tanid.lt_model_type = 3;
    prepare({2, 2}, 1, 1, false);
    an::psd_rotor.fill(7.0);
    an::psd_azi.fill(7.0);
    an::plt_blade.fill(3.0);
    an::step_reset_totals();
    EXPECT_EQ(an::psd_rotor(5, 0, 1), 1e-99);
    EXPECT_EQ(an::psd_blade(34, 2, 4, 1), 1e-99);
    EXPECT_EQ(an::psd_azi(1, 1, 0, 1), 1e-99);
    EXPECT_EQ(an::plt_blade(2, 2, 1), 0.0);
    // Without the loading-thickness output the pressure totals stay.
    an::wriolt = false;
    an::plt_blade.fill(3.0);
    an::step_reset_totals();
    EXPECT_EQ(an::plt_blade(2, 2, 1), 3.0);
    // Serration factors exist only with serrations.
    an::step_serration_setup();
    EXPECT_FALSE(an::xserfact.allocated());
    tanid.nser = 1;
    an::step_serration_setup();
    EXPECT_EQ(an::xserfact.size(1), 34);
}

// ---- Source blocks ------------------------------------------------------------------

TEST_F(NoiseStep, SwitchedOffSourcesLeaveTheFloor) {
    prepare({2}, 2, 1, false);
    an::psd_sct.fill(5.0);
    an::psd_te_sct.fill(5.0);
    an::section_state(1, 2);
    an::observer_geometry(1, 2);
    EXPECT_TRUE(an::inflow_turbulence_block(1, 2));
    EXPECT_TRUE(an::trailing_edge_block(1, 2));
    EXPECT_TRUE(an::stall_block(1, 2));
    EXPECT_TRUE(an::tip_block(1, 2));
    for (int o = 1; o <= 2; ++o)
        for (int k = 1; k <= 4; ++k)
            for (int f = 1; f <= 34; ++f) EXPECT_EQ(an::psd_sct(f, 1, 2, k, o), 1e-99);
    EXPECT_EQ(an::psd_sct(1, 1, 1, 1, 1), 5.0);  // only the section in hand
    EXPECT_EQ(an::psd_te_sct(1, 1, 2, 1), 5.0);  // the side spectra untouched
    EXPECT_TRUE(tanid.noise_active);
}

// The von Karman length scale from the section height: 35 m at 50 m, 42 m
// at 80 m and at exactly 60 m. The model is handed the flow, the section's
// motion and the observer in its frame (-x, z, y of the section frame).
TEST_F(NoiseStep, InflowTurbulenceVonKarman) {
    tanid.ti_model_type = 1;
    prepare({2}, 1, 1, false);
    tanod.vel_g(1, 1, 3) = 3.0;
    tanod.obsloc(2, 1) = 50.0;  // off the plane of chord and span
    const double heights[3] = {50.0, 80.0, 60.0}, scales[3] = {35.0, 42.0, 42.0};
    for (int i = 0; i < 3; ++i) {
        tanod.pos_g(1, 1, 3) = -heights[i];
        an::section_state(1, 1);
        an::observer_geometry(1, 1);
        EXPECT_TRUE(an::inflow_turbulence_block(1, 1));
        EXPECT_DOUBLE_EQ(an::turb.turb_lengthscale, scales[i]);
    }
    EXPECT_TRUE(tanid.noise_active);
    EXPECT_EQ(an::turb.turb_intensity, 8.0);
    EXPECT_EQ(an::turb.mann_gamma, -1.0);
    EXPECT_EQ(an::turb.mann_alphaeps, -1.0);
    EXPECT_FALSE(inflow_turb_noise_amiet_model::rotate_turbmat_in_amiet);
    // Section at (0, 0, -60) moving at (0, 0, 3) in a wind of (8, 0, 0): the
    // flow relative to it (8, 0, -3), the observer at (100, 50, 58) from it.
    std::vector<double> p(34);
    inflow_turb_noise_amiet_model::tinflow_noise_spectrum(34, tanod.omega, p, 2.0, 10.0, 8.0, 8.0, 42.0, -1.0, -1.0,
                                                          -8.0, -3.0, 0.0, 0.0, 3.0, 0.0, -100.0, 58.0, 50.0);
    expect_four_pi_times(p, 1, 1, 1, 1);
    // A given length scale is used as it stands.
    tanid.inflow_turbulence_lengthscale = 12.0;
    EXPECT_TRUE(an::inflow_turbulence_block(1, 1));
    EXPECT_EQ(an::turb.turb_lengthscale, 12.0);
    // With the thickness correction each band is scaled by the model's
    // factor for the section's chord, inflow speed and relative thicknesses
    // at 1 % and 10 % chord.
    tanid.turbulent_inflow_thickness_correction = 1;
    an::trel1pct(1, 1) = 0.02;
    an::trel10pct(1, 1) = 0.1;
    EXPECT_TRUE(an::inflow_turbulence_block(1, 1));
    inflow_turb_noise_amiet_model::tinflow_noise_spectrum(34, tanod.omega, p, 2.0, 10.0, 8.0, 8.0, 12.0, -1.0, -1.0,
                                                          -8.0, -3.0, 0.0, 0.0, 3.0, 0.0, -100.0, 58.0, 50.0);
    farray<double, 1> factor;
    factor.allocate(34);
    inflow_turb_noise_amiet_model::tinflow_thickness_correction(34, tanod.omega, factor, 2.0, std::sqrt(73.0), 0.02, 0.1);
    EXPECT_LT(factor(34), 1.0);
    for (int f = 1; f <= 34; ++f)
        EXPECT_DOUBLE_EQ(an::psd_sct(f, 1, 1, 1, 1), 2.0 * an::twopi * p[f - 1] * factor(f)) << f;
}

TEST_F(NoiseStep, InflowTurbulenceMann) {
    tanid.ti_model_type = 2;
    tanid.surface_roughness = 0.05;
    prepare({2}, 1, 1, false);
    tanod.tgs(1, 1, 1, 2) = 0.5;  // a frame that is not symmetric
    tanod.pos_g(1, 1, 3) = -0.5;  // half a metre above the ground
    tanod.obsloc(2, 1) = 50.0;
    an::section_state(1, 1);
    an::observer_geometry(1, 1);
    EXPECT_TRUE(an::inflow_turbulence_block(1, 1));
    for (int f = 1; f <= 34; ++f) EXPECT_TRUE(std::isfinite(an::psd_sct(f, 1, 1, 1, 1)) && an::psd_sct(f, 1, 1, 1, 1) >= 0.0);
    EXPECT_GT(an::psd_sct(20, 1, 1, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(an::turb.turb_lengthscale, 0.35);
    EXPECT_EQ(an::turb.mann_gamma, 3.7);
    EXPECT_EQ(an::turb.turb_intensity, -1.0);
    const double ustar = 0.41 * 8.0 / std::log(80.0 / 0.05);
    EXPECT_DOUBLE_EQ(tanid.friction_velocity, ustar);
    EXPECT_DOUBLE_EQ(an::turb.mann_alphaeps, 2.8 * ustar * ustar);  // height 1 m used below 1 m
    // The turbulence frame: rows 2 and 1 of the transpose, then minus row 3.
    const mat33& m = inflow_turb_noise_amiet_model::rotmat_turbmat_in_amiet;
    EXPECT_TRUE(inflow_turb_noise_amiet_model::rotate_turbmat_in_amiet);
    EXPECT_EQ(m(1, 1), 0.5);  // transpose (2, 1) = tgs (1, 2)
    EXPECT_EQ(m(2, 1), 1.0);
    EXPECT_EQ(m(2, 2), 0.0);
    EXPECT_EQ(m(1, 2), 1.0);
    EXPECT_EQ(m(3, 3), -1.0);
    // Gamma 0 is a Mann spectrum all the same; a given alpha eps is kept.
    tanid.mann_gamma = 0.0;
    tanid.mann_alpha_eps = 0.2;
    EXPECT_TRUE(an::inflow_turbulence_block(1, 1));
    EXPECT_EQ(an::turb.mann_gamma, 0.0);
    EXPECT_EQ(an::turb.mann_alphaeps, 0.2);
}

TEST_F(NoiseStep, MannHubNotAboveRoughness) {
    tanid.ti_model_type = 2;
    tanid.surface_roughness = -0.5;
    prepare({2}, 1, 1, false);
    tanod.hub_height = 0.5;
    an::section_state(1, 1);
    EXPECT_FALSE(an::inflow_turbulence_block(1, 1));
    EXPECT_FALSE(tanid.noise_active);
    const std::string nl = noise_log();
    const std::string text = " !! HUB HEIGHT NOT ABOVE SURFACE ROUGHNESS FOR MANN PARAMETERS - HUB_HEIGHT, SURFACE_ROUGHNESS=";
    const std::size_t at = nl.find(" !!\n" + text);
    ASSERT_NE(at, std::string::npos) << nl;
    const std::string line = nl.substr(at + 4, nl.find('\n', at + 4) - at - 4);
    EXPECT_EQ(line.find("0.5"), text.size() + 1) << line;
    EXPECT_NE(line.find("0.5", text.size() + 4), std::string::npos) << line;
    EXPECT_NE(nl.find(" !! in subroutine 'aeronoise_calc' -> Aerodynamic noise modelling is de-activated\n"),
              std::string::npos);
    EXPECT_EQ(nl.find("tinflow_noise_spectrum"), std::string::npos);
}

// A boundary-layer table of profiles (4 points a side) at one thickness and
// Reynolds number, the same rows at -5 and 10 deg: side 1 and side 2 differ
// in every value, so that a side taken for the other shows.
struct side_values {
    double ue, cf, dcpdx, delta, dstar;
    std::vector<double> yd, uy, kine, epsi;
};
const side_values table_side[2] = {
    {1.1, 0.004, -0.5, 0.02, 0.006, {0.0, 0.002, 0.008, 0.02}, {0.0, 0.7, 0.95, 1.1}, {0.004, 0.006, 0.002, 1e-4},
     {4e4, 2e4, 5e3, 1e3}},
    {0.9, 0.003, 0.2, 0.012, 0.003, {0.0, 0.001, 0.005, 0.012}, {0.0, 0.6, 0.85, 0.9}, {0.003, 0.004, 0.001, 5e-5},
     {3e4, 1e4, 3e3, 5e2}}};

std::string profile_table() {
    std::ostringstream t;
    t.precision(17);
    t << "# boundary-layer table\n#\n#\n#\n2 4\n#\n1\n#\n" << std::string(11, ' ') << "24" << std::string(35, ' ')
      << "0.02 0.1\n#\n1\n#\n1e6\n#\n2\n";
    for (int a : {-5, 10}) {
        t << a << "\n";
        for (const side_values& v : table_side) {
            t << v.ue << " " << v.cf << " " << v.dcpdx << " " << v.delta << " " << v.dstar << " 0.003 0.2 1.0";
            for (int j = 0; j < 4; ++j) t << " " << v.yd[j] << " " << v.uy[j] << " " << v.kine[j] << " " << v.epsi[j];
            t << "\n";
        }
    }
    return t.str();
}

// The trailing-edge block on a profile table: each side's spectrum is the
// model's for that side's table values made dimensional by hand (chord 2 m,
// inflow speed V), 4 pi times; the slot holds both sides.
TEST_F(NoiseStep, TrailingEdgeSpectraOfBothSides) {
    namespace te = trailing_edge_noise_model;
    tanid.te_model_type = 1;
    prepare({2}, 1, 1, false);
    tanid.bldata_filename = dir.write("bl_profiles.dat", profile_table());
    an::read_input_bldata();
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    ASSERT_EQ(tanod.raw_in_bldatyp, 2);
    te::te_noise_alloc(34, 50, 40);
    // Section at (0, 0, -90) moving at (0, 0, 3) in a wind of (8, 0, 0).
    tanod.vel_g(1, 1, 3) = 3.0;
    an::section_state(1, 1);
    an::observer_geometry(1, 1);
    te::lwrt_in_te_noise_model = true;
    ASSERT_TRUE(an::trailing_edge_block(1, 1));
    EXPECT_FALSE(te::lwrt_in_te_noise_model);
    EXPECT_FALSE(std::filesystem::exists("u2_shear_l2_x2suct.dat"));
    const double c = 2.0, v = std::sqrt(73.0), nu = noise_annex_mod::nup, rho = noise_annex_mod::rhop;
    std::vector<double> sum(34, 0.0);
    for (int side = 1; side <= 2; ++side) {
        const side_values& t = table_side[side - 1];
        std::vector<double> yd(4), uy(4), kine(4), epsi(4), p(34);
        for (int j = 0; j < 4; ++j) {
            yd[j] = t.yd[j] * c;
            uy[j] = t.uy[j] * v;
            kine[j] = t.kine[j] * v * v;
            epsi[j] = t.epsi[j] * nu * (v / c) * (v / c);
        }
        // Section frame = global frame; the model's frame is (-x, y, -z):
        // air velocity (0, 0, -3), observer (100, 0, 88) -> (-100, 0, -88).
        te::te_noise_spectrum(34, tanod.omega.data(), p.data(), 2, 1, 1, side, 4, 0.0, yd.data(), uy.data(),
                              kine.data(), epsi.data(), c, 10.0, v, t.ue * v, 0, 0.0, 0.0, t.delta * c, t.dstar * c,
                              t.cf / (t.ue * t.ue), -0.5 * rho * v * v * t.dcpdx / c, 0.0, 0.0, -3.0, -100.0, 0.0,
                              -88.0);
        for (int f = 1; f <= 34; ++f) {
            ASSERT_TRUE(std::isfinite(p[f - 1]) && p[f - 1] > 0.0);
            EXPECT_NEAR(an::psd_te_sct(f, 1, 1, side), 2.0 * an::twopi * p[f - 1], 1e-12 * 2.0 * an::twopi * p[f - 1])
                << side << " " << f;
            sum[f - 1] += 2.0 * an::twopi * p[f - 1];
        }
    }
    for (int f = 1; f <= 34; ++f) EXPECT_NEAR(an::psd_sct(f, 1, 1, 2, 1), sum[f - 1], 1e-12 * sum[f - 1]);
    // The table's separation locations (1.0, attached) went to the stall model.
    EXPECT_EQ(an::sect.xsepn(1), 1.0);
    EXPECT_EQ(an::blst.xsep(2), 2.0);
    // Serrations: every entry whose radii enclose the section's (10 m)
    // strictly multiplies the slot by its factor, from the suction side's
    // boundary-layer thickness, height over chord and spacing over height.
    tanid.nser = 3;
    const double r1[3] = {5.0, 8.0, 10.0}, r2[3] = {15.0, 12.0, 20.0}, h[3] = {0.1, 0.05, 0.1}, l[3] = {0.2, 0.2, 0.1};
    for (int k = 1; k <= 3; ++k) {
        tanid.r1_ser(k) = r1[k - 1];
        tanid.r2_ser(k) = r2[k - 1];
        tanid.hch_ser(k) = h[k - 1];
        tanid.lsp_ser(k) = l[k - 1];
    }
    an::step_serration_setup();
    ASSERT_TRUE(an::trailing_edge_block(1, 1));
    std::vector<double> f1(34), f2(34);
    te::serration_reduction_factor(0.02, 0.05, 0.0, 2.0, 34, tanod.freq.data(), f1.data());
    te::serration_reduction_factor(0.02, 0.025, 0.0, 4.0, 34, tanod.freq.data(), f2.data());
    EXPECT_NE(f1[30] * f2[30], 1.0);
    for (int f = 1; f <= 34; ++f)
        EXPECT_NEAR(an::psd_sct(f, 1, 1, 2, 1), sum[f - 1] * f1[f - 1] * f2[f - 1], 1e-12 * sum[f - 1]) << f;
    tanid.nser = 0;
    // A section outside the table's angles takes its end rows: no failure.
    tanod.aoa(1, 1) = 40.0;
    an::section_state(1, 1);
    EXPECT_TRUE(an::trailing_edge_block(1, 1));
}

// A look-up without bracketing entries (an angle that is not a number)
// switches noise off and ends the step.
TEST_F(NoiseStep, TrailingEdgeLookUpFailure) {
    tanid.te_model_type = 1;
    prepare({2}, 1, 1, false);
    tanid.bldata_filename = dir.write("bl_profiles.dat", profile_table());
    an::read_input_bldata();
    ASSERT_TRUE(tanid.noise_active);
    tanod.aoa(1, 1) = std::nan("");
    an::section_state(1, 1);
    EXPECT_FALSE(an::trailing_edge_block(1, 1));
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(noise_log().find("!! Problem in interpolation of AoA in 'INTERP_INPUT_BLDATA'\n"), std::string::npos)
        << noise_log();
}

// The stall block: the separated side, the guard and the floors.
TEST_F(NoiseStep, StallSideChoices) {
    tanid.st_model_type = 1;
    tanid.te_model_type = 1;
    prepare({2}, 1, 1, false);
    tanod.obsloc(2, 1) = 50.0;  // off the plane of chord and span
    an::section_state(1, 1);
    an::observer_geometry(1, 1);
    struct side_case {
        double s1, s2;
        bool separated;
        int itab;
        double xsep;
    };
    const side_case cases[] = {{1e9, 1e9, false, 0, 0.0},  {0.975, 1e9, false, 0, 0.0}, {0.98, 0.99, false, 0, 0.0},
                               {0.5, 0.5, true, 1, 1.0},   {0.99, 0.3, true, 2, 0.6},   {0.4, 1e9, true, 1, 0.8}};
    for (const side_case& c : cases) {
        tanid.noise_active = true;
        an::itab = 0;
        an::sect.xsepn(1) = c.s1;
        an::sect.xsepn(2) = c.s2;
        an::psd_sct.fill(5.0);
        EXPECT_TRUE(an::stall_block(1, 1)) << c.s1 << " " << c.s2;
        if (c.separated) {
            EXPECT_EQ(an::itab, c.itab);
            EXPECT_DOUBLE_EQ(an::blst.xsep(c.itab), c.xsep);
            EXPECT_EQ(an::istnoisemod, 1);
            // Section at (0, 0, -90) in a wind of (8, 0, 0), observer
            // (100, 50, 88) from it: in the model's frame (-x, z, y).
            std::vector<double> p(34);
            stall_noise_model::stall_noise_spectrum(34, tanod.omega, p, 1, 2.0, 10.0, c.xsep, -8.0, 0.0, 0.0, 0.0, 0.0,
                                                    0.0, -100.0, 88.0, 50.0);
            expect_four_pi_times(p, 1, 1, 3, 1);
        } else {
            EXPECT_EQ(an::itab, 0);
            EXPECT_EQ(an::psd_sct(7, 1, 1, 3, 1), 1e-99);
        }
    }
    EXPECT_TRUE(tanid.noise_active);
    // A separation point ahead of the leading edge is declined by the
    // model: the slot holds exactly the floor.
    an::sect.xsepn(1) = -0.1;
    an::sect.xsepn(2) = 1e9;
    an::psd_sct.fill(5.0);
    EXPECT_TRUE(an::stall_block(1, 1));
    EXPECT_EQ(an::itab, 1);
    for (int f = 1; f <= 34; ++f) EXPECT_EQ(an::psd_sct(f, 1, 1, 3, 1), 1e-99);
    EXPECT_TRUE(tanid.noise_active);
}

TEST_F(NoiseStep, StallGuard) {
    tanid.st_model_type = 1;
    tanid.stall_seploc = 1;
    prepare({2}, 1, 1, false);
    an::section_state(1, 1);
    EXPECT_FALSE(an::stall_block(1, 1));
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(noise_log().find(" !!\n !! SEPARATION LOCATION NOT DEFINED IN STALL NOISE MODELLING!\n !! in subroutine "
                               "'aeronoise_calc' -> Aerodynamic noise modelling is de-activated\n"),
              std::string::npos);
    EXPECT_FALSE(units::is_open(tanod.iolog));
}

// Tip noise only at the blade's last section, always as model type 1.
TEST_F(NoiseStep, TipAtTheLastSectionOnly) {
    tanid.tp_model_type = 2;
    prepare({3}, 2, 1, false);
    an::psd_sct.fill(5.0);
    an::section_state(1, 2);
    EXPECT_TRUE(an::tip_block(1, 2));
    EXPECT_EQ(an::psd_sct(1, 1, 2, 4, 2), 1e-99);
    // The outermost section at (0, 0, -110) moving at (0, 0, 3) in a wind
    // of (8, 0, 0); observers (100, 0, 108) and (200, 0, 108) from it. The
    // model (type 1 whatever the switch) sees them in its frame (-x, z, y).
    tanod.vel_g(1, 3, 3) = 3.0;
    an::section_state(1, 3);
    an::observer_geometry(1, 3);
    EXPECT_TRUE(an::tip_block(1, 3));
    EXPECT_EQ(an::itpnoisemod, 1);
    for (int o = 1; o <= 2; ++o) {
        std::vector<double> p(34);
        tip_noise_model::tip_noise_spectrum(34, tanod.omega, p, 1, 2.0, 5.0, -8.0, -3.0, 0.0, 0.0, 3.0, 0.0,
                                            -100.0 * o, 108.0, 0.0);
        expect_four_pi_times(p, 1, 3, 4, o);
    }
    EXPECT_TRUE(tanid.noise_active);
}

// ---- Loading-thickness panel state and time series ------------------------------------

class NoiseStepLt : public NoiseStep {
protected:
    void prepare_lt(int type, int npoints) {
        tanid.lt_model_type = type;
        prepare({3}, 1, 1, false);
        an::wriolt = true;
        an::wriosp = false;
        an::alloc_dealloc_noise(tanod.nfreq, 1, 3, true);
        an::nprf = npoints;
        an::xyprof.allocate(npoints, 2);
        an::cpload.allocate(npoints);
        lt::lt_noise_alloc(type, npoints, 1, 3);
        tanod.raw_in_ltdatyp = 1;  // a table of coefficients, as the set-up leaves it for the flat plate
    }
};

TEST_F(NoiseStepLt, SideShares) {
    prepare_lt(3, 3);
    tanod.chord(1, 2) = 2.0;
    tanod.cl(1, 2) = 1.0;
    tanod.cd(1, 2) = 0.0;
    const double aoas[5] = {-2.0, 0.0, 8.0, 16.0, 20.0}, shares[5] = {0.1, 0.1, 0.3, 0.5, 0.5};
    for (int i = 0; i < 5; ++i) {
        tanod.aoa(1, 2) = aoas[i];
        an::section_state(1, 2);
        ASSERT_TRUE(an::lt_panel_state(1, 2));
        const double q = 0.5 * noise_annex_mod::rhop * 64.0;
        EXPECT_NEAR(lt::pnrm_in_lt(1, 1, 2) - 101325.0, shares[i] * q, 1e-9) << aoas[i];
        if (aoas[i] == 0.0) {
            EXPECT_NEAR(lt::pnrm_in_lt(1, 1, 2) - lt::pnrm_in_lt(2, 1, 2), q, 1e-9);
        }
    }
    EXPECT_EQ(an::npmx, 3);
    EXPECT_EQ(an::clift, 1.0);
    // The span vector and the flat plate about the reference point.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(lt::spvct_in_lt(k, 1, 2), an::sect.spanvct(k));
    EXPECT_EQ(lt::xyzprf_in_lt(1, 1, 1, 2), tanod.pos_g(1, 2, 1) - 1.0);
    EXPECT_EQ(lt::xyzprf_in_lt(2, 1, 1, 2), tanod.pos_g(1, 2, 1) + 1.0);
    EXPECT_EQ(lt::xyzprf_in_lt(3, 3, 1, 2), tanod.pos_g(1, 2, 3));
    // At rest in still air both sides carry the ambient pressure.
    tanod.wsp(1, 2, 1) = 0.0;
    an::section_state(1, 2);
    ASSERT_TRUE(an::lt_panel_state(1, 2));
    EXPECT_EQ(lt::pnrm_in_lt(1, 1, 2), 101325.0);
    EXPECT_EQ(lt::pnrm_in_lt(2, 1, 2), 101325.0);
}

TEST_F(NoiseStepLt, TableContour) {
    prepare_lt(2, 2);
    an::clift = 0.7;
    an::xyprof(1, 1) = 0.25;
    an::xyprof(1, 2) = 0.06;
    an::xyprof(2, 1) = 0.5;
    an::xyprof(2, 2) = 0.0;
    an::cpload(1) = -1.0;
    an::cpload(2) = 0.5;
    for (int c = 1; c <= 3; ++c) tanod.pos_g(1, 2, c) = 0.0;
    tanod.wsp(1, 2, 1) = 0.0;
    an::section_state(1, 2);
    ASSERT_TRUE(an::lt_panel_contour(1, 2));
    EXPECT_EQ(an::npmx, 2);
    EXPECT_DOUBLE_EQ(lt::xyzprf_in_lt(1, 1, 1, 2), 0.5);
    EXPECT_DOUBLE_EQ(lt::xyzprf_in_lt(1, 2, 1, 2), 0.12);
    EXPECT_EQ(lt::xyzprf_in_lt(1, 3, 1, 2), 0.0);
    EXPECT_EQ(lt::xyzprf_in_lt(2, 1, 1, 2), 0.0);  // mid-chord at the reference point
    EXPECT_EQ(lt::pload_in_lt(1, 1, 2), 101325.0);
}

// The panel state from a pressure table of three contour points: the
// coefficients, the contour about mid-chord (chord 2 m) turned into the
// global frame, and the point pressures q cp + p_atm.
TEST_F(NoiseStep, TableLookUpOfThePanelState) {
    tanid.lt_model_type = 2;
    prepare({3}, 1, 1, false);
    tanid.loading_data_filename = dir.write("lt.dat",
                                            "#\n#\n#\n#\n#\n2 3\n#\n1\n#\n24\n0.0 0.5 1.0\n0.0 0.05 0.0\n#\n1\n#\n1e6\n#\n"
                                            "2\n-5\n0.8 0.02\n-1.0 0.5 0.2\n10\n0.8 0.02\n-1.0 0.5 0.2\n");
    an::read_input_ltdata();
    ASSERT_TRUE(tanid.noise_active) << noise_log();
    ASSERT_EQ(an::nprf, 3);
    lt::lt_noise_alloc(2, 3, 1, 3);
    for (int c = 1; c <= 3; ++c) tanod.pos_g(1, 2, c) = 0.0;
    an::section_state(1, 2);
    ASSERT_TRUE(an::lt_panel_state(1, 2));
    EXPECT_DOUBLE_EQ(an::clift, 0.8);
    EXPECT_DOUBLE_EQ(an::cdrag, 0.02);
    EXPECT_EQ(an::npmx, 3);
    // x/c 0, 0.5, 1 -> -1, 0, 1 m about mid-chord; the global x is minus the
    // chordwise coordinate in this frame.
    const double x[3] = {1.0, 0.0, -1.0}, y[3] = {0.0, 0.1, 0.0}, cp[3] = {-1.0, 0.5, 0.2};
    const double q = 0.5 * noise_annex_mod::rhop * 64.0;
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(lt::xyzprf_in_lt(j, 1, 1, 2), x[j - 1], 1e-12) << j;
        EXPECT_NEAR(lt::xyzprf_in_lt(j, 2, 1, 2), y[j - 1], 1e-12) << j;
        EXPECT_NEAR(lt::pload_in_lt(j, 1, 2), q * cp[j - 1] + 101325.0, 1e-9) << j;
    }
}

// A flat plate needs three contour rows: a table of two points is refused.
TEST_F(NoiseStepLt, FlatPlateNeedsThreeRows) {
    prepare_lt(1, 2);
    an::section_state(1, 1);
    EXPECT_FALSE(an::lt_panel_contour(1, 1));
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(noise_log().find("!! PROBLEM WITH CONTOUR POINTS OF LOADING-THICKNESS NOISE - NPMX, ROWS="),
              std::string::npos);
}

// Without observers the model is not called and the section's state is
// renewed; with one the model receives the previous time, turns the
// contour velocities into differences of the positions, and the renewal
// keeps them.
TEST_F(NoiseStepLt, TimeSeriesRenewal) {
    prepare_lt(3, 3);
    an::nobsl = 0;
    an::timer = 10.5;
    tanod.dt = 0.5;
    an::section_state(1, 2);
    ASSERT_TRUE(an::lt_panel_state(1, 2));
    ASSERT_TRUE(an::lt_time_series(1, 2));
    EXPECT_EQ(lt::timem1_in_lt, 10.5);
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(lt::xyzprfm1_in_lt(j, k, 1, 2), lt::xyzprf_in_lt(j, k, 1, 2));
            EXPECT_EQ(lt::xyzvelm1_in_lt(j, k, 1, 2), tanod.vel_g(1, 2, k));
        }
    EXPECT_EQ(lt::pnrmm1_in_lt(2, 1, 2), lt::pnrm_in_lt(2, 1, 2));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(lt::spvctm1_in_lt(k, 1, 2), lt::spvct_in_lt(k, 1, 2));
    EXPECT_EQ(lt::ploadm1_in_lt(1, 1, 2), 0.0);  // point pressures belong to type 2

    // A point moved by (0.1, 0, -0.2) m over a step of 0.5 s: the model is
    // handed the previous time 10.5, so that its difference velocity is
    // (0.2, 0, -0.4) m/s.
    an::nobsl = 1;
    an::first_lt_calc = false;
    an::timer = 11.0;
    lt::xyzprf_in_lt(1, 1, 1, 2) = lt::xyzprfm1_in_lt(1, 1, 1, 2) + 0.1;
    lt::xyzprf_in_lt(1, 3, 1, 2) = lt::xyzprfm1_in_lt(1, 3, 1, 2) - 0.2;
    ASSERT_TRUE(an::lt_time_series(1, 2));
    EXPECT_NEAR(lt::xyzvel_in_lt(1, 1, 1, 2), 0.2, 1e-9);
    EXPECT_NEAR(lt::xyzvel_in_lt(1, 2, 1, 2), 0.0, 1e-9);
    EXPECT_NEAR(lt::xyzvel_in_lt(1, 3, 1, 2), -0.4, 1e-9);
    EXPECT_NEAR(lt::xyzvel_in_lt(2, 1, 1, 2), 0.0, 1e-9);
    EXPECT_EQ(lt::xyzvelm1_in_lt(1, 1, 1, 2), lt::xyzvel_in_lt(1, 1, 1, 2));
    EXPECT_EQ(lt::timem1_in_lt, 11.0);
    EXPECT_TRUE(std::isfinite(an::pac_load_sct(1, 2, 1)));
    EXPECT_TRUE(std::isfinite(an::pac_thick_sct(1, 2, 1)));
    EXPECT_EQ(an::xobsl(1), 100.0);
    EXPECT_EQ(an::zobsl(1), -2.0);
}

TEST_F(NoiseStepLt, RenewalByType) {
    lt::lt_noise_alloc(2, 4, 1, 1);
    std::vector<double> sp{1, 2, 3}, spm(3), pn{4, 5}, pnm{0, 0}, p(12), v(12), pm(12), vm(12), pl{6, 7, 8, 9},
        plm(4);
    for (int i = 0; i < 12; ++i) {
        p[i] = i;
        v[i] = 100 + i;
    }
    double tm = 0.0;
    lt::lt_noise_renew_m1(2, 3, 4.5, sp, pn, p, v, pl, tm, spm, pnm, pm, vm, plm);
    EXPECT_EQ(tm, 4.5);
    EXPECT_EQ(spm, sp);
    EXPECT_EQ(pnm, (std::vector<double>{0, 0}));
    EXPECT_EQ(plm, (std::vector<double>{6, 7, 8, 0}));
    // Three rows of each component column of four rows.
    EXPECT_EQ(pm, (std::vector<double>{0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0}));
    EXPECT_EQ(vm[5], 105.0);
    lt::lt_noise_renew_m1(1, 3, 5.0, sp, pn, p, v, pl, tm, spm, pnm, pm, vm, plm);
    EXPECT_EQ(pnm, pn);
    // No point: only the time, the span vector and the pressures.
    std::vector<double> pm0(12);
    lt::lt_noise_renew_m1(3, 0, 6.0, sp, pn, p, v, pl, tm, spm, pnm, pm0, vm, plm);
    EXPECT_EQ(pm0, std::vector<double>(12));
    EXPECT_EQ(tm, 6.0);
}

// ---- Sums and levels ------------------------------------------------------------------

// With only trailing-edge noise, slot 0 is slot 2 plus four floors; blade
// and rotor sums start from the floor.
TEST_F(NoiseStep, SectionAndBladeSums) {
    prepare({2, 2}, 1, 1, false);
    an::step_reset_totals();
    for (int b = 1; b <= 2; ++b) {
        for (int s = 1; s <= 2; ++s) {
            for (int k = 1; k <= 4; ++k)
                for (int f = 1; f <= 34; ++f) an::psd_sct(f, b, s, k, 1) = k == 2 ? 1e-97 * f * s : 1e-99;
            an::sum_section(b, s);
            EXPECT_DOUBLE_EQ(an::psd_sct(3, b, s, 0, 1), an::psd_sct(3, b, s, 2, 1) + 4e-99);
            EXPECT_DOUBLE_EQ(an::psd_sct(3, b, s, 0, 1), 3e-97 * s + 4e-99);
        }
        an::sum_blade(b);
        EXPECT_DOUBLE_EQ(an::psd_blade(3, b, 2, 1), 1e-99 + 3e-97 + 6e-97);
        EXPECT_DOUBLE_EQ(an::psd_blade(3, b, 1, 1), 3e-99);
    }
    EXPECT_DOUBLE_EQ(an::psd_rotor(3, 2, 1), 1e-99 + 2 * (1e-99 + 9e-97));
    EXPECT_DOUBLE_EQ(an::psd_rotor(3, 4, 1), 7e-99);
}

TEST_F(NoiseStep, PressureSums) {
    tanid.lt_model_type = 3;
    prepare({2, 0}, 1, 1, false);
    an::wriolt = true;
    an::alloc_dealloc_noise(tanod.nfreq, 2, 2, true);
    an::step_reset_totals();
    an::pac_load_sct(1, 1, 1) = 1.0;
    an::pac_thick_sct(1, 1, 1) = 0.5;
    an::pac_load_sct(1, 2, 1) = -0.25;
    an::pac_thick_sct(1, 2, 1) = 2.0;
    an::sum_section(1, 1);
    EXPECT_EQ(an::plt_blade(1, 0, 1), 0.0);  // formed at the last section only
    an::sum_section(1, 2);
    EXPECT_EQ(an::plt_blade(1, 1, 1), 0.75);
    EXPECT_EQ(an::plt_blade(1, 2, 1), 2.5);
    EXPECT_EQ(an::plt_blade(1, 0, 1), 3.25);
    an::sum_blade(1);
    an::sum_blade(2);  // a blade without sections adds nothing
    EXPECT_EQ(an::plt_rotor(0, 1), 3.25);
    EXPECT_EQ(an::plt_blade(2, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(an::psd_rotor(1, 0, 1), 1e-99 + (1e-99 + 2 * 5e-99) + 1e-99);
}

// Band levels: the level of a known spectrum, its A-weighting and the
// energy sum of the blades, against closed forms.
TEST_F(NoiseStep, LevelsAgainstClosedForms) {
    prepare({2, 2, 2}, 1, 1, false);
    an::step_reset_totals();
    // Every blade: 1e-4 Pa^2/Hz in the band of 1000 Hz, nothing else.
    int k1000 = 0;
    for (int f = 1; f <= 34; ++f)
        if (std::abs(tanod.freq(f) - 1000.0) < 1.0) k1000 = f;
    ASSERT_GT(k1000, 0);
    for (int b = 1; b <= 3; ++b) {
        an::psd_blade(k1000, b, 2, 1) = 1e-4;
        an::psd_rotor(k1000, 2, 1) += 1e-4;
    }
    an::level_stage();
    const double df = tanod.dfreq(k1000);
    // All other bands at the floor level 10 log10(1e-98 df / 4e-10).
    double floor_energy = 0.0, floor_energy_a = 0.0;
    for (int f = 1; f <= 34; ++f)
        if (f != k1000) {
            floor_energy += 1e-98 * tanod.dfreq(f) / 4e-10;
            floor_energy_a += 1e-98 * tanod.dfreq(f) / 4e-10 * std::pow(10.0, a_weight(tanod.freq(f)) / 10.0);
        }
    const double blade = 10.0 * std::log10(1e-4 * df / 4e-10 + floor_energy);
    EXPECT_NEAR(an::spl_bld(2, 2, 1), blade, 1e-9);
    EXPECT_NEAR(an::spl_rot(2, 1), 10.0 * std::log10(3e-4 * df / 4e-10 + floor_energy), 1e-9);
    EXPECT_NEAR(an::spl_rot(2, 1) - an::spl_bld(2, 2, 1), 10.0 * std::log10(3.0), 1e-9);
    // A-weighting is 0 dB at 1 kHz (within the rounding of the standard).
    EXPECT_NEAR(an::spla_bld(2, 2, 1), 10.0 * std::log10(1e-4 * df / 4e-10 + floor_energy_a), 0.01);
    EXPECT_NEAR(an::spla(k1000, 1) - an::spl(k1000, 1), 0.0, 0.01);
    // A silent band levels at 10 log10(1e-98 df / 4e-10): about -886 dB for 1 Hz.
    EXPECT_NEAR(an::spl(1, 1), 10.0 * std::log10(1e-98 * tanod.dfreq(1) / 4e-10), 1e-9);
    EXPECT_NEAR(10.0 * std::log10(1e-98 / 4e-10), -886.02, 0.01);
    // The A-weighting of the nominal 100 Hz band (centre 1000 / 2^(10/3)
    // = 99.2 Hz, where the closed form gives -19.25 dB).
    const int k100 = k1000 - 10;
    EXPECT_NEAR(an::spla(k100, 1) - an::spl(k100, 1), a_weight(tanod.freq(k100)), 0.05);
    EXPECT_EQ(an::ratio_nbsectors, 1.0);
    // Without spectral output no level is formed.
    an::wriosp = false;
    an::spl_rot.fill(0.0);
    an::level_stage();
    EXPECT_EQ(an::spl_rot(2, 1), 0.0);
}

// The averaging pass: 3 rotor blades over 16 equal sectors lie 10 log10(3)
// above one sector; levels per metre of span; a zero span width.
TEST_F(NoiseStep, SectorLevels) {
    prepare(std::vector<int>(16, 2), 1, 1, false);
    tanod.nblades_orig = 3;
    tanid.noise_azimuth_sectors = 16;
    an::wrioav = true;
    an::spl_avg.allocate(16, 2, bnd{0, 4}, 1);
    an::spla_avg.allocate(16, 2, bnd{0, 4}, 1);
    an::as_dspan.allocate(16, 2);
    an::as_dspan.fill(10.0);
    an::as_dspan(5, 2) = 0.0;
    an::spl_avg(5, 2, 0, 1) = -1.0;
    an::step_reset_totals();
    an::psd_sct.fill(2e-5);
    for (int b = 1; b <= 16; ++b) {
        for (int s = 1; s <= 2; ++s) an::sum_section(b, s);
        an::sum_blade(b);
    }
    an::level_stage();
    EXPECT_EQ(an::ratio_nbsectors, 3.0 / 16.0);
    EXPECT_NEAR(an::spl_rot(0, 1) - an::spl_bld(1, 0, 1), 10.0 * std::log10(3.0), 1e-6);
    // Per metre of span: the section's spectrum times 3/16 over 10 m.
    double e = 0.0;
    for (int f = 1; f <= 34; ++f) e += (3.0 / 16.0) * 4 * 2e-5 * 1.0 / 10.0 * tanod.dfreq(f) / 4e-10;
    // Slot 0 of a section: the floor plus four slots of 2e-5.
    EXPECT_NEAR(an::spl_avg(1, 1, 0, 1), 10.0 * std::log10(e), 1e-6);
    EXPECT_EQ(an::spl_avg(5, 2, 0, 1), -1.0);  // left at its start value
    EXPECT_DOUBLE_EQ(an::psd_azi(3, 5, 2, 1), 1e-99 + 2 * 2e-5);
    EXPECT_NE(noise_log().find(" !! ZERO SPAN WIDTH - NO SPL PER SPAN LENGTH FOR SECTOR, SECTION=           5           2\n"),
              std::string::npos);
    // A band range replaces the levels by the integrated ones; FMIN not
    // below FMAX ends the run.
    tanid.fmin = 500.0;
    an::level_stage();
    EXPECT_LT(an::spl_avg(1, 1, 0, 1), 10.0 * std::log10(e));
    EXPECT_FALSE(psd_to_spl_mod::write_to_file_in_psd2spl);
    EXPECT_FALSE(std::filesystem::exists("spl_int.dat"));
    tanid.fmax = 400.0;
    EXPECT_EXIT(an::level_stage(), ::testing::ExitedWithCode(1), "");
}

// ---- Output rows ------------------------------------------------------------------------

TEST_F(NoiseStep, HeaderTextsAndAzimuths) {
    prepare({2, 2, 2}, 1, 1, false);
    tanod.hub_pos = vec3{0.0, 0.0, -80.0};
    tanod.hub_wsp = 123.456;
    ASSERT_TRUE(an::step_header_texts());
    EXPECT_EQ(an::nc_azitxt, 89);
    EXPECT_EQ(an::hubtxt.size(), 74u);
    EXPECT_EQ(an::hubtxt, "  # Hub pos.:   0.000E+00   0.000E+00  -8.000E+01  # Hub vel.:   1.235E+02");
    EXPECT_EQ(an::azitxt.size(), 89u);
    EXPECT_EQ(an::azitxt.substr(0, 56), "  # Nb. of blades NB=  3  # Azim(Nbld)[deg] (Nbld=1,NB)=");
    EXPECT_EQ(an::azitxt.substr(56), "  0.000E+00  1.200E+02  2.400E+02");
    EXPECT_EQ(an::tiptxt, "  # Tip radius[m]=  2.000E+01");
    // The four quarters, and a value just below 0 wrapped below 360.
    const double psis[5] = {0.0, an::pival / 2.0, an::pival, 1.5 * an::pival, -1e-9};
    const char* texts[5] = {"  0.000E+00", "  9.000E+01", "  1.800E+02", "  2.700E+02", "  3.600E+02"};
    for (int i = 0; i < 5; ++i) {
        // Exact axis points: dx = 0 or dz = 0 as the closed form has them.
        vec3 p = noise_step::blade_point(psis[i], 20.0);
        if (i == 0 || i == 2) p(1) = 0.0;
        if (i == 1 || i == 3) p(3) = -80.0;
        for (int c = 1; c <= 3; ++c) tanod.pos_g(1, 2, c) = p(c);
        ASSERT_TRUE(an::step_header_texts());
        EXPECT_EQ(an::azitxt.substr(56, 11), texts[i]) << i;
    }
    // The second coordinate does not enter the tip radius.
    tanod.pos_g(1, 2, 1) = 0.0;
    tanod.pos_g(1, 2, 2) = 50.0;
    tanod.pos_g(1, 2, 3) = -80.0;
    ASSERT_TRUE(an::step_header_texts());
    EXPECT_EQ(an::tiptxt, "  # Tip radius[m]=  1.333E+01");
}

TEST_F(NoiseStep, TooManyBladesForTheAzimuthText) {
    prepare(std::vector<int>(181, 2), 1, 1, false);
    EXPECT_TRUE(an::step_header_texts());
    EXPECT_EQ(an::nc_azitxt, 2047);
    prepare(std::vector<int>(182, 2), 1, 1, false);
    EXPECT_FALSE(an::step_header_texts());
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(noise_log().find(" !!\n !! PROBLEM WITH NC>1024 - NC=        2058\n !! in subroutine 'aeronoise_calc' "
                               "-> Aerodynamic noise modelling is de-activated\n"),
              std::string::npos);
}

// One computed step in mode 1 with every source off: the rows, their
// lengths and the levels that the floors give by hand.
TEST_F(NoiseStep, ComputedStepRows) {
    prepare({2, 2, 2}, 2, 1, true);
    an::timer = 1.5;
    ASSERT_TRUE(an::noise_step_compute());
    // Floors: slot k of a section 1e-99 (k = 1..4), slot 0 5e-99; a blade
    // 1e-99 plus two sections; the rotor 1e-99 plus three blades.
    const double blade0 = 1e-99 + 2 * 5e-99, rotor0 = 1e-99 + 3 * blade0;
    const double blade1 = 3e-99, rotor1 = 1e-99 + 3 * blade1;
    auto level = [](double psd) {
        double e = 0.0, ea = 0.0;
        for (int f = 1; f <= 34; ++f) {
            const double b = std::max(psd, 1e-98) * tanod.dfreq(f) / 4e-10;
            e += b;
            ea += b * std::pow(10.0, a_weight(tanod.freq(f)) / 10.0);
        }
        return std::pair<double, double>{10.0 * std::log10(e), 10.0 * std::log10(ea)};
    };
    EXPECT_NEAR(an::spl_rot(0, 2), level(rotor0).first, 1e-9);
    EXPECT_NEAR(an::spl_bld(3, 0, 2), level(blade0).first, 1e-9);
    EXPECT_NEAR(an::spl_rot(1, 1), level(rotor1).first, 1e-9);
    EXPECT_NEAR(an::spla_rot(0, 2), level(rotor0).second, 0.1);

    const std::vector<std::string> spl = file_lines("_noise_spl", 2);
    ASSERT_EQ(spl.size(), 5u);
    const std::string& row = spl[4];
    EXPECT_EQ(row.size(), 17u + 12u * 8u);
    EXPECT_EQ(row.substr(0, 17), "  1.500000000E+00");
    EXPECT_EQ(row.substr(17, 12), ffmt::es(an::spl_rot(0, 2), 12, 4));
    EXPECT_EQ(row.substr(17 + 12 * 4, 12), ffmt::es(an::spla_rot(0, 2), 12, 4));
    // No source switched on: the per-source files get nothing.
    EXPECT_EQ(file_lines("_noise_spl_TE", 1).size(), 4u);
    const std::vector<std::string> psd = file_lines("_noise_psd", 1);
    ASSERT_EQ(psd.size(), 6u + 1u + 34u + 1u);
    EXPECT_EQ(psd[6].size(), 211u);
    EXPECT_EQ(psd[6].substr(0, 19), "#   1.500000000E+00");
    EXPECT_EQ(psd[7].size(), 17u + 12u * 20u);
    EXPECT_EQ(psd[7].substr(0, 17), ffmt::es(tanod.freq(1), 17, 9));
    EXPECT_EQ(psd[7].substr(17, 12), ffmt::es(rotor0, 12, 4));
    EXPECT_EQ(psd[41], " ");
    const std::string nl = noise_log();
    EXPECT_NE(nl.find("* Noise calculation - Blade(or Azimuth sector) no.=    1\n"), std::string::npos);
    EXPECT_NE(nl.find("* Noise calculation - Blade(or Azimuth sector) no.=    3\n"), std::string::npos);
}

TEST_F(NoiseStep, NumberLayout) {
    EXPECT_EQ(ffmt::es(123.456, 12, 4), "  1.2346E+02");
    EXPECT_EQ(ffmt::es(1e-100, 12, 4), "  1.0000-100");
    EXPECT_EQ(ffmt::es(-1.5e-99, 12, 4), " -1.5000E-99");
}

// The loading-thickness row: written from the second step on.
TEST_F(NoiseStep, LoadingThicknessRows) {
    tanid.lt_model_type = 3;
    prepare({2, 2}, 1, 1, true);
    an::nprf = 3;
    an::xyprof.allocate(3, 2);
    an::cpload.allocate(3);
    lt::lt_noise_alloc(3, 3, 2, 2);
    tanod.raw_in_ltdatyp = 1;
    an::timer = 2.0;
    an::plt_rotor(0, 1) = 1.25;
    an::plt_blade(2, 1, 1) = -0.5;
    an::write_step_rows();
    EXPECT_EQ(file_lines("_noise_tim_LT", 1).size(), 4u);
    an::first_lt_calc = false;
    an::write_step_rows();
    const std::vector<std::string> rows = file_lines("_noise_tim_LT", 1);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].size(), 17u + 15u * 9u);
    EXPECT_EQ(rows[4].substr(17, 15), "  1.2500000E+00");
    EXPECT_EQ(rows[4].substr(17 + 15 * 7, 15), " -5.0000000E-01");
    // No spectral rows with the loading-thickness model.
    EXPECT_EQ(file_lines("_noise_psd", 1).size(), 6u);
    // A computed step with the model writes its row of finite pressures.
    an::first_lt_calc = true;
    ASSERT_TRUE(an::noise_step_compute());
    EXPECT_EQ(file_lines("_noise_tim_LT", 1).size(), 5u);
    an::first_lt_calc = false;
    an::timer = 2.02;
    tanod.dt = 0.02;
    ASSERT_TRUE(an::noise_step_compute());
    const std::vector<std::string> after = file_lines("_noise_tim_LT", 1);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[5].substr(0, 17), "  2.020000000E+00");
    for (std::size_t at = 17; at < after[5].size(); at += 15)
        EXPECT_TRUE(std::isfinite(std::stod(after[5].substr(at, 15)))) << after[5];
}

}  // namespace
