// Isotropic spectrum functions, their range search and normalisation, and
// Mann's uniform-shear tensor, against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace tim = turbulence_isotropic_mod;
namespace mtm = mannturb_mod;

namespace {

// int_-inf^inf (A + x^2)^(-p) dx
double student_integral(double a, double p) {
    return std::pow(a, 0.5 - p) * std::sqrt(M_PI) * std::tgamma(p - 0.5) / std::tgamma(p);
}

}  // namespace

TEST(NoiseIsotropicSpectra, ExponentsAndFormulas) {
    double xna = 0, xnb = 0;
    tim::calc_xnab(4.0, xna, xnb);
    EXPECT_EQ(xna, 2.8333333333333335);
    EXPECT_EQ(xnb, 0.0);
    tim::calc_xnab(2.0, xna, xnb);
    EXPECT_DOUBLE_EQ(xna, 11.0 / 6.0);
    EXPECT_EQ(xnb, 1.0);
    tim::calc_xnab(1.0, xna, xnb);
    EXPECT_DOUBLE_EQ(xna, 4.0 / 3.0);
    EXPECT_EQ(xnb, 1.5);
    // Inertial range: f falls as xi^(-5/3) for every ne.
    for (double ne : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        tim::calc_xnab(ne, xna, xnb);
        const double r = tim::f_xi(1e7, ne, xna, 1.0) / tim::f_xi(1e6, ne, xna, 1.0);
        EXPECT_NEAR(r, std::pow(10.0, -5.0 / 3.0), 1e-9) << ne;
    }
    // The tensor components: f(xi) (b + c)/xi^4 and f(xi) (a + c)/xi^4.
    tim::calc_xnab(4.0, xna, xnb);
    const double a = 0.3, b = 0.3, c = 0.3;
    EXPECT_EQ(tim::calc_phi11_xn(a, b, c, xna, xnb, 1.0), tim::calc_phi22_xn(a, b, c, xna, xnb, 1.0));
    const double p11 = tim::calc_phi11_xn(0.0, 0.5, 0.5, xna, xnb, 1.0);
    const double p22 = tim::calc_phi22_xn(0.0, 0.5, 0.5, xna, xnb, 1.0);
    EXPECT_DOUBLE_EQ(p11, 2.0 * p22);
    const double xi = std::sqrt(0.7 + 0.2 + 0.4);
    EXPECT_NEAR(tim::calc_phi22_xn(0.7, 0.2, 0.4, xna, xnb, 1.0), tim::f_xi(xi, 4.0, xna, 1.0) * 1.1 / std::pow(xi, 4),
                1e-15);
}

TEST(NoiseRangeSearch, EnergySpectrumRangeAndNormalisation) {
    double lo = 0, cen = 0, hi = 0;
    tim::search_ximcm("F_XI", 4.0, 1.0, 0.0, 0.0, lo, cen, hi);
    EXPECT_NEAR(cen, 1.54912, 1e-5);
    EXPECT_NEAR(cen, std::sqrt(2.4), 1e-3 * std::sqrt(2.4));
    EXPECT_NEAR(lo, 0.0100000000011, 1e-13);
    EXPECT_LT(hi, 1e5);
    EXPECT_GT(hi, 0.99999e5);
    EXPECT_TRUE(tim::ximcm_search_done);
    EXPECT_EQ(tim::ne_save, 4.0);
    EXPECT_EQ(tim::ce_save, 1.0);
    // alpha over the range: the reciprocal of the integral of xi^4/(1 + xi^2)^(17/6),
    // B(5/2, 1/3)/2 over (0, inf) less the tails below lo and above hi.
    const double whole = std::tgamma(2.5) * std::tgamma(1.0 / 3.0) / (2.0 * std::tgamma(17.0 / 6.0));
    EXPECT_NEAR(1.0 / whole, 0.968508, 5e-7);
    const double finite = whole - std::pow(lo, 5) / 5.0 - 1.5 * std::pow(hi, -2.0 / 3.0) * (1.0 - 1.7 * 0.2 / (hi * hi));
    const double alpha = tim::calc_alpha_intf(4.0, 1.0, lo, cen, hi);
    EXPECT_NEAR(alpha, 0.96916, 5e-6);
    EXPECT_NEAR(alpha, 1.0 / finite, 1e-5);
}

TEST(NoiseRangeSearch, OtherExponentsPeakAtTheirClosedFormMaxima) {
    const double los[3] = {1e-4, 1e-3, 1e-2};
    int i = 0;
    for (double ne : {2.0, 3.0, 5.0}) {
        double lo = 0, cen = 0, hi = 0;
        tim::search_ximcm("F_XI", ne, 1.0, 0.0, 0.0, lo, cen, hi);
        // f' = 0 at xi^2 = ne / (2 xna - ne) = 0.6 ne.
        EXPECT_NEAR(cen, std::sqrt(0.6 * ne), 1e-3 * cen) << ne;
        EXPECT_NEAR(lo, los[i++], 1e-3 * lo) << ne;
        EXPECT_NEAR(hi, 1e5, 1e-3 * 1e5) << ne;
    }
}

