// Levels of sound-pressure spectra on common frequency lines: integrated
// levels between two frequencies, with their result file "spl_int.dat" in
// the working directory while write_to_file_in_psd2spl is true.
#pragma once

#include "utils/utils/farray.h"

namespace psd_to_spl_mod {

// Whether the level routines write their result files.
extern bool write_to_file_in_psd2spl;

// Integrated level and A-weighted level of each of the n spectra psd(nf, n)
// between fmin and fmax (0 or below: no limit on that side).
void psd_to_splint(int nf, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, double fmin,
                   double fmax, farray<double, 1>& spl_int, farray<double, 1>& spla_int);

// Opens a result file of a fixed name in the working directory on a free
// unit, a regular file only; anything else stops the run naming the file
// and the routine.
int open_result_file(const char* file_name, const char* routine);

}  // namespace psd_to_spl_mod
