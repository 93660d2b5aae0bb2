// Tip-vortex formation noise: levels of the three tip models, directivity,
// amplification, band widths and the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/tip_noise_model.h"
#include "noise_test_support.h"

namespace {

namespace tp = tip_noise_model;
using noise_test::filled;
using noise_test::vec;

constexpr double pi = 3.141592653589793;
constexpr double c0 = 343.22;

struct bands_guard {
    int noct = noise_annex_mod::noct_in_noise;
    fixed_array<double, 95> df = noise_annex_mod::dfreq_oct;
    double c = noise_annex_mod::c0p;
    explicit bands_guard(int n) {
        noise_annex_mod::noct_in_noise = n;
        noise_annex_mod::c0p = c0;
        for (int i = 1; i <= 95; ++i) noise_annex_mod::dfreq_oct(i) = 100.0 * i;
    }
    ~bands_guard() {
        noise_annex_mod::noct_in_noise = noct;
        noise_annex_mod::dfreq_oct = df;
        noise_annex_mod::c0p = c;
    }
};

struct tip_case {
    int mode = 2;
    double chord = 1.0, aoa = 2.0, ux = 0.2 * c0, uy = 0.0, uz = 0.0, vx = 0.0, vy = 0.0, vz = 0.0;
    double xo = -10.0, yo = 0.0, zo = 0.0;
    farray<double, 1> run(const farray<double, 1>& om) const {
        auto p = filled(om.size(1), -7.0);
        tp::tip_noise_spectrum(om.size(1), om, std::span<double>(p.data(), p.size()), mode, chord, aoa, ux, uy, uz, vx, vy, vz, xo, yo, zo);
        return p;
    }
};

// Flat tip at 2 degrees (vortex extent 0.0568 chord), Mach 0.2, the observer
// 10 m upstream in the chord plane (directivity 2), at rest: at the Strouhal
// number 10^-0.3 the band level is the level constant, 47.04431 dB; over
// the first band of 100 Hz, and per 4 pi, the density below (by hand).
TEST(TipNoise, FlatTipAtAKnownCondition) {
    bands_guard g(3);
    tip_case t;
    const auto p = t.run(vec({4079.7063140415574803, 30000.0}));
    EXPECT_NEAR(p(1) / 3.22337719333312827e-8, 1.0, 1e-11);
    EXPECT_EQ(tp::direct_lhf_in_tip(1), 2.0);
    EXPECT_EQ(tp::direct_lhf_in_tip(2), 2.0);
    EXPECT_EQ(tp::cvampl_lhf_in_tip(2), 1.0);
    // The second band is divided by its own width (200 Hz).
    const double strh = 30000.0 * 0.0568 / (2.0 * pi * 1.072 * 0.2 * c0);
    const double spl = 47.04431005812197 - 30.5 * std::pow(std::log10(strh) + 0.3, 2);
    EXPECT_NEAR(p(2) / (std::pow(10.0, spl / 10.0) * 4e-10 / (4.0 * pi) / 200.0 * 2.0), 1.0, 1e-11);
    // Both extent formulas agree at 2 degrees.
    tip_case below = t;
    below.aoa = 2.0 - 1e-12;
    EXPECT_NEAR(below.run(vec({4079.7063140415574803}))(1) / p(1), 1.0, 1e-9);
}

TEST(TipNoise, ZeroExtentDirectivityAndMovingSource) {
    bands_guard g(3);
    tip_case t;
    t.mode = 1;
    t.aoa = 0.0;
    EXPECT_EQ(t.run(vec({1000.0, 5000.0}))(2), 0.0);
    t.aoa = -3.0;  // the extent of +3 degrees
    EXPECT_GT(t.run(vec({1000.0}))(1), 0.0);
    tip_case y;
    y.xo = 0.0;
    y.yo = 10.0;
    EXPECT_EQ(y.run(vec({1000.0}))(1), 0.0);
    EXPECT_EQ(tp::direct_lhf_in_tip(1), 0.0);
    // A moving source: amplification 1/(1 - Msec cos)^4 and the band read at
    // the source frequency.
    tip_case m;
    m.vx = -0.1 * c0;  // towards the observer at -x
    const auto pm = m.run(vec({4079.7063140415574803 / 0.9}));
    EXPECT_NEAR(tp::cvampl_lhf_in_tip(1), 1.0 / std::pow(0.9, 4), 1e-13);
    EXPECT_NEAR(pm(1) / (3.22337719333312827e-8 / std::pow(0.9, 4)), 1.0, 1e-11);
    // Model 10 at its peak Strouhal number 22: 138 dB + 10 log10(KLEV10).
    tip_case ten;
    ten.mode = 10;
    ten.aoa = 5.0;
    const double w = 22.0 * 2.0 * pi * 0.2 * c0;
    const double klev = std::pow(0.2, 5) * std::pow(5.0 * 0.2, 2.5) / (3.0 * 100.0);
    const double want = std::pow(10.0, (138.0 + 10.0 * std::log10(klev)) / 10.0) * 4e-10 / (4.0 * pi) / 100.0 * 2.0;
    EXPECT_NEAR(ten.run(vec({w}))(1) / want, 1.0, 1e-11);
}

TEST(TipNoise, WidthsFromTheFrequencyGridWithoutABandTable) {
    bands_guard g(-1);
    tip_case t;
    const auto om = vec({1000.0, 1500.0, 2500.0});
    const auto p = t.run(om);
    noise_annex_mod::noct_in_noise = 3;
    for (int i = 1; i <= 95; ++i) noise_annex_mod::dfreq_oct(i) = 1.0;
    const auto q = t.run(om);  // the band levels per 1 Hz
    EXPECT_NEAR(p(1) / (q(1) * 2.0 * pi / 500.0), 1.0, 1e-13);
    EXPECT_NEAR(p(2) / (q(2) * 2.0 * pi / 750.0), 1.0, 1e-13);
    EXPECT_NEAR(p(3) / (q(3) * 2.0 * pi / 1000.0), 1.0, 1e-13);
}

TEST(TipNoiseDeath, ModelFlowAndBandStops) {
    bands_guard g(3);
    tip_case t;
    t.ux = 0.99 * c0;
    EXPECT_TRUE(std::isfinite(t.run(vec({1000.0}))(1)));
    t.ux = c0;
    EXPECT_NOISE_STOP(t.run(vec({1000.0})), {" !!", " !! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x= 1.00000000000000 1.00000000000000",
                                             " !! IN SUBROUTINE 'TIP_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
    t.mode = 3;  // the model is looked at first
    EXPECT_NOISE_STOP(t.run(vec({1000.0})), {" !!", " !! PROBLEM WITH NOISEMOD=           3  NOT DEFINED",
                                             " !! in subroutine 'TIP_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
    tip_case u;
    EXPECT_NOISE_STOP(
        {
            noise_annex_mod::noct_in_noise = 12;
            u.run(vec({1000.0}));
        },
        {" !!", " !! NOCT <> 3 NOT IMPLEMENTED IN SUBROUTINE 'TIP_NOISE_SPECTRUM' YET", " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(
        {
            noise_annex_mod::noct_in_noise = -1;
            u.run(vec({1000.0}));
        },
        {" !!", " !! PROBLEM WITH NW=           1  : NO BAND WIDTH WITHOUT A BAND TABLE (NOCT=          -1 )",
         " !! in subroutine 'TIP_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
}

}  // namespace