TEST(NoiseRangeSearch, TwentyTwoComponentAndItsIntegral) {
    double lo = 0, cen = 0, hi = 0;
    tim::search_ximcm("PHI2", 4.0, 1.0, 1.0, 0.0, lo, cen, hi);
    EXPECT_NEAR(cen, 1e-9, 1e-11);
    EXPECT_NEAR(lo, 1e-10, 1e-12);
    EXPECT_NEAR(hi, 31.6228, 1e-4);
    // int 4 pi Phi22 d xi2 at xi1 = 1, xi3 = 0: int (2 + x^2)^(-17/6) dx, which the
    // 35-point table (its last steps a factor 4.4 apart) gives to within 4 %.
    const double v = tim::calc_phi22_xi13(1.0, 0.0, 4.0, 1.0);
    EXPECT_NEAR(v, student_integral(2.0, 17.0 / 6.0), 0.04 * v);
    EXPECT_FALSE(tim::ximcm_search_done);
    EXPECT_EQ(tim::ne_save, 0.0);
    EXPECT_EQ(tim::ce_save, 0.0);
    // The same through xi3: only xi1^2 + xi3^2 counts.
    const double v2 = tim::calc_phi22_xi13(0.6, 0.8, 4.0, 1.0);
    EXPECT_NEAR(v2, v, 1e-3 * v);
    // The ranges of a list of magnitudes.
    farray<double, 1> x13, a, b, c;
    x13.allocate(2);
    a.allocate(2);
    b.allocate(2);
    c.allocate(2);
    x13(1) = 1.0;
    x13(2) = 2.0;
    tim::search_ximcm_phi22_xi13(4.0, 1.0, 2, x13, a, b, c);
    EXPECT_EQ(c(1), hi);
    EXPECT_GT(c(2), c(1));
    EXPECT_TRUE(tim::ximcm_search_done);
}

TEST(NoiseRangeSearch, IntegratedComponentSearch) {
    double lo = 0, cen = 0, hi = 0;
    tim::search_ximcm("P22X", 4.0, 1.0, 0.0, 0.0, lo, cen, hi);
    EXPECT_LT(lo, cen);
    EXPECT_LT(cen, hi);
    EXPECT_TRUE(tim::ximcm_search_done);
    EXPECT_EQ(tim::ne_save, 4.0);
    // The integrated 22 component, (1 + xi1^2)^(1/2 - 17/6) up to a factor, falls
    // to 1e-7 of its plateau near xi1 = 1e3.
    EXPECT_GT(hi, 1e2);
    EXPECT_LT(hi, 1e4);
}

TEST(NoiseRangeSearchDeath, BadNamesLimitsAndSpectraStop) {
    double lo = 0, cen = 0, hi = 0;
    EXPECT_NOISE_STOP(tim::search_ximcm("PHI3", 4.0, 1.0, 1.0, 0.0, lo, cen, hi),
                      {" !!", " !! FUNCTION TO SEARCH:PHI3 NOT DEFINED IN FUNCTION 'FCT2SEARCH' ",
                       " !!! STOP COMPUTING !!!"});
    // Peak beyond the coarse scan.
    EXPECT_NOISE_STOP(tim::search_ximcm("F_XI", 4.0, 1e30, 0.0, 0.0, lo, cen, hi),
                      {" !!", " !! XICEN AT END OF SPECTRUM-RANGE",
                       " !! SHOULD NOT HAPPEN IN SUBROUTINE 'SEARCH_XIMCM' ", " !!! STOP COMPUTING !!!"});
    // A spectrum that is zero everywhere never falls below its threshold: bounded scan.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            tim::search_ximcm("PHI2", 4.0, 1.0, 0.0, 0.0, lo, cen, hi);
        },
        ::testing::ExitedWithCode(1),
        "XIMAX NOT FOUND, SPECTRUM ABOVE LIMIT UP TO XI=.*IN SUBROUTINE 'SEARCH_XIMCM' \n !!! STOP COMPUTING !!!\n1\n$");
    for (auto lim : {std::array<double, 3>{1.0, 1.0, 2.0}, std::array<double, 3>{0.0, 1.0, 2.0},
                     std::array<double, 3>{0.5, 2.0, 2.0}, std::array<double, 3>{0.5, 1.0, -2.0}}) {
        const std::string v =
            (ffmt::line() << "!! PROBLEM WITH f(XI) SPECTRUM LIMITS: XIMIN/CEN/MAX=" << lim[0] << lim[1] << lim[2]).str();
        EXPECT_NOISE_STOP(tim::calc_alpha_intf(4.0, 1.0, lim[0], lim[1], lim[2]),
                          {" !!", v, " !! IN FUNCTION 'CALC_ALPHA_INTF' ", " !!! STOP COMPUTING !!!"});
    }
}

