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

// ---- Random series of a chosen length from a one-sided spectrum -----------

// Sizes kept by an init for its entry: the series length n2 = 2**m2, the
// sample count np of the period extended ip times (period t_periodp), the
// line counts of both, the reduced count nr with its line count, and the
// sample count n of the spectrum given to the init.
extern int n2_invt;
extern int m2_invt;
extern int np_invt;
extern int ip_invt;
extern int npsd2_invt;
extern int npsdp_invt;
extern double t_periodp_invt;
extern int nr_invt;
extern int npsdr_invt;
extern int n_invt;

// Init by time length: the series length n2 covering at least time_length.
void inv_rand_ext_t_spctrm_sr_init(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd,
                                   double time_length, int& n2);
// Init by time length and time step: as above after the sample count of the
// period has been reduced so that its step is not finer than time_step.
void inv_rand_ext_tdt_spctrm_sr_init(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd,
                                     double time_length, double time_step, int& n2);
// Entries after the inits: n2 samples of a random series of the spectrum.
void inv_rand_ext_t_spctrm_sr(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd, int n2,
                              farray<double, 1>& timets, farray<double, 1>& datats);
void inv_rand_ext_tdt_spctrm_sr(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd, int n2,
                                farray<double, 1>& timets, farray<double, 1>& datats);
// Entry by sample count: nts samples of a random series of the spectrum.
void inv_rand_ext_n_spctrm_sr(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd, int nts,
                              farray<double, 1>& timets, farray<double, 1>& datats);

}  // namespace fft_qx_vn_spectrum_inv_mod
