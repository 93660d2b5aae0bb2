// Band tables, air properties and sound levels of the noise code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

using noise_test::vec;

namespace nam = noise_annex_mod;


// The load values, seen by a fresh run of this test alone (the threadsafe
// style starts the program anew), whatever other tests changed before.
TEST(NoiseLoadValuesDeath, ModuleValuesBeforeAnySetUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool ok = nam::c0p == 343.22 && nam::rhop == 1.2047 && nam::nup == 1.5111e-05 &&
                            nam::mup == 1.8204e-05 && nam::t0kelv == 273.15 && nam::rspecp == 287.058 &&
                            nam::humid_in_noise == 75.0 && nam::tempc_in_noise == 20.0 &&
                            nam::patmp_in_noise == 101325.0 && nam::noct_in_noise == -1 &&
                            nam::band_ratio_oct == 0.0 && nam::freq_oct(1) == 0.0 && nam::dfreq_oct(95) == 0.0 &&
                            psd_to_spl_mod::write_to_file_in_psd2spl;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag is global to the test program, so it goes back to the forking style here, whose
    // child processes start from the parent's current module values.
    GTEST_FLAG_SET(death_test_style, "fast");
}

// The routine returns nothing: the results are read from the module variables after each call.
// Rounded decimals check the magnitude and closed forms check the formulas. The speed of sound
// fits 331.3 * sqrt(T / 273.15), which is 343.2146 at T = 293.15 K.
TEST(NoiseAirProperties, IdealGasSutherlandAndSpeedOfSound) {
    nam::calc_airprop_noise(20.0, 101325.0);
    EXPECT_NEAR(nam::rhop, 1.204085, 5e-7);
    EXPECT_NEAR(nam::mup, 1.813406e-05, 5e-12);
    EXPECT_NEAR(nam::nup, 1.506045e-05, 5e-12);
    EXPECT_NEAR(nam::c0p, 343.2146, 5e-5);
    // Closed forms at T = 293.15 K.
    EXPECT_DOUBLE_EQ(nam::rhop, 101325.0 / (287.058 * 293.15));
    EXPECT_DOUBLE_EQ(nam::mup, 1.458e-06 * 293.15 * std::sqrt(293.15) / (293.15 + 110.4));
    // At 0 degrees Celsius the temperature ratio is exactly 1, so the speed of sound is the bare
    // constant and can be compared without a tolerance.
    nam::calc_airprop_noise(0.0, 101325.0);
    EXPECT_EQ(nam::c0p, 331.3);
    EXPECT_NEAR(nam::rhop, 1.292248, 5e-7);
}

// The first call at 20 degrees and 101325 Pa sets the reference. A bad input is replaced by that
// same default in the module variables before the properties are worked out, so the results must
// be equal to the last bit. A pressure of 0 counts as impossible, as does -300 degrees, which lies
// below absolute zero.
TEST(NoiseAirProperties, ImpossibleTemperatureOrPressureFallsBackSilently) {
    nam::calc_airprop_noise(20.0, 101325.0);
    const double rho = nam::rhop, mu = nam::mup, nu = nam::nup, c0 = nam::c0p;
    for (double p : {0.0, -5.0}) {
        nam::calc_airprop_noise(20.0, p);
        EXPECT_EQ(nam::patmp_in_noise, 101325.0);
        EXPECT_EQ(nam::rhop, rho);
    }
    nam::calc_airprop_noise(-300.0, 101325.0);
    EXPECT_EQ(nam::tempc_in_noise, 20.0);
    EXPECT_EQ(nam::rhop, rho);
    EXPECT_EQ(nam::mup, mu);
    EXPECT_EQ(nam::nup, nu);
    EXPECT_EQ(nam::c0p, c0);
    // Absolute zero itself is taken as given.
    nam::calc_airprop_noise(-273.15, 101325.0);
    EXPECT_EQ(nam::tempc_in_noise, -273.15);
    EXPECT_EQ(nam::c0p, 0.0);
}

