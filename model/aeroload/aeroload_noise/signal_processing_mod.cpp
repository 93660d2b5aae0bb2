/*
 * Filters, averages and bins sampled signals held in 1-based arrays, writing each result into
 * arrays the caller has sized. The two low-pass filters, the time-step correction and the envelope
 * each stand alone. Period averaging runs in three calls: average_period_init checks the sampling
 * and leaves the step and last grid fraction in module variables, average_period builds the mean
 * waveform from them, and average_period_remove subtracts it. Binning runs in two:
 * bin_timeseries_1col stores its bin count, period count and mean period in module variables, and
 * bin_timeseries_1col_remove refuses data that differ from them. That shared state holds one
 * series at a time, so calls for different series must not be interleaved.
 */
#include "model/aeroload/aeroload_noise/signal_processing_mod.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_noise/interpolate_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace signal_processing_mod {

double dt_ave_per = 0.0;
double dn_ave_per = 0.0;
int nbinout_binout = 0;
int nperbin_binout = 0;
double tperiod_binout = 0.0;

// ---- Filters -------------------------------------------------------------------

void lowpass_filter(int n, const farray<double, 1>& signal, int half_width, std::string_view filter_type,
                    farray<double, 1>& filtered_signal) {
    // The half-width must be at least 1 in each of the three branches below, so 0 ends in the stop
    // just as a negative value does.
    const int hw = half_width;
    farray<double, 1> filter;
    filter.allocate(bnd{-hw, hw});
    // An empty filter type becomes a blank, which matches no branch and so leads to the stop
    // message instead of a read from an empty view.
    const char c = filter_type.empty() ? ' ' : filter_type.front();
    if ((c == 'S' || c == 's') && hw >= 1) {
        // Uniform taps, used as computed.
        const double w = 1.0 / static_cast<double>(2 * hw + 1);
        for (int j = -hw; j <= hw; ++j) filter(j) = w;
    } else {
        if ((c == 'G' || c == 'g') && hw >= 1) {
            filter(0) = 1.0;
            for (int j = 1; j <= hw; ++j) {
                const double q = static_cast<double>(j) / static_cast<double>(hw);
                // The outermost tap, q = 1, keeps exp(-2.25) = 0.105 of the centre weight. For hw
                // = 2 the raw taps are 0.105, 0.570, 1, 0.570, 0.105; their sum is 2.35, so the
                // centre weighs 0.425 after scaling.
                const double w = std::exp(-((q * q) * 2.25));
                filter(-j) = w;
                filter(j) = w;
            }
        } else if ((c == 'T' || c == 't') && hw >= 1) {
            filter(0) = 1.0;
            // Dividing by hw + 1 instead of hw keeps the outermost tap above zero. With hw = 2 the
            // raw taps are 1/3, 2/3, 1, 2/3, 1/3, which scale to 1/9, 2/9, 3/9, 2/9, 1/9.
            const double r = 1.0 / static_cast<double>(hw + 1);
            for (int j = 1; j <= hw; ++j) {
                const double w = 1.0 - static_cast<double>(j) * r;
                filter(-j) = w;
                filter(j) = w;
            }
        } else {
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!!",
                 ffmt::line() << "!!! Filter type: " << std::string(filter_type) << " not defined or",
                 ffmt::line() << "!!! negative filter 1/2-width: " << hw << " not possible",
                 ffmt::line() << "!!! in subroutine 'LOWPASS_FILTER' ", ffmt::line() << "!!! STOP COMPUTATION !!!"});
        }
        // Scaling the taps to a sum of 1 lets a constant signal through unchanged; the uniform
        // taps have that sum already, apart from rounding.
        double s = 0.0;
        for (int j = -hw; j <= hw; ++j) s = s + filter(j);
        for (int j = -hw; j <= hw; ++j) filter(j) = filter(j) / s;
    }
    // A tap that reaches past either end of the signal takes the centre
    // sample; this also holds for signals shorter than the window.
    for (int i = 1; i <= n; ++i) {
        // With three uniform taps, output 1 is (2 signal(1) + signal(2)) / 3. The output needs its
        // own array: later windows reach back to earlier samples, which would already be
        // overwritten if both were the same.
        double acc = 0.0;
        for (int j = -hw; j <= hw; ++j) {
            const int k = i + j;
            acc = acc + filter(j) * (k >= 1 && k <= n ? signal(k) : signal(i));
        }
        filtered_signal(i) = acc;
    }
}

