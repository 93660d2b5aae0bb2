// The trailing-edge noise models: moving-axis spreading, refined wavenumber
// grids, the TNO integrand and its integrals against closed forms and fine
// quadrature, the Amiet-type models, the serration factor, and the physics
// of the whole spectrum (dimensional scaling, fifth-power law, spherical
// spreading, directivity).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "utils/utils/ffmt.h"

namespace {

namespace te = trailing_edge_noise_model;
const double pi = 3.141592653589793;

std::string line_of(const ffmt::line& l) { return l.str(); }

void set_air(double c0 = 340.0, double rho = 1.2, double nu = 1.5e-5) {
    noise_annex_mod::c0p = c0;
    noise_annex_mod::rhop = rho;
    noise_annex_mod::nup = nu;
}

class TeModels : public ::testing::Test {
protected:
    void SetUp() override {
        noise_rotor::reset_noise();
        set_air();
        te::pival = pi;
        te::lwrt_in_te_noise_model = false;
        te::moving_axis_eps = 1.0e-5;
    }
    void TearDown() override {
        noise_rotor::reset_noise();
        te::moving_axis_eps = 1.0e-5;
    }
};

TEST_F(TeModels, MovingAxisSpectrum) {
    const double eps = 3.0;
    EXPECT_NEAR(te::moving_axis_spectrum(1, 0.0, eps), 1.0 / (eps * std::sqrt(pi)), 1e-15);
    EXPECT_NEAR(te::moving_axis_spectrum(2, 0.0, eps), 1.0 / (pi * eps), 1e-15);
    EXPECT_NEAR(te::moving_axis_spectrum(3, 0.0, eps), 2.0 / eps, 1e-15);
    for (int t : {1, 2, 3}) {
        EXPECT_EQ(te::moving_axis_spectrum(t, 2.5, eps), te::moving_axis_spectrum(t, -2.5, eps));
        EXPECT_NEAR(te::moving_axis_spectrum(t, 0.0, 2 * eps), 0.5 * te::moving_axis_spectrum(t, 0.0, eps), 1e-15);
    }
    // Areas 1, 1 and 4 by a fine trapezoid.
    for (int t : {1, 2, 3}) {
        double s = 0.0;
        const double h = 0.01;
        const double span = t == 2 ? 3e4 : 60.0;
        for (double x = -span; x <= span; x += h) s += te::moving_axis_spectrum(t, x, eps) * h;
        EXPECT_NEAR(s, t == 3 ? 4.0 : 1.0, t == 2 ? 2e-4 : 1e-4) << t;
    }
    for (int t : {0, 4})
        EXPECT_NOISE_STOP(te::moving_axis_spectrum(t, 0.0, eps),
                          {" !!",
                           line_of(ffmt::line() << "!! Spectrum type: " << t
                                                << " not referenced in function 'MOVING_AXIS_SPECTRUM' "),
                           " !!! STOP COMPUTING !!!"});
}

TEST_F(TeModels, RefinedGridConstantWidth) {
    const int n = 45;
    std::vector<double> kla(n, -1.0);
    int dokl = -1;
    te::moving_axis_cnst_type = 1;
    te::moving_axis_spct_type = 1;
    // Nearly across the flow: the caller's centred distribution.
    te::distribute_kl1_center_refined(n, 10.0, 100.0, 1e4, kla.data(), dokl, 1, 1, 1000.0, 20.0, 0.0009, 50.0, 0.0);
    EXPECT_EQ(dokl, 1);
    EXPECT_NEAR(kla[0], 10.0, 1e-12);
    EXPECT_NEAR(kla[18], 100.0, 1e-10);
    EXPECT_NEAR(kla[44], 1e4, 1e-8);
    // Against the flow with the band above the frequency: no overlap.
    te::distribute_kl1_center_refined(n, 10.0, 100.0, 1e4, kla.data(), dokl, 1, 2, 1000.0, 20.0, -0.5, 50.0, 0.0);
    EXPECT_EQ(dokl, 0);
    for (double k : kla) EXPECT_EQ(k, 0.0);
    // With the flow: the band from where the spectrum falls to 1e-5 of its
    // peak on either side, whatever the caller's bounds.
    const double w = 50.0, om = 1000.0, uc = 20.0;
    te::distribute_kl1_center_refined(n, 10.0, 100.0, 1e4, kla.data(), dokl, 1, 1, om, uc, 1.0, w, 0.0);
    const double meps = std::sqrt(-std::log(1e-5));
    EXPECT_EQ(dokl, 1);
    EXPECT_NEAR(kla[0], (om - meps * w) / uc, 1e-9);
    EXPECT_NEAR(kla[44], (om + meps * w) / uc, 1e-9);
    for (int i = 1; i < n; ++i) EXPECT_GT(kla[i], kla[i - 1]);
    // The band wholly above the caller's range.
    te::distribute_kl1_center_refined(n, 1.0, 2.0, 3.0, kla.data(), dokl, 1, 1, om, uc, 1.0, w, 0.0);
    EXPECT_EQ(dokl, 0);
    te::moving_axis_eps = 0.01;
    EXPECT_NOISE_STOP(te::distribute_kl1_center_refined(n, 10.0, 100.0, 1e4, kla.data(), dokl, 1, 1, om, uc, 1.0, w, 0.0),
                      {" !!", " !! Problem with MOVING_AXIS_EPS > MA_EPS1 ",
                       " !! in subroutine 'DISTRIBUTE_KL1_CENTER_REFINED' ", " !!! STOP COMPUTING !!!"});
}

// Each spectrum shape places its points between the offsets where it falls
// to 1e-5 and to 1 % of its peak: Gaussian sqrt(-ln eps) and sqrt(ln 100),
// Lorentzian sqrt(1/eps - 1) and sqrt(99), exponential -ln eps and ln 100.
TEST_F(TeModels, RefinedGridOffsetsOfEachShape) {
    const int n = 45;
    const double w = 50.0, om = 1000.0, uc = 20.0, costh = 0.8, eps = 1e-5;
    struct shape {
        int type;
        double meps, meps1;
    };
    for (const shape& sh : {shape{1, std::sqrt(-std::log(eps)), std::sqrt(std::log(100.0))},
                            shape{2, std::sqrt(1.0 / eps - 1.0), std::sqrt(99.0)},
                            shape{3, -std::log(eps), std::log(100.0)}}) {
        te::moving_axis_cnst_type = 1;
        te::moving_axis_spct_type = sh.type;
        std::vector<double> kla(n, -1.0);
        int dokl = -1;
        te::distribute_kl1_center_refined(n, 1e-3, 100.0, 1e6, kla.data(), dokl, 1, 1, om, uc, costh, w, 0.0);
        const double d = uc * costh;
        const double e[5] = {(om - sh.meps * w) / d, (om - sh.meps1 * w) / d, om / d, (om + sh.meps1 * w) / d,
                             (om + sh.meps * w) / d};
        farray<double, 1> want;
        want.allocate(n);
        if (e[0] > 0.0)
            distribute_points_mod::exp_distribute_centered_2(n, e[0], e[1], e[2], e[3], e[4], want, 6.0);
        else  // the band reaches below zero: from the caller's lower bound
            distribute_points_mod::exp_distribute_centered_2(n, 1e-3, e[1], e[2], e[3], e[4], want, 6.0);
        EXPECT_EQ(dokl, 1) << sh.type;
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(kla[i - 1], want(i), 1e-9 * want(i)) << sh.type << " " << i;
    }
}

// Width growing as kl^2: the centre is the root of the quartic, the band
// ends where the spreading has fallen below its levels.
TEST_F(TeModels, RefinedGridGrowingWidth) {
    const int n = 45;
    std::vector<double> kla(n);
    int dokl = 0;
    te::moving_axis_cnst_type = 2;
    te::moving_axis_spct_type = 2;
    te::cap = 1.0;
    const double om = 3000.0, uc = 25.0, nut = 2e-4, a = 1.5e-5 + nut;
    te::distribute_kl1_center_refined(n, 1.0, 100.0, 1e5, kla.data(), dokl, 1, 1, om, uc, 1.0, 0.0, nut);
    EXPECT_EQ(dokl, 1);
    // The centre, point 19 of the composite grid, is the root of the
    // quartic; the band ends where the spreading is below 1e-5 of the peak.
    auto phim = [&](double k) { return te::moving_axis_spectrum(2, om - uc * k, a * k * k); };
    const double kc = kla[18];
    EXPECT_NEAR(a * a * kc * kc * kc * kc + om * uc * kc - om * om, 0.0, 1e-6 * om * om);
    EXPECT_LT(phim(kla[0]) / phim(kc), 1e-5);
    EXPECT_LT(phim(kla[44]) / phim(kc), 1e-5);
    for (int i = 1; i < n; ++i) EXPECT_GT(kla[i], kla[i - 1]);
    // The damped Newton iteration on a quartic with a known root.
    fixed_array<double, 5> q{-16.0, 0.0, 0.0, 0.0, 1.0};  // x^4 - 16
    fixed_array<double, 4> dq{0.0, 0.0, 0.0, 4.0};
    double root = 0.0;
    te::newton_raphson_poly4(3.0, root, 1e-12, q, dq, 1e-6, 100);
    EXPECT_NEAR(root, 2.0, 1e-10);
    EXPECT_NOISE_STOP(te::newton_raphson_poly4(3.0, root, 1e-12, q, dq, 1e-6, 3),
                      {" !!", " !! NEWTON-RAPHSON ALGORITHM COULD NOT CONVERGE IN ALLOCATED ITERATIONS",
                       " !!! STOP COMPUTING !!!"});
}

// Zero frequency: every direction in use, the default distribution, the
// spreading value 1.
TEST_F(TeModels, WavenumberTablesAtZeroFrequency) {
    te::te_noise_alloc(1, 3, 45);
    te::xi_min = 0.001;
    te::xi_center = 0.8660265;
    te::xi_max = 1000.0;
    te::beta1c = te::beta3c = 1.0;
    te::c4p = 0.7;
    te::moving_axis_spct_type = 1;
    te::moving_axis_cnst_type = 1;
    for (int j = 1; j <= 49; ++j) {
        te::ct0pi(j) = std::cos((j - 1) * pi / 48);
        te::st0pi(j) = std::sin((j - 1) * pi / 48);
    }
    const std::vector<double> u1(5, 20.0), lint(5, 0.002), l2(5, 0.001), nut(5, 1e-4);
    te::calc_kl_phim(0.0, 1, 1, 1.0, 5, u1.data(), lint.data(), l2.data(), nut.data());
    for (int ix = 1; ix <= 5; ++ix)
        for (int th = 1; th <= 49; ++th) {
            EXPECT_EQ(te::dokltab(th, ix), 1);
            EXPECT_EQ(te::phim_tab(7, th, ix), 1.0);
            EXPECT_EQ(te::phim_tab1(44, th, ix), 1.0);
        }
    EXPECT_NEAR(te::kl_tab(1, 1, 1), 0.001 / 0.002, 1e-12);
    EXPECT_NEAR(te::kl_tab(19, 1, 1), 0.8660265 / 0.002, 1e-9);
    EXPECT_NEAR(te::kl_tab(45, 1, 1), 1000.0 / 0.002, 1e-6);
    EXPECT_NEAR(te::kl_tab1(3, 1, 2), 0.5 * (te::kl_tab(3, 1, 2) + te::kl_tab(4, 1, 2)), 1e-12);
    EXPECT_NOISE_STOP(te::calc_kl_phim(0.0, 1, 1, 1.0, 4, u1.data(), lint.data(), l2.data(), nut.data()),
                      {" !!", " !! COMPATIBILITY PROBLEM IN SUBROUTINE 'CALC_KL_PHIM'", " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(te::calc_kl_phim(100.0, 1, 3, 1.0, 5, u1.data(), lint.data(), l2.data(), nut.data()),
                      {" !!", line_of(ffmt::line() << "!! Problem with SPLSURFP=" << 3),
                       " !! in subroutine 'CALC_KL_PHIM' ", " !!! STOP PROGRAM !!!"});
}

// The integrand of one point with fixed model constants.
struct point {
    double x2 = 1e-3, u1 = 20.0, sh = 3000.0, kt = 0.8, li = 2e-3, l2 = 1e-3;
};
double f(int method, int spl, double k1, double k3, const point& a, const point& b, double phim = 0.3) {
    return te::intgd_tno(2000.0, method, spl, k1, k3, phim, 1, a.x2, a.u1, a.sh, a.kt, a.li, a.l2, 1, b.x2, b.u1, b.sh,
                         b.kt, b.li, b.l2, 1.0);
}

TEST_F(TeModels, Integrand) {
    te::c4p = 0.7;
    te::alpha_pressuct = 0.45;
    te::beta1c = 0.4;
    te::beta2c = 0.8;
    te::beta3c = 0.6;
    te::moving_axis_spct_type = 1;
    const point p;
    EXPECT_NEAR(f(1, 1, 150.0, 40.0, p, p), 2.0 * f(0, 1, 150.0, 40.0, p, p), 1e-15 * f(1, 1, 150.0, 40.0, p, p));
    EXPECT_NEAR(f(5, 2, 150.0, 0.0, p, p), f(5, 1, 150.0, 0.0, p, p) * 150.0, 1e-15 * f(5, 2, 150.0, 0.0, p, p));
    te::moving_axis_spct_type = 0;
    EXPECT_NEAR(f(7, 1, 150.0, 0.0, p, p), f(1, 1, 150.0, 0.0, p, p), 1e-15 * f(1, 1, 150.0, 0.0, p, p));
    EXPECT_EQ(f(7, 3, 150.0, 0.0, p, p), 0.0);
    // The closed-form spectrum of one point, by hand.
    const double a1 = 0.4 * 150.0 * p.li, a3 = 0.6 * 40.0 * p.li;
    const double phi22 = 4 * 0.4 * 0.6 * p.li * p.li * (a1 * a1 + a3 * a3) /
                         (9 * pi * std::pow(1 + a1 * a1 + a3 * a3, 7.0 / 3.0));
    const double k = std::sqrt(150.0 * 150.0 + 40.0 * 40.0);
    const double want = 2 * p.l2 * 0.45 * p.kt * phi22 / (0.7 * p.u1) * p.sh * p.sh * std::exp(-2 * k * p.x2) / 150.0;
    EXPECT_NEAR(f(1, 1, 150.0, 40.0, p, p), want, 1e-12 * want);
    // Model 41: the correlation polynomial at zero separation.
    te::c4p = 1.0;
    te::beta1c = 1.0;
    te::beta2c = 0.74;
    te::beta3c = 0.9;
    const double k1c = 2000.0 / p.u1;
    const double b1 = 150.0 * p.li, b3 = 0.9 * 40.0 * p.li;
    const double ph = 4 * 0.9 * p.li * p.li * (b1 * b1 + b3 * b3) / (9 * pi * std::pow(1 + b1 * b1 + b3 * b3, 7.0 / 3.0));
    const double w41 = 0.99994451872 * 0.45 * p.kt * p.sh * p.sh * ph *
                       std::exp(-2 * p.x2 * std::sqrt(40.0 * 40.0 + k1c * k1c)) / p.u1 / k1c;
    EXPECT_NEAR(f(41, 1, 150.0, 40.0, p, p), w41, 1e-12 * w41);
    point far = p;
    far.x2 = 1.0;
    EXPECT_EQ(f(41, 1, 150.0, 40.0, p, far), 0.0);
    // The numerically integrated spectrum has no anisotropy factors.
    te::alpha_ekt = 0.5;
    const double v = f(2, 1, 150.0, 40.0, p, p);
    te::beta1c = 0.3;
    te::beta3c = 2.0;
    EXPECT_EQ(f(2, 1, 150.0, 40.0, p, p), v);
    EXPECT_NOISE_STOP(f(51, 1, 1.0, 0.0, p, p), {" !!", line_of(ffmt::line() << "!! Problem with NOISEMOD=" << 51),
                                                 " !! in subroutine 'INTGD_TNO' ", " !!! STOP PROGRAM !!!"});
    te::moving_axis_spct_type = 1;
    EXPECT_NOISE_STOP(f(30, 1, 1.0, 0.0, p, p),
                      {" !!", " !! AMIET'S MODEL WITH MOVING-AXIS SPECTRUM NOT IMPLEMENTED", " !! IN FUNCTION 'INTGD_TNO' ",
                       " !!! STOP COMPUTING !!!"});
}

// The wavenumber integral along one direction against a fine quadrature of
// the integrand itself; a direction not in use gives 0.
TEST_F(TeModels, WavenumberIntegralAgainstFineQuadrature) {
    te::te_noise_alloc(1, 2, 45);
    te::c4p = 0.7;
    te::alpha_pressuct = 0.45;
    te::beta1c = te::beta2c = te::beta3c = 1.0;
    te::moving_axis_spct_type = 1;
    te::moving_axis_cnst_type = 1;
    for (int i = 1; i <= 45; ++i) {
        te::kl_tab(i, 1, 1) = 50.0 * std::pow(1e4 / 50.0, (i - 1) / 44.0);
        te::phim_tab(i, 1, 1) = 1.0;
    }
    for (int i = 1; i <= 44; ++i) {
        te::kl_tab1(i, 1, 1) = 0.5 * (te::kl_tab(i, 1, 1) + te::kl_tab(i + 1, 1, 1));
        te::phim_tab1(i, 1, 1) = 1.0;
    }
    te::dokltab(1, 1) = 1;
    const point p;
    auto g = [&](double k) { return f(0, 1, k, 0.0, p, p, 1.0); };
    double fine = 0.0;
    const int m = 200000;
    const double lo = std::log(50.0), hi = std::log(1e4);
    for (int i = 0; i < m; ++i) {
        const double t0 = lo + (hi - lo) * i / m, t1 = lo + (hi - lo) * (i + 1) / m, tm = 0.5 * (t0 + t1);
        fine += (std::exp(t1) - std::exp(t0)) * (g(std::exp(t0)) + 4 * g(std::exp(tm)) + g(std::exp(t1))) / 6.0;
    }
    const double v = te::integrate_kl_tno(2000.0, 0, 1, 1, 1.0, 0.0, 1, p.x2, p.u1, p.sh, p.kt, p.li, p.l2, 1, p.x2,
                                          p.u1, p.sh, p.kt, p.li, p.l2, 1.0);
    EXPECT_NEAR(v, fine, 2e-3 * fine);
    te::dokltab(1, 1) = 0;
    EXPECT_EQ(te::integrate_kl_tno(2000.0, 0, 1, 1, 1.0, 0.0, 1, p.x2, p.u1, p.sh, p.kt, p.li, p.l2, 1, p.x2, p.u1, p.sh,
                                   p.kt, p.li, p.l2, 1.0),
              0.0);
}

// The wall-pressure spectrum integrates over the wavenumber plane in polar
// form, so each point of the direction's grid carries its wavenumber as a
// weight: against a fine quadrature of kl f(kl cos th, kl sin th).
TEST_F(TeModels, WallPressureWavenumberIntegralCarriesTheRadius) {
    te::te_noise_alloc(1, 2, 45);
    te::c4p = 0.7;
    te::alpha_pressuct = 0.45;
    te::beta1c = te::beta2c = te::beta3c = 1.0;
    te::moving_axis_spct_type = 1;
    te::moving_axis_cnst_type = 1;
    for (int i = 1; i <= 45; ++i) {
        te::kl_tab(i, 1, 1) = 50.0 * std::pow(1e4 / 50.0, (i - 1) / 44.0);
        te::phim_tab(i, 1, 1) = 1.0;
    }
    for (int i = 1; i <= 44; ++i) {
        te::kl_tab1(i, 1, 1) = 0.5 * (te::kl_tab(i, 1, 1) + te::kl_tab(i + 1, 1, 1));
        te::phim_tab1(i, 1, 1) = 1.0;
    }
    te::dokltab(1, 1) = 1;
    const point p;
    const double costh = 0.8, sinth = 0.6;
    auto g = [&](double k) { return k * f(0, 2, costh * k, sinth * k, p, p, 1.0); };
    double fine = 0.0;
    const int m = 200000;
    const double lo = std::log(50.0), hi = std::log(1e4);
    for (int i = 0; i < m; ++i) {
        const double t0 = lo + (hi - lo) * i / m, t1 = lo + (hi - lo) * (i + 1) / m, tm = 0.5 * (t0 + t1);
        fine += (std::exp(t1) - std::exp(t0)) * (g(std::exp(t0)) + 4 * g(std::exp(tm)) + g(std::exp(t1))) / 6.0;
    }
    const double v = te::integrate_kl_tno(2000.0, 0, 2, 1, costh, sinth, 1, p.x2, p.u1, p.sh, p.kt, p.li, p.l2, 1, p.x2,
                                          p.u1, p.sh, p.kt, p.li, p.l2, 1.0);
    EXPECT_NEAR(v, fine, 2e-3 * fine);
}

// The serrated edge: the integrand at k3 = 0 plus twice each spanwise mode;
// a huge mode count is held at 10001 modes.
TEST_F(TeModels, SerrationModes) {
    te::c4p = 0.7;
    te::alpha_pressuct = 0.45;
    te::beta1c = te::beta2c = te::beta3c = 1.0;
    te::moving_axis_spct_type = 0;
    te::i_serration = 0;
    te::h_serration = 0.01;
    te::l_serration = 0.004;
    te::xi_max = 1000.0;
    const point p;
    const double k1 = 2000.0 / (0.7 * p.u1);
    auto n3 = [&] {
        return te::integrate_n3_tno(2000.0, 7, 1, k1, 1.0, 1, p.x2, p.u1, p.sh, p.kt, p.li, p.l2, 1, p.x2, p.u1, p.sh,
                                    p.kt, p.li, p.l2, 1.0);
    };
    const double x = 1000.0 / p.li * 0.004 / (2 * pi);
    const int nm = static_cast<int>(x) + 1;
    double want = f(7, 1, k1, 0.0, p, p, 1.0);
    for (int n = 1; n <= nm; ++n) want += 2 * f(7, 1, k1, 2 * n * pi / 0.004, p, p, 1.0);
    EXPECT_NEAR(n3(), want, 1e-12 * want);
    te::l_serration = 1e9;  // far more modes than allowed
    double capped = f(7, 1, k1, 0.0, p, p, 1.0);
    for (int n = 1; n <= 10000; ++n) capped += 2 * f(7, 1, k1, 2 * n * pi / 1e9, p, p, 1.0);
    EXPECT_NEAR(n3(), capped, 1e-12 * capped);
    te::l_serration = 0.004;
    te::i_serration = 1;
    EXPECT_TRUE(std::isfinite(n3()));
}

// The TNO surface-pressure integral of a layer with uniform profiles and
// frozen turbulence: the integrand decays as exp(-2 k1 y), so the wall
// integral has a closed form.
TEST_F(TeModels, SurfacePressureOfAUniformLayer) {
    te::te_noise_alloc(1, 50, 40);
    te::c4p = 0.7;
    te::alpha_pressuct = 0.45;
    te::beta1c = te::beta2c = te::beta3c = 1.0;
    te::moving_axis_spct_type = 0;
    const point p;
    const double y1 = 1e-5, yn = 0.01;
    for (int i = 1; i <= 50; ++i) te::x2_tab(i) = y1 + (yn - y1) * (i - 1) / 49.0;
    for (int i = 1; i <= 49; ++i) te::x2_tab1(i) = 0.5 * (te::x2_tab(i) + te::x2_tab(i + 1));
    for (auto* t : {&te::u1_x2_tab, &te::u1_x2_tab1}) t->fill(p.u1);
    for (auto* t : {&te::shear_x2_tab, &te::shear_x2_tab1}) t->fill(p.sh);
    for (auto* t : {&te::kt_x2_tab, &te::kt_x2_tab1}) t->fill(p.kt);
    for (auto* t : {&te::lint_x2_tab, &te::lint_x2_tab1}) t->fill(p.li);
    te::l2_x2_tab.fill(p.l2);
    te::l2_x2_tab1.fill(p.l2);
    const double om = 2000.0, k1 = om / (0.7 * p.u1);
    const double c = f(5, 1, k1, 0.0, p, p, 1.0) / std::exp(-2 * k1 * p.x2);  // the factor before the decay
    const double integral = c * (std::exp(-2 * k1 * y1) - std::exp(-2 * k1 * yn)) / (2 * k1);
    const double rho = 1.2;
    EXPECT_NEAR(te::te_noise_surfp_tno(1, om, 1, 5, 1), 4 * rho * rho * integral * om / 340.0, 1e-5 * 4 * rho * rho * integral * om / 340.0);
    // Wall pressure: the spanwise wavenumbers all in use on a grid of their
    // own; the result is twice the k3 integral.
    EXPECT_NOISE_STOP(te::te_noise_surfp_tno(1, om, 1, 30, 1),
                      {" !!", line_of(ffmt::line() << "!! METHOD:" << 30 << " NOT DEFINED IN FUNCTION 'INTEGRATE_YT_TNO' "),
                       " !!! STOP COMPUTING !!!"});
    te::te_noise_dealloc();
    te::te_noise_alloc(1, 1, 40);
    te::x2_tab(1) = 1e-4;
    EXPECT_EQ(te::te_noise_surfp_tno(1, om, 1, 5, 1), 0.0);
}

// An observer downstream in the chord plane meets the lift response's
// division by zero.
TEST_F(TeModels, LiftResponse) {
    double lr = 0.0, li = 0.0;
    te::calc_lift_te(3000.0, 999.0, 2.0, 0.5, 3.0, 50.0, 35.0, 0.15, 5.0, lr, li);
    // A supercritical gust (kap^2 = 20.17, B = 48.0, D = 1.73): the main and
    // back-scattering terms evaluated with Fresnel integrals to 30 digits; the
    // Fresnel pair of the code is good to about 1e-11.
    EXPECT_NEAR(lr, -4.63367507853e-3, 1e-10);
    EXPECT_NEAR(li, 7.86929323841e-2, 1e-10);
    double lr2 = 0.0, li2 = 0.0;
    te::calc_lift_te(3000.0, -5.0, -2.0, 0.5, 3.0, 50.0, 35.0, 0.15, 5.0, lr2, li2);
    EXPECT_EQ(lr, lr2);  // neither k1 nor the sign of k3 matters
    EXPECT_EQ(li, li2);
    EXPECT_TRUE(std::isfinite(lr) && std::isfinite(li));
    // A subcritical gust (large spanwise wavenumber): finite too.
    te::calc_lift_te(3000.0, 0.0, 12.0, 0.5, 3.0, 50.0, 35.0, 0.15, 5.0, lr, li);
    EXPECT_TRUE(std::isfinite(lr) && std::isfinite(li));
    // A negative D: the Fresnel pair of the last term continued through its
    // complex form, a finite response.
    te::calc_lift_te(3000.0, 0.0, 0.0, 0.5, 6.0, 50.0, 35.0, 0.15, 5.0, lr, li);
    EXPECT_TRUE(std::isfinite(lr) && std::isfinite(li));
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            te::calc_lift_te(3000.0, 0.0, 0.0, 0.5, 3.0, 50.0, 35.0, 0.15, 3.0, lr, li);
        },
        ::testing::ExitedWithCode(1), "DIVISION BY ZERO \\* DPAR=");
}