// Band 21 is the anchor at 1000 Hz and each step is a third of an octave: band 1 is 1000 *
// 2^(-20/3) = 9.843 Hz and band 34 is 1000 * 2^(13/3) = 20158.7 Hz. The label is padded with
// blanks to four characters, so the trailing blank belongs to the expected text.
TEST(NoiseBandTables, ThirdOctaveTable) {
    int nf = 0;
    nam::define_octave_bands(3, nf);
    EXPECT_EQ(nf, 34);
    EXPECT_EQ(nam::txt_oct, "1/3 ");
    EXPECT_EQ(nam::noct_in_noise, 3);
    EXPECT_NEAR(nam::freq_oct(1), 9.84313, 5e-6);
    EXPECT_EQ(nam::freq_oct(21), 1000.0);
    EXPECT_NEAR(nam::freq_oct(34), 20158.7, 0.05);
    EXPECT_NEAR(nam::dfreq_oct(21), 231.563, 5e-4);
    // The tolerance scales with f because the centres span more than three decades; a fixed one
    // would be too loose at 10 Hz or too tight at 20 kHz.
    for (int k = 1; k <= 34; ++k) {
        const double f = 1000.0 * std::exp2((k - 21) / 3.0);
        EXPECT_NEAR(nam::freq_oct(k), f, 1e-13 * f) << k;
        // Band edges at f / 2^(1/6) and f * 2^(1/6).
        EXPECT_NEAR(nam::dfreq_oct(k), f * (std::exp2(1.0 / 6.0) - std::exp2(-1.0 / 6.0)), 1e-13 * f) << k;
    }
}

