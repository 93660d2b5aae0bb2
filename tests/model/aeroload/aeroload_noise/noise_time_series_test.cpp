// Time series of the noise code: merging two periodic series, the uniform
// time vector, the envelope of extrema, period averaging and binning by
// period with the removal of the periodic part.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/interpolate_mod.h"
#include "model/aeroload/aeroload_noise/signal_processing_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

using noise_test::filled;
using noise_test::vec;
namespace im = interpolate_mod;
namespace spm = signal_processing_mod;

namespace {

constexpr double pi = 3.141592653589793;

// Times t0, t0 + dt, ... (n values) and a function of them.
farray<double, 1> times(int n, double t0, double dt) {
    // Indices of farray run from 1. Each time is built as t0 + (i - 1) * dt and not by adding up
    // dt, so rounding does not pile up and steps such as 0.5 give exact values that EXPECT_EQ can
    // compare.
    auto t = filled(n, 0.0);
    for (int i = 1; i <= n; ++i) t(i) = t0 + (i - 1) * dt;
    return t;
}

// The function is evaluated at each time of t, so the result has the length of t and shares its
// index.
template <class F>
farray<double, 1> sampled(const farray<double, 1>& t, F f) {
    auto v = filled(t.size(), 0.0);
    for (int i = 1; i <= t.size(); ++i) v(i) = f(t(i));
    return v;
}

// The merged series lives in module arrays that outlast a call, and adding_two_ts stops when an
// earlier result is still allocated. Each merging test therefore releases before its first call,
// between calls and at its end.
void release_merged() {
    im::time_in_add2ts.deallocate();
    im::data_in_add2ts.deallocate();
}

// Text one successful merge adds to the log, with a blank line ahead of it. Only the two series
// numbers vary, so one-digit arguments give strings of equal length, which the offset of a later
// search relies on.
std::string merge_lines(int iref, int islave) {
    return "\n" + (ffmt::line() << "* Time-series of reference (longest time period) is nb." << iref).str() + "\n" +
           (ffmt::line() << "* Slave time-series (shortest time period) is nb." << islave).str() + "\n";
}

}  // namespace

// ---- Merging two series --------------------------------------------------------

TEST(NoiseMergeTimeSeries, SlaveRepeatedOverTheReference) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    release_merged();
    // Reference: a line on 0..10; slave: one period of sin(pi t / 2) on 0..4,
    // repeated twice after its own span (12 in all). The grid times 0, 0.5,
    // ..., 10 are knots of the repeated slave, so its values come back exactly.
    const auto t1 = times(11, 0.0, 1.0), t2 = times(9, 0.0, 0.5);
    const auto v1 = sampled(t1, [](double t) { return 2.0 * t + 1.0; });
    const auto v2 = sampled(t2, [](double t) { return std::sin(pi * t / 2.0); });
    int nout = 0;
    // The spans are 10 and 4, so series 1 becomes the reference. The 21 values expected are its
    // span at the slave's step, 10 / 0.5 + 1.
    im::adding_two_ts(11, t1, v1, 9, t2, v2, nout);
    EXPECT_EQ(log.text(), merge_lines(1, 2));
    ASSERT_EQ(nout, 21);
    ASSERT_EQ(im::time_in_add2ts.size(), 21);
    for (int j = 1; j <= 21; ++j) {
        const double t = 0.5 * (j - 1);
        // Multiples of 0.5 are exact in binary, so the times are compared exactly; the values
        // carry the rounding of the sine and get a tolerance.
        EXPECT_EQ(im::time_in_add2ts(j), t);
        EXPECT_NEAR(im::data_in_add2ts(j), 2.0 * t + 1.0 + std::sin(pi * t / 2.0), 1e-12) << t;
    }
    release_merged();
}

