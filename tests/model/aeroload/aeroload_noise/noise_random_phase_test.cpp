// Random-phase series from a one-sided spectrum and the checks of the
// spectrum: closed forms of single lines, the variance of a flat spectrum,
// the fixed phases and the stops.
#include <gtest/gtest.h>

#include <cmath>

#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"
#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "model/genout/genout_tools2.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace fm = fft_qx_vn_spectrum_inv_mod;
using noise_test::filled;
using noise_test::vec;

namespace {

constexpr double pi = 3.141592653589793;

// Frequencies (k-1)/t_period of n elements.
farray<double, 1> line_freqs(int n, double t_period) {
    auto f = filled(n, 0.0);
    for (int k = 1; k <= n; ++k) f(k) = (k - 1) / t_period;
    return f;
}

// The phases the series routine draws: the stream of seeds 621 and 744.
std::vector<double> expected_phases(int npsd) {
    rand_gauss_mod::init_rmar = false;
    rand_gauss_mod::random_mar_init(621, 744);
    std::vector<double> ph(npsd + 1, 0.0);
    for (int k = 2; k <= npsd; ++k) {
        double u = 0.0;
        rand_gauss_mod::random_mar(u);
        ph[k] = (u * 2.0 - 1.0) * pi;
    }
    return ph;
}

}  // namespace

TEST(NoiseRandomPhase, LineCounts) {
    const int cases[][2] = {{8, 5}, {7, 4}, {2, 2}, {1, 1}, {16, 9}};
    for (const auto& c : cases) {
        int npsd = 0;
        fm::calc_npsd(c[0], npsd);
        EXPECT_EQ(npsd, c[1]) << c[0];
    }
}

TEST(NoiseRandomPhase, PeriodStepAndTimes) {
    test_support::scratch_dir dir;
    const int n = 16, npsd = 9;
    const auto freq = line_freqs(n, 2.0);
    auto psd = filled(n, 0.0);
    psd(1) = 4.0;
    auto t = filled(n, -1.0), d = filled(n, -1.0);
    fm::genrts_from_psd_randph_sr(n, npsd, 4, freq, psd, n, t, d);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(t(i), 0.125 * (i - 1));
        // A DC line alone: sqrt(c) everywhere, whatever the phases.
        EXPECT_NEAR(d(i), 2.0, 1e-14);
    }
}

TEST(NoiseRandomPhase, SingleLinesFollowTheirClosedForms) {
    const int n = 8, npsd = 5;
    const auto freq = line_freqs(n, 1.0);
    const auto ph = expected_phases(npsd);
    auto t = filled(n, 0.0), d = filled(n, 0.0);
    // One line k in 2..N/2: 2 sqrt(p) cos(2 pi (k-1) n / N + phi(k)).
    for (int k = 2; k <= 4; ++k) {
        auto psd = filled(n, 0.0);
        psd(k) = 9.0;
        fm::genrts_from_psd_randph_sr(n, npsd, 3, freq, psd, n, t, d);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(d(i + 1), 2.0 * 3.0 * std::cos(2.0 * pi * (k - 1) * i / n + ph[k]), 1e-13) << k << " " << i;
    }
    // The Nyquist line keeps its random phase: sqrt(p) cos(phi) (-1)^n.
    auto psd = filled(n, 0.0);
    psd(npsd) = 4.0;
    fm::genrts_from_psd_randph_sr(n, npsd, 3, freq, psd, n, t, d);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(d(i + 1), 2.0 * std::cos(ph[npsd]) * (i % 2 ? -1.0 : 1.0), 1e-14);
    // Two calls give the same series and leave the generator alike.
    auto d2 = filled(n, 0.0);
    double u1 = 0.0, u2 = 0.0;
    rand_gauss_mod::random_mar(u1);
    fm::genrts_from_psd_randph_sr(n, npsd, 3, freq, psd, n, t, d2);
    rand_gauss_mod::random_mar(u2);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(d(i), d2(i));
    EXPECT_EQ(u1, u2);
}

TEST(NoiseRandomPhase, FlatSpectrumHasTheSummedVariance) {
    // Over the whole period the mean square of the series is, by Parseval,
    // PSD(1) + 2 sum PSD(2..N/2) + PSD(Nyquist) cos^2(phi): with a zero DC
    // line and value p elsewhere the variance is p (N - 2 + cos^2 phi).
    const int m = 10, n = 1 << m, npsd = n / 2 + 1;
    const double p = 0.25;
    const auto freq = line_freqs(n, 4.0);
    auto psd = filled(n, p);
    psd(1) = 0.0;
    const auto ph = expected_phases(npsd);
    auto t = filled(n, 0.0), d = filled(n, 0.0);
    fm::genrts_from_psd_randph_sr(n, npsd, m, freq, psd, n, t, d);
    double mean = 0.0, sq = 0.0;
    for (int i = 1; i <= n; ++i) {
        mean += d(i);
        sq += d(i) * d(i);
    }
    const double expected = p * (n - 2 + std::cos(ph[npsd]) * std::cos(ph[npsd]));
    EXPECT_NEAR(mean / n, 0.0, 1e-12);
    EXPECT_NEAR(sq / n, expected, 1e-10 * expected);
}

