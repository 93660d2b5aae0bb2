// One-point spectra of isotropic turbulence and the spectral tensor functions.
#include <gtest/gtest.h>

#include <cmath>

#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

using noise_test::vec;

namespace tim = turbulence_isotropic_mod;


TEST(NoiseOnePointSpectra, EnergySpectrumAndOnePointValues) {
    auto ek = vec({0.0, 0.0});
    // The arguments after the wavenumbers are the length scale and the variance, then 4.0 and 1.0.
    // The next call shows the scaling: k = 0.5 with L = 2 gives the same kL = 1 as here, so only
    // the factor 2 * 3 remains.
    tim::calc_tke_spct(2, vec({1.0, 10.0}), 1.0, 1.0, 4.0, 1.0, ek);
    EXPECT_NEAR(ek(1), 0.203971, 5e-7);
    // This flag is module state shared with calc_fi. Left set, it would let a later call with
    // other parameters take over the limits found here.
    EXPECT_FALSE(tim::ximcm_search_done);
    // E(10 k) / E(k) in the inertial range, scaled by L and sigma^2.
    auto ek2 = vec({0.0});
    tim::calc_tke_spct(1, vec({0.5}), 2.0, 3.0, 4.0, 1.0, ek2);
    EXPECT_NEAR(ek2(1), ek(1) * 2.0 * 3.0, 1e-12);

    auto f1 = vec({0, 0, 0, 0, 0}), f23 = vec({0, 0, 0, 0, 0});
    // The k1 values run from the flat low end (1e-6) through the inertial range (1000) to 1e5,
    // where both results must be exactly zero.
    tim::calc_f1_f23(5, vec({1.0, 1e-3, 1e-6, 1000.0, 1e5}), 1.0, 1.0, 4.0, 1.0, f1, f23);
    EXPECT_FALSE(tim::ximcm_search_done);
    EXPECT_NEAR(f1(1), 0.133508, 2e-6);
    EXPECT_NEAR(f23(1), 0.122383, 2e-6);
    // As k1 goes to 0 the transverse spectrum tends to half of the longitudinal one.
    EXPECT_NEAR(f23(2) / f1(2), 0.500001, 2e-6);
    EXPECT_NEAR(f1(3), 0.237885, 2e-6);
    // For F11 ~ k1^(-5/3), isotropy gives F22 = (F11 - k1 dF11/dk1) / 2 = (1 + 5/3) / 2 F11 = 4/3
    // F11.
    EXPECT_NEAR(f23(4) / f1(4), 4.0 / 3.0, 2e-3);
    EXPECT_EQ(f1(5), 0.0);
    EXPECT_EQ(f23(5), 0.0);
    // The 33 component is the 22 one.
    double lo = 0, cen = 0, hi = 0;
    const double alpha = 0.96916;
    // The limits go in as zeros and come back filled by the search; hi is used again below as the
    // upper end of the independent sum.
    const double f2 = tim::calc_fi(2, 1.0, 1.0, alpha, 1.0, 4.0, 1.0, lo, cen, hi);
    const double f3 = tim::calc_fi(3, 1.0, 1.0, alpha, 1.0, 4.0, 1.0, lo, cen, hi);
    EXPECT_EQ(f2, f3);
    EXPECT_NEAR(lo, 0.0100000000011, 1e-13);
    // F11(k1) = 1/2 int E(k)/k (1 - k1^2/k^2) dk: an independent sum over k.
    const double a = 0.969161;  // 1 / int f over the range
    // At k = 1 this is 1.5 * 0.969161 / 2^(17/6) = 0.20397, the value expected of ek(1) above.
    auto e = [&](double k) { return 1.5 * a * std::pow(k, 4) / std::pow(1.0 + k * k, 17.0 / 6.0); };
    const double k1 = 1.0;
    double s = 0.0;
    const int m = 400000;
    // The sum runs in u = ln k to cover the decades evenly. It starts at k1 because smaller
    // wavenumbers add nothing to F11(k1). Simpson's weights 1, 4, 2, ..., 4, 1 need an even m.
    const double u0 = std::log(k1), u1 = std::log(hi), h = (u1 - u0) / m;
    for (int i = 0; i <= m; ++i) {
        const double k = std::exp(u0 + i * h);
        const double w = (i == 0 || i == m) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        s += w * e(k) * (1.0 - k1 * k1 / (k * k));  // dk/k = du
    }
    EXPECT_NEAR(0.5 * s * h / 3.0, f1(1), 2e-5 * f1(1));
    // n = 0: nothing written, the state cleared all the same.
    auto keep = vec({7.0});
    // The search runs first so that the cleared flag checked below is the work of the n = 0 call.
    tim::search_ximcm("F_XI", 4.0, 1.0, 0.0, 0.0, lo, cen, hi);
    tim::calc_tke_spct(0, keep, 1.0, 1.0, 4.0, 1.0, keep);
    EXPECT_EQ(keep(1), 7.0);
    EXPECT_FALSE(tim::ximcm_search_done);
}

