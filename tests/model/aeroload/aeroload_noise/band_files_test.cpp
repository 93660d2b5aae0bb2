// Further weightings, octave-band aggregation and its files, band widths and
// atmospheric absorption.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

using noise_test::read_file;
using noise_test::vec;

namespace nam = noise_annex_mod;
namespace psm = psd_to_spl_mod;

namespace {

// The tests use the result as zero levels without filling it, so they rely on allocate leaving the
// elements at 0. Indices run from 1.
farray<double, 1> zeros(int n) {
    farray<double, 1> a;
    a.allocate(n);
    return a;
}

// The ITU-R BS.468-4 response in closed form, dB.
double itu468(double f) {
    // h1 holds the even powers of f and h2 the odd ones, so the root below is the magnitude of a
    // complex denominator. The 18.2 dB offset brings the curve close to 0 at 1000 Hz: h1 = 0.866,
    // h2 = 0.535, r = 0.1225, and 18.2 - 18.24 is about -0.04 dB.
    const double h1 = -4.737338981378384e-24 * std::pow(f, 6) + 2.043828333606125e-15 * std::pow(f, 4) -
                      1.363894795463638e-7 * f * f + 1.0;
    const double h2 =
        1.306612257412824e-19 * std::pow(f, 5) - 2.118150887518656e-11 * std::pow(f, 3) + 5.559488023498642e-4 * f;
    const double r = 1.246332637532143e-4 * f / std::sqrt(h1 * h1 + h2 * h2);
    return 18.2 + 20.0 * std::log10(r);
}

// Square of the 2e-5 Pa reference pressure. Dividing a PSD times a band width by it gives the
// ratio whose 10 log10 is the level in dB.
constexpr double pref2 = 4.0000000000000007e-10;

}  // namespace

TEST(NoiseWeightings, BAndCCorrections) {
    // 1000 Hz comes first because both curves are 0 dB there. The input levels are zero, so b and
    // c receive the bare corrections.
    const auto f = vec({1000.0, 31.5, 100.0, 10000.0});
    const auto zero = zeros(4);
    auto b = zeros(4), c = zeros(4);
    nam::b_weighting(4, f, zero, b);
    nam::c_weighting(4, f, zero, c);
    EXPECT_NEAR(b(1), 0.0, 1e-6);
    EXPECT_NEAR(c(1), 0.0, 1e-6);
    EXPECT_NEAR(c(2), -3.03, 5e-3);
    EXPECT_NEAR(c(3), -0.30, 5e-3);
    EXPECT_NEAR(c(4), -4.41, 5e-3);
    EXPECT_NEAR(b(2), -17.12, 5e-3);
    EXPECT_NEAR(b(3), -5.65, 5e-3);
    EXPECT_NEAR(b(4), -4.30, 5e-3);
    // A correction added to a level, band by band.
    const auto lv = vec({60.0, 50.0, 40.0, 30.0});
    auto b2 = zeros(4);
    nam::b_weighting(4, f, lv, b2);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(b2(i), lv(i) + b(i), 1e-12);
    // The count decides how much is written, not the array sizes: f has four entries here, yet
    // with a count of 0 the value 9 must survive.
    auto untouched = vec({9.0});
    nam::c_weighting(0, f, zero, untouched);
    EXPECT_EQ(untouched(1), 9.0);
}

