// The structural modal analysis against closed forms of beam theory, on the
// small models of tests/data/physics:
// - clamped_tower.wmx: a uniform tower clamped at the ground, carrying a
//   stiff rotor of negligible mass, run through the whole program; its
//   bending frequencies against the Euler-Bernoulli cantilever and its torsion
//   frequencies against the uniform shaft;
// - rotating_blade.wmx: a uniform blade on a stiff hub, analysed alone at
//   three rotor speeds; its flap and lead-lag frequencies rise with the rotor
//   speed as the Southwell relation with the coefficient of the cantilever's
//   first mode predicts.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "driver/tarvik2s_driver.h"
#include "driver_test_support.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "tests/support/example_translation.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;

constexpr double two_pi = 6.283185307179586;

// The roots beta*L of the clamped-free beam, 1 + cos(bL) cosh(bL) = 0.
constexpr double cantilever_roots[] = {1.8751040687119611, 4.6940911329741746, 7.8547574382376126};

// Euler-Bernoulli cantilever: f = (beta L)^2 / (2 pi L^2) sqrt(EI / m) [Hz].
double cantilever_frequency(double beta_l, double length, double ei, double m) {
    return beta_l * beta_l / (two_pi * length * length) * std::sqrt(ei / m);
}

// Uniform clamped-free shaft, mode n: f = (2n - 1)/(4L) sqrt(GJ / (rho Ip)) [Hz],
// rho Ip being the polar mass moment per length.
double shaft_frequency(int n, double length, double gj, double polar) {
    return (2.0 * n - 1.0) / (4.0 * length) * std::sqrt(gj / polar);
}

// The same shaft in `nelem` equal elements of linear twist with consistent
// inertia: the discrete modes are sin(k x) at the nodes with the wave number of
// the continuous mode, and w^2 = 6 c^2 / h^2 (1 - cos kh) / (2 + cos kh).
double shaft_frequency_linear_elements(int n, double length, double gj, double polar, int nelem) {
    const double h = length / nelem;
    const double kh = (2.0 * n - 1.0) * two_pi / 4.0 / length * h;
    const double w2 = 6.0 * gj / polar / (h * h) * (1.0 - std::cos(kh)) / (2.0 + std::cos(kh));
    return std::sqrt(w2) / two_pi;
}

// First mode of the clamped-free beam and its slope, at x of a beam of length L.
double cantilever_shape(double x, double length, double beta_l) {
    const double b = beta_l / length;
    const double s = (std::cosh(beta_l) + std::cos(beta_l)) / (std::sinh(beta_l) + std::sin(beta_l));
    return std::cosh(b * x) - std::cos(b * x) - s * (std::sinh(b * x) - std::sin(b * x));
}
double cantilever_slope(double x, double length, double beta_l) {
    const double b = beta_l / length;
    const double s = (std::cosh(beta_l) + std::cos(beta_l)) / (std::sinh(beta_l) + std::sin(beta_l));
    return b * (std::sinh(b * x) + std::sin(b * x) - s * (std::cosh(b * x) - std::cos(b * x)));
}

double cantilever_curvature(double x, double length, double beta_l) {
    const double b = beta_l / length;
    const double s = (std::cosh(beta_l) + std::cos(beta_l)) / (std::sinh(beta_l) + std::sin(beta_l));
    return b * b * (std::cosh(b * x) + std::cos(b * x) - s * (std::sinh(b * x) + std::sin(b * x)));
}

// Integrals over the first cantilever mode of a uniform blade of length L
// whose root turns at radius e, with the centrifugal tension per unit
// m Omega^2, T(x) = e (L - x) + (L^2 - x^2) / 2 (composite Simpson).
struct rotating_mode_integrals {
    double tension_slope = 0.0;      // int T phi'^2 dx
    double tension_curvature = 0.0;  // int T phi''^2 dx
    double shape = 0.0;              // int phi^2 dx
};

rotating_mode_integrals rotating_mode(double length, double hub_radius) {
    const double bl = cantilever_roots[0];
    const int n = 2000;
    const double h = length / n;
    rotating_mode_integrals r;
    for (int i = 0; i <= n; ++i) {
        const double x = i * h;
        const double w = ((i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0)) * h / 3.0;
        const double t = hub_radius * (length - x) + 0.5 * (length * length - x * x);
        r.tension_slope += w * t * std::pow(cantilever_slope(x, length, bl), 2);
        r.tension_curvature += w * t * std::pow(cantilever_curvature(x, length, bl), 2);
        r.shape += w * std::pow(cantilever_shape(x, length, bl), 2);
    }
    return r;
}

