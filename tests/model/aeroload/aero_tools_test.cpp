// Coefficient look-up, interpolations, filters, polar frames, azimuthal
// interpolation, elliptic integrals, vortex kernels and integrated loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "tests/support/test_files.h"

namespace {

constexpr double pi = 3.141592653589793;

class AeroTools : public ::testing::Test {
protected:
    void SetUp() override { global_vars::global_vars_init(); }
};

// A section table whose coefficients are linear in the grid angle:
// cl = alpha, cd = 2 alpha, cm = entry number.
profdata_type linear_table() {
    profdata_type p;
    p.cl.allocate(p.nalfa);
    p.cd.allocate(p.nalfa);
    p.cm.allocate(p.nalfa);
    for (int k = 1; k <= p.nalfa; ++k) {
        const double a = (k - 1) * p.dalfa - pi;
        p.cl(k) = a;
        p.cd(k) = 2.0 * a;
        p.cm(k) = k;
    }
    return p;
}

TEST_F(AeroTools, CoefficientLookUpWrapsTheAngle) {
    const profdata_type p = linear_table();
    double cl, cd, cm;
    aeroload_tools::interpolate_profcoef(p, 0.3, cl, cd, cm);
    EXPECT_NEAR(cl, 0.3, 1e-12);
    EXPECT_NEAR(cd, 0.6, 1e-12);
    double cl2, cd2, cm2;
    aeroload_tools::interpolate_profcoef(p, 0.3 + 2.0 * pi, cl2, cd2, cm2);
    EXPECT_NEAR(cl2, cl, 1e-12);
    aeroload_tools::interpolate_profcoef(p, 1.5 * pi, cl, cd, cm);
    EXPECT_NEAR(cl, -0.5 * pi, 1e-12);
    // Halfway between entries 1801 and 1802: the mean of the entry numbers.
    aeroload_tools::interpolate_profcoef(p, 0.5 * p.dalfa, cl, cd, cm);
    EXPECT_NEAR(cm, 1801.5, 1e-9);
    // -pi uses entries 1 and 2 and returns entry 1.
    aeroload_tools::interpolate_profcoef(p, -pi, cl, cd, cm);
    EXPECT_NEAR(cm, 1.0, 1e-12);
    aeroload_tools::interpolate_cl(p, pi, cl);
    EXPECT_NEAR(cl, pi, 1e-12);
    aeroload_tools::interpolate_cl(p, -0.25, cl);
    EXPECT_NEAR(cl, -0.25, 1e-12);
}

// The look-up without divisions for an angle inside the table, and with one
// pair of weights for the three coefficients, against the plain form of the
// look-up: the general angle wrap, the general row wrap and one two-point
// interpolation per coefficient. Both must agree to the last bit, at random
// angles over several turns, on the grid angles, at the seam, for a table of
// one entry and for an angle past the range by rounding; so must the look-up
// in its two halves (the interval first, its coefficients later), whose
// interval holds the plain form's rows.
TEST_F(AeroTools, CoefficientLookUpEqualsThePlainLookUpBitForBit) {
    const auto plain = [](const profdata_type& p, double alfa, double& cl, double& cd, double& cm) {
        const double pi = global_vars::global.pi;
        const double aw = utils::modulus_r_rea(alfa, -pi, pi);
        const double row = (aw + pi) / p.dalfa + 1.0;
        int i = std::isfinite(row) ? static_cast<int>(row) : 1;
        i = utils::modulus_r_int(i, 1, p.nalfa);
        const int i2 = utils::modulus_r_int(i + 1, 1, p.nalfa);
        const double x1 = static_cast<double>(i - 1) * p.dalfa - pi;
        const double x2 = static_cast<double>(i2 - 1) * p.dalfa - pi;
        cl = utils::intpol(aw, x1, x2, p.cl(i), p.cl(i2));
        cd = utils::intpol(aw, x1, x2, p.cd(i), p.cd(i2));
        cm = utils::intpol(aw, x1, x2, p.cm(i), p.cm(i2));
    };
    const auto split = [](const profdata_type& p, double alfa, double& cl, double& cd, double& cm) {
        const double pi = global_vars::global.pi;
        const aeroload_tools::profcoef_bracket_type b = aeroload_tools::profcoef_bracket(p, alfa, pi);
        const double row = (utils::modulus_r_rea(alfa, -pi, pi) + pi) / p.dalfa + 1.0;
        const int i = utils::modulus_r_int(std::isfinite(row) ? static_cast<int>(row) : 1, 1, p.nalfa);
        EXPECT_EQ(b.i, i) << alfa;
        EXPECT_EQ(b.i2, utils::modulus_r_int(i + 1, 1, p.nalfa)) << alfa;
        aeroload_tools::prefetch_profcoef_bracket(p, b);
        aeroload_tools::interpolate_profcoef_in(p, b, cl, cd, cm);
    };
    // A table with irregular values, so that no weight can hide in a pattern.
    profdata_type p;
    p.cl.allocate(p.nalfa);
    p.cd.allocate(p.nalfa);
    p.cm.allocate(p.nalfa);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int k = 1; k <= p.nalfa; ++k) {
        p.cl(k) = u(gen);
        p.cd(k) = u(gen);
        p.cm(k) = u(gen);
    }
    std::vector<double> angles{-pi, pi, 0.0, -0.0, std::nextafter(pi, 0.0), std::nextafter(-pi, -4.0),
                               3.0 * pi, -3.0 * pi, 1e-300, -1e-300};
    for (int k = 1; k <= p.nalfa; k += 7) angles.push_back((k - 1) * p.dalfa - pi);
    std::uniform_real_distribution<double> wide(-4.0 * pi, 4.0 * pi), near(-0.5, 0.5);
    for (int k = 0; k < 20000; ++k) angles.push_back(k % 2 == 0 ? wide(gen) : near(gen));
    for (const double a : angles) {
        double cl, cd, cm, pl, pd, pm;
        aeroload_tools::interpolate_profcoef(p, a, cl, cd, cm);
        plain(p, a, pl, pd, pm);
        ASSERT_EQ(cl, pl) << a;
        ASSERT_EQ(cd, pd) << a;
        ASSERT_EQ(cm, pm) << a;
        split(p, a, cl, cd, cm);
        ASSERT_EQ(cl, pl) << a;
        ASSERT_EQ(cd, pd) << a;
        ASSERT_EQ(cm, pm) << a;
        ASSERT_EQ(aeroload_tools::wrap_angle(a, -pi, pi), utils::modulus_r_rea(a, -pi, pi)) << a;
        ASSERT_EQ(aeroload_tools::wrap_angle(a, 0.0, 2.0 * pi), utils::modulus_r_rea(a, 0.0, 2.0 * pi)) << a;
    }
    // A table of one entry: both ends of the interval are that entry.
    profdata_type one;
    one.nalfa = 1;
    one.dalfa = 2.0 * pi;
    one.cl.allocate(1);
    one.cd.allocate(1);
    one.cm.allocate(1);
    one.cl(1) = 0.7;
    one.cd(1) = 0.01;
    one.cm(1) = -0.1;
    for (const double a : {-pi, -1.0, 0.0, 2.5, pi, 7.0}) {
        double cl, cd, cm, pl, pd, pm;
        aeroload_tools::interpolate_profcoef(one, a, cl, cd, cm);
        plain(one, a, pl, pd, pm);
        EXPECT_EQ(cl, pl) << a;
        EXPECT_EQ(cd, pd) << a;
        EXPECT_EQ(cm, pm) << a;
        split(one, a, cl, cd, cm);
        EXPECT_EQ(cl, pl) << a;
        EXPECT_EQ(cd, pd) << a;
        EXPECT_EQ(cm, pm) << a;
    }
}

