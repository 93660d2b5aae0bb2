// Eigen-solutions of the numerical library: real general matrices (values and
// right vectors, ordered by decreasing modulus), complex general matrices and
// the symmetric-definite generalised problem. The caller's matrices are never
// changed; the outcome is left in the library error code.
#pragma once

#include <complex>

namespace imsl_ev {

// DEVCRG: eigenvalues EVAL(N) and right eigenvectors EVEC(LDEVEC, N) of a real
// general matrix, by decreasing modulus; a conjugate pair is one entry of the
// ordering, its member of positive imaginary part first.
void devcrg(const int& n, const double* a, const int& lda, std::complex<double>* eval,
            std::complex<double>* evec, const int& ldevec);
// DEVLRG: eigenvalues only, by decreasing modulus, every value its own entry.
void devlrg(const int& n, const double* a, const int& lda, std::complex<double>* eval);
// Eigenvalue selection handed to the Schur factorisation: always true (-1).
int select(const double& wr, const double& wi);

// DEVCCG: eigenvalues and right eigenvectors (leading dimension N) of a complex
// general matrix, in the solver's order.
void devccg(const int& n, const std::complex<double>* a, const int& lda, std::complex<double>* eval,
            std::complex<double>* evec);
// DEVLCG: eigenvalues of a complex general matrix by decreasing modulus.
void devlcg(const int& n, const std::complex<double>* a, const int& lda, std::complex<double>* eval);
// DGVCSP: A x = lambda B x, A symmetric, B symmetric positive definite (upper
// triangles used); eigenvalues in decreasing order, eigenvectors of unit
// Euclidean length.
void dgvcsp(const int& n, const double* a, const int& lda, const double* b, const int& ldb,
            double* eval, double* evec, const int& ldevec);

}  // namespace imsl_ev
