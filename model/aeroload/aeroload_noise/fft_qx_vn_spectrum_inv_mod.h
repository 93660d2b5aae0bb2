// Spectrum inversion of the noise tools: a split-radix FFT of its own,
// kept apart from the library transform on purpose (its butterfly order is
// part of the results of the random-phase series built on it).
#pragma once

#include <string>

#include "utils/utils/farray.h"

namespace fft_qx_vn_spectrum_inv_mod {

// In-place discrete Fourier transform of x + i y of length n = 2**m:
// itype +1 forward, scaled by 1/n; itype -1 backward, unscaled.
// n = 1, n other than 2**m or itype other than +/-1 stop the run.
void fft_splitradix(farray<double, 1>& x, farray<double, 1>& y, int n, int m, int itype);

// Number of one-sided spectrum lines of n samples.
void calc_npsd(int n, int& npsd);
// Stops the run unless npsd is the number of one-sided lines of n samples.
void check_npsd(int n, int npsd, const std::string& routine_name);
// Stops the run unless the first frequency is zero relative to the range.
void check_freq(int n, int npsd, const farray<double, 1>& freq, const std::string& routine_name);
// Period of the spectrum from its frequencies (mean of the periods of the
// lines), with a warning in the log when the frequency step is not constant.
void calc_tperiod(int n, int npsd, const farray<double, 1>& freq, double& t_period, const std::string& routine_name);
// A real series of nts samples from the npsd one-sided lines of a spectrum
// of n = 2**m samples: each line of magnitude sqrt(psd) and a random phase
// (the generator re-seeded with fixed seeds at every call), completed with
// Hermitian symmetry and transformed backward, unscaled.
void genrts_from_psd_randph_sr(int n, int npsd, int m, const farray<double, 1>& freq, const farray<double, 1>& psd,
                               int nts, farray<double, 1>& timets, farray<double, 1>& datats);

}  // namespace fft_qx_vn_spectrum_inv_mod