TEST_F(AeroTools, NonFiniteAngleGivesNonFiniteCoefficients) {
    // A diverged inflow hands the look-up a NaN or infinite angle: the
    // coefficients must show it, without an index taken from it.
    const profdata_type p = linear_table();
    for (const double a : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        double cl = 0.0, cd = 0.0, cm = 0.0;
        aeroload_tools::interpolate_profcoef(p, a, cl, cd, cm);
        EXPECT_TRUE(std::isnan(cl)) << a;
        EXPECT_TRUE(std::isnan(cd)) << a;
        aeroload_tools::interpolate_cl(p, a, cl);
        EXPECT_TRUE(std::isnan(cl)) << a;
    }
}

TEST_F(AeroTools, TwoPointInterpolationsAndTheirGuards) {
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_r8(1.0, 0.0, 2.0, 1.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_r8(4.0, 0.0, 2.0, 1.0, 3.0), 5.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_r8(4.0, 1.0, 1.0 + 5e-8, 7.0, 3.0), 7.0);
    // A descending pair gives y1 in the single-precision variants, not in the integer one.
    EXPECT_FLOAT_EQ(aeroload_tools::intpol4(1.5f, 2.0f, 1.0f, 7.0f, 9.0f), 7.0f);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol48(1.5, 2.0f, 1.0f, 7.0f, 9.0f), 7.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol48a(1.5, 2.0, 1.0, 7.0f, 9.0f), 7.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_i_r4(1.5, 2.0f, 1.0f, 7, 9), 8.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol48(1.5, 1.0f, 2.0f, 7.0f, 9.0f), 8.0);
    const std::vector<float> y1{1.0f, 2.0f}, y2{3.0f, 6.0f};
    const farray<float, 1> v = aeroload_tools::intpol_r48_v(0.5, 0.0, 1.0, y1, y2);
    EXPECT_FLOAT_EQ(v(1), 2.0f);
    EXPECT_FLOAT_EQ(v(2), 4.0f);
}

TEST_F(AeroTools, AngleInterpolationAcrossTheSeam) {
    EXPECT_NEAR(aeroload_tools::intpol_s(0.25, 0.0, 1.0, 3.0, -3.0), 3.0 + 0.25 * (2.0 * pi - 6.0), 1e-12);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_s(0.5, 0.0, 1.0, 3.0, -3.0), -pi);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_s(0.5, 0.0, 1.0, 1.0, -1.0), 0.0);
    EXPECT_NEAR(aeroload_tools::intpol_s(0.5, 1.0, 1.0, 4.0, 0.0), 4.0 - 2.0 * pi, 1e-12);
}