TEST(NoiseWeightings, Itu468TableAgainstTheRecommendation) {
    // Positions in this list are used as indices below: 7 is 1000 Hz, 8 is 2000 Hz, 11 is 5000 Hz
    // and 12 is 6300 Hz.
    const double fitu[21] = {31.5,  63.0,   100.0,  200.0,  400.0,   800.0,   1000.0,
                             2000.0, 3150.0, 4000.0, 5000.0, 6300.0,  7100.0,  8000.0,
                             9000.0, 10000.0, 12500.0, 14000.0, 16000.0, 20000.0, 31500.0};
    farray<double, 1> f, zero, w;
    f.allocate(21);
    zero.allocate(21);
    w.allocate(21);
    for (int i = 1; i <= 21; ++i) f(i) = fitu[i - 1];
    nam::itur468_weighting(21, f, zero, w);
    // The table carries one decimal, as 12.2 and 11.7 below show, so it can follow the closed form
    // only to about 0.1 dB.
    for (int i = 1; i <= 21; ++i) EXPECT_NEAR(w(i), itu468(f(i)), 0.1) << f(i);
    EXPECT_NEAR(w(7), 0.0, 1e-12);
    EXPECT_EQ(w(12), 12.2);
    EXPECT_EQ(w(11), 11.7);
    EXPECT_EQ(w(8), 5.6);
    // Below the table 6 dB per octave; above it the last segment continued.
    const auto g = vec({15.75, 63000.0, 45.0});
    auto wg = zeros(3);
    const auto z3 = zeros(3);
    nam::itur468_weighting(3, g, z3, wg);
    // 15.75 Hz is one octave under the first table point at 31.5 Hz: -29.9 - 6 = -35.9.
    EXPECT_NEAR(wg(1), -35.9, 1e-12);
    // 63000 Hz is one octave above the last point, but the drop follows the slope between 20000
    // and 31500 Hz, which is much steeper than 6 dB per octave.
    EXPECT_NEAR(wg(2), -73.98, 5e-3);
    // Linear in log frequency between the points.
    EXPECT_NEAR(wg(3), -29.9 + std::log10(45.0 / 31.5) * 6.0 / std::log10(2.0), 1e-12);
    // Octave centres from 15.625 Hz weighted without a stop.
    int nf = 0;
    // This call fills the module array freq_oct, which is read below, so it has to come first.
    nam::define_octave_bands(1, nf);
    farray<double, 1> oc, z11, w11;
    oc.allocate(11);
    z11.allocate(11);
    w11.allocate(11);
    for (int i = 1; i <= 11; ++i) oc(i) = nam::freq_oct(i);
    nam::itur468_weighting(11, oc, z11, w11);
    // The first centre, 15.625 Hz, is skipped because it is extrapolated below the table. The
    // wider tolerance allows for centres that fall between table points, where straight segments
    // stand in for a curve.
    for (int i = 2; i <= 11; ++i) EXPECT_NEAR(w11(i), itu468(oc(i)), 0.6) << oc(i);
}

TEST(NoiseWeightingsDeath, Itu468WithoutASegmentStops) {
    // Comparisons with NaN are false, so no table segment can claim this frequency and the routine
    // has to stop instead of returning a weight.
    const auto f = vec({std::nan("")});
    const auto z = zeros(1);
    auto w = zeros(1);
    EXPECT_NOISE_STOP(nam::itur468_weighting(1, f, z, w),
                      {" !!", " !! Problem in subroutine 'ITUR468_WEIGHTING' ", " !!! STOP COMPUTING !!!"});
}

TEST(NoiseOctaveAggregation, WorkedExampleAndEdges) {
    const auto fo = vec({500.0, 1000.0, 2000.0});
    const auto fl = vec({300.0, 600.0, 800.0, 1200.0, 3000.0});
    const auto p = vec({5.0, 1.0e-4, 2.0e-4, 4.0e-4, 7.0});
    auto spl = zeros(3), spla = zeros(3), po = zeros(3);
    nam::calc_sploct_from_psd(5, fl, p, 3, fo, spl, spla);
    // One line in the band: 1e-4 * 353.55 Hz / 4e-10 = 8.84e7, which is 79.46 dB.
    EXPECT_NEAR(spl(1), 79.46, 5e-3);
    EXPECT_NEAR(spl(2), 87.25, 5e-3);
    // Band 3 has no line and takes the mean PSD of band 2, 3e-4. Its width is double, so the level
    // is 3.01 dB higher than in band 2.
    EXPECT_NEAR(spl(3), 90.26, 5e-3);
    EXPECT_NEAR(spl(2), 10.0 * std::log10(3e-4 * 1000.0 * (std::sqrt(2.0) - 1.0 / std::sqrt(2.0)) / pref2), 1e-12);
    // The difference of the two outputs is the A-weighting at the band centre, 500 Hz.
    EXPECT_NEAR(spla(1) - spl(1), -3.25, 0.01);
    nam::calc_psd_in_octb(5, fl, p, 3, fo, po);
    EXPECT_NEAR(po(1), 1.0e-4, 1e-18);
    // Mean of the two lines, (2e-4 + 4e-4) / 2. The PSD is averaged over the lines found, not
    // summed.
    EXPECT_NEAR(po(2), 3.0e-4, 1e-18);
    EXPECT_NEAR(po(3), 3.0e-4, 1e-18);
    // A line exactly on the common edge counts in the lower band only.
    const double edge = 1000.0 * std::sqrt(2.0);
    const auto fe = vec({1000.0, edge});
    const auto pe = vec({1.0, 3.0});
    nam::calc_psd_in_octb(2, fe, pe, 3, fo, po);
    // The sum starts at 1e-98 and is divided by the number of lines, giving 2. Had the edge line
    // gone to band 3, band 2 would read 1 and band 3 would read 3.
    EXPECT_NEAR(po(2), (1e-98 + 4.0) / 2.0, 1e-15);
    EXPECT_NEAR(po(3), po(2), 1e-15);  // empty last band copies its neighbour
    EXPECT_NEAR(po(1), po(2), 1e-15);
    // No lines: every band empty.
    nam::calc_sploct_from_psd(0, fe, pe, 3, fo, spl, spla);
    // With no neighbour to copy from, the level falls to its floor of -100 dB.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(spl(i), -100.0);
    // A negative count acts like 0: the bands keep their starting value 1e-98.
    nam::calc_psd_in_octb(-1, fe, pe, 3, fo, po);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(po(i), 1e-98);
    // A band mean below 1e-98 reads -100 dB.
    const auto tiny = vec({1e-99, 1e-99});
    nam::calc_sploct_from_psd(2, fe, tiny, 3, fo, spl, spla);
    EXPECT_EQ(spl(2), -100.0);
}