// Southwell coefficient of the first flap mode, w^2 = w0^2 + K Omega^2: the
// Rayleigh quotient K = int T phi'^2 dx / int phi^2 dx.
double southwell_coefficient(double length, double hub_radius) {
    const auto r = rotating_mode(length, hub_radius);
    return r.tension_slope / r.shape;
}

// The same for a blade in elements of length h whose tension acts through the
// turns of whole elements about their nodes: the stretch of an element's chord
// by its own bending is no motion of its sections, so the slope inside an
// element counts from its first node only and the coefficient loses, to first
// order, int T (phi'' z)^2 over each element, (h^2 / 3) int T phi''^2 dx / int phi^2 dx.
double southwell_coefficient_in_elements(double length, double hub_radius, int nelem) {
    const auto r = rotating_mode(length, hub_radius);
    const double h = length / nelem;
    return (r.tension_slope - h * h / 3.0 * r.tension_curvature) / r.shape;
}

// Frequencies [Hz] of the eigenvalues of an eigenvalue file with a positive
// imaginary part, ascending; the real parts relative to the modulus go to
// `damping`.
std::vector<double> frequencies_of_file(const std::string& path, std::vector<double>& damping) {
    std::vector<std::pair<double, double>> modes;
    for (const auto& line : read_lines(path)) {
        std::istringstream in(line);
        double re = 0.0, im = 0.0;
        if (!(in >> re >> im)) continue;
        if (im > 0.0) modes.emplace_back(im / two_pi, re / std::hypot(re, im));
    }
    std::sort(modes.begin(), modes.end());
    std::vector<double> f;
    damping.clear();
    for (const auto& [freq, ratio] : modes) {
        f.push_back(freq);
        damping.push_back(ratio);
    }
    return f;
}

class StructuralModalPhysics : public DriverTest {};

// Data of tests/data/physics/tower_st.dat and clamped_tower.wmx.
struct tower_data {
    static constexpr double length = 20.0;
    static constexpr int nelem = 10;
    static constexpr double m = 100.0;                     // kg/m
    static constexpr double ei = 2.0e11 * 1.0e-3;          // E I_x = E I_y
    static constexpr double gj = 8.0e10 * 4.0e-6;          // G I_p (torsion constant)
    static constexpr double ri = 0.05;                     // ri_x = ri_y
    static constexpr double polar = m * (ri * ri + ri * ri);  // m (ri_x^2 + ri_y^2)
};

TEST_F(StructuralModalPhysics, ClampedTowerBendingAndTorsionAgainstClosedForms) {
    using T = tower_data;
    const std::string work = copy_physics_models();
    driver_test::run_model_ok(work, "clamped_tower.wmx", path("console.txt"));
    for (const auto& l : read_lines(work + "/clamped_tower.log")) EXPECT_FALSE(logging::is_error_line(l)) << l;

    // A structural analysis without the blade-only switch names its file so.
    std::vector<double> damping;
    const auto f = frequencies_of_file(work + "/clamped_tower_Eigenvalues_Eigenvalues_struc_ops_1.dat", damping);
    ASSERT_GE(f.size(), 8u);
    // No damping in the model: every mode is undamped (the file keeps six
    // digits of each part).
    for (std::size_t k = 0; k < f.size(); ++k) EXPECT_LT(std::abs(damping[k]), 1.0e-6) << "mode " << k + 1;

    // The spectrum from below: bending 1 in both directions (equal section),
    // torsion 1, bending 2 twice, torsion 2, bending 3 twice.
    struct bending_case {
        int mode;                       // cantilever mode 1 to 3
        std::vector<std::size_t> at;    // positions in the ascending spectrum
    };
    const bending_case bending[] = {{1, {0, 1}}, {2, {3, 4}}, {3, {6, 7}}};
    const double h = T::length / T::nelem;
    for (const auto& c : bending) {
        const double bl = cantilever_roots[c.mode - 1];
        const double expected = cantilever_frequency(bl, T::length, T::ei, T::m);
        // Cubic elements converge with the fourth power of the element length;
        // the rotary inertia of the section lowers mode n by about
        // (beta_n r)^2 / 2 of its frequency: the tolerance takes twice that.
        const double beta_h = bl * h / T::length, beta_r = bl * T::ri / T::length;
        const double tol = std::pow(beta_h, 4) / 1000.0 + beta_r * beta_r;
        for (const std::size_t k : c.at)
            EXPECT_NEAR(f[k] / expected, 1.0, tol) << "bending mode " << c.mode << ", position " << k + 1;
    }
    struct torsion_case {
        int mode;
        std::size_t at;
    };
    for (const auto& c : {torsion_case{1, 2}, torsion_case{2, 5}}) {
        const double discrete = shaft_frequency_linear_elements(c.mode, T::length, T::gj, T::polar, T::nelem);
        const double exact = shaft_frequency(c.mode, T::length, T::gj, T::polar);
        // The rotor's inertia about the tower axis is below 1e-4 of the tower's.
        EXPECT_NEAR(f[c.at] / discrete, 1.0, 2.0e-4) << "torsion mode " << c.mode;
        // Linear elements with consistent inertia stand above the continuous
        // shaft by about (kh)^2 / 24.
        const double kh = (2.0 * c.mode - 1.0) * two_pi / 4.0 / T::nelem;
        EXPECT_NEAR(f[c.at] / exact, 1.0 + kh * kh / 24.0, 2.0e-4 + std::pow(kh, 4) / 100.0) << "torsion mode " << c.mode;
    }
}