// Band 7 is 1000 Hz. Doubling or halving changes just the binary exponent, so centres such as 1000
// / 64 = 15.625 carry no rounding and are compared exactly. The width at 1000 Hz is 1000 *
// (sqrt(2) - 1 / sqrt(2)) = 707.107.
TEST(NoiseBandTables, OctaveTableHoldsExactPowersOfTwo) {
    int nf = 0;
    nam::define_octave_bands(1, nf);
    EXPECT_EQ(nf, 11);
    EXPECT_EQ(nam::txt_oct, "1/1 ");
    const double centres[11] = {15.625, 31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(nam::freq_oct(k), centres[k - 1]);
    EXPECT_EQ(nam::dfreq_oct(7), 707.1067811865477);
    EXPECT_EQ(nam::band_ratio_oct, 2.0);
}

// Selector 0 shares the centres of the twelfth-octave table but sets each width to 1 Hz, while the
// band ratio stays 2^(1/12). With band 59 at 1000 Hz, band 95 lies 36 twelfths, or three octaves,
// higher at 8000 Hz.
TEST(NoiseBandTables, OneHertzBandsAtTwelfthOctaveCentres) {
    int nf = 0;
    nam::define_octave_bands(12, nf);
    EXPECT_EQ(nf, 95);
    EXPECT_EQ(nam::txt_oct, "1/12");
    // A copy is needed, since the next call writes its table into the same module array.
    fixed_array<double, 95> f12 = nam::freq_oct;
    nam::define_octave_bands(0, nf);
    EXPECT_EQ(nf, 95);
    EXPECT_EQ(nam::noct_in_noise, 0);
    EXPECT_EQ(nam::txt_oct, "1Hz ");
    EXPECT_NEAR(nam::freq_oct(1), 35.0769, 5e-5);
    EXPECT_NEAR(nam::freq_oct(95), 8000.0, 1e-9);
    EXPECT_EQ(nam::freq_oct(59), 1000.0);
    for (int k = 1; k <= 95; ++k) {
        EXPECT_EQ(nam::freq_oct(k), f12(k));
        EXPECT_EQ(nam::dfreq_oct(k), 1.0);
    }
    EXPECT_EQ(nam::band_ratio_oct, 1.0594630943592953);
}

// This table is anchored at band 25, not at the band number of another fraction: band 1 is 24
// steps down, one octave, at 500 Hz, and band 81 is 56 steps up at 1000 * 2^(56/24) = 5039.68 Hz.
TEST(NoiseBandTables, TwentyFourthOctaveTable) {
    int nf = 0;
    nam::define_octave_bands(24, nf);
    EXPECT_EQ(nf, 81);
    EXPECT_EQ(nam::txt_oct, "1/24");
    EXPECT_NEAR(nam::freq_oct(1), 500.0, 1e-10);
    EXPECT_EQ(nam::freq_oct(25), 1000.0);
    EXPECT_NEAR(nam::freq_oct(81), 5039.68, 5e-3);
}

// The upper edge of a band, f * sqrt(r), must equal the lower edge of the next. For thirds, 1000 *
// 2^(1/6) and 1259.9 / 2^(1/6) both give 1122.5 Hz. Selector 0 is left out because its 1 Hz widths
// do not fill the gaps between its centres.
TEST(NoiseBandTables, NeighbouringBandsTouchAndKeepTheRatio) {
    const int fractions[4] = {1, 3, 12, 24};
    for (int noct : fractions) {
        int nf = 0;
        nam::define_octave_bands(noct, nf);
        const double r = nam::band_ratio_oct;
        EXPECT_NEAR(r, std::exp2(1.0 / noct), 1e-15);
        for (int k = 1; k < nf; ++k) {
            EXPECT_NEAR(nam::freq_oct(k + 1) / nam::freq_oct(k), r, 1e-14) << noct << " " << k;
            EXPECT_NEAR(nam::freq_oct(k) * std::sqrt(r), nam::freq_oct(k + 1) / std::sqrt(r),
                        1e-13 * nam::freq_oct(k))
                << noct << " " << k;
            // The width is the distance between the band edges.
            EXPECT_NEAR(nam::dfreq_oct(k), nam::freq_oct(k) * std::sqrt(r) - nam::freq_oct(k) / std::sqrt(r),
                        1e-13 * nam::freq_oct(k));
        }
    }
}

// Selecting a table writes just its own nf entries. The twelfth-octave call comes first because it
// fills all 95; the third-octave call then replaces 1 to 34 and leaves the rest stale. Code that
// reads the tables must therefore stop at nf, not at the array size.
TEST(NoiseBandTables, LaterSelectionKeepsTheTailOfTheEarlierTable) {
    int nf = 0;
    nam::define_octave_bands(12, nf);
    fixed_array<double, 95> f12 = nam::freq_oct, d12 = nam::dfreq_oct;
    nam::define_octave_bands(3, nf);
    for (int k = 35; k <= 95; ++k) {
        EXPECT_EQ(nam::freq_oct(k), f12(k));
        EXPECT_EQ(nam::dfreq_oct(k), d12(k));
    }
    EXPECT_NE(nam::freq_oct(1), f12(1));
}

// The cases lie below, between and above the defined fractions; -1 is also the value noct_in_noise
// holds at load. The number is formatted with ffmt::line so that its field width matches the
// message.
TEST(NoiseBandTablesDeath, UndefinedFractionStops) {
    for (int noct : {2, -1, 25}) {
        const std::string v = (ffmt::line() << "!! Octave band number not defined" << noct).str();
        EXPECT_NOISE_STOP(int nf = 0; nam::define_octave_bands(noct, nf),
                          {" !!", v, " !! in subroutine 'DEFINE_OCTAVE_BANDS' ", " !!! STOP COMPUTING !!!"});
    }
}

// A level is 10 * log10(psd * df / 4e-10), so 4e-10 gives 0 dB and 4e-8 gives 20 dB. Zero and
// negative densities have no logarithm and take the floor of about -886 dB instead.
TEST(NoiseSoundLevels, BandLevelsFloorAndWeighting) {
    const auto freq = vec({1000.0, 100.0, 31.5, 4000.0, 10000.0});
    const auto df = vec({1.0, 1.0, 1.0, 1.0, 1.0});
    const auto psd = vec({4e-10, 4e-08, 0.0, -1.0, 4e-10});
    farray<double, 1> spl, spla;
    spl.allocate(5);
    spla.allocate(5);
    double tot = 0, mx = 0, tota = 0, mxa = 0;
    nam::calc_spls_from_psd(5, freq, df, psd, spl, tot, mx, spla, tota, mxa);
    EXPECT_NEAR(spl(1), 0.0, 1e-15);
    EXPECT_NEAR(spl(2), 20.0, 1e-13);
    const double floor_db = 10.0 * std::log10(1e-98 / 4.0000000000000007e-10);
    EXPECT_NEAR(floor_db, -886.02, 5e-3);
    EXPECT_EQ(spl(3), floor_db);
    EXPECT_EQ(spl(4), floor_db);
    // A corrections of the analytic curve.
    EXPECT_NEAR(spla(1) - spl(1), 0.0, 2e-6);
    // The weighting is added after the floor is applied, so a silent band keeps its correction:
    // band 3 ends near -886.02 - 39.52 = -925.54 dB.
    EXPECT_NEAR(spla(2) - spl(2), -19.14, 5e-3);
    EXPECT_NEAR(spla(3) - spl(3), -39.52, 5e-3);
    EXPECT_NEAR(spla(4) - spl(4), 0.96, 5e-3);
    EXPECT_NEAR(spla(5) - spl(5), -2.49, 5e-3);
    EXPECT_EQ(mx, 20.0 > spl(1) ? spl(2) : spl(1));
    // Bands 1, 2 and 5 contribute 1, 100 and 1 to the energy sum. The two floored bands add about
    // 2.5e-89 each, which vanishes in rounding.
    EXPECT_NEAR(tot, 10.0 * std::log10(1.0 + 100.0 + 1.0), 1e-12);
}

// Levels add as energies: two bands of 60 dB give 10 * log10(2e6) = 63.01 dB, and a single band
// gives itself back. With no bands the sum is 0 and its logarithm is minus infinity, not an error.
TEST(NoiseSoundLevels, EnergySumAndMaxima) {
    const auto freq = vec({500.0, 1000.0});
    const auto spl = vec({60.0, 60.0});
    double tot = 0;
    nam::integrate_spl(2, freq, spl, tot);
    EXPECT_NEAR(tot, 63.0103, 5e-5);
    nam::integrate_spl(1, freq, spl, tot);
    EXPECT_NEAR(tot, 60.0, 1e-13);
    nam::integrate_spl(0, freq, spl, tot);
    EXPECT_EQ(tot, -std::numeric_limits<double>::infinity());

    // All levels negative: the maximum is still the largest.
    const auto f3 = vec({100.0, 200.0, 400.0});
    const auto d3 = vec({1.0, 1.0, 1.0});
    // These densities give -20, -10 and -30 dB. A maximum search started from 0 would wrongly
    // return 0.
    const auto p3 = vec({4e-12, 4e-11, 4e-13});
    farray<double, 1> s, sa;
    s.allocate(3);
    sa.allocate(3);
    double t = 0, m = 0, ta = 0, ma = 0;
    nam::calc_spls_from_psd(3, f3, d3, p3, s, t, m, sa, ta, ma);
    EXPECT_NEAR(m, -10.0, 1e-12);
    EXPECT_EQ(ma, std::max({sa(1), sa(2), sa(3)}));
}

TEST(NoiseSoundLevels, MaximumWhereverTheLoudestBandSits) {
    // Bands of 40, 20 and 0 dB (PSD 4e-6, 4e-8 and 4e-10 Pa^2/Hz over 1 Hz)
    // at 1000 Hz, where the A weighting is 0, and at 100 and 4000 Hz; the
    // loudest band first, in the middle and last.
    const std::vector<double> psd_db = {4e-6, 4e-8, 4e-10};
    const std::vector<double> f_db = {1000.0, 100.0, 4000.0};
    // The index first is where the loudest band lands. Density and frequency are rotated together
    // so that each pair stays intact: first = 2 puts 40 dB in slot 2, 20 dB in slot 0 and 0 dB in
    // slot 1.
    for (int first : {0, 1, 2}) {
        std::vector<double> p(3), f(3);
        for (int k = 0; k < 3; ++k) {
            p[static_cast<std::size_t>((first + k) % 3)] = psd_db[static_cast<std::size_t>(k)];
            f[static_cast<std::size_t>((first + k) % 3)] = f_db[static_cast<std::size_t>(k)];
        }
        const auto freq = vec({f[0], f[1], f[2]});
        const auto df = vec({1.0, 1.0, 1.0});
        const auto psd = vec({p[0], p[1], p[2]});
        farray<double, 1> spl, spla;
        spl.allocate(3);
        spla.allocate(3);
        double tot = 0, mx = 0, tota = 0, mxa = 0;
        nam::calc_spls_from_psd(3, freq, df, psd, spl, tot, mx, spla, tota, mxa);
        EXPECT_NEAR(mx, 40.0, 1e-12) << first;
        // The weighting at 1000 Hz is 0 only to within about 2e-6 dB, hence the looser tolerance
        // than for the unweighted maximum.
        EXPECT_NEAR(mxa, 40.0, 1e-5) << first;
        EXPECT_NEAR(tot, 10.0 * std::log10(1e4 + 1e2 + 1.0), 1e-12) << first;
    }
}

// With a count of 0 the arrays are not written, but the four scalars are: the totals become minus
// infinity from an empty sum, and the maxima keep the search's start value, the lowest finite
// double.
TEST(NoiseSoundLevels, NoBandsLeaveTheLevelsUntouched) {
    const auto freq = vec({100.0});
    const auto df = vec({1.0});
    const auto psd = vec({1.0});
    auto spl = vec({7.0});
    auto spla = vec({8.0});
    double tot = 0, mx = 0, tota = 0, mxa = 0;
    nam::calc_spls_from_psd(0, freq, df, psd, spl, tot, mx, spla, tota, mxa);
    EXPECT_EQ(spl(1), 7.0);
    EXPECT_EQ(spla(1), 8.0);
    EXPECT_EQ(tot, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(tota, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(mx, -1.7976931348623157e+308);
    EXPECT_EQ(mxa, -1.7976931348623157e+308);
}

// The stop is triggered by a small threshold, not by equality with 0: 1e-17 still stops, and the
// message prints the value received.
TEST(NoiseSoundLevelsDeath, ZeroFirstFrequencyStops) {
    for (double f1 : {0.0, 1e-17}) {
        const auto freq = vec({f1, 100.0});
        const auto df = vec({1.0, 1.0});
        const auto psd = vec({1.0, 1.0});
        farray<double, 1> spl, spla;
        spl.allocate(2);
        spla.allocate(2);
        double a = 0, b = 0, c = 0, d = 0;
        const std::string v = (ffmt::line() << "!! PROBLEM WITH FREQ(1) = " << f1 << " = 0").str();
        EXPECT_NOISE_STOP(nam::calc_spls_from_psd(2, freq, df, psd, spl, a, b, spla, c, d),
                          {" !!", v, " !! IN SUBROUTINE 'CALC_SPLS_FROM_PSD' ", " !!! STOP COMPUTING !!!"});
    }
    // 1e-16 passes the test.
    const auto freq = vec({1e-16});
    const auto df = vec({1.0});
    const auto psd = vec({4e-10});
    auto spl = vec({1.0});
    auto spla = vec({1.0});
    double a = 0, b = 0, c = 0, d = 0;
    nam::calc_spls_from_psd(1, freq, df, psd, spl, a, b, spla, c, d);
    EXPECT_NEAR(spl(1), 0.0, 1e-15);
}