TEST(NoiseOctaveAggregation, FillingOfEmptyBands) {
    // Ten octave bands from 31.25 Hz; one line at each centre of the bands with lines.
    farray<double, 1> fo = zeros(10);
    // Powers of two keep the ratio of neighbouring centres at exactly 2, which the check for a
    // constant band ratio needs.
    for (int i = 1; i <= 10; ++i) fo(i) = 31.25 * std::exp2(i - 1);
    // Puts one line in each listed band and returns the ten band values. Since the PSD equals the
    // band number, a filled value tells which band it was taken from.
    auto run = [&](std::initializer_list<int> with) {
        farray<double, 1> fl = zeros(static_cast<int>(with.size())), p = zeros(static_cast<int>(with.size())),
                          out = zeros(10);
        int k = 1;
        for (int b : with) {
            fl(k) = fo(b);
            p(k) = b;  // the band number as its PSD
            ++k;
        }
        nam::calc_psd_in_octb(static_cast<int>(with.size()), fl, p, 10, fo, out);
        return out;
    };
    // Value of a band left empty. Added to 4 or 6 it vanishes in double precision, so it matters
    // only where a band stays unfilled.
    const double e = 1e-98;
    // Interior band between two bands with lines: the mean of their PSD.
    auto o = run({4, 6});
    EXPECT_NEAR(o(5), ((4 + e) + (6 + e)) * 0.5, 1e-14);
    // First band from band 2, last band from band n - 1.
    o = run({2, 9});
    EXPECT_NEAR(o(1), 2.0, 1e-14);
    EXPECT_NEAR(o(10), 9.0, 1e-14);
    // Two adjacent empty bands: each copies its own neighbour.
    o = run({3, 6});
    // Bands 4 and 5 each have one direct neighbour with a line. Averaging bands 3 and 6 would give
    // 4.5 in both instead of 3 and 6.
    EXPECT_NEAR(o(4), 3.0, 1e-14);
    EXPECT_NEAR(o(5), 6.0, 1e-14);
    // Three empty bands 4, 5, 6 with lines in 3 and 7: 5 gets the mean of 3 and 7.
    o = run({3, 7});
    EXPECT_NEAR(o(4), 3.0, 1e-14);
    EXPECT_NEAR(o(6), 7.0, 1e-14);
    // Neither direct neighbour of band 5 has a line, so the bands two places away are used: (3 +
    // 7) / 2 = 5.
    EXPECT_NEAR(o(5), 5.0, 1e-14);
    // With lines in band 3 only, band 5 stays empty.
    o = run({3});
    // A line two bands below is not enough for an interior band when the band two above is empty
    // too. The exact comparison shows that nothing was added.
    EXPECT_EQ(o(5), e);
    // Band 2 without neighbours looks at band 4.
    o = run({4});
    // Band 1 and band 3 have no line and there is no band two below, so band 4 supplies the value.
    EXPECT_NEAR(o(2), 4.0, 1e-14);
    // Band n - 2 looks only two bands down.
    o = run({6, 10});
    // Band 10, two above band 8, has a line but is not used. A mean of both sides would give 8
    // instead of 6.
    EXPECT_NEAR(o(8), 6.0, 1e-14);
}