// Data of tests/data/physics/blade_st.dat and rotating_blade.wmx.
struct blade_data {
    static constexpr double length = 20.0;
    static constexpr int nelem = 10;
    static constexpr double hub_radius = 1.0;           // the hub body from the rotor centre to the root
    static constexpr double m = 100.0;                  // kg/m
    static constexpr double ei_flap = 2.0e11 * 1.0e-3;  // E I_x: bending out of the rotor plane
    static constexpr double ei_lag = 2.0e11 * 4.0e-3;   // E I_y: bending in the rotor plane
    static constexpr double gj = 8.0e10 * 4.0e-6;
    static constexpr double polar = m * 2.0 * 0.05 * 0.05;
};

TEST(SouthwellCoefficient, TextbookValuesOfTheUniformBlade) {
    // The first flap mode of a uniform blade turning about its root.
    EXPECT_NEAR(southwell_coefficient(1.0, 0.0), 1.1933, 5.0e-4);
    EXPECT_NEAR(southwell_coefficient(20.0, 0.0), 1.1933, 5.0e-4);
    // A hub radius adds e int (L - x) phi'^2 / int phi^2; the element share
    // shrinks with the square of the element length.
    EXPECT_GT(southwell_coefficient(20.0, 1.0), southwell_coefficient(20.0, 0.0) + 0.05);
    const double k = southwell_coefficient(20.0, 1.0);
    const double d10 = k - southwell_coefficient_in_elements(20.0, 1.0, 10);
    const double d20 = k - southwell_coefficient_in_elements(20.0, 1.0, 20);
    EXPECT_GT(d10, 0.0);
    EXPECT_NEAR(d10 / d20, 4.0, 1.0e-9);
}

// The share of a mode shape of point `point` in the DOFs of substructure 3 of
// one kind (2 node translation, 3 node rotation) along direction `dir` of the
// element frames, from the squared amplitudes of that kind.
double dof_share(int mode, int point, int kind, int dir) {
    const auto& gd = model_data::global_dof_data;
    double all = 0.0, part = 0.0;
    for (int r = gd.lbound(1); r <= gd.ubound(1); ++r) {
        if (gd(r).isub != 3 || gd(r).dof_type != kind) continue;
        const double a = std::norm(std::complex<double>(result_data::realmode(r, mode, point),
                                                        result_data::imagmode(r, mode, point)));
        all += a;
        if (gd(r).idir == dir) part += a;
    }
    return all > 0.0 ? part / all : 0.0;
}

// The frequency [Hz] of the lowest mode of a point that moves mainly along
// `dir` by DOFs of `kind`; 0 when there is none.
double lowest_frequency_along(int point, int kind, int dir) {
    for (int j = 1; j <= result_data::nmodes; ++j)
        if (dof_share(j, point, kind, dir) > 0.9) return result_data::modalfreq(j, point);
    return 0.0;
}

