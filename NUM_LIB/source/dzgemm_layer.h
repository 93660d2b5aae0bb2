// Complex-by-real matrix product C := alpha op(A) op(B) + beta C with A real
// and B, C complex, with the argument list of the vendor routine DZGEMM.
// It serves the expansion of reduced mode shapes with a real reduction basis:
// C := A B, no operand transposed, alpha 1 and beta 0. B is split into its
// real and imaginary parts and multiplied by two real products, so the real
// matrix is never made complex. Any other transposition flag or factor is
// refused with an error line (and quenmarglobals::error_flag); C is then left
// as it was.
#pragma once

#include <complex>

namespace dzgemm_layer {

// A is m x k (leading dimension lda), B is k x n (ldb), C is m x n (ldc);
// the leading dimensions may exceed the row counts.
void dzgemm(const char* transa, const char* transb, const int& m, const int& n, const int& k,
            const std::complex<double>& alpha, const double* a, const int& lda, const std::complex<double>* b,
            const int& ldb, const std::complex<double>& beta, std::complex<double>* c, const int& ldc);

}  // namespace dzgemm_layer