TEST(NoiseMergeTimeSeries, SlaveBeforeTheReferenceAndSwappedRoles) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    release_merged();
    // The slave on 1..5 needs one repetition before and two after (-3 .. 13).
    const auto t1 = times(11, 0.0, 1.0), t2 = times(9, 1.0, 0.5);
    const auto v1 = sampled(t1, [](double t) { return 0.5 * t - 2.0; });
    const auto v2 = sampled(t2, [](double t) { return std::cos(pi * t / 2.0); });
    int nout = 0;
    im::adding_two_ts(11, t1, v1, 9, t2, v2, nout);
    ASSERT_EQ(nout, 21);
    std::vector<double> first;
    for (int j = 1; j <= nout; ++j) {
        const double t = 0.5 * (j - 1);
        // Kept as a copy because the module arrays are released before the call with swapped
        // arguments.
        first.push_back(im::data_in_add2ts(j));
        EXPECT_NEAR(im::data_in_add2ts(j), 0.5 * t - 2.0 + std::cos(pi * t / 2.0), 1e-12) << t;
    }
    release_merged();
    // The roles follow from the periods and not from the argument order: the log now names series
    // 2 as reference, while the merged values must agree to the last bit.
    im::adding_two_ts(9, t2, v2, 11, t1, v1, nout);
    EXPECT_EQ(log.text(), merge_lines(1, 2) + merge_lines(2, 1));
    ASSERT_EQ(nout, 21);
    for (int j = 1; j <= nout; ++j) EXPECT_EQ(im::data_in_add2ts(j), first[j - 1]);
    release_merged();
    // Equal periods: series 2 is the reference; a slave covering the
    // reference is used as it is.
    im::adding_two_ts(3, vec({0, 1, 2}), vec({1, 1, 1}), 5, vec({0, 0.5, 1, 1.5, 2}), vec({0, 1, 0, 1, 0}), nout);
    // Both spans are 2; the grid has the step 0.5 of series 2, hence 2 / 0.5 + 1 = 5 values.
    EXPECT_EQ(nout, 5);
    // The search starts behind the two message blocks logged so far, since the second of them
    // holds the same text and would satisfy it without the third call.
    EXPECT_TRUE(log.text().find(merge_lines(2, 1), 2 * merge_lines(1, 2).size()) != std::string::npos);
    // The constant 1 of series 1 is added to 0, 1, 0, 1, 0, so even positions give 2 and odd ones
    // 1.
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(im::data_in_add2ts(j), 1.0 + (j % 2 == 0 ? 1.0 : 0.0), 1e-14);
    release_merged();
}

TEST(NoiseMergeTimeSeriesDeath, InputOutsideTheContract) {
    // Puts one message into the frame that adding_two_ts prints around each of its stops, so the
    // cases below differ in that line only.
    auto lines = [](const std::string& what) {
        return std::vector<std::string>{" !!", what, " !! in subroutine 'ADDING_TWO_TS' ", " !!! STOP COMPUTING !!!"};
    };
    const auto t = vec({0, 1, 2}), v = vec({0, 1, 0});
    int nout = 0;
    // The allocation stands for a result left over from an earlier merge. The extra parentheses
    // keep the comma expression together as one macro argument.
    EXPECT_NOISE_STOP((im::time_in_add2ts.allocate(3), im::adding_two_ts(3, t, v, 3, t, v, nout)),
                      (lines(" !! Result of the previous merging not released")));
    release_merged();
    EXPECT_NOISE_STOP(im::adding_two_ts(3, t, v, 1, vec({0}), vec({0}), nout),
                      (lines((ffmt::line() << "!! Too few samples in series nb." << 2 << ": N=" << 1).str())));
    // Two equal times give a span of zero, hence no positive period.
    EXPECT_NOISE_STOP(im::adding_two_ts(2, vec({1, 1}), vec({0, 0}), 3, t, v, nout),
                      (lines((ffmt::line() << "!! Period or mean time step of series nb." << 1 << " not positive").str())));
    // The ends 0 and 3 give a positive period and mean step, so only a comparison of neighbouring
    // times can find the step back from 2 to 1.
    EXPECT_NOISE_STOP(im::adding_two_ts(3, t, v, 4, vec({0, 2, 1, 3}), vec({0, 0, 0, 0}), nout),
                      (lines((ffmt::line() << "!! Times of series nb." << 2 << " not increasing").str())));
    // A slave period tiny against the gap to the reference's end.
    EXPECT_NOISE_STOP(im::adding_two_ts(2, vec({0, 1e3}), vec({0, 0}), 2, vec({0, 1e-9}), vec({0, 0}), nout),
                      (lines(" !! Number of repetitions or samples beyond the integer range")));
}

// ---- Uniform time vector ---------------------------------------------------------

