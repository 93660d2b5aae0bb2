// The spectrum inversion entries: the sizes of the extended period, the given
// lines on its grid (checked against a series drawn from the grid built by
// hand) and the stops of incompatible calls and impossible sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace fm = fft_qx_vn_spectrum_inv_mod;
using noise_test::filled;

namespace {

farray<double, 1> line_freqs(int n, double t_period) {
    auto f = filled(n, 0.0);
    for (int k = 1; k <= n; ++k) f(k) = (k - 1) / t_period;
    return f;
}

// PSD values k*k + 1 on the lines 1..n.
farray<double, 1> given_psd(int n) {
    auto p = filled(n, 0.0);
    // The values 2, 5, 10, 17, 26 and so on all differ, so a line that lands in the wrong place or
    // is dropped changes the series.
    for (int k = 1; k <= n; ++k) p(k) = k * k + 1.0;
    return p;
}

// The series of a grid built by hand: n2 lines spaced 1/t_periodp, the
// given lines at 1 + (k-1) ip for k = 1 .. kmax.
farray<double, 1> hand_series(int n2, int m2, double t_periodp, int ip, int kmax, const farray<double, 1>& psd) {
    const int npsd2 = n2 / 2 + 1;
    auto f2 = filled(n2, 0.0), p2 = filled(n2, 0.0);
    for (int i = 1; i <= npsd2; ++i) f2(i) = (i - 1) / t_periodp;
    // With ip 2 and kmax 4 the lines land at 1, 3, 5, 7, where f2 with t_periodp 4 is 0, 0.5, 1
    // and 1.5 Hz, the frequencies they had in the given spectrum. The places between keep the zero
    // of the fill.
    for (int k = 1; k <= kmax; ++k) p2(1 + (k - 1) * ip) = psd(k);
    auto t = filled(n2, 0.0), d = filled(n2, 0.0);
    // n2 must be 2**m2; the callers pass 8 with 3 and 16 with 4. The tests compare the result with
    // EXPECT_EQ, which can hold only if equal grids draw equal random phases in each call.
    fm::genrts_from_psd_randph_sr(n2, npsd2, m2, f2, p2, n2, t, d);
    return d;
}

}  // namespace

// The expected rows follow NP = (N-1) IP + 1, N2 the smallest power of two not below NP, NPSD2 =
// N2/2 + 1 and NPSDP = NP/2 + 1 in whole numbers. Length 8 over period 2 gives IP 4, NP 7*4 + 1 =
// 29, N2 32, NPSD2 17 and NPSDP 15. A length of exactly one period keeps IP 1, while 2.5 already
// needs 2.
TEST(NoiseSpectrumInversion, InitByTimeLengthSizes) {
    struct sizes {
        double time_length;
        int ip, np, n2, npsd2, npsdp;
    };
    // t_period 2 for N 8.
    const sizes cases[] = {{1.0, 1, 8, 8, 5, 5}, {2.0, 1, 8, 8, 5, 5}, {2.5, 2, 15, 16, 9, 8}, {4.0, 2, 15, 16, 9, 8},
                           {8.0, 4, 29, 32, 17, 15}};
    const auto freq = line_freqs(8, 2.0);
    const auto psd = given_psd(8);
    for (const auto& c : cases) {
        // Reset for each case, so a size left by the previous case cannot pass the check.
        int n2 = 0;
        fm::inv_rand_ext_t_spctrm_sr_init(8, 5, freq, psd, c.time_length, n2);
        EXPECT_EQ(n2, c.n2) << c.time_length;
        EXPECT_EQ(fm::n2_invt, c.n2);
        EXPECT_EQ(fm::ip_invt, c.ip);
        EXPECT_EQ(fm::np_invt, c.np);
        EXPECT_EQ(fm::npsd2_invt, c.npsd2);
        EXPECT_EQ(fm::npsdp_invt, c.npsdp);
        // The extended period is IP given periods. That narrows the line spacing by the same
        // factor, so the given lines fall on every IP-th line of the grid.
        EXPECT_EQ(fm::t_periodp_invt, 2.0 * c.ip);
        EXPECT_EQ(fm::m2_invt, static_cast<int>(std::lround(std::log2(c.n2))));
    }
    // N 2: NP 2 gives M2 1 and N2 2.
    int n2 = 0;
    fm::inv_rand_ext_t_spctrm_sr_init(2, 2, line_freqs(2, 1.0), given_psd(2), 0.5, n2);
    EXPECT_EQ(n2, 2);
    EXPECT_EQ(fm::m2_invt, 1);
}

