// Inflow-turbulence noise: upwash spectra, the far-field spectrum with its
// lift response, Doppler factor and convective amplification, the thickness
// correction, the surface-pressure spectrum and the rotor form's notice.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <span>

#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "noise_test_support.h"

namespace {

namespace ti = inflow_turb_noise_amiet_model;
using noise_test::filled;
using noise_test::vec;

constexpr double pi = 3.141592653589793;

// Air data of the tests.
struct air_guard {
    double c0 = noise_annex_mod::c0p, rho = noise_annex_mod::rhop, nu = noise_annex_mod::nup;
    air_guard(double c0_, double rho_, double nu_) {
        noise_annex_mod::c0p = c0_;
        noise_annex_mod::rhop = rho_;
        noise_annex_mod::nup = nu_;
    }
    ~air_guard() {
        noise_annex_mod::c0p = c0;
        noise_annex_mod::rhop = rho;
        noise_annex_mod::nup = nu;
    }
};

// Integral over the (k1, k2) plane of f, in polar coordinates: a uniform
// angle grid (exact for periodic integrands) and Simpson's rule in ln k.
template <class F>
double plane_integral(F f, double kmin, double kmax, int nr, int nth) {
    const double h = std::log(kmax / kmin) / nr;
    double sum = 0.0;
    for (int i = 0; i <= nr; ++i) {
        const double k = kmin * std::exp(i * h);
        double ring = 0.0;
        for (int j = 0; j < nth; ++j) {
            const double th = 2.0 * pi * (j + 0.37) / nth;
            ring += f(k * std::cos(th), k * std::sin(th));
        }
        ring *= 2.0 * pi / nth;
        const double w = (i == 0 || i == nr) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * ring * k * k;  // dk1 dk2 = k dk dth, dk = k d(ln k)
    }
    return sum * h / 3.0;
}

TEST(InflowTurbulenceSpectra, VonKarmanZeroAtRestDecayAndVariance) {
    ti::pival = pi;
    const double uvar = 2.5, l = 3.0;
    EXPECT_EQ(ti::phiww(0.0, 0.0, 5.0, uvar, l, -1.0, -1.0), 0.0);
    // Far in the inertial range the spectrum falls as (k1^2 + k2^2)^(-4/3).
    const double k = 1.0e4 / l;
    const double ratio = ti::phiww_vk(2.0 * k * 0.6, 2.0 * k * 0.8, uvar, l) / ti::phiww_vk(k * 0.6, k * 0.8, uvar, l);
    EXPECT_NEAR(ratio / std::pow(4.0, -4.0 / 3.0), 1.0, 1e-7);
    // Over the whole plane it holds the velocity variance.
    const double var = plane_integral([&](double a, double b) { return ti::phiww_vk(a, b, uvar, l); }, 1e-5 / l,
                                      1e7 / l, 2400, 4);
    // The tail beyond k L = 1e7, (4/3) uvar (k L)^(-2/3), in closed form.
    EXPECT_NEAR((var + 4.0 / 3.0 * uvar * std::pow(1e7, -2.0 / 3.0)) / uvar, 1.0, 1e-7);
}

TEST(InflowTurbulenceSpectra, ModelChoiceBySigns) {
    ti::rotate_turbmat_in_amiet = false;
    const double vk = ti::phiww_vk(0.3, 0.2, 1.0, 2.0);
    EXPECT_EQ(ti::phiww(0.3, 0.2, -1.0, 1.0, 2.0, -1.0, 0.5), vk);  // negative gamma: von Karman
    EXPECT_EQ(ti::phiww(0.3, 0.2, -1.0, 1.0, 2.0, 3.0, -0.5), vk);  // negative level: von Karman
    // Negative intensity with gamma and level 0 is Mann's spectrum, of level 0.
    EXPECT_EQ(ti::phiww(0.3, 0.2, -1.0, 1.0, 2.0, 0.0, 0.0), 0.0);
    double p11, p22, p33, p12, p13, p23;
    mannturb_mod::mann_turb_k12(0.3, 0.2, 2.0, 3.9, 0.7, p11, p22, p33, p12, p13, p23);
    EXPECT_EQ(ti::phiww(0.3, 0.2, -1.0, 1.0, 2.0, 3.9, 0.7), p33);
}

TEST(InflowTurbulenceSpectraDeath, NoModelSelected) {
    EXPECT_NOISE_STOP(ti::phiww(0.3, 0.2, 0.0, 1.0, 2.0, 0.0, 0.5),
                      {" !!", " !! V.K. OR MANN'S SPECTRUM TO BE USED IN SUBROUTINE 'PHIWW'",
                       " !! NOT WELL DEFINED BY: TI, GAMM, AE23= 0.000000000000000E+000 0.000000000000000E+000 "
                       "0.500000000000000",
                       " !!! STOP COMPUTING !!!"});
}

// The Mann tensor of no shear is isotropic von Karman turbulence: the k3
// integral taken along any turned axis and carried back by the same turn,
// integrated over the (k1, k2) plane, holds the variance
// (2/3) ae23 L^(2/3) B(5/2, 1/3)/2 of one velocity component.
TEST(InflowTurbulenceSpectra, RotatedMannIntegratesToVariance) {
    const double l = 2.0, ae23 = 0.8;
    const double a = 0.4, b = 0.9;  // turn about x by a, then about z by b
    const mat33 rx{1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
    const mat33 rz{std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b), 0, 0, 0, 1};
    mat33 r{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) r(i, j) += rz(i, k) * rx(k, j);
    ti::rotmat_turbmat_in_amiet = r;
    ti::rotate_turbmat_in_amiet = true;
    ti::k3tab.allocate(90);
    ti::rtab.allocate(90, 3, 3);
    ti::rtab1.allocate(89, 3, 3);
    ti::kmin = 1e-4 / l;
    ti::kmax = 1e5 / l;
    for (int i = 1; i <= 90; ++i)
        ti::k3tab(i) = std::exp(std::log(ti::kmin) + (std::log(ti::kmax) - std::log(ti::kmin)) * (i - 1) / 89.0);
    const double var = plane_integral([&](double k1, double k2) { return ti::phiww(k1, k2, -1.0, 0.0, l, 0.0, ae23); },
                                      1e-3 / l, 1e4 / l, 160, 12);
    const double want = 0.688343942614313910 * ae23 * std::pow(l, 2.0 / 3.0);
    EXPECT_NEAR(var / want, 1.0, 3e-3);
    ti::k3tab.deallocate();
    ti::rtab.deallocate();
    ti::rtab1.deallocate();
    ti::rotate_turbmat_in_amiet = false;
    ti::rotmat_turbmat_in_amiet = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// ---- Far-field spectrum ----------------------------------------------------------------------

struct section {
    double chord = 0.5, dspan = 2.0, uref = 10.0, ti = 10.0, l = 5.0, gamm = -1.0, ae23 = -1.0;
    double ux = 60.0, uy = 2.0, uz = 3.0, vx = 0.0, vy = 0.0, vz = 0.0, x = 3.0, y = 4.0, z = 12.0;
    farray<double, 1> run(const farray<double, 1>& om) const {
        auto p = filled(om.size(1), -7.0);
        ti::tinflow_noise_spectrum(om.size(1), om, std::span<double>(p.data(), p.size()), chord, dspan, uref, ti, l, gamm, ae23, ux, uy, uz, vx, vy, vz,
                                   x, y, z);
        return p;
    }
};

TEST(InflowTurbulenceNoise, TablesOnlyDuringTheCallAndZeroFrequencies) {
    air_guard air(340.0, 1.2, 1.5e-5);
    section s;
    farray<double, 1> none;
    ti::tinflow_noise_spectrum(0, none, std::span<double>(), s.chord, s.dspan, s.uref, s.ti, s.l, s.gamm, s.ae23, s.ux, s.uy, s.uz,
                               s.vx, s.vy, s.vz, s.x, s.y, s.z);
    EXPECT_FALSE(ti::k3tab.allocated());
    EXPECT_FALSE(ti::rtab.allocated());
    EXPECT_DOUBLE_EQ(ti::kmin, 1e-4 / s.l);
    EXPECT_DOUBLE_EQ(ti::kmax, 1e5 / s.l);
    const auto p = s.run(vec({100.0, 1000.0, 10000.0}));
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(std::isfinite(p(j)));
        EXPECT_GT(p(j), 0.0);
    }
}

// Velocities, speed of sound and viscosity scaled by a and the frequencies
// by a (lengths and intensity kept): the spectrum scales as a^3. The observer
// twice as far away hears a quarter.
TEST(InflowTurbulenceNoise, SimilarityAndDistance) {
    const auto om = vec({50.0, 400.0, 3000.0, 20000.0});
    section s;
    s.vx = -20.0;
    s.vy = 5.0;
    s.vz = 1.0;
    farray<double, 1> p0, pa, pd;
    {
        air_guard air(340.0, 1.2, 1.5e-5);
        p0 = s.run(om);
        section d = s;
        d.x *= 2.0;
        d.y *= 2.0;
        d.z *= 2.0;
        pd = d.run(om);
    }
    const double a = 1.7;
    {
        air_guard air(340.0 * a, 1.2, 1.5e-5 * a);
        section t = s;
        for (double* v : {&t.uref, &t.ux, &t.uy, &t.uz, &t.vx, &t.vy, &t.vz}) *v *= a;
        auto oma = om;
        for (int j = 1; j <= 4; ++j) oma(j) *= a;
        pa = t.run(oma);
    }
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(pa(j) / (a * a * a * p0(j)), 1.0, 1e-10) << j;
        EXPECT_NEAR(pd(j) / (0.25 * p0(j)), 1.0, 1e-10) << j;
    }
}