TEST(NoiseCorrectTimestep, FirstTimeAndSpanKept) {
    int iflag = 0;
    auto c = filled(4, 0.0);
    // The inner times are uneven, but the ends give the step (3 - 0) / 3 = 1, so the corrected
    // times are 0, 1, 2, 3.
    spm::correct_timestep(4, vec({0, 0.9, 2.3, 3}), iflag, c);
    EXPECT_EQ(iflag, -1);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(c(i), i - 1.0);
    // A falling series is accepted as well: the step is (0 - 3) / 3 = -1 and the result 3, 2, 1,
    // 0.
    spm::correct_timestep(4, vec({3, 2.9, 0.2, 0}), iflag, c);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(c(i), 4.0 - i);
    // One sample has no interval to divide the span by. Its time is copied, and the spare second
    // entry shows that nothing is written beyond n.
    auto one = filled(2, 7.0);
    iflag = 5;
    spm::correct_timestep(1, vec({1.5}), iflag, one);
    EXPECT_EQ(iflag, -1);
    EXPECT_EQ(one(1), 1.5);
    EXPECT_EQ(one(2), 7.0);
    // With n = 0 the unallocated array serves as input and output, so the call must return without
    // touching an element.
    farray<double, 1> none;
    spm::correct_timestep(0, none, iflag, none);
    EXPECT_EQ(iflag, -1);
}

// ---- Envelope --------------------------------------------------------------------

TEST(NoiseEnvelope, SampledSineGivesAlternatingExtrema) {
    // sin(t + 0.3) over five periods, 40 samples a period.
    const int n = 201;
    // Five periods of 40 steps need 5 * 40 + 1 = 201 samples.
    const double h = 2.0 * pi / 40.0;
    const auto t = times(n, 0.0, h);
    const auto s = sampled(t, [](double x) { return std::sin(x + 0.3); });
    // The value -7 lies outside the range of both times and sine, so entries that were not written
    // can be told apart afterwards.
    auto tl = filled(n, -7.0), el = filled(n, -7.0), tu = filled(n, -7.0), eu = filled(n, -7.0);
    int nl = 0, nu = 0;
    spm::calc_envelope(n, t, s, nl, tl, el, nu, tu, eu);
    ASSERT_EQ(nu, 5);
    ASSERT_EQ(nl, 5);
    for (int k = 1; k <= 5; ++k) {
        // The first maximum falls at (pi/2 - 0.3) / h = 8.09 steps. Taking the nearest sample
        // would miss it by 0.09 h, about three times the tolerance h / 32, so the position has to
        // be refined between samples.
        EXPECT_NEAR(tu(k), pi / 2 - 0.3 + 2 * pi * (k - 1), h / 32) << k;
        EXPECT_NEAR(tl(k), 3 * pi / 2 - 0.3 + 2 * pi * (k - 1), h / 32) << k;
        EXPECT_NEAR(eu(k), 1.0, 1e-4);
        EXPECT_NEAR(el(k), -1.0, 1e-4);
    }
    // Entries beyond the counts keep their contents.
    EXPECT_EQ(tu(6), -7.0);
    EXPECT_EQ(el(6), -7.0);
}

TEST(NoiseEnvelope, NoExtremaFound) {
    // One array serves all four outputs, which is possible because no extremum, and so no entry,
    // is expected.
    auto out = filled(6, 0.0);
    // Starting from -1 shows that the zero counts are really set by the call.
    int nl = -1, nu = -1;
    struct tcase {
        std::vector<double> t, s;
    };
    // The cases are two samples with falling times, three samples with a single peak, a rising
    // series, a constant one, and six samples whose only peak is the second. A peak at the second
    // sample does not count in either series that has one.
    for (const tcase& c : {tcase{{1, 0}, {0, 1}}, tcase{{0, 1, 2}, {0, 1, 0}}, tcase{{0, 1, 2, 3, 4}, {0, 1, 3, 4, 9}},
                           tcase{{0, 1, 2, 3, 4}, {2, 2, 2, 2, 2}}, tcase{{0, 1, 2, 3, 4, 5}, {0, 5, 1, 0, -1, -2}}}) {
        const int n = static_cast<int>(c.t.size());
        farray<double, 1> t, s;
        t.allocate(n);
        s.allocate(n);
        for (int i = 1; i <= n; ++i) {
            t(i) = c.t[i - 1];
            s(i) = c.s[i - 1];
        }
        spm::calc_envelope(n, t, s, nl, out, out, nu, out, out);
        EXPECT_EQ(nl, 0) << n;
        EXPECT_EQ(nu, 0) << n;
    }
}