TEST(NoiseOctaveAggregationDeath, BadCentresStop) {
    const auto fl = vec({100.0});
    const auto p = vec({1.0});
    auto spl = zeros(3), spla = zeros(3);
    // The first centre is the divisor of the first band ratio, so zero has to be caught before any
    // ratio is formed.
    const auto f0 = vec({0.0, 1000.0, 2000.0});
    const std::string v = (ffmt::line() << "!! PROBLEM WITH FRQ_OCT(1) = " << 0.0 << " = 0").str();
    EXPECT_NOISE_STOP(nam::calc_sploct_from_psd(1, fl, p, 3, f0, spl, spla),
                      {" !!", v, " !! IN SUBROUTINE 'CALC_SPLOCT_FROM_PSD' ", " !!! STOP COMPUTING !!!"});
    // The ratios are 2000 / 1000 = 2 and 3000 / 2000 = 1.5. Unequal ratios give no common factor
    // for the band edges, so the run stops.
    const auto fr = vec({1000.0, 2000.0, 3000.0});
    const std::string mx =
        (ffmt::line() << "!! INCONSISTENCY OF BAND WIDTH RATIOS - max(BAND RATIO)=" << 2.0000000000000004).str();
    // A pattern is used here so that the trailing digits of the printed ratios may vary. The log
    // unit is switched inside the statement, which runs in the child process, so the parent keeps
    // its own setting and the messages reach the stream that the death test reads.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            nam::calc_psd_in_octb(1, fl, p, 3, fr, spl);
        },
        ::testing::ExitedWithCode(1),
        "INCONSISTENCY OF BAND WIDTH RATIOS - max\\(BAND RATIO\\)= 2\\.0.*\n !!                                      "
        "min\\(BAND RATIO\\)= 1\\.5.*\n !! IN SUBROUTINE 'CALC_PSD_IN_OCTB' \n !!! STOP COMPUTING !!!\n1\n$");
}

TEST(NoiseBandWidths, WidthsFromNeighbouringCentres) {
    auto d = zeros(3);
    nam::calc_dfreq_oct(3, vec({100.0, 200.0, 800.0}), d);
    // Each width is f * (sqrt(r) - 1 / sqrt(r)). For the first band r is the ratio to the next
    // centre, 2, giving 100 * 0.7071.
    EXPECT_NEAR(d(1), 70.710678, 5e-7);
    // An inner band uses the geometric mean of its two ratios, sqrt(800 / 100) = 2.828: 200 *
    // (1.6818 - 0.5946) = 217.44.
    EXPECT_NEAR(d(2), 217.43785, 5e-6);
    // The last band uses the ratio to the centre before it, 4: 800 * (2 - 0.5) = 1200.
    EXPECT_NEAR(d(3), 1200.0, 1e-10);
    auto d2 = zeros(2);
    nam::calc_dfreq_oct(2, vec({100.0, 200.0}), d2);
    EXPECT_NEAR(d2(1), 70.710678, 5e-7);
    EXPECT_NEAR(d2(2), 141.42136, 5e-6);
    farray<double, 1> f = zeros(34), w = zeros(34);
    for (int i = 1; i <= 34; ++i) f(i) = 1000.0 * std::exp2((i - 21) / 3.0);
    nam::calc_dfreq_oct(34, f, w);
    // For a constant ratio of 2^(1/3), the three rules for first, inner and last band must agree.
    // The factor is 2^(1/6) - 2^(-1/6).
    for (int i = 1; i <= 34; ++i) EXPECT_NEAR(w(i), 0.23156333016903374 * f(i), 1e-12 * f(i)) << i;
    auto keep = vec({5.0});
    farray<double, 1> empty;
    // A count of 0 returns before the unallocated frequency array is read and leaves the output as
    // it was.
    nam::calc_dfreq_oct(0, empty, keep);
    EXPECT_EQ(keep(1), 5.0);
}