// At rest, the observer at (x, 0, z) and a low frequency, the lift response
// tends to |L|^2 = 2/(pi^3 (1 + Mx) Kx b): the spectrum approaches
// w^2 P |L|^2 Phi with the level factor P = pi d Ux (rho b z/(c0 sigma^2))^2.
TEST(InflowTurbulenceNoise, CompactLimit) {
    air_guard air(340.0, 1.2, 1.5e-5);
    section s;
    s.uy = s.uz = 0.0;
    s.y = 0.0;
    const double c0 = 340.0, mx = s.ux / c0, b = s.chord / 2.0, d = s.dspan / 2.0;
    const double sigma = std::sqrt(s.x * s.x + (1.0 - mx * mx) * s.z * s.z);
    const double pfac = pi * d * s.ux * std::pow(1.2 * b * s.z / (c0 * sigma * sigma), 2);
    const double uvar = std::pow(s.uref * s.ti / 100.0, 2);
    double last = 1e9;
    for (double kb : {1e-3, 1e-5, 1e-7}) {
        const double w = kb / b * s.ux;
        const auto p = s.run(vec({w}));
        const double kx = w / s.ux;
        const double want = w * w * pfac * 2.0 / (pi * pi * pi * (1.0 + mx) * kx * b) * ti::phiww_vk(kx, 0.0, uvar, s.l);
        const double err = std::abs(p(1) / want - 1.0);
        EXPECT_LT(err, last);
        last = err;
    }
    EXPECT_LT(last, 1e-3);
}