// Two samples return zero counts, as tested above, but a single one stops the program.
TEST(NoiseEnvelopeDeath, FewerThanTwoSamples) {
    auto out = filled(1, 0.0);
    int nl = 0, nu = 0;
    EXPECT_NOISE_STOP(spm::calc_envelope(1, vec({0}), vec({0}), nl, out, out, nu, out, out),
                      {"!!! Number of table points N =   1 must be at least 2", "!!! in subroutine 'CALC_ENVELOPE' ",
                       "!!! STOP COMPUTING !!!"});
}

// ---- Period averaging ------------------------------------------------------------

TEST(NoisePeriodAveraging, GridOfOnePeriod) {
    int nave = 0;
    // The period holds 1.05 / 0.1 = 10.5 steps: ten whole ones give nave = 10 + 1 = 11 points, and
    // the remaining half step is kept in dn_ave_per.
    spm::average_period_init(31, times(31, 0.0, 0.1), 1.05, nave);
    EXPECT_EQ(nave, 11);
    EXPECT_NEAR(spm::dn_ave_per, 0.5, 1e-12);
    EXPECT_NEAR(spm::dt_ave_per, 0.1, 1e-15);
    // Here 1.0 / 0.125 is exactly 8 steps, so nave is 9 and the remainder is exactly zero; all
    // numbers are binary fractions, which allows EXPECT_EQ.
    spm::average_period_init(17, times(17, 2.0, 0.125), 1.0, nave);
    EXPECT_EQ(nave, 9);
    EXPECT_EQ(spm::dn_ave_per, 0.0);
    EXPECT_EQ(spm::dt_ave_per, 0.125);
    // A single step off the mean by exactly 1e-4 of it passes.
    spm::average_period_init(3, vec({0, 10001, 20000}), 30000.0, nave);
    // The mean step is 20000 / 2 = 10000 and the two steps, 10001 and 9999, are each off by 1, the
    // limit itself.
    EXPECT_EQ(spm::dt_ave_per, 10000.0);
    // The period of 30000 is 3 steps, hence 4 points. It exceeds the series' span of 20000, which
    // this routine accepts; average_period is the one that refuses it.
    EXPECT_EQ(nave, 4);
}

TEST(NoisePeriodAveraging, CleanSinusoidAveragedAndRemoved) {
    // Three and a half periods of a sine with a trend, 64 samples a period;
    // the average uses the three whole periods 0..3 (mean trend t + 1).
    for (const double period : {1.05, 1.0}) {
        const int n = 225;
        const auto t = times(n, 0.0, 1.0 / 64);
        const auto trend = sampled(t, [&](double x) { return std::sin(2 * pi * x / period) + x; });
        int nave = 0;
        spm::average_period_init(n, t, period, nave);
        // The averaged series has one point more than nave, placed at the full period, so both
        // arrays need nave + 1 entries.
        auto ta = filled(nave + 1, 0.0), va = filled(nave + 1, 0.0);
        spm::average_period(n, t, trend, period, nave, ta, va);
        // Averaging x, x + period and x + 2 period leaves x + period. With period 1.05 the shifted
        // times fall between samples (67.2 steps), where straight-line interpolation would err by
        // up to about 1e-3, so the tolerance of 2e-5 demands a smoother one.
        for (int j = 1; j <= nave + 1; ++j)
            EXPECT_NEAR(va(j), std::sin(2 * pi * ta(j) / period) + ta(j) + period, 2e-5) << period << " " << j;
        EXPECT_NEAR(ta(nave + 1), period, 1e-12);
        // The clean sinusoid comes back and its removal leaves zero.
        const auto sine = sampled(t, [&](double x) { return std::sin(2 * pi * x / period); });
        // nave still holds because times and period are unchanged; the averages of the trend
        // series are overwritten.
        spm::average_period(n, t, sine, period, nave, ta, va);
        auto fl = filled(n, 9.0);
        spm::average_period_remove(n, t, sine, period, nave, ta, va, fl);
        // The check covers all samples, including the last part period that did not enter the
        // average.
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(fl(i), 0.0, 2e-5) << period << " " << i;
    }
}