TEST(NoiseRandomPhase, NegativeLineGivesNotANumber) {
    const int n = 8, npsd = 5;
    const auto freq = line_freqs(n, 1.0);
    auto psd = filled(n, 1.0);
    psd(3) = -1.0;
    auto t = filled(n, 0.0), d = filled(n, 0.0);
    fm::genrts_from_psd_randph_sr(n, npsd, 3, freq, psd, n, t, d);
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isnan(d(i)));
}

TEST(NoiseRandomPhase, PeriodWarnsOnUnevenSteps) {
    test_support::scratch_dir dir;
    const int saved = logging::logfile_unit;
    int unit = 0;
    const std::string path = dir.file("log.txt");
    genout_tools2::getfreeunit(unit);
    units::open(unit, path, units::action::write);
    logging::logfile_unit = unit;
    double tp = 0.0;
    fm::calc_tperiod(5, 5, vec({0.0, 1.0, 2.0, 4.0, 4.0}), tp, "EVEN ");  // 1, 1, 0.75, 1
    const double uneven = tp;
    fm::calc_tperiod(5, 5, vec({0.0, 0.5, 1.0, 1.5, 2.0}), tp, "EVEN");
    EXPECT_EQ(tp, 2.0);
    units::close(unit);
    units::open(unit, path, units::action::write);
    fm::calc_tperiod(5, 5, vec({0.0, 1.0, 2.0, 3.1, 4.0}), tp, "CALLER  ");
    units::close(unit);
    logging::logfile_unit = saved;
    EXPECT_EQ(uneven, (1.0 + 1.0 + 0.75 + 1.0) / 4.0);
    EXPECT_NEAR(tp, (3.0 + 3.0 / 3.1) / 4.0, 1e-15);
    EXPECT_NEAR(tp, 0.99193548, 1e-8);
    EXPECT_EQ(noise_test::read_file(path),
              "!! WARNING !!\n"
              "!! Frequency interval between two frequency samples not constant\n"
              "!! in subroutine 'CALLER' \n"
              "!! Computed time period =  9.9193548E-01\n"
              "!! Minimum  time period =  9.6774194E-01\n"
              "!! Maximum  time period =  1.0000000E+00\n" +
                  std::string(55, '!') + "\n");
}

TEST(NoiseRandomPhaseDeath, ChecksStopBeforeAnythingIsDrawn) {
    auto f = vec({1.0e-9, 0.5, 1.0});
    fm::check_freq(4, 3, f, "X");  // 1e-9 relative to the range passes
    f(1) = 1.0e-7;
    EXPECT_NOISE_STOP(fm::check_freq(4, 3, f, "CALLER "),
                      {"!! ", "!! Frequency(i=1) IS NOT EQUAL TO 0.0 * Freq(1)=1.000000000000000E-007",
                       "!! IN SUBROUTINE 'CALLER' ", "!!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(fm::check_npsd(8, 4, "CALLER  "),
                      {"!!", "!! N AND NPSD ARE NOT COHERENT IN SUBROUTINE 'CALLER' ", "!! N=8 * NPSD=4 BUT SHOULD BE=5",
                       "!!! STOP COMPUTING !!!"});
    const auto freq = line_freqs(8, 1.0);
    const auto psd = filled(8, 1.0);
    auto t = filled(9, 0.0), d = filled(9, 0.0);
    EXPECT_NOISE_STOP(fm::genrts_from_psd_randph_sr(8, 5, 4, freq, psd, 9, t, d),
                      {" !! ", " !! N should be equal to 2**M", " !! in subroutine 'GENRTS_FROM_PSD_RANDPH_SR' ",
                       " !! N=           8  * M=           4   ** 2**M=          16", " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(fm::genrts_from_psd_randph_sr(8, 5, 3, freq, psd, 9, t, d),
                      {" !! ", " !! NTS=           9  should be lower than N=           8",
                       " !! in subroutine 'GENRTS_FROM_PSD_RANDPH_SR' ", " !!! STOP COMPUTING !!!"});
    // One sample: the checks pass and the transform refuses N = 1.
    EXPECT_NOISE_STOP(fm::genrts_from_psd_randph_sr(1, 1, 0, vec({0.0}), vec({1.0}), 1, t, d),
                      {" !!", " !! N=1 not allowed in subourine 'FFT_SPLITRADIX'", " !!! STOP PROGRAM !!!"});
}