void backward_exp_filter(int n, const farray<double, 1>& signal, int filter_length,
                         farray<double, 1>& filtered_signal) {
    const int l = filter_length;
    if (l == 0) {
        for (int i = 1; i <= n; ++i) filtered_signal(i) = signal(i);
        return;
    }
    if (l < 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!!!",
                                         ffmt::line() << "!!! Negative filter length: " << l << " not possible",
                                         ffmt::line() << "!!! in subroutine 'BACKWARD_EXP_FILTER' ",
                                         ffmt::line() << "!!! STOP COMPUTATION !!!"});
    // The start of the window reads samples up to filter_length + 1.
    if (n < l + 1)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!!",
             ffmt::line() << "!!! Number of samples: " << n << " shorter than filter length + 1: " << l + 1,
             ffmt::line() << "!!! in subroutine 'BACKWARD_EXP_FILTER' ", ffmt::line() << "!!! STOP COMPUTATION !!!"});
    farray<double, 1> filter;
    filter.allocate(bnd{0, l});
    filter(0) = 1.0;
    // The oldest lag, j = l, keeps exp(-4) = 0.018 of the current sample's weight whatever the
    // length. For l = 4 the raw weights are 1, 0.368, 0.135, 0.050, 0.018, and the current sample
    // weighs 0.636 after scaling.
    for (int j = 1; j <= l; ++j) filter(j) = std::exp(-((4.0 * static_cast<double>(j)) / static_cast<double>(l)));
    double s = 0.0;
    for (int j = 0; j <= l; ++j) s = s + filter(j);
    for (int j = 0; j <= l; ++j) filter(j) = filter(j) / s;
    // Before the first sample the lags read the signal forwards from its start.
    for (int i = 1; i <= l; ++i) {
        double acc = 0.0;
        for (int j = 0; j <= i - 1; ++j) acc = acc + filter(j) * signal(i - j);
        // Lags that would land before sample 1 read signal(j + 1) instead. For l = 2 and i = 2,
        // lags 0 and 1 take samples 2 and 1, and lag 2 takes sample 3. The first l outputs
        // therefore depend on later samples too.
        for (int j = i; j <= l; ++j) acc = acc + filter(j) * signal(j + 1);
        filtered_signal(i) = acc;
    }
    // From here the whole window lies inside the signal; the lowest index read is i - l = 1.
    for (int i = l + 1; i <= n; ++i) {
        double acc = 0.0;
        for (int j = 0; j <= l; ++j) acc = acc + filter(j) * signal(i - j);
        filtered_signal(i) = acc;
    }
}

// ---- Time vector and envelope --------------------------------------------------

void correct_timestep(int n, const farray<double, 1>& ts, int& iflag, farray<double, 1>& tscor) {
    iflag = -1;
    if (n < 1) return;
    // The step is the mean over the whole span, so times 0, 0.9, 2.1, 3.0 become 0, 1, 2, 3. For n
    // = 1 the quotient is 0/0, but the loop that would use it does not run.
    const double dtm = (ts(n) - ts(1)) / static_cast<double>(n - 1);
    tscor(1) = ts(1);
    // Multiplying the step by j, rather than adding it up, keeps rounding errors from growing
    // along the vector.
    for (int j = 1; j <= n - 1; ++j) tscor(j + 1) = static_cast<double>(j) * dtm + ts(1);
}

