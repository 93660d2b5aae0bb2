// Sparse direct solution of one linear system A x = b behind the routine
// interface of a two-call sparse solver: PARDISOINIT gives the parameters
// their defaults, PARDISO analyses the pattern of A (phase 11) and then, as
// often as wanted on the same handle, factorises the current values and
// solves (phase 23), reusing the analysis.
//
// Two matrix types:
//   2  real symmetric positive definite: the upper triangle of A in one-based
//      compressed rows, each row's columns ascending (so the diagonal comes
//      first; a repeated column follows its first occurrence). Factorised by a Cholesky factorisation with a fill-reducing
//      ordering.
//  11  real unsymmetric: the whole of A in one-based compressed rows, the
//      columns of a row in any order. Factorised by LU with partial pivoting
//      and a fill-reducing ordering.
// Compressed rows: row i (1..n) holds the entries ia(i) .. ia(i+1)-1 of a and
// ja, with ia(1) = 1; ja(k) is the column of a(k). A column repeated within a
// row stands for the sum of its values.
//
// Calls are restricted to one matrix per handle and one right-hand side:
// maxfct = 1, mnum = 1, nrhs = 1; no permutation of the caller's (perm is not
// read). Integers are 32 bit, every argument is passed by address; iparm(k)
// below is iparm[k - 1].
//
// The handle: the caller sets its 64 slots to zero before the first call; the
// layer keeps its state (the pattern as analysed and the symbolic
// factorisation) behind it until the process ends or a new phase 11 on the
// same handle replaces it.
#pragma once

#include <array>

namespace pardiso_layer {

// The 64 slots of a solver handle; all zero before the first analysis.
using pardiso_handle = std::array<void*, 64>;

// Matrix types.
constexpr int mtype_real_spd = 2;
constexpr int mtype_real_unsymmetric = 11;

// Phases.
constexpr int phase_analysis = 11;
constexpr int phase_factorise_solve = 23;

// Error codes of PARDISO: 0 on success, otherwise one code per cause.
constexpr int error_none = 0;
// Invalid input: an argument outside what is described here (maxfct, mnum or
// nrhs not 1, an unknown matrix type or phase, n < 1, a missing array), a
// broken row structure (ia(1) not 1, ia decreasing), a column outside 1..n,
// for type 2 an entry below the diagonal or columns out of ascending order;
// at phase 23 a matrix type or order other than the analysed one, or (when
// iparm(27) = 1) ia or ja differing from the analysed pattern.
constexpr int error_invalid_input = -1;
// Memory for the analysis, the factorisation or the solution not available.
constexpr int error_out_of_memory = -2;
// Phase 23 on a handle without a successful phase 11.
constexpr int error_no_analysis = -3;
// Type 11: the matrix is singular (a zero pivot).
constexpr int error_singular = -4;
// Type 2: the matrix is not positive definite (a pivot that is not positive,
// zero included).
constexpr int error_not_positive_definite = -5;
// The factorisation library failed for another reason (an integer overflow
// of its own counts, above all).
constexpr int error_library = -6;

// Parameters (iparm(k), k = 1..64) that the layer reads or writes; all others
// are 0 and not read.
//   iparm(1)  1: the parameters hold the defaults of PARDISOINIT.
//   iparm(7)  out, phase 23: refinement steps taken.
//   iparm(8)  in: most refinement steps of phase 23 (default 2; below 0 as 0).
//   iparm(18) out: entries of the factors (phase 11: as predicted by the
//             analysis; phase 23: as computed).
//   iparm(27) in: 1 checks at phase 23 that ia and ja still hold the analysed
//             pattern (default 0). The pattern is always checked at phase 11.
constexpr int iparm_size = 64;

// PARDISOINIT: fills iparm(1..64) with the defaults above for the matrix type
// (the same for both types). The handle is not touched.
void pardisoinit(pardiso_handle& pt, const int& mtype, int* iparm);

// PARDISO. Phase 11: analyses the pattern ia, ja of order n (a, b and x are
// not read; a handle's earlier analysis is released first). Phase 23:
// factorises the values a(1..nnz) on the analysed pattern and solves A x = b
// for x(1..n), refined by up to iparm(8) steps; b is left unchanged and x must
// not be b. msglvl 1 logs one line of statistics per call, 0 nothing.
// error receives 0 or a code above; on failure x is left untouched, and a
// failed phase 11 leaves the handle without an analysis.
void pardiso(pardiso_handle& pt, const int& maxfct, const int& mnum, const int& mtype, const int& phase,
             const int& n, const double* a, const int* ia, const int* ja, const int* perm, const int& nrhs,
             int* iparm, const int& msglvl, const double* b, double* x, int& error);

}  // namespace pardiso_layer