TEST(NoiseOnePointSpectraDeath, BadTypeAndReusedLimitsStop) {
    double lo = 0.01, cen = 1.5, hi = 1e5;
    for (int ifi : {0, 4}) {
        const std::string v = (ffmt::line() << "!! THE ONE-POINT SPECTRUM TYPE IS NOT DEFINED - IFI=" << ifi).str();
        EXPECT_NOISE_STOP(tim::calc_fi(ifi, 1.0, 1.0, 1.0, 1.0, 4.0, 1.0, lo, cen, hi),
                          {" !!", v, " !! IN FUNCTION 'CALC_FI' ", " !!! STOP COMPUTING !!!"});
    }
    double a = 0, b = 0, c = 0;
    // The limits found go to a, b and c, so the next calc_fi, with the same ne, reuses the
    // caller's lo = 2.0 and cen = 1.5, which are out of order.
    tim::search_ximcm("F_XI", 4.0, 1.0, 0.0, 0.0, a, b, c);
    lo = 2.0;
    cen = 1.5;
    const std::string v =
        (ffmt::line() << "!! PROBLEM WITH E(XI) SPECTRUM LIMITS: XIMIN/CEN/MAX=" << 2.0 << 1.5 << 1e5).str();
    EXPECT_NOISE_STOP(tim::calc_fi(1, 1.0, 1.0, 1.0, 1.0, 4.0, 1.0, lo, cen, hi),
                      {" !!", v, " !! IN FUNCTION 'CALC_FI' ", " !!! STOP COMPUTING !!!"});
    // Another ne searches anew instead of reusing the limits.
    const double f = tim::calc_fi(1, 1.0, 1.0, 1.0, 1.0, 3.0, 1.0, lo, cen, hi);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_LT(lo, cen);
}

