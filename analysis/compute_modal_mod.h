// Structural modal analysis over the operational points.
#pragma once

#include <complex>

#include "utils/utils/farray.h"

namespace compute_modal_mod {

// Marks the computation as running and announces it in the log.
void start_compute_modal();
// Structural modes of every point into result_data; sets
// quenmarglobals::error_flag on failure.
void compute_modal();
// Marks the analysis as finished: results may be drawn, the run switch is off.
void done_compute_modal();
// Allocates the structural modal result arrays anew, all zero.
void init_compute_modal();


// The eigen-solution store of one eigen-analysis, created anew: eigenvalues,
// eigenvectors and sort marks of npoints points of nd states, all zero, and
// the residuals, not cleared. Memory holds the eigenvectors of two
// computations, the one being computed and the one before, which the mode
// tracking compares; each computation's sorted eigenvectors go to the
// per-point store (keep_eigenvectors), where the writers read them.
void allocate_eigensolution_store(int nd, int npoints);
// Makes the eigenvectors in memory those of computations c - 1 and c (c
// itself alone for c = 1), keeping those of c - 1.
void eigenvector_window(int c);
// The sorted eigenvectors of computation c to the per-point store.
void keep_eigenvectors(int c);
// The eigenvectors of computation c, from memory or from the per-point store;
// false when neither holds them.
bool eigenvectors_of(int c, farray<std::complex<double>, 2>& v);
// The first n eigenvalues and the upper-left n x n block of the eigenvectors
// of point 1 of the store as a structural basis; sets its flag.
void store_structural_basis(int n, farray<std::complex<double>, 1>& basis_ceval,
                            farray<std::complex<double>, 2>& basis_cevecs, bool& basis_flag);

}  // namespace compute_modal_mod
