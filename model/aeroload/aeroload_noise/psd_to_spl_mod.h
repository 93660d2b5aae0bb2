// Levels of sound-pressure spectra on common frequency lines: integrated
// levels between two frequencies and fractional-octave band levels and
// densities, with their result files "spl_int.dat", "spl_oct.dat",
// "splA_oct.dat" and "psd_inoctb.dat" in the working directory while
// write_to_file_in_psd2spl is true.
#pragma once

#include "utils/utils/farray.h"

namespace psd_to_spl_mod {

// Whether the level routines write their result files.
extern bool write_to_file_in_psd2spl;

// Integrated level and A-weighted level of each of the n spectra psd(nf, n)
// between fmin and fmax (0 or below: no limit on that side).
void psd_to_splint(int nf, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, double fmin,
                   double fmax, farray<double, 1>& spl_int, farray<double, 1>& spla_int);

// Band levels and A-weighted band levels of each spectrum over the band
// table noct (selected anew for the whole module), rows 1 to nfoct of
// frqoct(nfoctmax), spl(nfoctmax, n), spla(nfoctmax, n).
void psd_to_sploct(int nfreq, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, int noct,
                   int nfoctmax, int& nfoct, farray<double, 1>& frqoct, farray<double, 2>& spl, farray<double, 2>& spla);
// Band-average PSD of each spectrum over the band table noct.
void psd_to_psdoct(int nfreq, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, int noct,
                   int nfoctmax, int& nfoct, farray<double, 1>& frqoct, farray<double, 2>& psdoct);

// Opens a result file of a fixed name in the working directory on a free
// unit, a regular file only; anything else stops the run naming the file
// and the routine.
int open_result_file(const char* file_name, const char* routine);

}  // namespace psd_to_spl_mod
