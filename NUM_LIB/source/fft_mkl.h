// Fast Fourier transform of real sequences behind a routine-style interface:
// an initialisation for a length n, a forward transform that initialises by
// itself and returns the coefficients in packed order, and a forward and a
// backward transform with the current initialisation. The transforms are
// unscaled and out of place.
//
// Layouts of the coefficients of a sequence x(0..n-1), with
// R(k) + i I(k) = sum_j x(j) exp(-2 pi i j k / n), k = 0 .. n/2:
//   full:   R(0), I(0), R(1), I(1), ..., R(n/2), I(n/2)   (2*(n/2) + 2 doubles)
//   packed: R(0), R(1), I(1), R(2), I(2), ...             (n doubles)
//
// One descriptor serves the whole process; every initialisation replaces it.
// A failure of the transform layer leaves the output untouched and sets the
// numerical library's error code to the layer's status (below).
#pragma once

namespace fft_mkl {

// ---- The transform layer (one descriptor, over FFTW3) ----------------------

struct dfti_descriptor;
using dfti_descriptor_handle = dfti_descriptor*;

// Configuration values.
constexpr int dfti_placement = 11;
constexpr int dfti_real = 33;
constexpr int dfti_double = 36;
constexpr int dfti_not_inplace = 44;

// Status values of the layer's operations.
constexpr long dfti_no_error = 0;
constexpr long dfti_memory_error = 1;
constexpr long dfti_invalid_configuration = 2;
constexpr long dfti_inconsistent_configuration = 3;
constexpr long dfti_bad_descriptor = 5;
constexpr long dfti_unimplemented = 6;

// The process-wide descriptor; null until the first initialisation.
extern dfti_descriptor_handle fft_descriptor;

// A new descriptor for transforms of the given precision, forward domain,
// dimension (1) and length (at least 1).
long dfti_create_descriptor_1d(dfti_descriptor_handle& handle, int precision, int domain, long dimension,
                               long length);
// Sets an integer configuration value: only the placement, to out of place.
long dfti_set_value_intval(dfti_descriptor_handle handle, int parameter, int value);
// Prepares the transforms of the descriptor.
long dfti_commit_descriptor_external(dfti_descriptor_handle handle);
// Forward real-to-complex transform into the full layout; the input is left intact.
long dfti_compute_forward_dd(dfti_descriptor_handle handle, const double* in, double* out);
// Backward complex-to-real transform from the full layout; the input is left intact.
long dfti_compute_backward_dd(dfti_descriptor_handle handle, const double* in, double* out);
// Releases a descriptor and clears the handle.
long dfti_free_descriptor_external(dfti_descriptor_handle& handle);

// ---- The routines ------------------------------------------------------------

// Makes fft_descriptor a committed descriptor for real transforms of length n.
void dfftri(const int& n, double* work);
// Initialises for n and transforms forward; coeff(1..n) receives the packed
// layout (coeff holds 2*(n/2) + 2 doubles; the elements beyond n keep copies
// of the tail of the full layout).
void dfftrf(const int& n, const double* seq, double* coeff);
// Forward transform with the current descriptor (its own n is not used):
// coeff in the full layout.
void df2trf(const int& n, const double* seq, double* coeff, double* work);
// Backward transform with the current descriptor (its own n is not used):
// seq(j) = sum over k = 0 .. n-1 of c(k) exp(+2 pi i j k / n) for the
// conjugate-even spectrum c stored in coeff; n times the forward input.
void df2trb(const int& n, const double* coeff, double* seq, double* work);

}  // namespace fft_mkl