// Fits a spline through the samples, looks for intervals between interior samples where its slope
// changes sign, and narrows each one by bisection. At most n - 3 intervals are examined, so that
// much room suffices in each output array. Extrema in the first and last intervals are not looked
// for.
void calc_envelope(int n, const farray<double, 1>& timet, const farray<double, 1>& sig, int& nenvlow,
                   farray<double, 1>& tenvlow, farray<double, 1>& envlow, int& nenvup, farray<double, 1>& tenvup,
                   farray<double, 1>& envup) {
    if (n < 2)
        noise_annex_mod::stop_computing({"!!! Number of table points N =" + ffmt::i(n, 4) + " must be at least 2",
                                         "!!! in subroutine 'CALC_ENVELOPE' ", "!!! STOP COMPUTING !!!"});
    farray<double, 1> y2;
    y2.allocate(n);
    interpolate_mod::spline_init(n, timet, sig, y2);
    // The counts are cleared before the early return, so a two-sample signal reports empty
    // envelopes.
    nenvlow = 0;
    nenvup = 0;
    if (n < 3) return;
    // The last argument of spline_interp chooses the result: 1 for the slope, as here, and 0 for
    // the value, as used further down.
    auto slope = [&](double t) {
        double v = 0.0;
        interpolate_mod::spline_interp(n, timet, sig, y2, t, v, 1);
        return v;
    };
    double tsp = 0.0, prev = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        // The previous sample's slope is carried over, so each sample needs one evaluation; sample
        // 2 only supplies the first one.
        if (i > 2) prev = tsp;
        tsp = slope(timet(i));
        if (i == 2) continue;
        // A sign change of the slope, or a slope reaching zero at this sample.
        if (prev == 0.0 || !(prev * tsp <= 0.0)) continue;
        // The slope at the left sample is not zero here. A zero slope at a sample is taken by the
        // interval ending there and skipped by the one starting there, so the same extremum is not
        // entered twice. A rising left side means a maximum.
        const bool maximum = prev > 0.0;
        double left = timet(i - 1), right = timet(i), sl = prev;
        // Four halvings cut the interval to 1/16, so the midpoint taken afterwards is within 1/32
        // of a sample step of the bracketed crossing.
        for (int step = 1; step <= 4; ++step) {
            const double mid = (left + right) * 0.5;
            const double sm = slope(mid);
            if (!(sl * sm <= 0.0)) {
                left = mid;
                // The slope kept is the one at the left end, so it moves along with it. When the
                // right end moves instead, the bracket still starts with the old slope.
                sl = sm;
            } else {
                right = mid;
            }
        }
        const double te = (left + right) * 0.5;
        double ve = 0.0;
        interpolate_mod::spline_interp(n, timet, sig, y2, te, ve, 0);
        if (maximum) {
            nenvup = nenvup + 1;
            tenvup(nenvup) = te;
            envup(nenvup) = ve;
        } else {
            nenvlow = nenvlow + 1;
            tenvlow(nenvlow) = te;
            envlow(nenvlow) = ve;
        }
    }
}

// ---- Period averaging ----------------------------------------------------------