TEST_F(TeModels, AmietTypeModels) {
    te::te_noise_alloc(2, 50, 40);
    te::c4p = 1.0;
    te::alpha_pressuct = 0.45;
    te::beta1c = 1.0;
    te::beta2c = 0.74;
    te::beta3c = 0.9;
    te::moving_axis_spct_type = 0;
    te::pival = pi;
    for (int i = 1; i <= 50; ++i) te::x2_tab(i) = 1e-5 + 0.01 * (i - 1) / 49.0;
    for (int i = 1; i <= 49; ++i) te::x2_tab1(i) = 0.5 * (te::x2_tab(i) + te::x2_tab(i + 1));
    auto prof = [](double y) { return 10.0 + 2000.0 * y; };
    for (int i = 1; i <= 50; ++i) {
        te::u1_x2_tab(i) = prof(te::x2_tab(i));
        te::shear_x2_tab(i) = 2000.0;
        te::kt_x2_tab(i) = 0.5;
        te::lint_x2_tab(i) = 0.002;
        te::l2_x2_tab(i, 1) = te::l2_x2_tab(i, 2) = 0.001;
    }
    for (int i = 1; i <= 49; ++i) {
        te::u1_x2_tab1(i) = prof(te::x2_tab1(i));
        te::shear_x2_tab1(i) = 2000.0;
        te::kt_x2_tab1(i) = 0.5;
        te::lint_x2_tab1(i) = 0.002;
        te::l2_x2_tab1(i, 1) = te::l2_x2_tab1(i, 2) = 0.001;
    }
    const double om[2] = {3000.0, 20000.0};
    double a[2] = {7, 7}, b[2] = {7, 7};
    // Observer signs do not matter; the observer in the chord plane hears
    // nothing.
    te::te_noise_amiet(2, om, a, 1, 30, 1, 1.0, 0.5, 30.0, 1.2, 0.01, 4.0, 3.0, 5.0);
    te::te_noise_amiet(2, om, b, 1, 30, 1, 1.0, 0.5, -30.0, 1.2, 0.01, 4.0, -3.0, -5.0);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_GT(a[1], 0.0);
    // In the chord plane downstream the lift response divides by zero.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            te::te_noise_amiet(2, om, b, 1, 30, 1, 1.0, 0.5, 30.0, 1.2, 0.01, 4.0, 3.0, 0.0);
        },
        ::testing::ExitedWithCode(1), "DIVISION BY ZERO \\* DPAR=");
    te::te_noise_amiet_new(2, om, a, 1.0, 0.5, 30.0, 4.0, 3.0, 5.0);
    te::te_noise_amiet_new(2, om, b, 1.0, 0.5, -30.0, 4.0, -3.0, -5.0);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_GT(a[0], 0.0);
    te::te_noise_amiet_new(2, om, b, 1.0, 0.5, 30.0, 4.0, 3.0, 0.0);
    EXPECT_EQ(b[0], 0.0);
    // Proportional to the span and to the square of the density.
    te::te_noise_amiet_new(2, om, b, 1.0, 1.0, 30.0, 4.0, 3.0, 5.0);
    EXPECT_NEAR(b[0], 2.0 * a[0], 1e-12 * b[0]);
    // An observer at the section has no finite radiation: the floor value.
    te::te_noise_amiet_new(2, om, b, 1.0, 0.5, 30.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(b[0], 1e-90);
    EXPECT_EQ(b[1], 1e-90);
    // No frequencies: nothing written, the Mach number still checked.
    double keep[1] = {5.0};
    te::te_noise_amiet(0, om, keep, 1, 30, 1, 1.0, 0.5, 30.0, 1.2, 0.01, 4.0, 3.0, 5.0);
    te::te_noise_amiet_new(0, om, keep, 1.0, 0.5, 30.0, 4.0, 3.0, 5.0);
    EXPECT_EQ(keep[0], 5.0);
    EXPECT_NOISE_STOP(te::te_noise_amiet(0, om, keep, 1, 30, 1, 1.0, 0.5, 340.0, 1.2, 0.01, 4.0, 3.0, 5.0),
                      {" !!", line_of(ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma=" << 1.0),
                       " !! IN SUBROUTINE 'TE_NOISE_AMIET' ", " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(te::te_noise_amiet_new(0, om, keep, 1.0, 0.5, 340.0, 4.0, 3.0, 5.0),
                      {" !!", line_of(ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma=" << 1.0),
                       " !!! STOP COMPUTING !!!"});
    // One wall point: no layer to integrate.
    te::te_noise_dealloc();
    te::te_noise_alloc(2, 1, 40);
    te::x2_tab(1) = 1e-4;
    te::u1_x2_tab(1) = 10.0;
    te::lint_x2_tab(1) = 0.002;
    te::te_noise_amiet_new(2, om, a, 1.0, 0.5, 30.0, 4.0, 3.0, 5.0);
    EXPECT_EQ(a[0], 0.0);
}

// One band of the Amiet-type model against a value worked out apart from the
// code: the convection speed after its two log-law passes from 0.7 U
// (23.5456 m/s), the layer's Simpson integral of the model-30 integrand on
// the same eleven-point table, the lift response with Fresnel integrals to
// 30 digits, and the far-field factor pi (span/2) (c x2 / (4 pi c0 sigma^2))^2.
TEST_F(TeModels, AmietSpectrumAgainstAReferenceValue) {
    const int n = 11;
    te::te_noise_alloc(1, n, 40);
    te::alpha_pressuct = 0.45;
    te::beta1c = 1.0;
    te::beta3c = 0.9;
    te::moving_axis_spct_type = 0;
    for (int i = 1; i <= n; ++i) te::x2_tab(i) = 1e-5 + 0.01 * (i - 1) / (n - 1);
    for (int i = 1; i <= n - 1; ++i) te::x2_tab1(i) = 0.5 * (te::x2_tab(i) + te::x2_tab(i + 1));
    for (auto* t : {&te::u1_x2_tab, &te::u1_x2_tab1}) t->fill(10.0);
    for (auto* t : {&te::shear_x2_tab, &te::shear_x2_tab1}) t->fill(2000.0);
    for (auto* t : {&te::kt_x2_tab, &te::kt_x2_tab1}) t->fill(0.5);
    for (auto* t : {&te::lint_x2_tab, &te::lint_x2_tab1}) t->fill(0.002);
    te::l2_x2_tab.fill(0.001);
    te::l2_x2_tab1.fill(0.001);
    const double om[1] = {3000.0};
    double v[1] = {0.0};
    te::te_noise_amiet(1, om, v, 1, 30, 1, 1.0, 0.5, 30.0, 1.2, 0.01, 4.0, 3.0, 5.0);
    EXPECT_NEAR(v[0], 4.825209541055798e-13, 1e-9 * 4.825209541055798e-13);
}

TEST_F(TeModels, SerrationFactor) {
    // Equivalent angles of attack from the thickness table.
    const double f[1] = {2000.0};
    double v[1];
    auto db = [&](double d, double amp, double ratio) {
        te::serration_reduction_factor(d, amp, 0.0, ratio, 1, f, v);
        return 10.0 * std::log10(v[0]);
    };
    double ref[1];
    auto dtes = [&](double alpha, double amp, double ratio) {
        te::add_tes(alpha, amp, 0.0, ratio, 1, f, ref);
        return ref[0];
    };
    EXPECT_NEAR(db(0.015, 0.05, 0.5), dtes(-4, 0.05, 0.5), 1e-12);
    EXPECT_NEAR(db(0.1115, 0.05, 0.5), dtes(16, 0.05, 0.5), 1e-12);
    EXPECT_NEAR(db(0.026, 0.05, 0.5), dtes(4, 0.05, 0.5), 1e-12);
    EXPECT_NEAR(db(0.0228, 0.05, 0.5), dtes(2, 0.05, 0.5), 1e-9);
    // The angle is held within [0, 8].
    EXPECT_EQ(dtes(-4, 0.05, 0.5), dtes(0, 0.05, 0.5));
    EXPECT_EQ(dtes(16, 0.05, 0.5), dtes(8, 0.05, 0.5));
    // The amplitude term: none below 0.07, a jump there, held at 0.21.
    const double z = (2000.0 - 800.0) / 1100.0;
    EXPECT_NEAR(dtes(4, 0.069, 0.5) - dtes(4, 0.07, 0.5), 0.25 * z * z - 3.12, 1e-12);
    EXPECT_EQ(dtes(4, 0.3, 0.5), dtes(4, 0.21, 0.5));
    // The wavelength term: 4.1 dB at lambda/2h 1 and beyond, -3.9 at 0.
    EXPECT_NEAR(dtes(4, 0.05, 2.0) - dtes(4, 0.05, 0.0), 4.1 - (-3.9), 1e-12);
    // A change of -3 dB is a factor of about 0.501.
    EXPECT_NEAR(std::pow(10.0, 0.1 * -3.0), 0.501, 5e-4);
    // Above 10 kHz without the frequency part, above 4 kHz the corrections of 4 kHz.
    const double hf[2] = {12000.0, 20000.0};
    double out[2];
    te::add_tes(4, 0.1, 0.0, 0.5, 2, hf, out);
    EXPECT_EQ(out[0], out[1]);
}

// ---- The whole spectrum -----------------------------------------------------

struct case_args {
    int noisemod = 1, splsurfp = 1;
    double u_edge = 30.0, uinf = 45.0, dpdx = 150.0, cf = 0.004, delta = 0.01, dstar = 0.003;
    double vx = -40.0, vy = 10.0, vz = 3.0, xo = 20.0, yo = 35.0, zo = -8.0, chord = 1.0, dspan = 0.5;
    std::vector<double> omega{2000.0, 9000.0, 40000.0};
};

std::vector<double> spectrum(const case_args& a) {
    std::vector<double> p(a.omega.size(), 0.0);
    const double y0 = 0.0;
    te::te_noise_spectrum(static_cast<int>(a.omega.size()), a.omega.data(), p.data(), 1, a.noisemod, a.splsurfp, 1, 1,
                          0.0, &y0, &y0, &y0, &y0, a.chord, a.dspan, a.uinf, a.u_edge, 0, 0.0, 0.0, a.delta, a.dstar, a.cf,
                          a.dpdx, a.vx, a.vy, a.vz, a.xo, a.yo, a.zo);
    return p;
}

// Velocities, the speed of sound and the viscosity scaled by s, frequencies
// by s (pressure gradient by s^2): the spectrum scales as s^3.
TEST_F(TeModels, DimensionalConsistency) {
    const double s = 2.5;
    for (int m : {0, 1, 2, 3, 5, 7, 8, 30, 31, 41, 51}) {
        if (m == 7) continue;  // needs serration arguments
        set_air();
        case_args a;
        a.noisemod = m;
        const std::vector<double> p1 = spectrum(a);
        set_air(340.0 * s, 1.2, 1.5e-5 * s);
        case_args b = a;
        for (double* v : {&b.u_edge, &b.uinf, &b.vx, &b.vy, &b.vz}) *v *= s;
        b.dpdx *= s * s;
        for (double& w : b.omega) w *= s;
        const std::vector<double> p2 = spectrum(b);
        for (std::size_t i = 0; i < p1.size(); ++i) {
            EXPECT_GT(p1[i], 0.0) << m;
            EXPECT_NEAR(p2[i] / p1[i], s * s * s, 1e-10 * s * s * s) << "model " << m << " band " << i;
        }
    }
}

// A flat plate at rest, far above the chord frequency: with the speed of
// sound fixed and the Reynolds number kept, the spectrum at the scaled
// frequencies grows as s^4, every proportional band as s^5.
TEST_F(TeModels, FifthPowerLaw) {
    const double s = 1.6;
    for (int m : {0, 41}) {
        set_air();
        case_args a;
        a.noisemod = m;
        a.dpdx = 0.0;
        a.vx = a.vy = a.vz = 0.0;
        a.omega = {30000.0, 60000.0, 120000.0};  // above twice 2 pi c0 / c
        const std::vector<double> p1 = spectrum(a);
        set_air(340.0, 1.2, 1.5e-5 * s);
        case_args b = a;
        b.u_edge *= s;
        b.uinf *= s;
        for (double& w : b.omega) w *= s;
        const std::vector<double> p2 = spectrum(b);
        for (std::size_t i = 0; i < p1.size(); ++i) {
            EXPECT_NEAR(p2[i] / p1[i], std::pow(s, 4), 1e-10 * std::pow(s, 4)) << m;
            EXPECT_NEAR(10 * std::log10(p2[i] * b.omega[i] / (p1[i] * a.omega[i])), 50 * std::log10(s), 1e-9);
        }
    }
}

TEST_F(TeModels, SphericalSpreadingAndDirectivity) {
    for (int m : {1, 30, 51}) {
        case_args a;
        a.noisemod = m;
        const std::vector<double> p1 = spectrum(a);
        case_args b = a;
        b.xo *= 2;
        b.yo *= 2;
        b.zo *= 2;
        const std::vector<double> p2 = spectrum(b);
        for (std::size_t i = 0; i < p1.size(); ++i) EXPECT_NEAR(p2[i] / p1[i], 0.25, 1e-12) << m;
    }
    // A section at rest, bands above twice the chord frequency: the
    // high-frequency directivity 2 sin(theta) sin^2(phi/2) alone.
    case_args a;
    a.noisemod = 1;
    a.vx = a.vy = a.vz = 0.0;
    a.omega = {30000.0, 60000.0};
    a.xo = -10.0;
    a.yo = 0.0;
    a.zo = 0.0;
    const std::vector<double> behind = spectrum(a);  // phi = pi: factor 2
    a.xo = 0.0;
    a.yo = 10.0;
    const std::vector<double> side = spectrum(a);  // phi = pi/2: factor 1
    for (std::size_t i = 0; i < behind.size(); ++i) EXPECT_NEAR(behind[i] / side[i], 2.0, 1e-12);
}

}  // namespace