TEST(NoiseTensorFunctions, VonKarmanSpectrumAndLifetime) {
    // int evk over (0, inf) = 1.4527620924 B(5/2, 1/3) / 2.
    const double integral = 1.4527620924 * std::tgamma(2.5) * std::tgamma(1.0 / 3.0) / (2.0 * std::tgamma(17.0 / 6.0));
    // The integral is the kinetic energy of three components of unit variance, 3/2.
    EXPECT_NEAR(integral, 1.49999998, 5e-9);
    EXPECT_NEAR(tim::evk(1.0, 1.0), 0.203834, 5e-7);
    EXPECT_NEAR(tim::evk(0.5, 2.0), 2.0 * tim::evk(1.0, 1.0), 1e-15);
    // Setting the derivative of k^4 / (1 + k^2)^(17/6) to zero gives 4 (1 + k^2) = 17/3 k^2, so
    // the peak is at k^2 = 2.4.
    const double kmax = std::sqrt(2.4);
    EXPECT_GT(tim::evk(kmax, 1.0), tim::evk(kmax * 1.001, 1.0));
    EXPECT_GT(tim::evk(kmax, 1.0), tim::evk(kmax / 1.001, 1.0));
    EXPECT_NEAR(tim::beta_mann(1.0), 3.20872, 5e-6);
    // At large kL the lifetime falls as (kL)^(-2/3): 2.6 * 100^(-2/3) = 0.12068. At small kL it
    // grows as 1/(kL), so the product on the next line tends to a constant.
    EXPECT_NEAR(tim::beta_mann(100.0), 0.120685, 5e-7);
    EXPECT_NEAR(tim::beta_mann(1e-4) * 1e-4, 2.6 * 1.2050983316598936, 1e-5);
    // The isotropic components with ne and ce.
    double xna = 0, xnb = 0;
    tim::calc_xnab(3.0, xna, xnb);
    EXPECT_EQ(tim::calc_phi22(0.1, 0.2, 0.3, 3.0, 2.0), tim::calc_phi22_xn(0.1, 0.2, 0.3, xna, xnb, 2.0));
    EXPECT_EQ(tim::calc_phi11(0.1, 0.2, 0.3, 3.0, 2.0), tim::calc_phi11_xn(0.1, 0.2, 0.3, xna, xnb, 2.0));
}

TEST(NoiseTensorFunctions, UnitVarianceShearTensor) {
    double p11 = 0, p22 = 0, p33 = 0;
    tim::spct_tensor_mann(1.0, 1.0, 1.0, 1.0, p11, p22, p33);
    EXPECT_NEAR(p11, 0.0035467, 5e-8);
    EXPECT_NEAR(p22, 0.00057037, 5e-9);
    EXPECT_NEAR(p33, 0.0027372, 5e-8);
    // The diagonal of the tensor with a free shear factor and level, at Gamma 2.6
    // and the level of the unit-variance spectrum.
    const double l = 1.7, k[3] = {0.8, -0.3, 0.45};
    tim::spct_tensor_mann(k[0], k[1], k[2], l, p11, p22, p33);
    double k30 = 0, q[6];
    // Only the first three outputs after k30 are compared, the diagonal ones.
    mannturb_mod::mann_turb_k123(k[0], k[1], k[2], l, 2.6, 1.4527620924 * std::pow(l, -2.0 / 3.0), k30, q[0], q[1],
                                 q[2], q[3], q[4], q[5]);
    EXPECT_NEAR(p11, q[0], 1e-13 * q[0]);
    EXPECT_NEAR(p22, q[1], 1e-13 * q[1]);
    EXPECT_NEAR(p33, q[2], 1e-13 * q[2]);
    // The grid, and its factor.
    const auto k2 = vec({-0.5, 0.2, 1.0});
    const auto k3 = vec({0.1, 0.7, -2.0});
    farray<double, 2> a11, a22, a33, b11, b22, b33;
    for (auto* a : {&a11, &a22, &a33, &b11, &b22, &b33}) a->allocate(3, 3);
    // The first index of the result follows k2, the second k3.
    tim::phik(0.6, 1.0, l, 3, k2, k3, a11, a22, a33);
    tim::phik(0.6, 2.0, l, 3, k2, k3, b11, b22, b33);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // Doubling is exact in binary floating point, so equality needs no tolerance.
            EXPECT_EQ(b11(i, j), 2.0 * a11(i, j));
            EXPECT_EQ(b22(i, j), 2.0 * a22(i, j));
            EXPECT_EQ(b33(i, j), 2.0 * a33(i, j));
        }
    // Element (3, 2) pairs k2 = 1.0 with k3 = 0.7; an off-diagonal element would expose swapped
    // indices.
    tim::spct_tensor_mann(0.6, k2(3), k3(2), l, p11, p22, p33);
    EXPECT_EQ(a11(3, 2), p11);
    EXPECT_EQ(a33(3, 2), p33);
}