TEST_F(StructuralModalPhysics, RotatingBladeFollowsSouthwell) {
    using B = blade_data;
    const std::filesystem::path models = std::filesystem::path(test_support::test_data_dir()) / "physics";
    ASSERT_TRUE(test_support::translate_model_file(models, "rotating_blade.wmx")) << driver_test::read_file(log_path_);
    system_data::wmxfile = path("rotating_blade.wmx");

    // The blade alone at three rotor speeds: standstill, the reference speed
    // sqrt(EI / (m L^4)) of its flap bending and twice that speed. The command
    // keeps the sweep's number of points and highest speed as it finds them.
    const double omega_ref = std::sqrt(B::ei_flap / (B::m * std::pow(B::length, 4)));
    system_data::npoints = 3;
    result_data::omega2 = 2.0 * omega_ref;
    quenmar2_calls::analysis_command_type cmd;
    cmd.name = "compute_structural_modal_analysis";
    cmd.options(1) = "bladeonly";
    cmd.options(2) = "8";
    ASSERT_EQ(tarvik2s_driver::execute_command(cmd), tarvik2s_driver::outcome::next);
    ASSERT_FALSE(quenmarglobals::error_flag) << driver_test::read_file(log_path_);
    ASSERT_TRUE(result_data::modalfreq.allocated());
    EXPECT_TRUE(driver_test::exists(path("rotating_blade_Blade_struc.cmb")));

    // Flap moves the sections along the rotor axis (their second axis),
    // lead-lag in the rotor plane (their first axis); torsion turns them about
    // the blade axis.
    const double f_flap0 = lowest_frequency_along(1, 2, 2), f_lag0 = lowest_frequency_along(1, 2, 1);
    const double f_torsion0 = lowest_frequency_along(1, 3, 3);
    EXPECT_NEAR(f_flap0 / cantilever_frequency(cantilever_roots[0], B::length, B::ei_flap, B::m), 1.0, 1.0e-3);
    EXPECT_NEAR(f_lag0 / cantilever_frequency(cantilever_roots[0], B::length, B::ei_lag, B::m), 1.0, 1.0e-3);
    EXPECT_NEAR(f_torsion0 / shaft_frequency_linear_elements(1, B::length, B::gj, B::polar, B::nelem), 1.0, 1.0e-3);

    // w^2 = w0^2 + K Omega^2 out of the plane; in the plane the centrifugal
    // force pulls a section back towards its place as well as outwards, which
    // takes one Omega^2 off.
    const double k_continuous = southwell_coefficient(B::length, B::hub_radius);
    const double k = southwell_coefficient_in_elements(B::length, B::hub_radius, B::nelem);
    // The element share is a few percent of K at this element count: the
    // check below tells the two apart.
    ASSERT_GT(k_continuous - k, 0.01);
    struct speed_case {
        int point;
        double speed;  // in units of the reference speed
        double tol;    // relative, on K
    };
    // The Southwell line holds to first order in Omega^2; at twice the
    // reference speed the exact first frequency of the rotating cantilever lies
    // 0.05 percent below it, 0.4 percent of K.
    const speed_case speeds[] = {{2, 1.0, 3.0e-3}, {3, 2.0, 8.0e-3}};
    for (const auto& c : speeds) {
        const double omega = result_data::modal_oper_data(1, c.point);
        EXPECT_NEAR(omega, c.speed * omega_ref, 1.0e-12 * omega_ref);
        const double w_flap0 = two_pi * f_flap0, w_lag0 = two_pi * f_lag0;
        const double w_flap = two_pi * lowest_frequency_along(c.point, 2, 2);
        const double w_lag = two_pi * lowest_frequency_along(c.point, 2, 1);
        const double k_flap = (w_flap * w_flap - w_flap0 * w_flap0) / (omega * omega);
        const double k_lag = (w_lag * w_lag - w_lag0 * w_lag0) / (omega * omega);
        EXPECT_NEAR(k_flap / k, 1.0, c.tol) << "flap at speed " << c.speed;
        EXPECT_NEAR(k_lag, k - 1.0, c.tol * k) << "lead-lag at speed " << c.speed;
        // Equal radii of gyration about both section axes: no propeller
        // moment, so the torsion keeps its frequency.
        EXPECT_NEAR(lowest_frequency_along(c.point, 3, 3) / f_torsion0, 1.0, 1.0e-5) << "torsion at speed " << c.speed;
    }
}

}  // namespace
