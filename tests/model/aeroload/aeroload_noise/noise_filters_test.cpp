// Moving-window and backward exponential low-pass filters of the noise code:
// their windows seen through a unit impulse, constants and ramps, the ends
// of short signals and the stop messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/signal_processing_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

using noise_test::filled;
using noise_test::vec;
namespace spm = signal_processing_mod;

namespace {

// The window of the moving filter: output at c - j of a unit impulse at c.
std::vector<double> moving_taps(const std::string& type, int hw) {
    const int n = 4 * hw + 3, c = 2 * hw + 2;
    auto s = filled(n, 0.0), f = filled(n, -1.0);
    s(c) = 1.0;
    spm::lowpass_filter(n, s, hw, type, f);
    std::vector<double> taps;
    for (int j = -hw; j <= hw; ++j) taps.push_back(f(c - j));
    return taps;
}

}  // namespace

// ---- Moving window -------------------------------------------------------------

TEST(NoiseLowpassFilter, TriangularGaussianAndUniformTaps) {
    const std::vector<double> tri = {1, 2, 3, 4, 3, 2, 1};
    for (const std::string type : {"Triangular", "T", "t"}) {
        const auto t = moving_taps(type, 3);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(t[k], tri[k] / 16.0) << type << " " << k;
    }
    const std::vector<double> gauss = {0.1724856, 0.1576400, 0.1203391, 0.0767316, 0.0408666, 0.0181798};
    for (const std::string type : {"Gauss", "g", "Gxyz"}) {
        const auto g = moving_taps(type, 5);
        for (int j = 0; j <= 5; ++j) {
            EXPECT_NEAR(g[5 + j], gauss[j], 5e-8) << j;
            EXPECT_EQ(g[5 + j], g[5 - j]);
        }
        // Raw sum: the centre tap is 1 before normalisation.
        EXPECT_NEAR(1.0 / g[5], 5.7975851, 5e-7);
        // The closed form: exp(-2.25 (j/5)^2) relative to the centre.
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(g[5 + j] / g[5], std::exp(-2.25 * j * j / 25.0), 1e-15);
    }
    for (const std::string type : {"S", "smooth"}) {
        const auto s = moving_taps(type, 3);
        for (double w : s) EXPECT_EQ(w, 1.0 / 7.0);
    }
}

TEST(NoiseLowpassFilter, ConstantKeptEverywhereRampAwayFromTheEnds) {
    for (const std::string type : {"S", "G", "T"}) {
        for (int hw : {1, 3, 5}) {
            const int n = 2 * hw + 7;
            auto c = filled(n, 2.5), f = filled(n, 0.0);
            spm::lowpass_filter(n, c, hw, type, f);
            for (int i = 1; i <= n; ++i) EXPECT_NEAR(f(i), 2.5, 4e-15) << type << hw << " " << i;
            auto r = filled(n, 0.0);
            for (int i = 1; i <= n; ++i) r(i) = 0.5 * i - 1.0;
            spm::lowpass_filter(n, r, hw, type, f);
            for (int i = hw + 1; i <= n - hw; ++i) EXPECT_NEAR(f(i), r(i), 1e-13) << type << hw << " " << i;
            // Missing taps take the centre sample: above a rising ramp at its
            // start, below it at its end.
            EXPECT_GT(f(1), r(1));
            EXPECT_LT(f(n), r(n));
        }
    }
}

TEST(NoiseLowpassFilter, SignalsAsShortAsOrShorterThanTheWindow) {
    // Triangular window of half-width 3 on five samples: by hand, every
    // tap outside the signal taking the centre sample.
    const auto s = vec({1, 2, 3, 4, 5});
    auto f = filled(5, 0.0);
    spm::lowpass_filter(5, s, 3, "Triangular", f);
    const std::vector<double> want = {26.0 / 16, 39.0 / 16, 48.0 / 16, 57.0 / 16, 70.0 / 16};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(f(i), want[i - 1]) << i;
    // n = 2 hw: sample 1 takes the head rule, sample 2 the tail rule.
    auto f2 = filled(2, 0.0);
    spm::lowpass_filter(2, vec({1, 3}), 1, "T", f2);
    EXPECT_EQ(f2(1), 0.25 * 1 + 0.5 * 1 + 0.25 * 3);
    EXPECT_EQ(f2(2), 0.25 * 1 + 0.5 * 3 + 0.25 * 3);
    // One sample and a Gaussian window: the sample itself.
    auto f1 = filled(1, 0.0);
    spm::lowpass_filter(1, vec({4}), 5, "Gauss", f1);
    EXPECT_NEAR(f1(1), 4.0, 1e-15);
}