TEST_F(AeroTools, CellInterpolations) {
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_area(1.0, 2.0, 1.0, 2.0, 2.0, 4.0, 1, 2, 3, 4), 1.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_area(3.0, 6.0, 1.0, 2.0, 2.0, 4.0, 1, 2, 3, 4), 3.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_area(2.0, 4.0, 1.0, 2.0, 2.0, 4.0, 1, 2, 3, 4), 2.5);
    // Sector from radius 1 to 3: at the mid radius the inner part holds 3/8 of the
    // area, so the inner corners weigh 5/8.
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_area_pol(2.0, 0.5, 1.0, 0.0, 2.0, 1.0, 1, 0, 0, 1), 0.625);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_area_pol(3.0, 1.0, 1.0, 0.0, 2.0, 1.0, 1, 2, 3, 4), 3.0);
    const std::vector<double> t{1.0, 3.0, 7.0};
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r8(10.0, 2.0, t, 5.0), 1.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r8(10.0, 2.0, t, 14.0), 7.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r8(10.0, 2.0, t, 99.0), 7.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r8(10.0, 2.0, t, 12.0), 3.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r8(10.0, 2.0, t, 13.0), 5.0);
    const std::vector<float> t4{1.0f, 3.0f};
    EXPECT_DOUBLE_EQ(aeroload_tools::intpoltable_r4(0.0, 1.0, t4, 0.5), 2.0);
}

TEST_F(AeroTools, FirstOrderFilters) {
    // Exact lag: one step of dt = tau from rest at 0 towards 1 gives 1 - 1/e.
    first_order_filter_type f;
    f.tau = 2.0;
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt(true, 0.1, f, 0.0), 0.0);
    const double y = aeroload_tools::firstorderfilt(true, 2.0, f, 1.0);
    EXPECT_NEAR(y, 1.0 - std::exp(-1.0), 1e-15);
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt(false, 2.0, f, 1.0), y);
    first_order_filter_type fast;
    fast.tau = 0.01;
    aeroload_tools::firstorderfilt(true, 0.1, fast, 0.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt(true, 2.0, fast, 5.0), 5.0);

    first_order_filter2_type g;
    g.tau = 1.0;
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt2(true, 0.5, g, 3.0), 3.0);
    // Trapezoidal step: ((1 + 3 - 3)*0.5 + 2*3)/(2.5) = 2.6.
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt2(true, 0.5, g, 1.0), 2.6);
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt2(false, 0.5, g, 1.0), 2.6);
    first_order_filter2_type z;
    z.tau = 0.0;
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt2(true, 0.0, z, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::firstorderfilt2(true, 0.0, z, 2.0), 2.0);
}

// A rotor whose non-rotating axes are the global ones, with one blade whose
// spanwise axis (the third axis of its frame) points along the given global
// direction.
rotor_type one_blade_rotor(const vec3& span) {
    rotor_type r;
    r.nblades = 1;
    r.blade.allocate(1);
    r.blade(1).nsec = 2;
    r.blade(1).sec.allocate(2);
    for (int i = 1; i <= 3; ++i) {
        r.blade(1).base_link.tbase_t(i, 3) = span(i);
        r.blade(1).base_link.tbase(3, i) = span(i);
        r.tgr(i, i) = 1.0;
        r.trg(i, i) = 1.0;
    }
    return r;
}

TEST_F(AeroTools, RotorPolarFrames) {
    mat33 trpg, tgrp;
    rotor_type r = one_blade_rotor(vec3{0.0, 0.0, 1.0});
    aeroload_tools::get_trpg_n_tgrp(r, 1, 2, trpg, tgrp);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(trpg(i, j), i == j ? 1.0 : 0.0, 1e-15);
    // Blade along the non-rotating x axis: polar z = x, polar x = -z.
    r = one_blade_rotor(vec3{1.0, 0.0, 0.0});
    aeroload_tools::get_trpg_n_tgrp(r, 1, 1, trpg, tgrp);
    EXPECT_NEAR(trpg(1, 3), 1.0, 1e-15);
    EXPECT_NEAR(trpg(3, 1), -1.0, 1e-15);
    EXPECT_NEAR(trpg(2, 2), 1.0, 1e-15);
    EXPECT_NEAR(tgrp(3, 1), 1.0, 1e-15);
    // Turned sections reverse columns 1 and 3.
    r.no_sec_rotation = 0;
    mat33 t2, g2;
    aeroload_tools::get_trpg_n_tgrp(r, 1, 1, t2, g2);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(t2(i, 1), -trpg(i, 1), 1e-15);
        EXPECT_NEAR(t2(i, 2), trpg(i, 2), 1e-15);
        EXPECT_NEAR(t2(i, 3), -trpg(i, 3), 1e-15);
    }
    // A coned blade leaning out of the rotor plane keeps the azimuth of its
    // direction in the plane: 30 deg here.
    r = one_blade_rotor(vec3{0.5 * std::cos(0.2), std::sin(0.2), std::sqrt(0.75) * std::cos(0.2)});
    aeroload_tools::get_trpg_n_tgrp(r, 1, 1, trpg, tgrp);
    EXPECT_NEAR(trpg(1, 3), std::sin(pi / 6.0), 1e-15);
    EXPECT_NEAR(trpg(3, 3), std::cos(pi / 6.0), 1e-15);
    EXPECT_NEAR(trpg(2, 3), 0.0, 1e-15);
    // A blade along the rotor axis: the root variant takes azimuth 0.
    r = one_blade_rotor(vec3{3e-7, 1.0, 0.0});
    aeroload_tools::get_trpg_n_tgrp_bladeroot(r, 1, trpg, tgrp);
    EXPECT_DOUBLE_EQ(trpg(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(trpg(3, 3), 1.0);
}

TEST_F(AeroTools, PeriodicAzimuthalInterpolation) {
    const std::vector<double> one{1.0}, fone{42.0};
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_pol_vec(2.0, one, fone), 42.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_pol_vec_fast(2.0, one, fone, 1), 42.0);
    const std::vector<double> az{4.0, 1.0, 2.5}, fv{40.0, 10.0, 25.0};
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_pol_vec(2.0, az, fv), 20.0);
    EXPECT_EQ(az[0], 4.0);
    const std::vector<double> grid{0.0, pi / 2, pi, 1.5 * pi}, g{0.0, 1.0, 2.0, 3.0};
    EXPECT_NEAR(aeroload_tools::intpol_pol_vec(1.75 * pi, grid, g), 1.5, 1e-12);
    EXPECT_NEAR(aeroload_tools::intpol_pol_vec(-0.25 * pi, grid, g), 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_pol_vec(pi, grid, g), 2.0);
    EXPECT_NEAR(aeroload_tools::intpol_pol_vec_fast(-0.25 * pi, grid, g, 4), 1.5, 1e-12);
    EXPECT_NEAR(aeroload_tools::intpol_pol_vec_fast(1.5 * pi + 0.1, grid, g, 4), 3.0 - 0.1 / (pi / 2) * 3.0, 1e-12);
    // An azimuth that rounds onto the end of the revolution stays in the last interval.
    EXPECT_NEAR(aeroload_tools::intpol_pol_vec_fast(std::nextafter(2.0 * pi, 0.0), grid, g, 4), 0.0, 1e-12);
    const std::vector<double> d{-0.1, 0.3}, fd{1.0, 5.0};
    EXPECT_DOUBLE_EQ(aeroload_tools::intpol_pol_vec_v2(d, fd), 2.0);
}