TEST(NoisePeriodAveragingDeath, StepsPeriodsAndShortSeries) {
    int nave = 0;
    // The steps 1 and 2 have the mean 3 / 2 = 1.5, and all three numbers are reported.
    EXPECT_NOISE_STOP(spm::average_period_init(3, vec({0, 1, 3}), 1.0, nave),
                      {" !!", " !! Time step between two samples not constant",
                       " !! in subroutine 'AVERAGE_PERIOD_INIT' ",
                       (ffmt::line() << "!! Computed time step =" << 1.5).str(),
                       (ffmt::line() << "!! Minimum  time step =" << 1.0).str(),
                       (ffmt::line() << "!! Maximum  time step =" << 2.0).str(), " !!! STOP COMPUTING !!!"});
    // The first step is off the mean by 1.0000001, just above the limit of 1 that passes in the
    // test of the grid. The expected minimum is written as the same subtraction, so that it rounds
    // alike.
    EXPECT_NOISE_STOP(spm::average_period_init(3, vec({0, 10001.0000001, 20000}), 1.0, nave),
                      {" !!", " !! Time step between two samples not constant",
                       " !! in subroutine 'AVERAGE_PERIOD_INIT' ",
                       (ffmt::line() << "!! Computed time step =" << 10000.0).str(),
                       (ffmt::line() << "!! Minimum  time step =" << 20000 - 10001.0000001).str(),
                       (ffmt::line() << "!! Maximum  time step =" << 10001.0000001).str(), " !!! STOP COMPUTING !!!"});
    // Same frame as for the merging stops, with the routine's name as a second variable part.
    auto stop = [](const char* routine, const std::string& what) {
        return std::vector<std::string>{" !!", what, std::string(" !! in subroutine '") + routine + "' ",
                                        " !!! STOP COMPUTING !!!"};
    };
    EXPECT_NOISE_STOP(spm::average_period_init(1, vec({0}), 1.0, nave),
                      (stop("AVERAGE_PERIOD_INIT", (ffmt::line() << "!! Too few samples: N=" << 1).str())));
    EXPECT_NOISE_STOP(spm::average_period_init(3, vec({0, 1, 2}), 0.0, nave),
                      (stop("AVERAGE_PERIOD_INIT", (ffmt::line() << "!! Period not positive: PERIOD=" << 0.0).str())));
    // The steps are constant, so the uniformity check passes and the negative mean step is caught
    // by a check of its own.
    EXPECT_NOISE_STOP(
        spm::average_period_init(3, vec({2, 1, 0}), 1.0, nave),
        (stop("AVERAGE_PERIOD_INIT", (ffmt::line() << "!! Computed time step not positive =" << -1.0).str())));
    // A period of 2.5 on steps of 1 gives nave = 3, so nave + 1 = 4 entries are enough.
    auto ta = filled(4, 0.0), va = filled(4, 0.0);
    EXPECT_NOISE_STOP(
        (spm::average_period_init(3, vec({0, 1, 2}), 2.5, nave),
         spm::average_period(3, vec({0, 1, 2}), vec({1, 2, 3}), 2.5, nave, ta, va)),
        (stop("AVERAGE_PERIOD", (ffmt::line() << "!! Series shorter than one period: PERIOD=" << 2.5).str())));
    EXPECT_NOISE_STOP(spm::average_period(3, vec({0, 1, 2}), vec({1, 2, 3}), -1.0, 1, ta, va),
                      (stop("AVERAGE_PERIOD", (ffmt::line() << "!! Period not positive: PERIOD=" << -1.0).str())));
    EXPECT_NOISE_STOP(spm::average_period_remove(1, vec({0}), vec({0}), 1.0, 1, ta, va, va),
                      (stop("AVERAGE_PERIOD_REMOVE", (ffmt::line() << "!! Too few samples: N=" << 1).str())));
}

// ---- Binning by period -----------------------------------------------------------

namespace {

// Five periods of a sine, 100 samples a period, in column 1, its phase such
// that the second sample is the first of its value bin;
// column 2 is 3 col1 + 1, column 3 a constant.
struct binned_series {
    // Five periods of 100 steps plus the closing sample.
    int nt = 501;
    farray<double, 1> t;
    farray<double, 2> ts;
    binned_series() {
        t = times(nt, 0.0, 0.01);
        ts.allocate(nt, 3);
        for (int i = 1; i <= nt; ++i) {
            // The phase puts the first sample at sin(-0.03), just below zero, and the second at
            // about sin(0.033), just above it. Zero is a bin limit for an even number of equal
            // value intervals, so a bin is entered at sample 2.
            ts(i, 1) = std::sin(2 * pi * t(i) - 0.03);
            ts(i, 2) = 3.0 * ts(i, 1) + 1.0;
            ts(i, 3) = 2.5;
        }
    }
};

}  // namespace