TEST(NoiseLowpassFilterDeath, UnknownTypeOrHalfWidthBelowOne) {
    auto f = filled(9, 0.0);
    const auto s = filled(9, 1.0);
    auto lines = [](const std::string& type, int hw) {
        return std::vector<std::string>{
            " !!!", " !!! Filter type: " + type + " not defined or",
            (ffmt::line() << "!!! negative filter 1/2-width: " << hw << " not possible").str(),
            " !!! in subroutine 'LOWPASS_FILTER' ", " !!! STOP COMPUTATION !!!"};
    };
    EXPECT_NOISE_STOP(spm::lowpass_filter(9, s, 0, "Gauss", f), (lines("Gauss", 0)));
    EXPECT_NOISE_STOP(spm::lowpass_filter(9, s, -2, "T", f), (lines("T", -2)));
    EXPECT_NOISE_STOP(spm::lowpass_filter(9, s, 3, "Box  ", f), (lines("Box  ", 3)));
    EXPECT_NOISE_STOP(spm::lowpass_filter(9, s, 3, "", f), (lines("", 3)));
}

// ---- Backward exponential ------------------------------------------------------

TEST(NoiseBackwardFilter, WindowAndHeadRule) {
    // A unit impulse at sample 10 shows the taps at lags 0 to 4.
    auto s = filled(20, 0.0), f = filled(20, -1.0);
    s(10) = 1.0;
    spm::backward_exp_filter(20, s, 4, f);
    const std::vector<double> taps = {0.6364086, 0.2341217, 0.0861285, 0.0316849, 0.0116562};
    for (int j = 0; j <= 4; ++j) {
        EXPECT_NEAR(f(10 + j), taps[j], 5e-8) << j;
        EXPECT_NEAR(f(10 + j) / f(10), std::exp(-j), 1e-15);
    }
    EXPECT_NEAR(1.0 / f(10), 1.5713174, 5e-7);
    // Length 2: before the first sample the lags read samples j + 1.
    const auto x = vec({1, 10, 100, 1000});
    auto g = filled(4, 0.0);
    spm::backward_exp_filter(4, x, 2, g);
    const double w0 = 1.0 / (1.0 + std::exp(-2.0) + std::exp(-4.0)), w1 = std::exp(-2.0) * w0,
                 w2 = std::exp(-4.0) * w0;
    EXPECT_NEAR(g(1), w0 * 1 + w1 * 10 + w2 * 100, 1e-12);
    EXPECT_NEAR(g(2), w0 * 10 + w1 * 1 + w2 * 100, 1e-12);
    EXPECT_NEAR(g(3), w0 * 100 + w1 * 10 + w2 * 1, 1e-12);
    EXPECT_NEAR(g(4), w0 * 1000 + w1 * 100 + w2 * 10, 1e-12);
    // n = L + 1: one sample from the main sweep.
    auto h = filled(3, 0.0);
    spm::backward_exp_filter(3, vec({2, 2, 2}), 2, h);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(h(i), 2.0, 1e-15);
}

TEST(NoiseBackwardFilter, ZeroLengthCopiesAndConstantKept) {
    const auto x = vec({0.1, -3.7, 1e300, 4.25});
    auto f = filled(4, 0.0);
    spm::backward_exp_filter(4, x, 0, f);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(f(i), x(i));
    auto c = filled(12, -1.5), g = filled(12, 0.0);
    for (int l : {1, 3, 7, 11}) {
        spm::backward_exp_filter(12, c, l, g);
        for (int i = 1; i <= 12; ++i) EXPECT_NEAR(g(i), -1.5, 4e-15) << l << " " << i;
    }
}

TEST(NoiseBackwardFilterDeath, NegativeLengthAndTooShortSignal) {
    auto f = filled(4, 0.0);
    const auto x = filled(4, 1.0);
    EXPECT_NOISE_STOP(spm::backward_exp_filter(4, x, -1, f),
                      {" !!!", (ffmt::line() << "!!! Negative filter length: " << -1 << " not possible").str(),
                       " !!! in subroutine 'BACKWARD_EXP_FILTER' ", " !!! STOP COMPUTATION !!!"});
    EXPECT_NOISE_STOP(spm::backward_exp_filter(4, x, 4, f),
                      {" !!!",
                       (ffmt::line() << "!!! Number of samples: " << 4 << " shorter than filter length + 1: " << 5)
                           .str(),
                       " !!! in subroutine 'BACKWARD_EXP_FILTER' ", " !!! STOP COMPUTATION !!!"});
}