TEST(NoiseSpectrumInversion, EntriesPlaceTheGivenLinesOnTheExtendedGrid) {
    const auto freq = line_freqs(8, 2.0);
    const auto psd = given_psd(8);
    // IP 1: lines 1..4 kept, the band edge line 5 cleared.
    int n2 = 0;
    // The init has to run first: it returns the N2 that sizes t and d, and leaves in the module
    // the sizes the entry checks its arguments against.
    fm::inv_rand_ext_t_spctrm_sr_init(8, 5, freq, psd, 2.0, n2);
    auto t = filled(n2, 0.0), d = filled(n2, 0.0);
    fm::inv_rand_ext_t_spctrm_sr(8, 5, freq, psd, n2, t, d);
    auto h = hand_series(8, 3, 2.0, 1, 4, psd);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(d(i), h(i));
        // The step is the extended period over N2: 2/8 s here and 4/16 s for IP 2, so repeating
        // the period does not change it.
        EXPECT_EQ(t(i), 0.25 * (i - 1));
    }
    // IP 2: lines 1..4 at 1, 3, 5, 7 of a 16-sample grid; the series repeats
    // every N2/IP samples.
    fm::inv_rand_ext_t_spctrm_sr_init(8, 5, freq, psd, 3.0, n2);
    // A fatal check, because the arrays below are sized 16 whatever the init returned.
    ASSERT_EQ(n2, 16);
    auto t2 = filled(16, 0.0), d2 = filled(16, 0.0);
    fm::inv_rand_ext_t_spctrm_sr(8, 5, freq, psd, 16, t2, d2);
    h = hand_series(16, 4, 4.0, 2, 4, psd);
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(d2(i), h(i));
        EXPECT_EQ(t2(i), 0.25 * (i - 1));
    }
    // The nonzero lines are multiples of 0.5 Hz, so each one completes whole cycles in 2 s, which
    // is 8 samples of 0.25 s. The tolerance covers the rounding of the two halves.
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(d2(i), d2(i + 8), 1e-12);
}

TEST(NoiseSpectrumInversion, InitByTimeStepReducesTheSampleCount) {
    const auto freq = line_freqs(8, 2.0);
    const auto psd = given_psd(8);
    int n2 = 0;
    // Step t_period / 5: NR 5, NPSDR 3, NP 5, NPSDP 3, N2 8.
    fm::inv_rand_ext_tdt_spctrm_sr_init(8, 5, freq, psd, 1.0, 2.0 / 5.0, n2);
    // NR is the 2 s period over the 0.4 s step, and NP 5 is then rounded up to the power of two 8.
    EXPECT_EQ(n2, 8);
    EXPECT_EQ(fm::nr_invt, 5);
    EXPECT_EQ(fm::npsdr_invt, 3);
    EXPECT_EQ(fm::np_invt, 5);
    EXPECT_EQ(fm::npsdp_invt, 3);
    EXPECT_EQ(fm::ip_invt, 1);
    auto t = filled(8, 0.0), d = filled(8, 0.0);
    fm::inv_rand_ext_tdt_spctrm_sr(8, 5, freq, psd, 8, t, d);
    // Of the three reduced lines the last, at 1 Hz, is cleared as the new band edge, so only the
    // lines at 0 and 0.5 Hz remain. The hand grid keeps the 2 s period with 8 samples.
    const auto h = hand_series(8, 3, 2.0, 1, 2, psd);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(d(i), h(i));
    // A step at or below t_period / N, zero or negative, keeps NR = N.
    for (double step : {0.25, 0.0, -1.0}) {
        fm::inv_rand_ext_tdt_spctrm_sr_init(8, 5, freq, psd, 1.0, step, n2);
        EXPECT_EQ(fm::nr_invt, 8);
        EXPECT_EQ(n2, 8);
    }
}