TEST(NoiseBandWidthsDeath, ZeroFirstCentreOrSingleBandStops) {
    auto d = zeros(2);
    const std::string v = (ffmt::line() << "!! PROBLEM WITH FRQ(1) = " << 0.0 << " = 0").str();
    EXPECT_NOISE_STOP(nam::calc_dfreq_oct(2, vec({0.0, 1.0}), d),
                      {" !!", v, " !! IN SUBROUTINE 'CALC_DFREQ_OCT' ", " !!! STOP COMPUTING !!!"});
    // A single centre has no neighbour, so no ratio and no width can be formed.
    EXPECT_NOISE_STOP(nam::calc_dfreq_oct(1, vec({100.0}), d),
                      {" !!", (ffmt::line() << "!! TOO FEW BANDS: NFRQ=" << 1).str(),
                       " !! IN SUBROUTINE 'CALC_DFREQ_OCT' ", " !!! STOP COMPUTING !!!"});
}

TEST(NoiseAirAbsorption, TableRowsAndInterpolation) {
    auto a = zeros(1);
    // Looks up one frequency at temperature t in deg C and relative humidity h in percent. The
    // result is returned by value, so two calls inside one comparison do not disturb each other
    // through the shared array.
    auto at = [&](double f, double t, double h) {
        nam::calc_airabsorption_frq(1, vec({f}), t, h, a);
        return a(1);
    };
    EXPECT_NEAR(at(1000.0, 10.0, 70.0), 3.66e-3, 1e-17);
    // 15 deg C lies halfway between the 10 and 20 deg C rows: (3.66 + 4.98) / 2 = 4.32 dB/km.
    EXPECT_NEAR(at(1000.0, 15.0, 70.0), 4.32e-3, 1e-17);
    // Interpolation is linear in frequency, not in its logarithm: 750 Hz is midway between 500 and
    // 1000 Hz, so (2.80 + 4.98) / 2 = 3.89 dB/km.
    EXPECT_NEAR(at(750.0, 20.0, 70.0), 3.89e-3, 1e-17);
    // The four printed rows, entry by entry.
    const double rows[4][8] = {{0.424, 1.30, 4.00, 9.25, 14.0, 16.6, 19.0, 26.4},
                               {0.122, 0.411, 1.04, 1.93, 3.66, 9.66, 32.8, 117},
                               {0.090, 0.339, 1.13, 2.80, 4.98, 9.02, 22.9, 76.6},
                               {0.051, 0.202, 0.775, 2.71, 7.32, 13.8, 23.5, 53.5}};
    // Temperature and humidity of each row above. The rows are in dB per km, so the factor 0.001
    // below turns them into the dB per m that the routine returns. At a table point the
    // interpolation must reproduce the entry exactly.
    const double th[4][2] = {{0.0, 10.0}, {10.0, 70.0}, {20.0, 70.0}, {30.0, 90.0}};
    const double tf[8] = {62.5, 125, 250, 500, 1000, 2000, 4000, 8000};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(at(tf[k], th[r][0], th[r][1]), rows[r][k] * 0.001) << r << " " << k;
    // The off-rule entry at 20 deg C, 10 %, 125 Hz.
    EXPECT_EQ(at(125.0, 20.0, 10.0), 0.775 * 0.001);
    // Clamped at the table's edges.
    EXPECT_EQ(at(20.0, 10.0, 70.0), at(62.5, 10.0, 70.0));
    EXPECT_EQ(at(16000.0, 10.0, 70.0), at(8000.0, 10.0, 70.0));
    EXPECT_EQ(at(1000.0, -10.0, 70.0), at(1000.0, 0.0, 70.0));
    EXPECT_EQ(at(1000.0, 40.0, 70.0), at(1000.0, 30.0, 70.0));
    EXPECT_EQ(at(1000.0, 10.0, 5.0), at(1000.0, 10.0, 10.0));
    EXPECT_EQ(at(1000.0, 10.0, 100.0), at(1000.0, 10.0, 90.0));
    // A temperature that is not a number passes through to the result; the clamping does not turn
    // it into an edge value.
    EXPECT_TRUE(std::isnan(at(1000.0, std::nan(""), 70.0)));
    auto keep = vec({3.0});
    // The same array serves as input and output, which is harmless here because a count of 0
    // touches neither.
    nam::calc_airabsorption_frq(0, keep, 10.0, 50.0, keep);
    EXPECT_EQ(keep(1), 3.0);
}