// The shared interval of the azimuthal look-up against the plain look-up of
// one field (the column from the floor of the azimuth over the spacing, the
// last interval closed by the first column a revolution on): the same
// columns and, with intpol_r8, the same value to the last bit, at random
// azimuths, on the columns, at the seam and at azimuths that round onto the
// end of the revolution; a grid of one column gives its value.
TEST_F(AeroTools, SharedAzimuthIntervalEqualsThePlainLookUpBitForBit) {
    const auto plain = [](double azi, const std::vector<double>& a, const std::vector<double>& f, int nazi) {
        const double twopi = 2.0 * pi;
        const double alpha = azi < 0.0 ? azi + twopi : azi;
        const int k = std::clamp(static_cast<int>(std::floor(alpha / (twopi / nazi))), 0, nazi - 1);
        if (k + 1 < nazi)
            return aeroload_tools::intpol_r8(alpha, a[static_cast<std::size_t>(k)], a[static_cast<std::size_t>(k + 1)],
                                             f[static_cast<std::size_t>(k)], f[static_cast<std::size_t>(k + 1)]);
        return aeroload_tools::intpol_r8(alpha, a[static_cast<std::size_t>(k)], a[0] + twopi,
                                         f[static_cast<std::size_t>(k)], f[0]);
    };
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-3.0, 3.0), az(-pi, 2.0 * pi);
    for (const int nazi : {2, 3, 16, 32}) {
        std::vector<double> a(static_cast<std::size_t>(nazi)), f(a.size()), h(a.size());
        for (int j = 0; j < nazi; ++j) {
            a[static_cast<std::size_t>(j)] = j * (2.0 * pi / nazi);
            f[static_cast<std::size_t>(j)] = u(gen);
            h[static_cast<std::size_t>(j)] = u(gen);
        }
        std::vector<double> azis{0.0, -0.0, std::nextafter(2.0 * pi, 0.0), std::nextafter(0.0, -1.0), -pi, pi};
        for (const double x : a) azis.push_back(x);
        for (int k = 0; k < 5000; ++k) azis.push_back(az(gen));
        for (const double x : azis) {
            const aeroload_tools::pol_bracket_type br = aeroload_tools::pol_vec_fast_bracket(x, a, nazi);
            ASSERT_GE(br.k1, 1);
            ASSERT_LE(br.k2, nazi);
            for (const std::vector<double>* v : {&f, &h}) {
                const double shared = aeroload_tools::intpol_r8(br.alpha, br.x1, br.x2,
                                                                (*v)[static_cast<std::size_t>(br.k1 - 1)],
                                                                (*v)[static_cast<std::size_t>(br.k2 - 1)]);
                ASSERT_EQ(shared, plain(x, a, *v, nazi)) << nazi << " " << x;
                ASSERT_EQ(aeroload_tools::intpol_pol_vec_fast(x, a, *v, nazi), shared) << nazi << " " << x;
            }
        }
    }
    const std::vector<double> one{0.0}, fone{42.0};
    const aeroload_tools::pol_bracket_type br = aeroload_tools::pol_vec_fast_bracket(2.0, one, 1);
    EXPECT_EQ(aeroload_tools::intpol_r8(br.alpha, br.x1, br.x2, fone[0], fone[0]), 42.0);
}

