// Stall noise: tables and point distributions, separated-flow wall pressure,
// coherence, edge scattering, the chordwise integration and the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "noise_test_support.h"

namespace {

namespace sn = stall_noise_model;
using noise_test::filled;
using noise_test::vec;

constexpr double pi = 3.141592653589793;

// Sets the air properties for one scope. The members read the module's globals before the
// constructor body overwrites them, and the destructor puts them back, also when a test leaves
// early. Without this a changed speed of sound or viscosity would carry over into later tests.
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

// ---- Tables and point distributions -----------------------------------------------------

TEST(StallNoiseTables, AllocationSizesAndRelease) {
    sn::stall_noise_alloc(34, 110, 120);
    // An even number of wavenumber points is raised to the next odd one: 120 becomes 121 and,
    // further down, 0 becomes 1. The host's own setting follows the corrected value.
    EXPECT_EQ(sn::nk2, 121);
    EXPECT_EQ(sn::nk2_in_stall_noise_model, 121);
    EXPECT_EQ(sn::nw_alloc, 34);
    EXPECT_EQ(sn::xtab.size(1), 110);
    // The tables at the midpoints have one entry fewer than those at the points, since 110 points
    // bound 109 intervals.
    EXPECT_EQ(sn::itab1.size(1), 109);
    EXPECT_EQ(sn::edgecor.size(1), 34);
    EXPECT_EQ(sn::k2tab.size(1), 121);
    EXPECT_EQ(sn::xntab.size(1), 40);
    sn::stall_noise_dealloc();
    EXPECT_FALSE(sn::xtab.allocated());
    EXPECT_FALSE(sn::xntab.allocated());
    // Changes the host's request, which the release below must set back to the default of 110
    // along with the 121 wavenumber points.
    sn::nxt_in_stall_noise_model = 60;
    sn::stall_noise_alloc(3, 60, 0);
    EXPECT_EQ(sn::nk2, 1);
    EXPECT_EQ(sn::nxtab, 60);
    sn::stall_noise_dealloc();
    EXPECT_EQ(sn::nxt_in_stall_noise_model, 110);
    EXPECT_EQ(sn::nk2_in_stall_noise_model, 121);
    // True means that the spectrum routine allocates and frees the tables by itself; a host's own
    // allocation is over after the release.
    EXPECT_TRUE(sn::local_alloc_in_stall_noise_model);
    EXPECT_EQ(sn::nxtab, 60);  // kept from the last allocation
    sn::stall_noise_dealloc();  // nothing allocated: no harm
}

TEST(StallNoiseTablesDeath, SecondAllocationAndTooFewPoints) {
    EXPECT_NOISE_STOP(
        {
            sn::stall_noise_alloc(34, 110, 121);
            sn::stall_noise_alloc(34, 110, 121);
        },
        {" !!", " !! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'STALL_NOISE_ALLOC' ",
         " !! THEY SHOULD HAVE BEEN DEALLOCATED USING 'STALL_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
         " !!! STOP COMPUTING !!!"});
    // 51 is the smallest number accepted, so 50 tests the limit from just below.
    EXPECT_NOISE_STOP(sn::stall_noise_alloc(34, 50, 121),
                      {" !!", " !! PROBLEM WITH NXT=          50  : AT LEAST 51 CHORDWISE POINTS ARE NEEDED",
                       " !! in subroutine 'STALL_NOISE_ALLOC' ", " !!! STOP COMPUTING !!!"});
    // A host's size request goes through the same check.
    EXPECT_NOISE_STOP(
        {
            sn::nxt_in_stall_noise_model = 40;
            auto p = filled(1, 0.0);
            sn::stall_noise_spectrum(1, vec({100.0}), std::span<double>(p.data(), 1), 0, 1.0, 1.0, 0.5, 50, 0, 0, 0, 0, 0, 0, 0, 10);
        },
        {" !!", " !! PROBLEM WITH NXT=          40  : AT LEAST 51 CHORDWISE POINTS ARE NEEDED",
         " !! in subroutine 'STALL_NOISE_ALLOC' ", " !!! STOP COMPUTING !!!"});
    // The table holds 100 entries while 110 points are requested. The size has to be compared
    // before the first write, or the routine would run past the end.
    auto x = filled(100, 0.0);
    EXPECT_NOISE_STOP(sn::distribute_xtab(1.0, 0.5, 110, x),
                      {" !!", " !! PROBLEM WITH NXT=         110  BEYOND THE TABLE SIZE         100",
                       " !! in subroutine 'DISTRIBUTE_XTAB' ", " !!! STOP COMPUTING !!!"});
}

TEST(StallNoiseTables, ChordPointsAroundTheSeparation) {
    auto x = filled(110, -1.0);
    // Separation at 0.99: 21 fine steps of 0.0005 from 0.9895 to the trailing
    // edge, points 1 to 89 uniform from 0.
    sn::distribute_xtab(1.0, 0.99, 110, x);
    // The fine zone starts one step ahead of the separation, 0.99 - 0.0005 = 0.9895. The remaining
    // 0.0105 takes 21 steps of 0.0005, which uses points 90 to 110 and leaves 88 equal intervals
    // in front.
    EXPECT_NEAR(x(89), 0.9895, 1e-15);
    for (int i = 90; i <= 110; ++i) EXPECT_NEAR(x(i) - x(i - 1), 0.0005, 1e-14) << i;
    for (int i = 2; i <= 89; ++i) EXPECT_NEAR(x(i) - x(i - 1), 0.9895 / 88, 1e-14) << i;
    EXPECT_EQ(x(1), 0.0);
    EXPECT_NEAR(x(110), 1.0, 1e-15);
    // Separation at mid-chord: 31 uniform points to 0.5, then 79 widening
    // intervals starting with 0.0005.
    sn::distribute_xtab(1.0, 0.5, 110, x);
    EXPECT_NEAR(x(31), 0.5, 1e-15);
    EXPECT_NEAR(x(30), 0.5 * 29 / 30, 1e-15);
    EXPECT_NEAR(x(32) - x(31), 0.0005, 1e-14);
    // The first steps behind the separation are the finest and the last ones the widest, so the
    // points are dense where the separated flow begins.
    EXPECT_GT(x(110) - x(109), x(33) - x(32));
    EXPECT_NEAR(x(110), 1.0, 1e-14);
    // Near the leading edge: all points stretched from 0.
    sn::distribute_xtab(1.0, 0.004, 110, x);
    EXPECT_EQ(x(1), 0.0);
    // With the separation this close to the leading edge there is no uniform part in front: the
    // small first step of 0.0005 already starts at 0.
    EXPECT_NEAR(x(2), 0.0005, 1e-15);
    EXPECT_NEAR(x(110), 1.0, 1e-14);
    // Far aft but outside the fine zone (70 points): 50 points up to 0.85.
    auto y = filled(70, -1.0);
    // Steps of 0.0005 throughout would need about 300 points from here to the trailing edge. Only
    // 20 intervals are left for 0.15 of chord, so they widen to 0.0075 on average.
    sn::distribute_xtab(1.0, 0.85, 70, y);
    EXPECT_NEAR(y(50), 0.85, 1e-15);
    EXPECT_NEAR(y(51) - y(50), 0.0005, 1e-14);
    EXPECT_NEAR(y(70), 1.0, 1e-14);
    auto q = filled(5, 0.0);
    // A last argument of 1 gives equal steps, here 0.25; the routine stretches the points only for
    // other values.
    sn::quadratic_distribute(5, 0.0, 1.0, q, 1.0);
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(q(i), 0.25 * (i - 1));
}

// ---- Wall pressure, separation and coherence ------------------------------------------------

TEST(StallNoiseWallPressure, RegimesIndicesAndDamping) {
    double wh, wl;
    const double re[] = {2.0e6, 2.5e6, 3.0e6, 1.0e7, 1.0e5};
    // The weight of the high Reynolds number law rises linearly from 0 at 2e6 to 1 at 3e6, so
    // 2.5e6 gives one half. It is held at 0 and 1 outside, and the low law gets the remainder.
    const double want[] = {0.0, 0.5, 1.0, 1.0, 0.0};
    for (int k = 0; k < 5; ++k) {
        sn::calc_reyn_regime(re[k], wh, wl);
        EXPECT_DOUBLE_EQ(wh, want[k]);
        EXPECT_DOUBLE_EQ(wl, 1.0 - want[k]);
    }
    const auto xp = vec({0.1, 0.2, 0.2, 0.5});
    int ix = 0;
    // Returns the index of the first point behind the separation: for 0.15 that is point 2 at 0.2,
    // the first of two equal points.
    sn::loc_xsep1_in_stall(1.0, 0.15, 4, xp, ix);
    EXPECT_EQ(ix, 2);
    // No point lies behind 0.6, so the last index comes back instead of one past the end. An empty
    // table, tested next, gives 1.
    sn::loc_xsep1_in_stall(1.0, 0.6, 4, xp, ix);
    EXPECT_EQ(ix, 4);
    farray<double, 1> none;
    sn::loc_xsep1_in_stall(1.0, 0.6, 0, none, ix);
    EXPECT_EQ(ix, 1);
    // Damping: 0 ahead of the separation, rising inside the zone, 1 behind it.
    const auto xd = vec({0.1, 0.4, 0.501, 0.502, 0.503, 0.504, 0.51, 0.6});
    int idp = 0;
    double xdp = 0.0;
    auto lx = filled(8, 0.0);
    // The damping zone runs from the separation at 0.5 to 0.505 in this case. The index is that of
    // the first point behind the zone, point 7 at 0.51.
    sn::loc_xsep2_in_stall(1.0, 0.5, 3, 8, xd, lx, idp, xdp);
    EXPECT_EQ(idp, 7);
    EXPECT_DOUBLE_EQ(xdp, 0.505);
    auto sd = filled(8, -1.0);
    sn::sepdp_stall_model(1.0, 0.5, 3, xdp, idp, 8, xd, sd);
    EXPECT_EQ(sd(1), 0.0);
    EXPECT_EQ(sd(2), 0.0);
    for (int j = 3; j <= 6; ++j) {
        EXPECT_GT(sd(j), 0.0);
        EXPECT_LT(sd(j), 1.0);
        // The factor rises slowly at first and steeply towards the end of the zone: 1 - sqrt(0.8)
        // = 0.106 at 0.501 and 1 - sqrt(0.2) = 0.553 at 0.504. The 1e-12 is part of the formula
        // under the root and has to be matched to reach 1e-15.
        EXPECT_NEAR(sd(j), 1.0 - std::sqrt((0.505 - xd(j)) / 0.005 + 1e-12), 1e-15);
    }
    EXPECT_EQ(sd(7), 1.0);
    EXPECT_EQ(sd(8), 1.0);
}

TEST(StallNoiseWallPressure, WorkedSpectrumTable) {
    air_guard air(340.0, 1.225, 1.5e-5);
    // The routines read pi and the damping switch from globals of the module. Tests that call the
    // parts directly have to set them, as the spectrum routine is not run first.
    sn::pival = pi;
    sn::ldamp = false;
    struct row {
        double reyn, lx, spp[4];
    };
    // One row for the high law, one for the blend and one for the low law. The last column is the
    // same in all three: at 5000 rad/s the Reynolds number no longer matters.
    const row rows[] = {{3.5e6, 0.0641427, {0.745728, 1.06549, 0.0110890, 0.00220986}},
                        {2.5e6, 0.0624673, {0.953741, 1.34879, 0.0118045, 0.00220986}},
                        {1.0e6, 0.039, {0.269973, 0.381799, 0.0166015, 0.00220986}}};
    const double om[] = {50.0, 100.0, 2000.0, 5000.0};
    const auto xp = vec({0.3, 0.5, 0.8});
    for (const row& r : rows) {
        // The -1 filling proves that the zeros ahead of the separation are written by the routine
        // and not left over.
        auto lx = filled(3, -1.0);
        sn::lcorx_stall_model(1.0, r.reyn, 0.5, 3, xp, lx);
        EXPECT_EQ(lx(1), 0.0);
        EXPECT_EQ(lx(2), 0.0);  // exactly at the separation point
        EXPECT_NEAR(lx(3) / r.lx, 1.0, 1e-5) << r.reyn;
        for (int k = 0; k < 4; ++k) {
            auto spp = filled(3, -1.0);
            // A damping factor of 0.3 is passed on purpose although damping is off; the expected
            // values are the undamped ones.
            sn::sppwall_stall_model(om[k], 1.0, 1.0, 50.0, r.reyn, 0.5, 3, xp, lx, filled(3, 0.3), spp);
            EXPECT_EQ(spp(1), 0.0);
            EXPECT_EQ(spp(2), 0.0);
            // The table values have six digits, so the ratio is compared to 1e-5 rather than to
            // rounding.
            EXPECT_NEAR(spp(3) / r.spp[k], 1.0, 1e-5) << r.reyn << " " << om[k];
        }
    }
    // No frequency, no pressure; the low-frequency law joins at St = 0.02.
    auto lx = filled(3, 0.0);
    sn::lcorx_stall_model(1.0, 3.5e6, 0.5, 3, xp, lx);
    auto spp = filled(3, -1.0);
    sn::sppwall_stall_model(0.0, 1.0, 1.0, 50.0, 3.5e6, 0.5, 3, xp, lx, filled(3, 1.0), spp);
    EXPECT_EQ(spp(3), 0.0);
    // The routine adds the same 1e-9 to the length, which keeps the Strouhal number usable where
    // the length is 0. It is needed here to hit the joint exactly.
    const double l = lx(3) + 1e-9;
    // Solves St = omega * l / (2 pi U) = 0.02 for omega, about 98 rad/s with U = 50 and l =
    // 0.0641. One call just below it and one on it use the two laws, which must agree there.
    const double om02 = 0.02 * 2.0 * pi * 50.0 / l;
    auto a = filled(3, 0.0), b = filled(3, 0.0);
    sn::sppwall_stall_model(om02 * (1.0 - 1e-13), 1.0, 1.0, 50.0, 3.5e6, 0.5, 3, xp, lx, filled(3, 1.0), a);
    sn::sppwall_stall_model(om02, 1.0, 1.0, 50.0, 3.5e6, 0.5, 3, xp, lx, filled(3, 1.0), b);
    EXPECT_NEAR(a(3) / b(3), 1.0, 1e-11);
    // Damping acts only below the upper blend limit: at 5000 rad/s the point
    // is undamped whatever its factor.
    sn::ldamp = true;
    auto d = filled(3, 0.0);
    sn::sppwall_stall_model(5000.0, 1.0, 1.0, 50.0, 3.5e6, 0.5, 3, xp, lx, filled(3, 0.1), d);
    EXPECT_NEAR(d(3) / 0.00220986, 1.0, 1e-5);
    // At 50 rad/s the damping acts in full, so the factor 0.1 multiplies the undamped table value.
    sn::sppwall_stall_model(50.0, 1.0, 1.0, 50.0, 3.5e6, 0.5, 3, xp, lx, filled(3, 0.1), d);
    EXPECT_NEAR(d(3) / (0.1 * 0.745728), 1.0, 1e-5);
    // The switch is shared by all tests of this program and must not stay on.
    sn::ldamp = false;
}

TEST(StallNoiseCoherence, WorkedValuesAndTransforms) {
    sn::pival = pi;
    struct cs {
        double reyn, v[3];
    };
    const cs cases[] = {{3.5e6, {0.923137, 0.840536, 0.499144}},
                        {1.0e6, {0.922369, 0.889188, 0.625137}},
                        {2.5e6, {0.912175, 0.865894, 0.562159}}};
    // Pairs of Strouhal number and separation distance, matching the three values in each case
    // above.
    const double st[] = {0.05, 0.2, 0.2}, xi[] = {1.0, 1.0, 2.0};
    for (const cs& c : cases)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(sn::coherence_ngam1(st[k], xi[k], c.reyn), c.v[k], 5e-7) << c.reyn;
    EXPECT_EQ(sn::coherence_ngam1(0.3, 0.0, 3.5e6), 1.0);
    // Beyond 3e6 only the high law is left, so two Reynolds numbers above it must give the same
    // result to the bit.
    EXPECT_EQ(sn::coherence_ngam1(0.2, 1.5, 4e6), sn::coherence_ngam1(0.2, 1.5, 9e7));
    // Narrower below the peak than above it.
    const double st0 = static_cast<double>(0.0628125f);
    EXPECT_EQ(st0, 0.06281249970197678);
    EXPECT_LT(sn::coherence_ngam1(st0 - 0.03, 1.0, 4e6), sn::coherence_ngam1(st0 + 0.03, 1.0, 4e6));

    // The value is g / (pi (g^2 + k^2)) with g as computed below: g = 20.18 and k = 10 give
    // 0.012664. At the peak with length 0.1 and k = 0 this reduces to 1 / (pi g) with g = 3.497,
    // or 0.0910.
    EXPECT_NEAR(sn::phigam2(0.2, 0.05, 1.0, 10.0), 0.0126640, 5e-8);
    EXPECT_NEAR(sn::phigam2(0.1030234375, 0.1, 1.0, 0.0), 0.0910123, 5e-8);
    // Integral over all spanwise wavenumbers: 1 (arctan in closed form).
    const double g = (70.0975961 * std::pow(0.2 - 0.1030234375, 2) + 0.34974378) / 0.05;
    const double kmax = 1e3;
    // Simpson on [0, kmax] with the tail 1 - (2/pi) atan(kmax/g).
    const int n = 20000;
    double s = 0.0;
    for (int i = 0; i <= n; ++i) {
        // Weights of Simpson's rule: 1 at the ends and 4 and 2 in turn between them, which needs
        // an even number of intervals. The same scheme is used for the other integrals in this
        // test.
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        s += w * sn::phigam2(0.2, 0.05, 1.0, kmax * i / n);
    }
    // The step over 3 completes the rule, and the 2 adds the negative wavenumbers, since the
    // function is even.
    s *= 2.0 * kmax / n / 3.0;
    EXPECT_NEAR(s + 1.0 - 2.0 / pi * std::atan(kmax / g), 1.0, 1e-9);
    // On the peak the quadratic part vanishes and only the constant decay 0.34974378 per unit
    // distance is left. The distance enters by its absolute value, hence the test with both signs
    // below.
    EXPECT_EQ(sn::coherence_ngam2(0.1030234375, -2.0), std::exp(-0.34974378 * 2.0));
    EXPECT_EQ(sn::coherence_ngam2(0.3, 1.5), sn::coherence_ngam2(0.3, -1.5));

    // The integral reads its points from this module table, which normally comes from the
    // allocation, so the test builds it by hand. The squared spacing grows from 0.023 near 0 to
    // 1.77 near 35 and puts the points where the exponential falls fastest.
    sn::xntab.allocate(40);
    for (int k = 0; k <= 39; ++k) sn::xntab(k + 1) = 35.0 * (k / 39.0) * (k / 39.0);
    EXPECT_NEAR(sn::integrated_gam2(0.1030234375, 1.0), (1.0 - std::exp(-0.34974378 * 35.0)) / 0.34974378, 1e-5);
    // Must be released here: a table left behind could make a later allocation stop.
    sn::xntab.deallocate();

    // The chordwise spectrum at zero wavenumber is the integral over 2 pi,
    // both symmetric about the peak; against a direct quadrature.
    for (double stv : {0.0963671875, 0.2, 0.5, 2.0, 5.0}) {
        const double ig = sn::integrated_gam1(stv);
        EXPECT_NEAR(sn::phigam1(stv, 0.0), ig / (2.0 * pi), 1e-12 * ig);
        // The decay rate grows in proportion to the distance of the Strouhal number from the peak,
        // so at the first value in the list only the Gaussian part of the integrand is left.
        const double u = 1.703138631672 * std::abs(stv - 0.0963671875);
        double q = 0.0;
        const int m = 40000;
        // Far enough for a cut-off: the Gaussian part alone is down to exp(-170) at 60.
        const double smax = 60.0;
        for (int i = 0; i <= m; ++i) {
            const double w = (i == 0 || i == m) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            const double x = smax * i / m;
            q += w * std::exp(-u * x - 0.04731512589615 * x * x);
        }
        q *= 2.0 * smax / m / 3.0;
        EXPECT_NEAR(ig / q, 1.0, 1e-9) << stv;
        double res = 0.0;
        // With the last three inputs at zero there is no phase left in the integral, and the
        // result is the second argument times the integrated coherence.
        sn::stall_model_intkx(stv, 0.3, 0.0, 0.0, 0.0, res);
        EXPECT_NEAR(res, 0.3 * ig, 1e-12 * ig);
    }
    EXPECT_NEAR(sn::integrated_gam1(0.0963671875 + 0.07), sn::integrated_gam1(0.0963671875 - 0.07), 1e-13);
    // A wavenumber: the cosine transform by quadrature.
    {
        const double stv = 0.3, kxl = 0.7;
        const double u = 1.703138631672 * std::abs(stv - 0.0963671875);
        double q = 0.0;
        const int m = 40000;
        const double smax = 60.0;
        for (int i = 0; i <= m; ++i) {
            const double w = (i == 0 || i == m) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            const double x = smax * i / m;
            q += w * std::exp(-u * x - 0.04731512589615 * x * x) * std::cos(kxl * x);
        }
        // The step over 3 from Simpson's rule, a factor 2 for the mirrored half and 1 / (2 pi)
        // from the transform leave a division by 3 pi. With a zero wavenumber this is the integral
        // over 2 pi tested above.
        q *= smax / m / 3.0 / pi;
        EXPECT_NEAR(sn::phigam1(stv, kxl), q, 1e-9);
    }
    EXPECT_EQ(sn::sinc2_nfct(0.0), 1.0);
    // Negative arguments count as 0 and give 1; the function is not even, unlike the squared sinc
    // it computes for positive ones.
    EXPECT_EQ(sn::sinc2_nfct(-3.0), 1.0);
    EXPECT_EQ(sn::sinc2_nfct(2.0), std::pow(std::sin(2.0) / 2.0, 2));
}

// ---- Edge scattering and the chordwise integration --------------------------------------------

TEST(StallNoiseEdges, IncidentWaveAndScattering) {
    sn::pival = pi;
    double fr, fi;
    // Mode 0 has no wave but a real decay towards the leading edge, exp(-4 (1 - x / chord)):
    // halfway along the chord that is exp(-2) = 0.1353. Mode 1 is a travelling wave of modulus 1,
    // so only its phase varies.
    sn::calc_incident_wavecvdamp(0, 30.0, 1.0, 0.5, fr, fi);
    EXPECT_NEAR(fr, 0.135335283236613, 1e-14);
    EXPECT_EQ(fi, 0.0);
    sn::calc_incident_wavecvdamp(1, 30.0, 1.0, 0.3, fr, fi);
    EXPECT_NEAR(fr * fr + fi * fi, 1.0, 1e-15);
    // No flow along the chord: the trailing-edge term alone,
    // exp(-i Kc xi) ((1 + i) conj(E(-xi Kc)) - 1), by an independent Fresnel
    // evaluation.
    sn::calc_edge_scatter(300.0, 300.0 / 22.0, 0.0, 0.5, 0.0, 22.0, 0.0, 0.7, fr, fi);
    EXPECT_NEAR(fr, -0.2115240047447087, 1e-12);
    EXPECT_NEAR(fi, 0.1699342125932110, 1e-12);
    // Flow convected at its own speed: no back-scattering either, finite.
    double gr, gi;
    // Both a zero chordwise flow and one equal to the convection speed switch the leading-edge
    // correction off, so the two calls must agree.
    sn::calc_edge_scatter(300.0, 300.0 / 22.0, 0.0, 0.5, 22.0, 22.0, 0.0, 0.7, gr, gi);
    EXPECT_NEAR(gr, fr, 1e-12);
    EXPECT_NEAR(gi, fi, 1e-12);
    // Near the trailing edge the main term tends to -1.
    sn::calc_edge_scatter(300.0, 300.0 / 22.0, 0.0, 0.5, 22.0, 22.0, 0.0, 1.0 - 1e-12, gr, gi);
    EXPECT_NEAR(gr, -1.0, 1e-5);
    EXPECT_NEAR(gi, 0.0, 1e-5);
    // The evanescent and the propagating forms join where kappa^2 passes 0.
    const double m = 0.15, b = 0.5, q = 300.0 / 22.0;
    const double mu = q * b * m / (1.0 - m * m);
    // Spanwise wavenumber at which kappa^2 = mu^2 - (k2 b)^2 / (1 - m^2) is zero, about 2.07 with
    // these inputs. Larger values give the evanescent form, smaller ones the propagating form.
    const double k2c = mu * std::sqrt(1.0 - m * m) / b;
    for (double uflow : {22.0, 40.0}) {
        double ar, ai, br, bi;
        sn::calc_edge_scatter(300.0, q, k2c * (1.0 + 1e-9), b, uflow, 22.0, m, 0.4, ar, ai);
        sn::calc_edge_scatter(300.0, q, k2c * (1.0 - 1e-9), b, uflow, 22.0, m, 0.4, br, bi);
        // The offset of 1e-9 is small but kappa follows its square root, about 5e-5, so the two
        // sides cannot be expected to agree much more closely than 1e-3.
        EXPECT_NEAR(ar, br, 1e-3) << uflow;
        EXPECT_NEAR(ai, bi, 1e-3) << uflow;
        EXPECT_TRUE(std::isfinite(ar) && std::isfinite(br));
    }
}

TEST(StallNoiseEdges, ChordIntegration) {
    farray<double, 1> x = vec({0.0, 0.1, 0.35, 0.4, 0.8, 1.0});
    // Values at the points and at the midpoints of the uneven intervals. Simpson's rule on each
    // interval is exact for x and x squared, so the results must be 1/2 and 1/3 up to rounding.
    farray<double, 1> x1 = filled(5, 0.0), r = filled(6, 0.0), i = filled(6, 0.0), r1 = filled(5, 0.0),
                      i1 = filled(5, 0.0);
    for (int k = 1; k <= 6; ++k) {
        r(k) = x(k) * x(k);
        i(k) = x(k);
    }
    for (int k = 1; k <= 5; ++k) {
        const double m = (x(k) + x(k + 1)) / 2.0;
        r1(k) = m * m;
        i1(k) = m;
        x1(k) = 1e9;  // not read
    }
    double rr, ri;
    sn::integrate_chord_cx(6, x, r, i, x1, r1, i1, rr, ri);
    EXPECT_NEAR(rr, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(ri, 0.5, 1e-15);
    // A single point bounds no interval, so both parts are 0 rather than left unset.
    sn::integrate_chord_cx(1, x, r, i, x1, r1, i1, rr, ri);
    EXPECT_EQ(rr, 0.0);
    EXPECT_EQ(ri, 0.0);
    sn::integrate_chord_cx(2, x, r, i, x1, r1, i1, rr, ri);
    // One interval of length 0.1: the end values 0 and 0.01 and four times the middle 0.05^2 =
    // 0.0025 give 0.1 * 0.02 / 6, the same as 0.1^3 / 3.
    EXPECT_DOUBLE_EQ(rr, 0.1 * (0.0 + 4.0 * 0.0025 + 0.01) / 6.0);
}

// ---- The spectrum ---------------------------------------------------------------------------------

struct stall_case {
    int mode = 0;
    double chord = 1.0, dspan = 2.0, xsep = 0.6;
    double ux = -50.0, uy = 3.0, uz = 4.0, vx = 30.0, vy = -5.0, vz = 8.0, xo = 4.0, yo = 3.0, zo = 12.0;
    farray<double, 1> run(const farray<double, 1>& om) const {
        // The -7 marks slots the routine has not written, which is how a return without a result
        // is recognised.
        auto p = filled(om.size(1), -7.0);
        sn::stall_noise_spectrum(om.size(1), om, std::span<double>(p.data(), p.size()), mode, chord, dspan, xsep, ux, uy, uz, vx, vy, vz, xo, yo, zo);
        return p;
    }
};

TEST(StallNoiseSpectrum, SetUpTablesAndLocalAllocation) {
    air_guard air(340.0, 1.225, 1.5e-5);
    stall_case c;
    const auto p = c.run(vec({500.0, 3000.0}));
    EXPECT_FALSE(sn::xtab.allocated());  // allocated by the call, released by it
    EXPECT_TRUE(sn::local_alloc_in_stall_noise_model);
    EXPECT_TRUE(std::isfinite(p(1)) && p(1) > 0.0);
    // With the caller's own allocation the tables outlive the call and can be examined. The first
    // size must equal the number of frequencies, 2 here.
    sn::stall_noise_alloc(2, 110, 121);
    c.run(vec({500.0, 3000.0}));
    // The end points are moved inwards by 1e-6 of the chord, so the edge formulas are not
    // evaluated right on an edge.
    EXPECT_NEAR(sn::xtab(1), 1e-6, 1e-18);
    EXPECT_NEAR(sn::xtab(110), 0.999999, 1e-15);
    for (int i = 1; i <= 109; ++i) EXPECT_DOUBLE_EQ(sn::xtab1(i), (sn::xtab(i) + sn::xtab(i + 1)) / 2.0);
    EXPECT_EQ(sn::xntab(1), 0.0);
    EXPECT_EQ(sn::xntab(40), 35.0);
    // Without a damping request the factors are 1 at the points and at the midpoints alike.
    for (int i = 1; i <= 110; ++i) EXPECT_EQ(sn::sdp_tab(i), 1.0);
    for (int i = 1; i <= 109; ++i) EXPECT_EQ(sn::sdp_tab1(i), 1.0);
    // Mode 0 keeps the squared edge correction; the incident wave is the decay.
    EXPECT_GT(sn::edgecor(2), 0.0);
    // Point 2 lies ahead of the separation at 0.6, where there is no separated flow and no wall
    // pressure.
    EXPECT_EQ(sn::sppwall(2), 0.0);
    for (int j = sn::xtab.size(1) / 2; j <= 110; ++j) {
        // A value of -1e6 marks points that were passed over; their waves are not computed, so
        // only the others are compared.
        if (sn::stlx(j) > -1.0e6) {
            EXPECT_NEAR(sn::frcvd(j), std::exp(-4.0 * (1.0 - sn::xtab(j))), 1e-15);
        }
    }
    EXPECT_TRUE(sn::xtab.allocated());
    c.mode = 1;
    c.run(vec({500.0, 3000.0}));
    for (int j = 1; j <= 110; ++j) {
        // The tables are used again from the mode 0 run, so passed-over points have to be set to 0
        // in mode 1. Otherwise they would keep values of the previous frequency or mode.
        if (sn::stlx(j) == -1.0e6) {
            EXPECT_EQ(sn::frcvd(j), 0.0);
            EXPECT_EQ(sn::g2tab(j), 0.0);
        } else {
            EXPECT_NEAR(std::hypot(sn::frcvd(j), sn::ficvd(j)), 1.0, 1e-15);
        }
    }
    sn::stall_noise_dealloc();
}

TEST(StallNoiseSpectrum, SeparationOutsideTheChordWarnsAndReturns) {
    // The warning goes to the log; the slot is left as it was.
    stall_case c;
    // Still on the chord, but already too close to the trailing edge to be accepted. At the front,
    // anything below 0 is refused, even -1e-9.
    c.xsep = 0.998;
    const auto p = c.run(vec({500.0}));
    EXPECT_EQ(p(1), -7.0);
    c.xsep = -1e-9;
    EXPECT_EQ(c.run(vec({500.0}))(1), -7.0);
    // A pending damping request survives such a call.
    sn::ldamp_in_stall_noise_model = true;
    c.run(vec({500.0}));
    EXPECT_TRUE(sn::ldamp_in_stall_noise_model);
    c.xsep = 0.5;
    // The request serves one computed spectrum and is cleared by it; a host that wants damping
    // again has to set it again.
    c.run(vec({500.0}));
    EXPECT_FALSE(sn::ldamp_in_stall_noise_model);
}

TEST(StallNoiseSpectrumDeath, WarningLinesAndStops) {
    // Exit code 3 is reached only if the call returns to the test, which tells the warning from a
    // stop with code 1. The invalid mode 7 shows that the position of the separation is checked
    // before the mode.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            stall_case c;
            c.xsep = 0.998;
            c.mode = 7;  // not looked at
            c.run(vec({500.0}));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3),
        " !!\n !! WARNING !!\n !! WARNING !!\n !! WARNING !!\n !! SEPARATION LOCATION= 0\\.998000000000000  OUTSIDE "
        "OF CHORD RANGE - CHORD= 1\\.00000000000000\n !! STALL NOISE NOT COMPUTED - RETURN\n$");
    stall_case c;
    c.mode = 2;
    EXPECT_NOISE_STOP(c.run(vec({500.0})), {" !!", " !! PROBLEM WITH NOISEMOD=           2  NOT DEFINED",
                                            " !! in subroutine 'STALL_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
    c.mode = 0;
    // The tables were allocated for 34 frequencies but the call brings one, and the sizes must
    // match exactly. The message prints the size asked for, NW = 1.
    EXPECT_NOISE_STOP(
        {
            sn::stall_noise_alloc(34, 110, 121);
            c.run(vec({500.0}));
        },
        {" !!", " !! Problem with at least one of the input indexes:",
         " !! NW,NXTAB,NK2,=           1         110         121", " !! in subroutine 'STALL_NOISE_SPECTRUM' ",
         " !!! STOP COMPUTING !!!"});
    // The flow speed equals the speed of sound exactly, so a Mach number of 1 is already refused.
    EXPECT_NOISE_STOP(
        {
            noise_annex_mod::c0p = 50.0;
            c.ux = -50.0;
            c.uy = c.uz = 0.0;
            c.run(vec({500.0}));
        },
        {" !!", " !! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x= 1.00000000000000 1.00000000000000",
         " !! IN SUBROUTINE 'STALL_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
}

// Velocities, speed of sound and viscosity scaled by a and the frequencies
// by a (lengths kept): the spectrum scales as a^3. The observer twice as far
// from the mid-chord point hears a quarter. Both chord models.
TEST(StallNoiseSpectrum, SimilarityAndDistance) {
    const auto om = vec({300.0, 2500.0, 9000.0});
    for (int mode : {0, 1}) {
        stall_case c;
        c.mode = mode;
        farray<double, 1> p0, pa, pd;
        {
            air_guard air(340.0, 1.225, 1.5e-5);
            p0 = c.run(om);
            stall_case d = c;
            // Distances count from the mid-chord point at x = -chord / 2, so doubling xo alone
            // would be wrong. Here 4 + 0.5 = 4.5 becomes 9, and xo becomes 8.5.
            d.xo = 2.0 * (c.xo + c.chord / 2.0) - c.chord / 2.0;
            d.yo *= 2.0;
            d.zo *= 2.0;
            pd = d.run(om);
        }
        const double a = 1.3;
        {
            // Scaling the speed of sound and the viscosity with the velocities keeps the Mach and
            // Reynolds numbers, and scaling the frequencies keeps the Strouhal number. Density
            // stays, so only the dimensional factor a^3 = 2.197 is left.
            air_guard air(340.0 * a, 1.225, 1.5e-5 * a);
            stall_case t = c;
            for (double* v : {&t.ux, &t.uy, &t.uz, &t.vx, &t.vy, &t.vz}) *v *= a;
            auto oma = om;
            for (int j = 1; j <= 3; ++j) oma(j) *= a;
            pa = t.run(oma);
        }
        for (int j = 1; j <= 3; ++j) {
            // Checked first because the ratios below divide by this value.
            EXPECT_GT(p0(j), 0.0) << mode;
            EXPECT_NEAR(pa(j) / (a * a * a * p0(j)), 1.0, 1e-10) << mode << " " << j;
            EXPECT_NEAR(pd(j) / (0.25 * p0(j)), 1.0, 1e-10) << mode << " " << j;
        }
    }
}

TEST(StallNoiseSpectrum, RestingSectionAndAmplificationBlend) {
    air_guard air(340.0, 1.225, 1.5e-5);
    stall_case c;
    c.vx = c.vy = c.vz = 0.0;
    c.run(vec({500.0}));
    // A source at rest has no Doppler shift, so both the low and the high frequency factor must be
    // exactly 1.
    EXPECT_EQ(sn::cvampl_lhf_in_stall(1), 1.0);
    EXPECT_EQ(sn::cvampl_lhf_in_stall(2), 1.0);
    // Moving source: the factors, with 0.6 Ma as the convection Mach number.
    stall_case m;
    // A run at rest directly before the moving one shows that the factors are computed anew and do
    // not linger from the last call.
    c.run(vec({500.0}));
    m.run(vec({500.0}));
    const double ma = std::sqrt(50.0 * 50.0 + 9.0 + 16.0) / 340.0;
    const double vs = std::sqrt(900.0 + 25.0 + 64.0);
    const double xm = m.xo + 0.5;
    // Cosine of the angle between the section's velocity and the line from mid-chord to the
    // observer: 216 / (31.45 * 13.16) = 0.522. A positive value means motion towards the observer
    // and factors above 1 here.
    const double cs = (30.0 * xm - 5.0 * 3.0 + 8.0 * 12.0) / (vs * std::sqrt(xm * xm + 9.0 + 144.0));
    const double msec = vs / 340.0;
    // The section moves at Mach 0.0925, which gives (1 - 0.0483)^-4, about 1.219. In the second
    // factor most of that motion is offset by 0.6 * 0.148 = 0.0887, and it comes to about 1.055.
    EXPECT_NEAR(sn::cvampl_lhf_in_stall(1), std::pow(1.0 - msec * cs, -4), 1e-14);
    EXPECT_NEAR(sn::cvampl_lhf_in_stall(2), 1.0 / (std::pow(1.0 - (msec - 0.6 * ma) * cs, 2) * (1.0 - msec * cs)),
                1e-14);
}

}  // namespace