TEST(NoiseAirAbsorption, PureToneFormula) {
    double a = 0;
    // The second argument is the temperature difference from 20 deg C and the third the water
    // vapour fraction in percent.
    nam::calc_airabsorption(1000.0, 0.0, 1.0, a);
    EXPECT_NEAR(a, 4.6358e-3, 5e-8);
    nam::calc_airabsorption(1000.0, 0.0, 0.0, a);
    EXPECT_NEAR(a, 1.5306e-3, 5e-8);
    nam::calc_airabsorption(1000.0, 0.0, 1.6143, a);
    // This vapour fraction at 20 deg C gives the 4.98 dB/km that the table holds for 70 % humidity
    // at 1 kHz, which ties the formula to the table.
    EXPECT_NEAR(a, 4.98e-3, 5e-6);
    nam::calc_airabsorption(0.0, 5.0, 1.0, a);
    EXPECT_EQ(a, 0.0);
    // 10 deg C (20 deg C less 10) and a water vapour fraction of 0.84773 %
    // (70 % relative humidity there): the pure-tone formula gives
    // 3.6594e-3 dB/m at 1 kHz, the 3.66 dB/km of the printed table.
    nam::calc_airabsorption(1000.0, -10.0, 0.84773, a);
    EXPECT_NEAR(a, 3.6594e-3, 5e-8);
}

TEST(NoiseBandFiles, LevelAndDensityFilesByteForByte) {
    test_support::scratch_dir dir;
    // The output files have bare names and land in the current folder, so the test moves into a
    // scratch folder before the first call.
    noise_test::in_folder here(dir.path());
    // The flag is module state shared with other tests. It is set here explicitly and set back to
    // true at the end.
    psm::write_to_file_in_psd2spl = true;
    // Two spectra on lines 10 .. 20000 Hz.
    const int nfreq = 2000;
    farray<double, 1> freq = zeros(nfreq);
    farray<double, 2> psd;
    psd.allocate(nfreq, 2);
    for (int i = 1; i <= nfreq; ++i) {
        freq(i) = 10.0 * i;
        // The first spectrum equals the squared reference pressure, so its level is simply 10
        // log10 of the band width. The second falls with frequency, so swapped columns would be
        // noticed.
        psd(i, 1) = 4e-10;
        psd(i, 2) = 1e-6 / i;
    }
    int nfoct = 0;
    farray<double, 1> frq = zeros(40);
    farray<double, 2> spl, spla, po;
    spl.allocate(40, 2);
    spla.allocate(40, 2);
    po.allocate(40, 2);
    psm::psd_to_sploct(nfreq, 2, freq, psd, 1, 40, nfoct, frq, spl, spla);
    EXPECT_EQ(nfoct, 11);
    EXPECT_EQ(frq(11), 16000.0);
    // The arrays hold 40 entries but 11 bands are found. The unused tail of the frequency array is
    // marked with a negative value.
    EXPECT_EQ(frq(12), -1.0e-10);
    EXPECT_EQ(frq(40), -1.0e-10);
    // 4e-10 Pa^2/Hz over a 707.1 Hz band at 1000 Hz.
    EXPECT_NEAR(spl(7, 1), 10.0 * std::log10(707.1067811865477), 1e-12);
    // The expected text is built from the returned arrays, so the comparison covers headers,
    // column widths and order, while the values are checked separately above.
    std::string spl_file = "# Frequency[Hz], Sound Pressure Level[dB](N=1,  2)\n# in 1/1 octave bands\n#     11   = Nb. of frequencies\n";
    std::string spla_file =
        "# Frequency[Hz], A-weighted Sound Pressure Level[dB(A)](N=1,  2)\n# in 1/1 octave bands\n#     11   = Nb. of frequencies\n";
    for (int i = 1; i <= 11; ++i) {
        spl_file += ffmt::es(frq(i), 16, 8) + ffmt::es(spl(i, 1), 12, 4) + ffmt::es(spl(i, 2), 12, 4) + "\n";
        spla_file += ffmt::es(frq(i), 16, 8) + ffmt::es(spla(i, 1), 12, 4) + ffmt::es(spla(i, 2), 12, 4) + "\n";
    }
    // The expected files use the same formatter as this line, so one literal string pins its
    // layout: 16 columns with 8 decimals.
    EXPECT_EQ(ffmt::es(1000.0, 16, 8), "  1.00000000E+03");
    EXPECT_EQ(read_file("spl_oct.dat"), spl_file);
    EXPECT_EQ(read_file("splA_oct.dat"), spla_file);

    // The limit of 34 equals the number of third-octave bands, so an exact fit must be accepted.
    psm::psd_to_psdoct(nfreq, 2, freq, psd, 3, 34, nfoct, frq, po);
    EXPECT_EQ(nfoct, 34);
    EXPECT_EQ(nam::txt_oct, "1/3 ");
    std::string psd_file = "# Frequency[Hz], PSD[Pa^2.Hz^-1](N=1,  2)\n# using (but NOT integrated in...!) 1/3 octave "
                           "bands frequency distribution\n#     34   = Nb. of frequencies\n";
    for (int i = 1; i <= 34; ++i)
        psd_file += ffmt::es(frq(i), 16, 8) + ffmt::es(po(i, 1), 12, 4) + ffmt::es(po(i, 2), 12, 4) + "\n";
    EXPECT_EQ(read_file("psd_inoctb.dat"), psd_file);
    // Averaging a constant spectrum must give the constant back, whatever the number of lines in
    // the band.
    EXPECT_NEAR(po(21, 1), 4e-10, 1e-22);

    // With the flag off nothing is written, the results are the same.
    psm::write_to_file_in_psd2spl = false;
    // The file from the previous call has to go first, or the check that nothing was written would
    // find the old one.
    std::filesystem::remove("psd_inoctb.dat");
    farray<double, 2> po2 = po;
    psm::psd_to_psdoct(nfreq, 2, freq, psd, 3, 34, nfoct, frq, po2);
    EXPECT_FALSE(std::filesystem::exists("psd_inoctb.dat"));
    for (int i = 1; i <= 34; ++i) EXPECT_EQ(po2(i, 2), po(i, 2));
    // The module table is the one selected last.
    farray<double, 1> frq81 = zeros(81);
    farray<double, 2> po81;
    po81.allocate(81, 1);
    psm::psd_to_psdoct(nfreq, 1, freq, psd, 24, 81, nfoct, frq81, po81);
    EXPECT_EQ(nfoct, 81);
    // The label and the band fraction live in the module and are overwritten by each selection, so
    // code that reads them sees the last call, here 24 after 3.
    EXPECT_EQ(nam::txt_oct, "1/24");
    EXPECT_EQ(nam::noct_in_noise, 24);
    psm::write_to_file_in_psd2spl = true;
}