// The frame turned with one sine and cosine against the general rotation of
// each axis: the same vectors to the last bit, and a rotation (the axis kept,
// lengths kept, a quarter turn taking e3 onto e1 about e2).
TEST_F(AeroTools, RotationWithGivenSineAndCosineEqualsTheGeneralRotation) {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0), th(-7.0, 7.0);
    for (int n = 0; n < 2000; ++n) {
        vec3 k{u(gen), u(gen), u(gen)};
        const double l = utils::vec3_length(k);
        for (int c = 1; c <= 3; ++c) k(c) = k(c) / l;
        const vec3 w{u(gen), u(gen), u(gen)};
        const double theta = th(gen);
        const vec3 r = aeroload_tools::rotate_cs(w, k, std::cos(theta), std::sin(theta));
        const vec3 q = utils::rotate(w, k, theta);
        for (int c = 1; c <= 3; ++c) ASSERT_EQ(r(c), q(c)) << n;
        EXPECT_NEAR(utils::vec3_length(r), utils::vec3_length(w), 1e-14);
    }
    const vec3 e3{0.0, 0.0, 1.0}, e2{0.0, 1.0, 0.0};
    const vec3 r = aeroload_tools::rotate_cs(e3, e2, 0.0, 1.0);
    EXPECT_EQ(r(1), 1.0);
    EXPECT_EQ(r(2), 0.0);
    EXPECT_EQ(r(3), 0.0);
    const vec3 a = aeroload_tools::rotate_cs(e2, e2, std::cos(0.3), std::sin(0.3));
    EXPECT_NEAR(a(2), 1.0, 1e-15);
}