TEST(NoiseSpectrumInversion, EntryBySampleCount) {
    const auto freq = line_freqs(8, 2.0);
    const auto psd = given_psd(8);
    auto t = filled(9, -1.0), d = filled(9, -1.0);
    // NTS 9 = N + 1: IP 2, NP 15, N2 16; the first 9 samples of that series.
    fm::inv_rand_ext_n_spctrm_sr(8, 5, freq, psd, 9, t, d);
    // One period holds 8 samples, one short of the 9 asked for, so the hand grid needs two periods
    // even though only 9 of its 16 samples are compared.
    const auto h = hand_series(16, 4, 4.0, 2, 4, psd);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(d(i), h(i));
        EXPECT_EQ(t(i), 0.25 * (i - 1));
    }
    // NTS at most N: IP 1.
    auto t5 = filled(5, 0.0), d5 = filled(5, 0.0);
    fm::inv_rand_ext_n_spctrm_sr(8, 5, freq, psd, 5, t5, d5);
    const auto h1 = hand_series(8, 3, 2.0, 1, 4, psd);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(d5(i), h1(i));
}

// The init results live in the module and outlast a test, so the state before any init is made by
// setting n2_invt to 0 inside the first stopping statement. The later cases rely on the init
// called in this test.
TEST(NoiseSpectrumInversionDeath, IncompatibleEntriesAndImpossibleSizesStop) {
    const auto freq = line_freqs(8, 2.0);
    const auto psd = given_psd(8);
    auto t = filled(16, 0.0), d = filled(16, 0.0);
    // An entry before any init.
    EXPECT_NOISE_STOP(fm::n2_invt = 0; fm::inv_rand_ext_t_spctrm_sr(8, 5, freq, psd, 8, t, d),
                      {" !!", " !! Compatibility problem in subroutine 'INV_RAND_EXT_T_SPCTRM_SR'",
                       " !! between N2 passed as argument        N2=           8",
                       " !! and N2_INVT which has been computed  N2INVT=           0",
                       " !! previously in subroutine 'INV_RAND_EXT_T_SPCTRM_SR_INIT'", " !!! STOP COMPUTING !!!"});
    int n2 = 0;
    // A length of 1.0 keeps IP 1 and a zero step keeps NR 8, so N2 becomes 8 and the 16 passed
    // next disagrees with it.
    fm::inv_rand_ext_tdt_spctrm_sr_init(8, 5, freq, psd, 1.0, 0.0, n2);
    EXPECT_NOISE_STOP(fm::inv_rand_ext_tdt_spctrm_sr(8, 5, freq, psd, 16, t, d),
                      {" !!", " !! Compatibility problem in subroutine 'INV_RAND_EXT_TDT_SPCTRM_SR'",
                       " !! between N2 passed as argument        N2=          16",
                       " !! and N2_INVT which has been computed  N2INVT=           8",
                       " !! previously in subroutine 'INV_RAND_EXT_TDT_SPCTRM_SR_INIT'", " !!! STOP COMPUTING !!!"});
    // A shorter spectrum than the init's is never read.
    EXPECT_NOISE_STOP(fm::inv_rand_ext_t_spctrm_sr(4, 3, freq, psd, 8, t, d),
                      {" !!", " !! Compatibility problem in subroutine 'INV_RAND_EXT_T_SPCTRM_SR'",
                       " !! between N passed as argument        N=           4",
                       " !! and N given to the spectrum init    NINVT=           8",
                       " !! previously in subroutine 'INV_RAND_EXT_T_SPCTRM_SR_INIT'", " !!! STOP COMPUTING !!!"});
    // NP = 2**30 + 1 has no power of two below 2**31: N 3, t_period 1,
    // time_length 2**29 gives IP 2**29.
    const auto f3 = line_freqs(3, 1.0);
    const auto p3 = given_psd(3);
    // This is 2**29, so NP = (3-1) * 2**29 + 1 = 2**30 + 1, the 1073741825 of the messages. The
    // next power of two, 2**31, does not fit a signed 32-bit count.
    const double len = 536870912.0;
    EXPECT_NOISE_STOP(fm::inv_rand_ext_t_spctrm_sr_init(3, 2, f3, p3, len, n2),
                      {" !!!", " !!! No M2 was found in subroutine 'INV_RAND_EXT_T_SPCTRM_SR'",
                       " !!! such that M2 minimum and 2**M2 >= NP=  1073741825", " !!! STOP COMPUTING !!!"});
    // The expected last line has an underscore in STOP_COMPUTING, unlike that of the init by time
    // length.
    EXPECT_NOISE_STOP(fm::inv_rand_ext_tdt_spctrm_sr_init(3, 2, f3, p3, len, 0.0, n2),
                      {" !!!", " !!! No M2 was found in subroutine 'INV_RAND_EXT_TDT_SPCTRM_SR'",
                       " !!! such that M2 minimum and 2**M2 >= NP=  1073741825", " !!! STOP_COMPUTING !!!"});
    // Sizes the counts cannot hold or that leave nothing to draw.
    struct refused {
        // The call is stored and not run here, so that it stops inside the checking macro in the
        // loop below.
        std::function<void()> call;
        std::string line;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string t_init = "INV_RAND_EXT_T_SPCTRM_SR_INIT", tdt_init = "INV_RAND_EXT_TDT_SPCTRM_SR_INIT";
    // How the sizes are passed: a length of 2**31 over period 1 asks for 2**31 repeats; N 3 with
    // length 2**30 gives NP = 2 * 2**30 + 1, above 2**31 - 1; a step of 2.5 exceeds the 2 s
    // period. With N 1, NP = 0 * IP + 1 stays 1 however often the period is repeated, so 2 samples
    // cannot be reached.
    const refused cases[] = {
        {[&] { fm::inv_rand_ext_t_spctrm_sr_init(8, 5, freq, psd, nan, n2); },
         " !! TIME_LENGTH is not a finite number in subroutine '" + t_init + "'"},
        {[&] { fm::inv_rand_ext_t_spctrm_sr_init(2, 2, line_freqs(2, 1.0), given_psd(2), 2.0 * 1073741824.0, n2); },
         " !! The period would be repeated more than 2**30 times in subroutine '" + t_init + "'"},
        {[&] { fm::inv_rand_ext_t_spctrm_sr_init(3, 2, f3, p3, 2.0 * len, n2); },
         " !! The sample count would pass 2**31-1 in subroutine '" + t_init + "'"},
        {[&] { fm::inv_rand_ext_tdt_spctrm_sr_init(8, 5, freq, psd, 1.0, inf, n2); },
         " !! TIME_STEP is not a finite number in subroutine '" + tdt_init + "'"},
        {[&] { fm::inv_rand_ext_tdt_spctrm_sr_init(8, 5, freq, psd, 1.0, 2.5, n2); },
         " !! TIME_STEP is above the period of the spectrum in subroutine '" + tdt_init + "'"},
        {[&] { fm::inv_rand_ext_n_spctrm_sr(8, 5, freq, psd, 1073741825, t, d); },
         " !! NTS is above 2**30 in subroutine 'INV_RAND_EXT_N_SPCTRM_SR'"},
        {[&] { fm::inv_rand_ext_n_spctrm_sr(1, 1, freq, psd, 2, t, d); },
         " !! One sample cannot be repeated to NTS samples in subroutine 'INV_RAND_EXT_N_SPCTRM_SR'"},
    };
    for (const auto& c : cases) EXPECT_NOISE_STOP(c.call(), {" !!", c.line, " !!! STOP COMPUTING !!!"});
}