TEST(NoiseBandFiles, SymbolicLinksRefusedAndTooSmallArraysStop) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    psm::write_to_file_in_psd2spl = true;
    farray<double, 1> freq = vec({100.0, 1000.0}), frq = zeros(11);
    farray<double, 2> psd, spl, spla;
    psd.allocate(2, 1);
    spl.allocate(11, 1);
    spla.allocate(11, 1);
    int nfoct = 0;
    const std::string target = dir.write("target.txt", "keep\n");
    // spl_oct.dat gets no link, so the level routine can fail only on its second output name.
    for (const char* name : {"splA_oct.dat", "psd_inoctb.dat"}) {
        std::filesystem::create_symlink(target, name);
    }
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            psm::psd_to_sploct(2, 1, freq, psd, 1, 11, nfoct, frq, spl, spla);
        },
        ::testing::ExitedWithCode(1), "CANNOT OPEN FILE 'splA_oct\\.dat'.*IN SUBROUTINE 'PSD_TO_SPLOCT'");
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            psm::psd_to_psdoct(2, 1, freq, psd, 1, 11, nfoct, frq, spl);
        },
        ::testing::ExitedWithCode(1), "CANNOT OPEN FILE 'psd_inoctb\\.dat'.*IN SUBROUTINE 'PSD_TO_PSDOCT'");
    // Opening a link for writing would have emptied its target; the unchanged text shows that
    // neither call followed it.
    EXPECT_EQ(read_file(target), "keep\n");
    // Eleven octave bands do not fit in ten places. The link for splA_oct.dat still exists, yet
    // the size message is expected, so the size is checked before the files are opened.
    EXPECT_NOISE_STOP(psm::psd_to_sploct(2, 1, freq, psd, 1, 10, nfoct, frq, spl, spla),
                      {" !! ", " !! PROBLEM WITH MAX. SIZE OF OCT. FREQUENCIES:",
                       (ffmt::line() << "!! NFOCTMAX=" << 10 << " < NFOCT=" << 11).str(),
                       " !! IN SUBROUTINE 'PSD_TO_SPLOCT' ", " !!! STOP COMPUTING !!!"});
}
