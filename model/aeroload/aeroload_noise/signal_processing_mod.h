// Signal processing of the aerodynamic noise code: moving-window and
// backward exponential low-pass filters, a uniform time vector, the envelope
// of extrema, the average of a periodic signal over its period and its
// removal, and the binning of a multi-column series by the rising and falling
// value of one column with the removal of the binned periodic part.
//
// Every procedure works on the caller's arrays, 1-based over the first n
// elements (two-dimensional ones with the sample or bin index first). Input
// that a procedure cannot use writes its lines to the log and ends the run
// with exit status 1.
#pragma once

#include <string_view>

#include "utils/utils/farray.h"

namespace signal_processing_mod {

// Mean sample step and fractional last grid interval of the last
// average_period_init, read by average_period.
extern double dt_ave_per;
extern double dn_ave_per;
// Output bins, complete periods and mean period of the last binning, read by
// bin_timeseries_1col_remove to check the binned data it is given.
extern int nbinout_binout;
extern int nperbin_binout;
extern double tperiod_binout;

// Symmetric moving window of 2 half_width + 1 taps; the first character of
// filter_type chooses it: S uniform, G Gaussian, T triangular. Taps that reach
// past an end of the signal take the centre sample.
void lowpass_filter(int n, const farray<double, 1>& signal, int half_width, std::string_view filter_type,
                    farray<double, 1>& filtered_signal);
// One-sided window over the current and filter_length past samples with
// exponentially decaying weights; filter_length 0 copies the signal.
void backward_exp_filter(int n, const farray<double, 1>& signal, int filter_length,
                         farray<double, 1>& filtered_signal);

// Uniform times with the first time and the span of ts; iflag is set to -1.
void correct_timestep(int n, const farray<double, 1>& ts, int& iflag, farray<double, 1>& tscor);

// Maxima (upper envelope) and minima (lower envelope) of a sampled signal,
// located between the interior samples on its natural spline.
void calc_envelope(int n, const farray<double, 1>& timet, const farray<double, 1>& sig, int& nenvlow,
                   farray<double, 1>& tenvlow, farray<double, 1>& envlow, int& nenvup, farray<double, 1>& tenvup,
                   farray<double, 1>& envup);

// Checks the constant sampling and fixes the averaging grid of one period:
// nave constant steps, then a closing interval of dn_ave_per steps.
void average_period_init(int n, const farray<double, 1>& timets, double period, int& nave);
// Mean waveform of one period over all whole periods of the series, on the
// grid t_ave(1..nave+1).
void average_period(int n, const farray<double, 1>& timets, const farray<double, 1>& ts, double period, int nave,
                    farray<double, 1>& t_ave, farray<double, 1>& ts_ave);
// The series minus its period average repeated period after period.
void average_period_remove(int n, const farray<double, 1>& timets, const farray<double, 1>& tseries, double period,
                           int nave, const farray<double, 1>& t_ave, const farray<double, 1>& ts_ave,
                           farray<double, 1>& tsfluct);

// Bins the samples 2..nt-1 by the value of column icol and its direction
// ("UP" rising, "DW" falling), counts the complete periods and measures the
// mean period; returns the bin means of every column and the bins' times
// within one period for the bins seen in complete periods.
void bin_timeseries_1col(int nt, int ncol, int icol, const farray<double, 1>& timets,
                         const farray<double, 2>& tseries, int nbin, int& nbinout, int& nperbin, double& tperiod,
                         farray<double, 1>& time_binout, farray<double, 2>& ts_binout);
// The series minus the binned period repeated over its time span; the binned
// data must be those of the last binning.
void bin_timeseries_1col_remove(int nt, int ncol, const farray<double, 1>& timets, const farray<double, 2>& tseries,
                                int nbinout, int nperbin, double tperiod, const farray<double, 1>& time_bin,
                                const farray<double, 2>& ts_bin, farray<double, 2>& tsfluct);

}  // namespace signal_processing_mod