// The sine and cosine of a direction's angle from the direction itself,
// held beside those of atan2: equal to rounding over all four quadrants, the
// axes and very short and long vectors; a direction of no length takes the
// angle's own (atan2(0, +-0) is 0 or pi).
TEST_F(AeroTools, DirectionSineAndCosineAgreeWithThoseOfTheAngle) {
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::pair<double, double>> v{{0.0, 1.0}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {3.0, 4.0},
                                             {-3.0, -4.0}, {1e-150, 2e-150}, {-5e150, 1e150}};
    for (int n = 0; n < 5000; ++n) v.emplace_back(u(gen) * std::pow(10.0, 3.0 * u(gen)), u(gen));
    for (const auto& [y, x] : v) {
        double s = 0.0, c = 0.0;
        aeroload_tools::direction_sin_cos(y, x, std::sqrt(x * x + y * y), s, c);
        const double a = std::atan2(y, x);
        ASSERT_NEAR(s, std::sin(a), 4e-16) << y << " " << x;
        ASSERT_NEAR(c, std::cos(a), 4e-16) << y << " " << x;
    }
    double s = 0.0, c = 0.0;
    aeroload_tools::direction_sin_cos(3.0, 4.0, 5.0, s, c);
    EXPECT_EQ(s, 0.6);
    EXPECT_EQ(c, 0.8);
    aeroload_tools::direction_sin_cos(0.0, 0.0, 0.0, s, c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
    aeroload_tools::direction_sin_cos(0.0, -0.0, 0.0, s, c);
    EXPECT_NEAR(s, 0.0, 1e-15);
    EXPECT_EQ(c, -1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    aeroload_tools::direction_sin_cos(nan, 1.0, nan, s, c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
}

// The sine of the flow angle limited from below, without the angle, held
// beside sin(max(|atan2(y, x)|, limit)): equal to rounding everywhere, the
// limit's sine for small angles on either side of the x axis, the plain sine
// near pi (no limit there), and the angle's own at a direction of no length.
TEST_F(AeroTools, FlowAngleSineAgreesWithTheSineOfTheLimitedAngle) {
    const double lim = 1e-4;
    auto plain = [&](double y, double x) { return std::sin(std::max(std::abs(std::atan2(y, x)), lim)); };
    std::mt19937 gen(6);
    std::uniform_real_distribution<double> u(-1.0, 1.0), small(-3e-4, 3e-4);
    std::vector<std::pair<double, double>> v{{0.0, 1.0},  {0.0, -1.0}, {1.0, 0.0},    {-1.0, 0.0},
                                             {5e-5, 1.0}, {-5e-5, 1.0}, {5e-5, -1.0}, {2e-4, 1.0}};
    for (int n = 0; n < 5000; ++n) {
        v.emplace_back(u(gen), u(gen));
        // Angles about the limit, on both sides of the positive and negative x axis.
        const double x = n % 2 == 0 ? 7.0 : -7.0;
        v.emplace_back(x * std::tan(small(gen)), x);
    }
    for (const auto& [y, x] : v)
        ASSERT_NEAR(aeroload_tools::flow_angle_sine(y, x, lim), plain(y, x), 4e-16) << y << " " << x;
    EXPECT_EQ(aeroload_tools::flow_angle_sine(5e-5, 1.0, lim), std::sin(lim));
    EXPECT_EQ(aeroload_tools::flow_angle_sine(-5e-5, 1.0, lim), std::sin(lim));
    // Near pi the sine of the angle is y / sqrt(x^2 + y^2) itself (more closely
    // than sin(atan2), whose angle has lost the digits of 5e-5 against pi).
    EXPECT_NEAR(aeroload_tools::flow_angle_sine(5e-5, -1.0, lim), 5e-5 / std::sqrt(1.0 + 2.5e-9), 1e-19);
    EXPECT_EQ(aeroload_tools::flow_angle_sine(-3.0, 4.0, lim), 0.6);
    EXPECT_EQ(aeroload_tools::flow_angle_sine(0.0, 0.0, lim), std::sin(lim));
    EXPECT_EQ(aeroload_tools::flow_angle_sine(0.0, -0.0, lim), std::sin(pi));
}

// The wrap of an azimuth difference into (-pi, pi] without a division, held
// beside the general wrap bit for bit: signed zeros, angles so small that
// their number of turns rounds to zero, the ends of the range without a
// division, whole turns, angles beyond it and differences of two azimuths
// in [0, 2 pi).
TEST_F(AeroTools, NearWrapOfAnAngleEqualsTheGeneralWrapBitForBit) {
    const double twopi = pi + pi;
    std::vector<double> v{0.0,   -0.0,     1e-300,  -1e-300, 1e-310,     -1e-310,     4.9e-324, -4.9e-324,
                          pi,    -pi,      twopi,   -twopi,  6.2,        -6.2,        7.0,      -7.0,
                          3e3,   -3e3,     1.5 * pi, -1.5 * pi, std::nextafter(pi, 4.0), std::nextafter(-pi, -4.0),
                          std::nextafter(6.2, 0.0), std::nextafter(-6.2, 0.0), std::nextafter(twopi, 0.0),
                          std::nextafter(-twopi, 0.0)};
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> azi(0.0, twopi), wide(-20.0, 20.0);
    for (int n = 0; n < 20000; ++n) {
        v.push_back(azi(gen) - azi(gen));
        v.push_back(wide(gen));
    }
    for (const double x : v) {
        const double a = aeroload_tools::mod_pi_near(x, twopi), b = utils::mod_pi(x);
        ASSERT_EQ(std::signbit(a), std::signbit(b)) << x;
        ASSERT_EQ(a, b) << x;
    }
    EXPECT_TRUE(std::isnan(aeroload_tools::mod_pi_near(std::numeric_limits<double>::quiet_NaN(), twopi)));
}

// The wrap of an azimuth difference into [0, 2 pi) without a division, held
// beside the general wrap bit for bit on the same angles: signed zeros,
// angles whose number of turns rounds to zero, the ends of the range and of
// the turn below it, whole turns, angles beyond and differences of two
// azimuths in [0, 2 pi); a few by hand.
TEST_F(AeroTools, NearWrapIntoOneTurnEqualsTheGeneralWrapBitForBit) {
    const double twopi = pi + pi;
    std::vector<double> v{0.0,   -0.0,     1e-300,  -1e-300, 1e-310,     -1e-310,     4.9e-324, -4.9e-324,
                          pi,    -pi,      twopi,   -twopi,  6.2,        -6.2,        7.0,      -7.0,
                          3e3,   -3e3,     1.5 * pi, -1.5 * pi, std::nextafter(-1e-300, 0.0),
                          std::nextafter(6.2, 0.0), std::nextafter(-6.2, 0.0), std::nextafter(twopi, 0.0),
                          std::nextafter(-twopi, 0.0), std::numeric_limits<double>::infinity()};
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> azi(0.0, twopi), wide(-20.0, 20.0);
    for (int n = 0; n < 20000; ++n) {
        v.push_back(azi(gen) - azi(gen));
        v.push_back(wide(gen));
    }
    for (const double x : v) {
        const double a = aeroload_tools::wrap_two_pi_near(x, twopi), b = utils::modulus_r_rea(x, 0.0, twopi);
        ASSERT_EQ(std::signbit(a), std::signbit(b)) << x;
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << x;
        ASSERT_TRUE(a == aeroload_tools::wrap_angle(x, 0.0, twopi) || std::isnan(a)) << x;
    }
    EXPECT_EQ(aeroload_tools::wrap_two_pi_near(-0.5, twopi), twopi - 0.5);
    EXPECT_EQ(aeroload_tools::wrap_two_pi_near(0.5, twopi), 0.5);
    EXPECT_FALSE(std::signbit(aeroload_tools::wrap_two_pi_near(-0.0, twopi)));
    EXPECT_NEAR(aeroload_tools::wrap_two_pi_near(-7.0, twopi), 2.0 * twopi - 7.0, 1e-15);
    EXPECT_TRUE(std::isnan(aeroload_tools::wrap_two_pi_near(std::numeric_limits<double>::quiet_NaN(), twopi)));
}

TEST_F(AeroTools, EllipticIntegrals) {
    double e, k, p;
    aeroload_tools::elliptic_em_fm_pim(0.0, 0.0, e, k, p);
    EXPECT_NEAR(e, pi / 2, 1e-12);
    EXPECT_NEAR(k, pi / 2, 1e-12);
    EXPECT_NEAR(p, pi / 2, 1e-12);
    aeroload_tools::elliptic_em_fm_pim(0.3, 0.5, e, k, p);
    EXPECT_NEAR(k, 1.854074677301372, 1e-12);
    EXPECT_NEAR(e, 1.350643881047676, 1e-12);
    EXPECT_NEAR(p, 2.2503768219, 5e-11);
    double ei, fi;
    aeroload_tools::elliptic_inc_em_fm(pi / 2, 0.5, ei, fi);
    EXPECT_NEAR(ei, e, 1e-12);
    EXPECT_NEAR(fi, k, 1e-12);
    aeroload_tools::elliptic_inc_em_fm(pi / 4, 0.0, ei, fi);
    EXPECT_NEAR(ei, pi / 4, 1e-12);
    EXPECT_NEAR(fi, pi / 4, 1e-12);
    EXPECT_DOUBLE_EQ(aeroload_tools::carlson_rf(1.0, 1.0, 1.0, 0.001), 1.0);
    // R_C(0, 1) = pi/2.
    EXPECT_NEAR(aeroload_tools::carlson_rc(0.0, 1.0, 1e-4), pi / 2, 1e-12);
}

TEST_F(AeroTools, VortexCylinderAndLines) {
    double uz, ur;
    aeroload_tools::cylinder_wake_model_simp_v5(0.5, 1.0, 3.0, 3.0, uz, ur);
    EXPECT_DOUBLE_EQ(uz, 0.0);
    EXPECT_NEAR(ur, -0.1389665495, 1e-9);
    aeroload_tools::cylinder_wake_model_simp_v5(0.5, 1.0, 1.0, 0.0, uz, ur);
    EXPECT_NEAR(uz, 0.3697234389, 1e-9);
    EXPECT_NEAR(ur, -0.0409886702, 1e-9);
    aeroload_tools::cylinder_wake_model_simp_v5(0.5, 1.0, -1.0, 0.0, uz, ur);
    EXPECT_NEAR(uz, -0.3697234389, 1e-9);
    aeroload_tools::cylinder_wake_model_simp_v5(0.5, 1.0, 1.0e4, 0.0, uz, ur);
    EXPECT_NEAR(uz, 0.5, 1e-4);

    const vec3 p{1.0, 0.0, 0.0}, a{0.0, 0.0, 0.0}, b{0.0, 0.0, 1.0};
    const vec3 vi = aeroload_tools::vorxl_3d_inf_st_vec(p, a, b);
    EXPECT_NEAR(vi(2), 1.0 / (2.0 * pi), 1e-15);
    EXPECT_NEAR(vi(1), 0.0, 1e-15);
    const vec3 vs = aeroload_tools::vorxl_3d_vec(p, a, b);
    EXPECT_NEAR(vs(2), 1.0 / (4.0 * pi * std::sqrt(2.0)), 1e-15);
    const vec3 vc0 = aeroload_tools::vorxl_3d_vec_core(p, a, b, 0.0);
    EXPECT_DOUBLE_EQ(vc0(2), vs(2));
    const vec3 vc = aeroload_tools::vorxl_3d_vec_core(p, a, b, 0.3);
    EXPECT_LT(vc(2), vs(2));
    const vec3 on = aeroload_tools::vorxl_3d_vec_core(vec3{0.0, 0.0, 2.0}, a, b, 0.3);
    EXPECT_DOUBLE_EQ(on(1) * on(1) + on(2) * on(2) + on(3) * on(3), 0.0);
}

// The segment's induced velocity by Biot-Savart, Gamma = 1: size
// (cos theta_a - cos theta_b) / (4 pi d) with d the distance of p from the
// line and theta the angles at the ends, along (b - a) x (p - a); the vortex
// core scales it by l^2 / (l^2 + c^2) with l = |r1 x r2|.
TEST_F(AeroTools, VortexCoreAgainstBiotSavart) {
    const auto cross = [](const vec3& u, const vec3& v) {
        return vec3{u(2) * v(3) - u(3) * v(2), u(3) * v(1) - u(1) * v(3), u(1) * v(2) - u(2) * v(1)};
    };
    const auto dot = [](const vec3& u, const vec3& v) { return u(1) * v(1) + u(2) * v(2) + u(3) * v(3); };
    const auto norm = [&](const vec3& u) { return std::sqrt(dot(u, u)); };
    struct vortex_case {
        vec3 p, a, b;
    };
    // Beside the end of a unit segment (l = 1, 2) and off to the side of an
    // oblique one.
    const vortex_case cases[] = {{vec3{1.0, 0.0, 0.0}, vec3{0.0, 0.0, 0.0}, vec3{0.0, 0.0, 1.0}},
                                 {vec3{2.0, 0.0, 0.0}, vec3{0.0, 0.0, 0.0}, vec3{0.0, 0.0, 1.0}},
                                 {vec3{0.5, -1.2, 2.0}, vec3{0.1, 0.2, 0.3}, vec3{-0.4, 0.9, 1.7}}};
    const double c = 0.3;
    for (const vortex_case& v : cases) {
        const vec3 ab{v.b(1) - v.a(1), v.b(2) - v.a(2), v.b(3) - v.a(3)};
        const vec3 r1{v.p(1) - v.a(1), v.p(2) - v.a(2), v.p(3) - v.a(3)};
        const vec3 r2{v.p(1) - v.b(1), v.p(2) - v.b(2), v.p(3) - v.b(3)};
        const vec3 n = cross(ab, r1);
        const double d = norm(n) / norm(ab);
        const double cos_a = dot(ab, r1) / (norm(ab) * norm(r1)), cos_b = dot(ab, r2) / (norm(ab) * norm(r2));
        const double size = (cos_a - cos_b) / (4.0 * pi * d);
        const double l = norm(cross(r1, r2));
        const double core = l * l / (l * l + c * c);
        const vec3 vs = aeroload_tools::vorxl_3d_vec(v.p, v.a, v.b);
        const vec3 vc = aeroload_tools::vorxl_3d_vec_core(v.p, v.a, v.b, c);
        for (int i = 1; i <= 3; ++i) {
            const double e = size * n(i) / norm(n);
            EXPECT_NEAR(vs(i), e, 1e-14) << i;
            EXPECT_NEAR(vc(i), e * core, 1e-14) << i;
        }
    }
}

TEST_F(AeroTools, FitsAndNewtonRaphson) {
    const std::vector<double> c5{1, 2, 3, 4, 5}, c6{1, 0, 0, 0, 0, 2}, c7{1, 1, 1, 1, 1, 1, 1};
    EXPECT_DOUBLE_EQ(aeroload_tools::polyval_5(c5, 0.0), 5.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::polyval_5(c5, 2.0), 16 + 16 + 12 + 8 + 5);
    EXPECT_DOUBLE_EQ(aeroload_tools::polyval_6(c6, 2.0), 34.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::polyval_44(c7, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(aeroload_tools::polyval_44(c7, 1.0), 5.0 / 4.0);

    test_support::scratch_dir dir;
    test_support::captured_log log(dir, 97802);
    const auto f = [](double x, int, int) { return x * x - 2.0; };
    const auto df = [](double x, int) { return 2.0 * x; };
    EXPECT_NEAR(aeroload_tools::newton_raphson(1.0, 0, 0, f, df, 1e-12), std::sqrt(2.0), 1e-15);
    EXPECT_FALSE(log.has("newton"));
    // exp has no root: every update steps back by one.
    const auto g = [](double x, int, int) { return std::exp(x); };
    const auto dg = [](double x, int) { return std::exp(x); };
    EXPECT_DOUBLE_EQ(aeroload_tools::newton_raphson(1.0, 0, 0, g, dg, 1e-12), -100.0);
    EXPECT_EQ(log.count("More that 100 iterations in newton raphson iteration of induction factor"), 1);
}

// Three sections at radius 0, 1, 2 with the given section-frame forces
// and moments; positions (0, 0, radius) and identity orientation.
rotor_type loaded_blade(const std::vector<double>& fx, const vec3& m) {
    rotor_type r = one_blade_rotor(vec3{0.0, 0.0, 0.0});
    rotor_blade_type& b = r.blade(1);
    b.nsec = 3;
    b.sec.allocate(3);
    for (int j = 1; j <= 3; ++j) {
        aero_section_type& s = b.sec(j);
        s.radius = j - 1.0;
        s.pos_g = vec3{0.0, 0.0, j - 1.0};
        for (int i = 1; i <= 3; ++i) s.tsg(i, i) = 1.0;
        s.force_sec = vec3{fx[static_cast<std::size_t>(j - 1)], 0.0, 0.0};
        s.moment_sec = m;
    }
    return r;
}

TEST_F(AeroTools, IntegratedBladeLoads) {
    const rotor_type r = loaded_blade({1.0, 2.0, 3.0}, vec3{0.0, 0.0, 0.0});
    const rotor_blade_type& b = r.blade(1);
    vec3 f;
    const struct { double r, fx; } force_cases[] = {{0.0, 4.0}, {0.5, 3.375}, {2.0, 0.0}, {3.0, 0.0}, {-1.0, 4.5}};
    for (const auto& c : force_cases) {
        aeroload_tools::get_intforce(b, c.r, f);
        EXPECT_DOUBLE_EQ(f(1), c.fx) << c.r;
        EXPECT_DOUBLE_EQ(f(2), 0.0);
    }
    aeroload_tools::get_normalizedforce(b, 0.5, f);
    EXPECT_DOUBLE_EQ(f(1), 1.75);
    aeroload_tools::get_normalizedforce(b, 1.0, f);
    EXPECT_DOUBLE_EQ(f(1), 2.0);
    const struct { double r; int nr; } nearest[] = {{0.4, 1}, {0.5, 2}, {0.6, 2}, {2.5, 3}, {-1.0, 1}};
    for (const auto& c : nearest) EXPECT_EQ(aeroload_tools::getnearestsecnumber_ae(b, c.r), c.nr) << c.r;

    const rotor_type u = loaded_blade({1.0, 1.0, 1.0}, vec3{0.0, 0.0, 0.0});
    vec3 m;
    const struct { double r, my; } moment_cases[] = {{0.0, 2.0}, {0.5, 1.75}, {1.0, 0.5}};
    for (const auto& c : moment_cases) {
        aeroload_tools::get_intmoment(u, 1, c.r, m);
        EXPECT_DOUBLE_EQ(m(2), c.my) << c.r;
        EXPECT_DOUBLE_EQ(m(1), 0.0);
    }
    const rotor_type t = loaded_blade({0.0, 0.0, 0.0}, vec3{0.0, 0.0, 1.0});
    aeroload_tools::get_intmoment(t, 1, 0.0, m);
    EXPECT_DOUBLE_EQ(m(3), 2.0);

    // A bent blade: radial from (0, 0, 0) to (0, 0, 1), then leaning to
    // (0, 0.75, 2), a segment 1.25 long over one metre of radius, under a
    // uniform force (1, 0, 0) and moment (0, 0, 1) per metre of blade. About
    // the root the first segment gives (0, 1/2, 0); the second, points
    // p2 + s e with e = (0, 0.6, 0.8) for s up to 1.25, gives
    // 1.25 p2 x f + 1.25^2 / 2 e x f = (0, 1.875, -0.46875); the moments add
    // their integral over the 2.25 m of blade.
    rotor_type bent = loaded_blade({1.0, 1.0, 1.0}, vec3{0.0, 0.0, 1.0});
    bent.blade(1).sec(3).pos_g = vec3{0.0, 0.75, 2.0};
    aeroload_tools::get_intmoment(bent, 1, 0.0, m);
    EXPECT_NEAR(m(1), 0.0, 1e-15);
    EXPECT_NEAR(m(2), 0.5 + 1.875, 1e-14);
    EXPECT_NEAR(m(3), -0.46875 + 2.25, 1e-14);

    EXPECT_DOUBLE_EQ(aeroload_tools::int_real8_element_linear(1, 1, 1, 1, 2.5), 2.5);
    EXPECT_DOUBLE_EQ(aeroload_tools::int_real8_element_linear(0, 1, 0, 1, 3), 1.0);
    const std::vector<double> f0{1.0, 2.0}, f1{5.0, 6.0};
    const farray<double, 1> same = aeroload_tools::intpol_r8_v(7.0, 1.0, 1.0, f0, f1);
    EXPECT_DOUBLE_EQ(same(2), 2.0);
}

}  // namespace