TEST(NoiseBinning, CleanSinusoidBinnedAndRemoved) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    binned_series s;
    auto tout = filled(8, -5.0);
    farray<double, 2> vout;
    vout.allocate(8, 3);
    int nbinout = 0, nperbin = 0;
    double tperiod = 0.0;
    spm::bin_timeseries_1col(s.nt, 3, 1, s.t, s.ts, 8, nbinout, nperbin, tperiod, tout, vout);
    EXPECT_EQ(log.text(), "");
    ASSERT_EQ(nbinout, 8);
    // Counted from the second sample at 0.01, a fifth period would end at 5.01, past the last time
    // 5.0, so four are complete.
    EXPECT_EQ(nperbin, 4);
    EXPECT_NEAR(tperiod, 1.0, 1e-9);
    // The binning leaves its counts and period in module variables, and the removal stops unless
    // it is given the same three values. They must therefore be passed on unchanged, hence the
    // exact comparison of the period.
    EXPECT_EQ(spm::nbinout_binout, 8);
    EXPECT_EQ(spm::nperbin_binout, 4);
    EXPECT_EQ(spm::tperiod_binout, tperiod);
    // Value intervals of width 1/2 (up to the sampled extremes): bins 1..4
    // rising, 5..8 falling back down; their times in the rising or falling
    // half of the sine, increasing with the bin number.
    for (int b = 1; b <= 8; ++b) {
        // Folds the falling bins onto the value intervals of the rising ones: bin 5 maps to
        // interval 4, bin 8 to interval 1. Bin 6, for example, has interval 3 and must lie in
        // 0..0.5.
        const int iv = b <= 4 ? b : 9 - b;
        EXPECT_GE(vout(b, 1), -1.0 + 0.5 * (iv - 1) - 1e-3) << b;
        EXPECT_LE(vout(b, 1), -1.0 + 0.5 * iv + 1e-3) << b;
        // A mean over the same samples keeps a linear relation between columns, so the factor 3
        // and the offset 1 survive.
        EXPECT_NEAR(vout(b, 2), 3.0 * vout(b, 1) + 1.0, 1e-12);
        EXPECT_EQ(vout(b, 3), 2.5);
        // Has the sign of the derivative of column 1 at the bin's time, positive while the sine
        // rises.
        const double slope = std::cos(2 * pi * tout(b) - 0.03);
        EXPECT_GT(b <= 4 ? slope : -slope, 0.0) << b;
        if (b > 1) {
            EXPECT_GT(tout(b), tout(b - 1));
        }
    }
    EXPECT_LT(tout(8) - tout(1), 1.0);
    // Removal: the constant column leaves zero, the linear one three times
    // the binned column's fluctuation.
    farray<double, 2> fl;
    fl.allocate(s.nt, 3);
    spm::bin_timeseries_1col_remove(s.nt, 3, s.t, s.ts, nbinout, nperbin, tperiod, tout, vout, fl);
    for (int i = 1; i <= s.nt; ++i) {
        EXPECT_NEAR(fl(i, 3), 0.0, 1e-14) << i;
        // The offset 1 of column 2 is in both the series and its binned values and cancels in the
        // difference.
        EXPECT_NEAR(fl(i, 2), 3.0 * fl(i, 1), 1e-11) << i;
        // What remains of the binned column is bounded by the width of one value interval, 2 / 4 =
        // 0.5.
        EXPECT_LT(std::abs(fl(i, 1)), 0.5) << i;
    }
}

