// Spectrum inversion of the noise tools: a split-radix FFT of its own,
// kept apart from the library transform on purpose (its butterfly order is
// part of the results of the random-phase series built on it).
#pragma once

#include "utils/utils/farray.h"

namespace fft_qx_vn_spectrum_inv_mod {

// In-place discrete Fourier transform of x + i y of length n = 2**m:
// itype +1 forward, scaled by 1/n; itype -1 backward, unscaled.
// n = 1, n other than 2**m or itype other than +/-1 stop the run.
void fft_splitradix(farray<double, 1>& x, farray<double, 1>& y, int n, int m, int itype);

}  // namespace fft_qx_vn_spectrum_inv_mod