TEST(InflowTurbulenceNoise, DopplerAndAmplificationBlend) {
    air_guard air(340.0, 1.2, 1.5e-5);
    section s;
    s.vx = 40.0;
    s.vy = -10.0;
    s.vz = 25.0;
    const double c0 = 340.0;
    const double ma = std::sqrt(s.ux * s.ux + s.uy * s.uy + s.uz * s.uz) / c0;
    const double vm = std::sqrt(s.vx * s.vx + s.vy * s.vy + s.vz * s.vz);
    const double mv = vm / c0;
    const double cth = (s.vx * s.x + s.vy * s.y + s.vz * s.z) / (vm * std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z));
    const double dopp = 1.0 / (1.0 - ma * cth);
    const double a1 = std::pow(1.0 - mv * cth, -4.0);
    const double a2 = 1.0 / ((1.0 - mv * cth) * std::pow(1.0 - (mv - ma) * cth, 2));
    const double wc = 2.0 * pi * c0 / s.chord;
    // Moving against at rest at the same source frequency: the ratio is the
    // amplification alone.
    const auto we = vec({0.2 * wc, 0.5 * wc, 1.25 * wc, 2.0 * wc, 3.0 * wc});
    auto om = we;
    for (int j = 1; j <= 5; ++j) om(j) = we(j) * dopp;
    const auto moving = s.run(om);
    EXPECT_DOUBLE_EQ(ti::cvampl_lhf_in_ti(1), a1);
    EXPECT_DOUBLE_EQ(ti::cvampl_lhf_in_ti(2), a2);
    section rest = s;
    rest.vx = rest.vy = rest.vz = 0.0;
    const auto still = rest.run(we);
    const double want[] = {a1, a1, 0.5 * a1 + 0.5 * a2, a2, a2};
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(moving(j) / still(j) / want[j - 1], 1.0, 1e-12) << j;
    // Just below a thousandth of the speed of sound the source counts as at rest.
    section slow = s;
    slow.vx = 0.000999 * c0;
    slow.vy = slow.vz = 0.0;
    const auto ps = slow.run(we);
    EXPECT_EQ(ti::cvampl_lhf_in_ti(1), 1.0);
    EXPECT_EQ(ti::cvampl_lhf_in_ti(2), 1.0);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(ps(j), still(j));
    slow.vx = 0.001 * c0;
    slow.run(we);
    EXPECT_NE(ti::cvampl_lhf_in_ti(1), 1.0);
}