TEST(NoiseBinning, ConstantColumnFindsNoPeriod) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    binned_series s;
    auto tout = filled(4, -5.0);
    farray<double, 2> vout;
    vout.allocate(4, 3);
    int nbinout = -1, nperbin = -1;
    double tperiod = 0.0;
    // The third argument selects the column that defines the bins. A constant column has no rise
    // or fall, so no cycle can be counted.
    spm::bin_timeseries_1col(s.nt, 3, 3, s.t, s.ts, 4, nbinout, nperbin, tperiod, tout, vout);
    EXPECT_EQ(nbinout, 0);
    EXPECT_EQ(nperbin, 0);
    EXPECT_TRUE(std::isnan(tperiod));
    EXPECT_TRUE(std::isnan(spm::tperiod_binout));
    // With no bins found, the output times keep the value they were filled with.
    EXPECT_EQ(tout(1), -5.0);
    const std::vector<std::string> want = {
        " !! WARNING !!", " !! Some of the bins are empty in subroutine 'BIN_TIMESERIES_1COL' ", " !! WARNING !!",
        (ffmt::line() << "!! Fewer than two complete periods: NPERBIN=" << 0).str(),
        " !! Mean period not defined in subroutine 'BIN_TIMESERIES_1COL' "};
    EXPECT_EQ(log.lines(), want);
    // Two bins, one complete period: bins output, the period not a number.
    farray<double, 2> ts;
    ts.allocate(6, 1);
    // The values rise from 0 to 1 between samples 2 and 3 and again between 4 and 5, which
    // encloses exactly one full cycle.
    const std::vector<double> v = {0, 0, 1, 0, 1, 1};
    for (int i = 1; i <= 6; ++i) ts(i, 1) = v[i - 1];
    spm::bin_timeseries_1col(6, 1, 1, times(6, 0.0, 1.0), ts, 2, nbinout, nperbin, tperiod, tout, vout);
    EXPECT_EQ(nperbin, 1);
    EXPECT_GT(nbinout, 0);
    EXPECT_TRUE(std::isnan(tperiod));
    // The bin times depend on the mean period, so they are not a number either, although bins are
    // reported.
    EXPECT_TRUE(std::isnan(tout(1)));
}