namespace {

[[noreturn]] void stop_average(const char* routine, const std::string& what) {
    noise_annex_mod::stop_computing({ffmt::line() << "!!", what,
                                     ffmt::line() << "!! in subroutine '" << routine << "' ",
                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// A series needs two samples and a positive period.
void check_series(const char* routine, int n, double period) {
    // Both limits protect later divisions: the mean step divides by n - 1, and the period sets the
    // grid length. The negated test for the period also rejects a value that is not a number.
    if (n < 2) stop_average(routine, ffmt::line() << "!! Too few samples: N=" << n);
    if (!(period > 0.0)) stop_average(routine, ffmt::line() << "!! Period not positive: PERIOD=" << period);
}

}  // namespace

// Must run before average_period, which reads the step and the fraction stored here. The caller
// then needs room for nave + 1 points in the grid and waveform arrays.
void average_period_init(int n, const farray<double, 1>& timets, double period, int& nave) {
    check_series("AVERAGE_PERIOD_INIT", n, period);
    double sum = 0.0;
    for (int i = 1; i <= n - 1; ++i) sum = sum + (timets(i + 1) - timets(i));
    const double dt = sum / static_cast<double>(n - 1);
    dt_ave_per = dt;
    if (!(dt > 0.0))
        stop_average("AVERAGE_PERIOD_INIT", ffmt::line() << "!! Computed time step not positive =" << dt);
    // The largest deviation from the mean step decides, with a relative tolerance of 1e-4; the
    // minimum and maximum serve only the message.
    double dev = 0.0, dmin = timets(2) - timets(1), dmax = dmin;
    for (int i = 1; i <= n - 1; ++i) {
        const double d = timets(i + 1) - timets(i);
        dev = std::max(dev, std::abs(d - dt));
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    if (dev / dt > 1.0e-4)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! Time step between two samples not constant",
                                         ffmt::line() << "!! in subroutine 'AVERAGE_PERIOD_INIT' ",
                                         ffmt::line() << "!! Computed time step =" << dt,
                                         ffmt::line() << "!! Minimum  time step =" << dmin,
                                         ffmt::line() << "!! Maximum  time step =" << dmax,
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The truncated quotient gives the whole steps in a period. With a period of 1.0 and a step of
    // 0.3, r = 3.33, k = 3, nave = 4 and the fraction is 0.33, which gives the grid 0, 0.3, 0.6,
    // 0.9, 1.0.
    const double r = period / dt;
    const int k = static_cast<int>(r);
    nave = k + 1;
    dn_ave_per = r - static_cast<double>(k);
}

void average_period(int n, const farray<double, 1>& timets, const farray<double, 1>& ts, double period, int nave,
                    farray<double, 1>& t_ave, farray<double, 1>& ts_ave) {
    check_series("AVERAGE_PERIOD", n, period);
    const int f0 = 0;
    farray<double, 1> y2ts, tta, tsa;
    y2ts.allocate(n);
    tta.allocate(nave + 1);
    tsa.allocate(nave + 1);
    interpolate_mod::spline_init(n, timets, ts, y2ts);
    for (int j = 1; j <= nave; ++j) t_ave(j) = static_cast<double>(j - 1) * dt_ave_per;
    // The closing point lies exactly one period after the first: k whole steps plus the fraction r
    // - k of a step. If the period is a whole number of steps, the fraction is 0 and this point
    // repeats the one before.
    t_ave(nave + 1) = t_ave(nave) + dt_ave_per * dn_ave_per;
    for (int j = 1; j <= nave + 1; ++j) ts_ave(j) = 0.0;
    int nper = 0;
    // A period is used only if its end does not pass the last sample, so the spline is not
    // evaluated beyond the data. A series from 0 to 2.5 with period 1 gives nper = 2; the
    // remaining half period is left out of the mean.
    for (int k = 0;; ++k) {
        if (static_cast<double>(k + 1) * period + timets(1) > timets(n)) {
            nper = k;
            break;
        }
        // Moves the grid so that its first point falls on the start of period k.
        const double s = (static_cast<double>(k) * period + timets(1)) - t_ave(1);
        for (int j = 1; j <= nave + 1; ++j) tta(j) = t_ave(j) + s;
        interpolate_mod::spline_interp_array(n, timets, ts, y2ts, nave + 1, tta, tsa, f0);
        for (int j = 1; j <= nave + 1; ++j) ts_ave(j) = ts_ave(j) + tsa(j);
    }
    if (nper == 0)
        stop_average("AVERAGE_PERIOD", ffmt::line() << "!! Series shorter than one period: PERIOD=" << period);
    const double rk = 1.0 / static_cast<double>(nper);
    for (int j = 1; j <= nave + 1; ++j) ts_ave(j) = ts_ave(j) * rk;
}

// Walks through the series one period at a time, lays the mean waveform over each and subtracts
// its spline value at every sample. Unlike the averaging, it also handles the incomplete period at
// the end, so all n samples are written.
void average_period_remove(int n, const farray<double, 1>& timets, const farray<double, 1>& tseries, double period,
                           int nave, const farray<double, 1>& t_ave, const farray<double, 1>& ts_ave,
                           farray<double, 1>& tsfluct) {
    check_series("AVERAGE_PERIOD_REMOVE", n, period);
    const int f0 = 0;
    farray<double, 1> tta, y2ta, tchunk, pchunk;
    tta.allocate(nave + 1);
    y2ta.allocate(nave + 1);
    // The sample times of one period and the periodic part there.
    tchunk.allocate(n);
    pchunk.allocate(n);
    // A period that is a whole number of steps closes its grid with a point
    // on the one before it; the spline then ends at that point.
    int nknots = nave + 1;
    // Two knots at the same time would give the spline an interval of zero length. With a period
    // of four steps, nave is 5 and points 5 and 6 coincide; dropping the sixth still leaves the
    // knots spanning the whole period.
    if (nave >= 2 && !(t_ave(nave + 1) - t_ave(nave) > 1.0e-8 * (t_ave(2) - t_ave(1)))) nknots = nave;
    int last = 0;
    for (int k = 0;; ++k) {
        const double tstart = static_cast<double>(k) * period + timets(1);
        const double tend = static_cast<double>(k + 1) * period + timets(1);
        // Each pass takes at least one sample, so the loop reaches n. A sample exactly on a
        // period's end belongs to the period it closes: with period 1 and step 0.25 from time 0,
        // the first pass takes five samples and the second takes four.
        const int first = last + 1;
        int end = first;
        while (end < n && !(timets(end + 1) > tend)) ++end;
        for (int j = 1; j <= nave + 1; ++j) tta(j) = t_ave(j) + (tstart - t_ave(1));
        // The knots now stand at absolute times, so the spline is prepared again for each period.
        interpolate_mod::spline_init(nknots, tta, ts_ave, y2ta);
        const int np = end - first + 1;
        // The sample times are copied to the front of a work array because the interpolation call
        // is given a count but no starting index.
        for (int i = 1; i <= np; ++i) tchunk(i) = timets(first + i - 1);
        interpolate_mod::spline_interp_array(nknots, tta, ts_ave, y2ta, np, tchunk, pchunk, f0);
        for (int i = first; i <= end; ++i) tsfluct(i) = tseries(i) - pchunk(i - first + 1);
        last = end;
        if (last == n) break;
    }
}

// ---- Binning by period ---------------------------------------------------------

namespace {

[[noreturn]] void stop_bin_search(const char* what) {
    noise_annex_mod::stop_computing({ffmt::line() << "!!", ffmt::line() << what,
                                     ffmt::line() << "!! in subroutine 'SEARCH_BIN_LOCATION' ",
                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Bin of one sample: its value interval, numbered upwards when the signal
// rises there ("UP") and downwards from nbin when it falls ("DW").
void search_bin_location(int nhalf, const farray<double, 1>& bin_bound, double xval, double xnext, double xprev,
                         int& ib, std::string& up_dw) {
    // The relative margin is needed because the top bound is computed as nhalf * dx + vmin and can
    // round to just below the largest value. A value on a bound shared by two intervals goes to
    // the lower one, since the search stops at the first match.
    int iv = 0;
    for (int i = 1; i <= nhalf; ++i) {
        // Values just outside the outer bounds (by a relative 1e-8) belong to
        // the outer intervals.
        if ((bin_bound(i) <= xval && xval <= bin_bound(i + 1)) ||
            (i == 1 && xval < bin_bound(1) && std::abs(xval / (xval - bin_bound(1))) > 1.0e8) ||
            (i == nhalf && xval > bin_bound(nhalf + 1) && std::abs(xval / (xval - bin_bound(nhalf + 1))) > 1.0e8)) {
            iv = i;
            break;
        }
    }
    if (iv == 0) stop_bin_search("!! Problem finding bin location");
    const int nbin = 2 * nhalf;
    // A steady run decides first, and a flat one counts as rising. At a peak or trough the larger
    // neighbouring change decides, and a tie goes to the change before it: for 1, 5, 4 the peak is
    // UP, and for 5, 1, 2 the trough is DW.
    bool up;
    if (xprev <= xval && xval <= xnext)
        up = true;
    else if (xprev >= xval && xval >= xnext)
        up = false;
    else if (xval >= xnext && xval >= xprev)
        up = std::abs(xval - xprev) >= std::abs(xval - xnext);
    else if (xval <= xnext && xval <= xprev)
        up = !(std::abs(xval - xprev) >= std::abs(xval - xnext));
    else
        stop_bin_search("!! Failed to find UP or DOWN bin-type");
    up_dw = up ? "UP" : "DW";
    // Numbering the falling bins backwards makes the bins follow one cycle from bottom to top and
    // back. With nbin = 8, rising intervals 1 to 4 are bins 1 to 4, falling interval 4 is bin 5
    // and falling interval 1 is bin 8.
    ib = up ? iv : nbin - iv + 1;
}

}  // namespace

// Goes over the samples twice with the same classification. The first pass sums the column values
// per bin and counts the periods, which sizes the arrays of the second; the second sums sample
// times per bin and period. From these come the mean period and each bin's time folded into the
// first period.
void bin_timeseries_1col(int nt, int ncol, int icol, const farray<double, 1>& timets,
                         const farray<double, 2>& tseries, int nbin, int& nbinout, int& nperbin, double& tperiod,
                         farray<double, 1>& time_binout, farray<double, 2>& ts_binout) {
    if (nbin % 2 == 1)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! NBIN=" << nbin << " but should be even",
                                         ffmt::line() << "!! in subroutine 'BIN_TIMESERIES_1COL' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    const int nhalf = nbin / 2;
    farray<double, 1> bin_bound;
    farray<int, 1> bin_count;
    bin_bound.allocate(nhalf + 1);
    bin_count.allocate(nbin);
    double vmin = DBL_MAX, vmax = -DBL_MAX;
    // The first and last samples are left out because the direction test needs a neighbour on both
    // sides. The range is taken over the same samples that are binned, so each of them falls
    // within the bounds.
    for (int i = 2; i <= nt - 1; ++i) {
        vmin = std::min(vmin, tseries(i, icol));
        vmax = std::max(vmax, tseries(i, icol));
    }
    // Half the bins share the value range, as each interval serves both directions. Values from 0
    // to 8 with nbin = 8 give dx = 2 and the bounds 0, 2, 4, 6, 8.
    const double dx = (vmax - vmin) / static_cast<double>(nhalf);
    for (int k = 1; k <= nhalf + 1; ++k) bin_bound(k) = static_cast<double>(k - 1) * dx + vmin;
    for (int b = 1; b <= nbin; ++b) bin_count(b) = 0;
    nperbin = 0;
    farray<double, 2> ts_bin;
    ts_bin.allocate(nbin, ncol);

    // The start sample's bin and direction; a period ends when the signal,
    // having left that bin, returns to it in the same direction.
    int ib = 0, ib_0 = 0;
    std::string up_dw, up_dw_0;
    bool wait_newper = false;
    // Leaves the sample's bin in ib and returns true when the sample starts a new period. Sample 2
    // resets the state, so both passes must begin there and go through the samples in order to
    // find the same periods.
    auto place = [&](int i) {
        search_bin_location(nhalf, bin_bound, tseries(i, icol), tseries(i + 1, icol), tseries(i - 1, icol), ib,
                            up_dw);
        if (i == 2) {
            ib_0 = ib;
            up_dw_0 = up_dw;
            wait_newper = false;
            return false;
        }
        // Leaving the start bin arms the test; without this, consecutive samples within the start
        // bin would each count as a period.
        if (!wait_newper && ib != ib_0) wait_newper = true;
        if (wait_newper && ib == ib_0 && up_dw == up_dw_0) {
            wait_newper = false;
            return true;
        }
        return false;
    };

    for (int i = 2; i <= nt - 1; ++i) {
        if (place(i)) nperbin = nperbin + 1;
        bin_count(ib) = bin_count(ib) + 1;
        for (int c = 1; c <= ncol; ++c) ts_bin(ib, c) = ts_bin(ib, c) + tseries(i, c);
    }
    for (int b = 1; b <= nbin; ++b)
        if (bin_count(b) > 0)
            for (int c = 1; c <= ncol; ++c) ts_bin(b, c) = ts_bin(b, c) / static_cast<double>(bin_count(b));
    if (nbin >= 1 && *std::min_element(bin_count.begin(), bin_count.end()) == 0)
        noise_annex_mod::log_lines(
            {ffmt::line() << "!! WARNING !!",
             ffmt::line() << "!! Some of the bins are empty in subroutine 'BIN_TIMESERIES_1COL' "});
    // The mean period needs two complete periods; with fewer it is not a number.
    if (nperbin < 2)
        noise_annex_mod::log_lines(
            {ffmt::line() << "!! WARNING !!", ffmt::line() << "!! Fewer than two complete periods: NPERBIN=" << nperbin,
             ffmt::line() << "!! Mean period not defined in subroutine 'BIN_TIMESERIES_1COL' "});

    // Per bin and period (-1 folded, 0 before the first period, nperbin + 1
    // after the last complete one): sample counts and time sums.
    farray<int, 2> bin_count_time, bin_count_period;
    farray<int, 1> bin_count_tbin0;
    farray<double, 2> ts_bin_time, period_bin;
    farray<double, 1> tbin0_bin;
    bin_count_time.allocate(nbin, bnd{-1, nperbin + 1});
    bin_count_period.allocate(nbin, nperbin);
    bin_count_tbin0.allocate(nperbin);
    ts_bin_time.allocate(nbin, bnd{-1, nperbin + 1});
    period_bin.allocate(nbin, nperbin);
    tbin0_bin.allocate(nperbin);

    // The sample that completes a period is itself the first of the next, so the finished column
    // is evaluated before iper advances and the sample is added.
    int iper = 1;
    for (int i = 2; i <= nt - 1; ++i) {
        if (place(i)) {
            for (int b = 1; b <= nbin; ++b) {
                if (bin_count_time(b, iper) > 0) {
                    // The sums turn into means before the next loop compares them with the
                    // previous period, whose column was converted when that period ended.
                    ts_bin_time(b, iper) = ts_bin_time(b, iper) / static_cast<double>(bin_count_time(b, iper));
                    if (b == ib_0) {
                        bin_count_tbin0(iper) = bin_count_tbin0(iper) + 1;
                        tbin0_bin(iper) = ts_bin_time(b, iper);
                    }
                }
            }
            for (int b = 1; b <= nbin; ++b) {
                // A bin missing from either of two neighbouring periods gives no estimate. Period
                // 1 gives none at all, as nothing is stored in column 0. Mean times of 0.30 and
                // 1.31 in successive periods count as a period of 1.01.
                if (bin_count_time(b, iper) > 0 && bin_count_time(b, iper - 1) > 0) {
                    bin_count_period(b, iper) = bin_count_period(b, iper) + 1;
                    period_bin(b, iper) = (period_bin(b, iper) + ts_bin_time(b, iper)) - ts_bin_time(b, iper - 1);
                }
            }
            iper = iper + 1;
        }
        bin_count_time(ib, iper) = bin_count_time(ib, iper) + 1;
        ts_bin_time(ib, iper) = ts_bin_time(ib, iper) + timets(i);
    }

    int count = 0;
    tperiod = 0.0;
    for (int p = 1; p <= nperbin; ++p)
        for (int b = 1; b <= nbin; ++b)
            if (bin_count_period(b, p) > 0) {
                count = count + 1;
                period_bin(b, p) = period_bin(b, p) / static_cast<double>(bin_count_period(b, p));
                tperiod = tperiod + period_bin(b, p);
            }
    // All estimates weigh the same, whichever bin or period they come from. With no estimate this
    // is 0/0, the undefined period announced in the warning.
    tperiod = tperiod / static_cast<double>(count);
    int m = 0;
    double s = 0.0;
    for (int p = 1; p <= nperbin; ++p)
        if (bin_count_tbin0(p) > 0) {
            m = m + 1;
            tbin0_bin(p) = tbin0_bin(p) / static_cast<double>(bin_count_tbin0(p));
            // Each start-bin time is moved back to the first period before averaging. With a
            // period of 1, the times 0.10, 1.12 and 2.08 become 0.10, 0.12 and 0.08, and their
            // mean is 0.10.
            s = (s + tbin0_bin(p)) - static_cast<double>(p - 1) * tperiod;
        }
    const double tbin0 = s / static_cast<double>(m);

    // Fold every bin's mean time back into the first period; bins below the
    // start bin are reached at the end of a period and go back one more.
    for (int b = 1; b <= nbin; ++b) {
        bin_count_time(b, -1) = 0;
        ts_bin_time(b, -1) = 0.0;
    }
    for (int p = 1; p <= nperbin; ++p)
        for (int b = 1; b <= nbin; ++b) {
            // With start bin 3 of 8, a period runs through bins 3 to 8 and then 1 and 2. Taking
            // one more period off bins 1 and 2 places them before bin 3, so the times rise with
            // the bin number when the signal passes the bins in order.
            const double shift = b < ib_0 ? tperiod * static_cast<double>(p) : tperiod * static_cast<double>(p - 1);
            if (bin_count_time(b, p) > 0) {
                bin_count_time(b, -1) = bin_count_time(b, -1) + 1;
                ts_bin_time(b, -1) = (ts_bin_time(b, -1) + ts_bin_time(b, p)) - shift;
            }
        }
    for (int b = 1; b <= nbin; ++b)
        if (bin_count_time(b, -1) > 0)
            ts_bin_time(b, -1) = ts_bin_time(b, -1) / static_cast<double>(bin_count_time(b, -1));

    nbinout = 0;
    for (int b = 1; b <= nbin; ++b)
        if (bin_count_time(b, -1) > 0) {
            nbinout = nbinout + 1;
            // Puts the start bin at tbin0 and keeps the other bins at their distance from it. Bins
            // without samples in complete periods are skipped, so output index and bin number can
            // differ.
            time_binout(nbinout) = (tbin0 - ts_bin_time(ib_0, -1)) + ts_bin_time(b, -1);
            // These means include every binned sample, also those after the last complete period,
            // whereas the bin times come from complete periods only.
            for (int c = 1; c <= ncol; ++c) ts_binout(nbinout, c) = ts_bin(b, c);
        }
    nbinout_binout = nbinout;
    nperbin_binout = nperbin;
    tperiod_binout = tperiod;
}

void bin_timeseries_1col_remove(int nt, int ncol, const farray<double, 1>& timets, const farray<double, 2>& tseries,
                                int nbinout, int nperbin, double tperiod, const farray<double, 1>& time_bin,
                                const farray<double, 2>& ts_bin, farray<double, 2>& tsfluct) {
    // The period is compared exactly, so it must be passed on just as it was returned. An
    // undefined period does not equal even itself and therefore also stops here.
    if (nbinout != nbinout_binout || nperbin != nperbin_binout || !(tperiod == tperiod_binout))
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!", ffmt::line() << "!! Incompatibility of data NBINOUT, NPERBIN, or TPERIOD",
             ffmt::line() << "!! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ",
             ffmt::line() << "!! NBINOUT=" << nbinout << " * Initialized as=" << nbinout_binout,
             ffmt::line() << "!! NPERBIN=" << nperbin << " * Initialized as=" << nperbin_binout,
             ffmt::line() << "!! TPERIOD=" << tperiod << " * Initialized as=" << tperiod_binout,
             ffmt::line() << "!! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ",
             ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The product is formed in 64 bits so that it cannot overflow before the check. Eight output
    // bins and three periods give 8 * 7 = 56 knots; no output bins give none and stop below.
    const long long nknots = static_cast<long long>(nbinout) * (static_cast<long long>(nperbin) + 4);
    if (nknots < 2)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! Too few knots NBINOUT*(NPERBIN+4)=" << nknots
                                                      << " for the spline of the binned period",
                                         ffmt::line() << "!! in subroutine 'BIN_TIMESERIES_1COL_REMOVE' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The binned period repeated for the offsets -1 .. nperbin + 2 periods; the
    // entry of bin ib in copy p is knot (p + 1) nbinout + ib.
    const int nk = static_cast<int>(nknots);
    farray<double, 1> time_bin_all, ts_bin_all, y2, tsint;
    time_bin_all.allocate(nk);
    ts_bin_all.allocate(nk);
    y2.allocate(nk);
    // Offsets 0 to nperbin - 1 stand for the complete periods; the extra copies on both sides give
    // the spline knots around the samples before and after them.
    for (int p = -1; p <= nperbin + 2; ++p)
        for (int ib = 1; ib <= nbinout; ++ib)
            time_bin_all((p + 1) * nbinout + ib) = time_bin(ib) + static_cast<double>(p) * tperiod;
    tsint.allocate(nt);
    // The knot times are the same for each column, so only the values and the spline are renewed.
    // The subtraction covers samples 1 and nt as well, which the binning itself left out.
    for (int c = 1; c <= ncol; ++c) {
        for (int p = -1; p <= nperbin + 2; ++p)
            for (int ib = 1; ib <= nbinout; ++ib) ts_bin_all((p + 1) * nbinout + ib) = ts_bin(ib, c);
        interpolate_mod::spline_init(nk, time_bin_all, ts_bin_all, y2);
        interpolate_mod::spline_interp_array(nk, time_bin_all, ts_bin_all, y2, nt, timets, tsint, 0);
        for (int i = 1; i <= nt; ++i) tsfluct(i, c) = tseries(i, c) - tsint(i);
    }
}

}  // namespace signal_processing_mod