TEST(InflowTurbulenceNoise, ObserverInTheChordPlaneHearsNothing) {
    air_guard air(340.0, 1.2, 1.5e-5);
    section s;
    s.z = 0.0;
    s.x = -4.0;
    const auto p = s.run(vec({100.0, 1000.0}));
    EXPECT_EQ(p(1), 0.0);
    EXPECT_EQ(p(2), 0.0);
    s.x = 4.0;  // downstream: the same, and no undefined value
    const auto q = s.run(vec({100.0, 1000.0}));
    EXPECT_EQ(q(1), 0.0);
    EXPECT_EQ(q(2), 0.0);
}

TEST(InflowTurbulenceNoiseDeath, SupersonicFlow) {
    noise_annex_mod::c0p = 340.0;
    section s;
    s.ux = 339.66;  // Mach 0.999 passes
    s.uy = s.uz = 0.0;
    EXPECT_TRUE(std::isfinite(s.run(vec({100.0}))(1)));
    s.ux = 340.0;
    EXPECT_NOISE_STOP(s.run(vec({100.0})), {" !!", " !! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x= 1.00000000000000 1.00000000000000",
                                            " !! IN SUBROUTINE 'TINFLOW_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
    noise_annex_mod::c0p = 343.22;
}

TEST(InflowTurbulenceNoise, LiftResponseSubcriticalGust) {
    ti::pival = pi;
    // A spanwise wavenumber above the critical one gives a negative kappa^2:
    // the evanescent form, finite; exactly critical is taken as 1e-18.
    const double b = 0.5, x = 0.0, sigma = 5.0, mx = 0.3, kx = 4.0;
    const double mu = mx * kx * b / (1.0 - mx * mx);
    const double ky0 = mu * std::sqrt(1.0 - mx * mx) / b;
    for (double f : {1.0, 1.001, 1.5, 4.0}) {
        double r, i;
        ti::calc_liftb(kx, ky0 * f, b, x, mx, sigma, r, i);
        EXPECT_TRUE(std::isfinite(r) && std::isfinite(i)) << f;
        EXPECT_GT(std::hypot(r, i), 0.0);
    }
}

TEST(InflowTurbulenceNoise, ThicknessCorrection) {
    const auto om = vec({0.0, 100.0, 2000.0});
    auto f = filled(3, -1.0);
    ti::tinflow_thickness_correction(3, om, f, 0.5, 50.0, 0.0, 0.0);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(f(j), 1.0);
    // S = 0.1 and w c / U = 1: G = 0.16547, -0.99282 dB.
    auto g = filled(1, -1.0);
    ti::tinflow_thickness_correction(1, vec({100.0}), g, 0.5, 50.0, 0.04, 0.06);
    EXPECT_NEAR(g(1), std::pow(10.0, -0.099282), 1e-14);
}

// ---- Surface pressure and gust responses --------------------------------------------------------

TEST(InflowTurbulenceSurfacePressure, DistributionSearsAndResponses) {
    farray<double, 1> x = filled(5, 0.0);
    ti::quadratic_distribute(5, 0.0, 1.0, x, 1.0);
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(x(i), 0.25 * (i - 1));
    ti::quadratic_distribute(5, 0.0, 1.0, x, 2.0);
    const double want[] = {0.0, 0.15625, 0.375, 0.65625, 1.0};
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(x(i), want[i - 1]);
    ti::pival = pi;
    EXPECT_EQ(ti::sears_fct_approx(0.0), std::complex<double>(1.0, 0.0));
    // The phase changes formula above 0.61.
    EXPECT_NEAR(std::arg(ti::sears_fct_approx(0.61)),
                -48.095 * std::pow(0.61, 5) + 87.297 * std::pow(0.61, 4) - 61.47 * std::pow(0.61, 3) +
                    21.917 * 0.61 * 0.61 - 3.664 * 0.61,
                1e-13);
    EXPECT_NEAR(std::arg(ti::sears_fct_approx(0.6100001)), 0.982 * 0.6100001 - 0.597, 1e-13);
    EXPECT_EQ(ti::sears_fct_approx_amiet(0.0), 1.0);
    EXPECT_NEAR(ti::sears_fct_approx_amiet(1.0), 0.389920507339538, 1e-14);
    // Incompressible flow, a gust without spanwise wavenumber: kappa^2 = 0
    // is taken as 1e-18, the supercritical branch, finite.
    double gr, gi;
    ti::calc_loadg(1.0, 2.0, 0.0, 0.5, 0.0, 0.0, gr, gi);
    EXPECT_TRUE(std::isfinite(gr) && std::isfinite(gi));
    // The Sears form and the leading-edge form differ at K2B = 0.3.
    double ar, ai, br, bi;
    ti::calc_loadg_sears(0.2, 1.0, 0.3, ar, ai);
    ti::calc_loadg_sears(0.2, 1.0, 0.2999999, br, bi);
    EXPECT_TRUE(std::isfinite(ar) && std::isfinite(br));
}

TEST(InflowTurbulenceSurfacePressure, SpectrumTablesAndSign) {
    air_guard air(340.0, 1.2, 1.5e-5);
    const auto om = vec({200.0, 2000.0});
    auto p = filled(2, -1.0), q = filled(2, -1.0);
    ti::tinflow_surfp_spectrum(2, om, std::span<double>(p.data(), 2), 0.1, 0.5, 10.0, 10.0, 5.0, -1.0, -1.0, 0.0, 40.0);
    ti::tinflow_surfp_spectrum(2, om, std::span<double>(q.data(), 2), 0.1, 0.5, 10.0, 10.0, 5.0, -1.0, -1.0, 0.0, -40.0);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_GT(p(j), 0.0);
        EXPECT_EQ(p(j), q(j));
    }
    EXPECT_FALSE(ti::k3tab.allocated());
    // No frequency: nothing written and no check of the chord point.
    auto r = filled(1, -3.0);
    ti::tinflow_surfp_spectrum(0, om, std::span<double>(r.data(), 1), 0.0, 0.5, 10.0, 10.0, 5.0, -1.0, -1.0, 0.0, 40.0);
    EXPECT_EQ(r(1), -3.0);
    EXPECT_FALSE(ti::rtab1.allocated());
}

TEST(InflowTurbulenceSurfacePressureDeath, ChordLocationAndRotorForm) {
    double gr, gi;
    EXPECT_NOISE_STOP(ti::calc_loadg(1.0, 2.0, 0.0, 0.5, 0.0, 1.0, gr, gi),
                      {" !!", " !! PROBLEM WITH CHORD LOCATION: -1< 1.00000000000000 <1 IN SUBROUTINE 'CALC_LOADG' ",
                       " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(ti::calc_loadg_sears(-1.0, 2.0, 0.0, gr, gi),
                      {" !!", " !! PROBLEM WITH CHORD LOCATION: -1< -1.00000000000000 <1 IN SUBROUTINE 'CALC_LOADG_SEARS'",
                       " !!! STOP COMPUTING !!!"});
    farray<double, 1> none;
    EXPECT_NOISE_STOP(ti::tinflow_rotor_noise_spectrum(0, none, std::span<double>(), 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
                      {" !!", " !! SUBROUTINE 'TINFLOW_ROTOR_NOISE_SPECTRUM' HAS TO BE VERIFIED!",
                       " !! SUGGESTION: YOU SHOULD USE 'TINFLOW_NOISE_SPECTRUM' ",
                       " !!             WITH PROPER RELATIVE VELOCITY AND MODIFIED T.I...", " !!! STOP COMPUTING !!!"});
}

}  // namespace