TEST(NoiseBinningDeath, OddBinsNoIntervalAndNoDirection) {
    binned_series s;
    auto tout = filled(4, 0.0);
    farray<double, 2> vout;
    vout.allocate(4, 3);
    int nbinout = 0, nperbin = 0;
    double tperiod = 0.0;
    // Half of the bins take the rising and half the falling part of the cycle, so an odd number
    // cannot be split.
    EXPECT_NOISE_STOP(spm::bin_timeseries_1col(s.nt, 3, 1, s.t, s.ts, 3, nbinout, nperbin, tperiod, tout, vout),
                      {" !!", (ffmt::line() << "!! NBIN=" << 3 << " but should be even").str(),
                       " !! in subroutine 'BIN_TIMESERIES_1COL' ", " !!! STOP COMPUTING !!!"});
    // Zero is even and passes the first check, but leaves no interval to place a value in; the
    // search routine stops instead.
    EXPECT_NOISE_STOP(spm::bin_timeseries_1col(s.nt, 3, 1, s.t, s.ts, 0, nbinout, nperbin, tperiod, tout, vout),
                      {" !!", " !! Problem finding bin location", " !! in subroutine 'SEARCH_BIN_LOCATION' ",
                       " !!! STOP COMPUTING !!!"});
    // Comparisons with NaN are false, so the last sample shows neither a rise nor a fall. This
    // changes the shared series and therefore comes after the other two cases.
    s.ts(s.nt, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NOISE_STOP(spm::bin_timeseries_1col(s.nt, 3, 1, s.t, s.ts, 4, nbinout, nperbin, tperiod, tout, vout),
                      {" !!", " !! Failed to find UP or DOWN bin-type", " !! in subroutine 'SEARCH_BIN_LOCATION' ",
                       " !!! STOP COMPUTING !!!"});
}

TEST(NoiseBinningDeath, RemovalChecksTheBinnedData) {
    binned_series s;
    farray<double, 2> fl, vb;
    fl.allocate(s.nt, 3);
    vb.allocate(2, 3);
    const auto tb = vec({0.2, 0.7});
    // Writes the module variables directly, in place of a binning run, so each case can choose
    // what the removal compares its arguments with.
    auto set_state = [](int nb, int np, double tp) {
        spm::nbinout_binout = nb;
        spm::nperbin_binout = np;
        spm::tperiod_binout = tp;
    };
    // Only NPERBIN differs, 2 against 3, yet the message lists all three pairs.
    EXPECT_NOISE_STOP((set_state(2, 3, 1.0), spm::bin_timeseries_1col_remove(s.nt, 3, s.t, s.ts, 2, 2, 1.0, tb, vb, fl)),
                      {" !!", " !! Incompatibility of data NBINOUT, NPERBIN, or TPERIOD",
                       " !! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ",
                       (ffmt::line() << "!! NBINOUT=" << 2 << " * Initialized as=" << 2).str(),
                       (ffmt::line() << "!! NPERBIN=" << 2 << " * Initialized as=" << 3).str(),
                       (ffmt::line() << "!! TPERIOD=" << 1.0 << " * Initialized as=" << 1.0).str(),
                       " !! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ", " !!! STOP COMPUTING !!!"});
    // This is the state a binning with a single period leaves behind. NaN is not equal to itself,
    // so the removal refuses it even when the same value is handed back.
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NOISE_STOP((set_state(2, 1, qnan), spm::bin_timeseries_1col_remove(s.nt, 3, s.t, s.ts, 2, 1, qnan, tb, vb, fl)),
                      {" !!", " !! Incompatibility of data NBINOUT, NPERBIN, or TPERIOD",
                       " !! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ",
                       (ffmt::line() << "!! NBINOUT=" << 2 << " * Initialized as=" << 2).str(),
                       (ffmt::line() << "!! NPERBIN=" << 1 << " * Initialized as=" << 1).str(),
                       (ffmt::line() << "!! TPERIOD=" << qnan << " * Initialized as=" << qnan).str(),
                       " !! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ", " !!! STOP COMPUTING !!!"});
    // The state before any binning, given back as it is: no knots.
    EXPECT_NOISE_STOP((set_state(0, 0, 0.0), spm::bin_timeseries_1col_remove(s.nt, 3, s.t, s.ts, 0, 0, 0.0, tb, vb, fl)),
                      {" !!",
                       (ffmt::line() << "!! Too few knots NBINOUT*(NPERBIN+4)=" << 0LL
                                     << " for the spline of the binned period")
                           .str(),
                       " !! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ", " !!! STOP COMPUTING !!!"});
    // Two bins, one period: ten knots from 0.2 - 1 to 0.7 + 3; a sample at 10
    // lies beyond their extrapolation band.
    EXPECT_NOISE_STOP((set_state(2, 1, 1.0),
                       spm::bin_timeseries_1col_remove(2, 3, vec({0, 10}), s.ts, 2, 1, 1.0, tb, vb, fl)),
                      {"!!! One of XP interpolating values: XP= 0.0000000E+00 or XP= 0.1000000E+02",
                       "!!! too far outside of the interpolated data interval:", "!!! [-0.8000000E+00; 0.3700000E+01]",
                       "!!! in subroutine 'SPLINE_INTERP_ARRAY' ", "!!! STOP COMPUTING !!!"});
}

TEST(NoiseBinning, RemovalOfTenKnotsAndNoColumns) {
    // The three values must match the arguments of the calls below, or the removal stops.
    spm::nbinout_binout = 2;
    spm::nperbin_binout = 1;
    spm::tperiod_binout = 1.0;
    farray<double, 2> ts, vb, fl;
    ts.allocate(4, 1);
    vb.allocate(2, 1);
    fl.allocate(4, 1);
    // The value 9 differs from the expected zero and shows which entries a call has written.
    fl.fill(9.0);
    for (int i = 1; i <= 4; ++i) ts(i, 1) = 4.0;
    vb.fill(4.0);
    // The bins at 0.2 and 0.7 are repeated with shifts of -1 to 3 periods, 2 * (1 + 4) = 10 knots
    // from -0.8 to 3.7, so all four times lie inside the knots.
    const auto t = vec({-0.5, 0.5, 1.5, 3.0});
    spm::bin_timeseries_1col_remove(4, 1, t, ts, 2, 1, 1.0, vec({0.2, 0.7}), vb, fl);
    // A spline through equal values is constant, so 4 - 4 leaves exactly zero.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(fl(i, 1), 0.0);
    fl.fill(9.0);
    // With zero columns there is nothing to subtract, and the output must keep its fill value.
    spm::bin_timeseries_1col_remove(4, 0, t, ts, 2, 1, 1.0, vec({0.2, 0.7}), vb, fl);
    EXPECT_EQ(fl(1, 1), 9.0);
}