TEST(NoiseMannTensor, FittedLifetimeAndTheIsotropicLimit) {
    EXPECT_EQ(mtm::pival, 3.141592653589793);
    EXPECT_EQ(mtm::iu, std::complex<double>(0.0, 1.0));
    EXPECT_FALSE(mtm::lflag_in_mannturb);
    double k30 = 0, p[6];
    // k = 1, L = 1, Gamma = 1: k30 = beta.
    mtm::mann_turb_k123(1.0, 0.0, 0.0, 1.0, 1.0, 1.0, k30, p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_NEAR(k30, 1.2341234009393085, 2e-16);
    // Gamma = 0: the von Karman tensor E(k)/(4 pi k^4) (delta_ij k^2 - k_i k_j).
    const double k[3] = {0.7, -0.4, 1.3};
    const double l = 2.5, ae = 0.8;
    mtm::mann_turb_k123(k[0], k[1], k[2], l, 0.0, ae, k30, p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_EQ(k30, k[2]);
    const double ksq = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
    const double kl = std::sqrt(ksq) * l;
    const double e = ae * std::pow(l, 5.0 / 3.0) * std::pow(kl, 4) / std::pow(1.0 + kl * kl, 17.0 / 6.0);
    const double a = e / (4.0 * M_PI * ksq * ksq);
    const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (int c = 0; c < 6; ++c) {
        const int i = ij[c][0], j = ij[c][1];
        const double expected = a * ((i == j ? ksq : 0.0) - k[i] * k[j]);
        EXPECT_NEAR(p[c], expected, 1e-13 * a * ksq) << c;
    }
    // With shear the tensor stays divergence-free in the distorted wavenumbers.
    mtm::mann_turb_k123(k[0], k[1], k[2], l, 3.9, ae, k30, p[0], p[1], p[2], p[3], p[4], p[5]);
    const double kk[3] = {k[0], k[1], k[2]};
    EXPECT_NEAR(p[4] * kk[0] + p[5] * kk[1] + p[2] * kk[2], 0.0, 1e-13 * std::abs(p[2]) * std::sqrt(ksq));
    // Positive semi-definite diagonal.
    EXPECT_GT(p[0], 0.0);
    EXPECT_GT(p[1], 0.0);
    EXPECT_GE(p[0] * p[1], p[3] * p[3]);
}

TEST(NoiseMannTensor, IntegralOverTheThirdWavenumber) {
    const double l = 3.0, g = 0.0, ae = 1.0, k1 = 0.4, k2 = -0.2;
    double f[6];
    mtm::mann_turb_k12(k1, k2, l, g, ae, f[0], f[1], f[2], f[3], f[4], f[5]);
    // Isotropic: Phi33 = A(k) kh^2 / k^4 with k^2 = kh^2 + k3^2; a fine independent Simpson sum.
    const double kh2 = k1 * k1 + k2 * k2;
    auto phi33 = [&](double k3) {
        const double ksq = kh2 + k3 * k3;
        const double kl = std::sqrt(ksq) * l;
        const double e = ae * std::pow(l, 5.0 / 3.0) * std::pow(kl, 4) / std::pow(1.0 + kl * kl, 17.0 / 6.0);
        return e / (4.0 * M_PI * ksq * ksq) * kh2;
    };
    const int m = 200000;
    const double top = 1e4 / l, h = 2.0 * top / m;
    double s = phi33(-top) + phi33(top);
    for (int i = 1; i < m; ++i) s += (i % 2 ? 4.0 : 2.0) * phi33(-top + i * h);
    EXPECT_NEAR(f[2], s * h / 3.0, 1e-4 * f[2]);
    // Odd in k3 without shear: the 13 and 23 integrals vanish.
    EXPECT_NEAR(f[4], 0.0, 1e-12 * f[2]);
    EXPECT_NEAR(f[5], 0.0, 1e-12 * f[2]);
    // Vanishing (k1, k2): the singular centre node is left out, the integrals stay finite.
    mtm::mann_turb_k12(1e-17, 0.0, l, 1.0, ae, f[0], f[1], f[2], f[3], f[4], f[5]);
    for (double v : f) EXPECT_TRUE(std::isfinite(v));
}

TEST(NoiseMannTensorDeath, ExactLifetimeIsNotAvailable) {
    double k30 = 0, p[6];
    EXPECT_NOISE_STOP(
        mtm::lflag_in_mannturb = true;
        mtm::mann_turb_k123(1.0, 0.0, 0.0, 1.0, 1.0, 1.0, k30, p[0], p[1], p[2], p[3], p[4], p[5]),
        {" !!", " !! Hypergeometric function not implemented yet for sub. 'lifetime' ", " !!! STOP COMPUTING !!!"});
}
