// Linear systems of the numerical library: LU, Cholesky, band Cholesky,
// symmetric indefinite and complex factorisations and solves, inverses, QR
// with column pivoting and the singular value decomposition.
//
// Matrices are column-major with 1-based indices and a leading dimension;
// scalars are passed by reference, arrays as their first element. Each routine
// leaves LAPACK's status of the call that decides its outcome in the library
// error code (read with imsl::iercd right after the call).
#pragma once

#include <complex>

namespace imsl_ls {

// ---- Real general systems ----
// DLSLRG: solves A x = b (IPATH = 2: A**T x = b). X may be B.
void dlslrg(const int& n, const double* a, const int& lda, const double* b, const int& ipath,
            double* x);
// LSLRG: DLSLRG in 32-bit reals.
void lslrg(const int& n, const float* a, const int& lda, const float* b, const int& ipath, float* x);
// DLSARG: factor, solve and refine; A x = b when IPATH = 1, else A**T x = b.
// X must be distinct from B.
void dlsarg(const int& n, const double* a, const int& lda, const double* b, const int& ipath,
            double* x);
// DLSLSF: symmetric system through the general LU factorisation. X may be B.
void dlslsf(const int& n, const double* a, const int& lda, const double* b, double* x);
// DLSLSF0: symmetric system through the indefinite factorisation of the upper
// triangle. X may be B.
void dlslsf0(const int& n, const double* a, const int& lda, const double* b, double* x);
// DLFTRG: LU factors of A into FAC (FAC may be A, then LDFAC = LDA).
void dlftrg(const int& n, const double* a, const int& lda, double* fac, const int& ldfac, int* ipvt);
// DLFSRG: solve with a factor of DLFTRG; IPATH = 2 transposed. X may be B.
void dlfsrg(const int& n, const double* fac, const int& ldfac, const int* ipvt, const double* b,
            const int& ipath, double* x);
// DLINRG: inverse of A into AINV (AINV may be A, then LDAINV = LDA).
void dlinrg(const int& n, const double* a, const int& lda, double* ainv, const int& ldainv);

// ---- Symmetric positive definite, band and indefinite systems ----
// DLFTDS / DLFSDS: Cholesky factor U**T U = A (upper triangle) and solve.
void dlftds(const int& n, const double* a, const int& lda, double* fac, const int& ldfac);
void dlfsds(const int& n, const double* fac, const int& ldfac, const double* b, double* x);
// DLFTQS / DLFSQS: the same for a band matrix with NCODA codiagonals in upper
// band storage (NCODA + 1 rows, the diagonal in the last).
void dlftqs(const int& n, const double* a, const int& lda, const int& ncoda, double* fac,
            const int& ldfac);
void dlfsqs(const int& n, const double* fac, const int& ldfac, const int& ncoda, const double* b,
            double* x);
// DLFTSF / DLFSSF: symmetric indefinite factor U D U**T of the upper triangle
// and solve.
void dlftsf(const int& n, const double* a, const int& lda, double* fac, const int& ldfac, int* ipvt);
void dlfssf(const int& n, const double* fac, const int& ldfac, const int* ipvt, const double* b,
            double* x);

// ---- Complex general systems ----
// DLFTCG: LU factors of a complex matrix.
void dlftcg(const int& n, const std::complex<double>* a, const int& lda, std::complex<double>* fact,
            const int& ldfact, int* ipvt);
// DLFICG: solve (IPATH = 1: A x = b, else A**T x = b, not conjugated), refine
// against A and give the residual RES = op(A) X - B. X and RES distinct from B
// and from each other.
void dlficg(const int& n, const std::complex<double>* a, const int& lda,
            const std::complex<double>* fact, const int& ldfact, const int* ipvt,
            const std::complex<double>* b, const int& ipath, std::complex<double>* x,
            std::complex<double>* res);

// ---- Inverse, QR and singular values ----
// DLINDS: full symmetric inverse of a symmetric positive definite matrix.
void dlinds(const int& n, const double* a, const int& lda, double* ainv, const int& ldainv);
// DLQRRR: QR factorisation with column pivoting, A P = Q R. IPVT on entry: a
// column whose entry is not 0 is kept among the leading columns.
void dlqrrr(const int& nra, const int& nca, const double* a, const int& lda, const int& pivot,
            int* ipvt, double* qr, const int& ldqr, double* qraux, double* conorm);
// DLSVRR: singular values S, left vectors U (LDU x NRA), right vectors V
// (LDV x NCA, as columns) and the numerical rank relative to the largest
// singular value. The error code is set only when the decomposition fails.
void dlsvrr(const int& nra, const int& nca, const double* a, const int& lda, const int& ipath,
            const double& tol, int& irank, double* s, double* u, const int& ldu, double* v,
            const int& ldv);

}  // namespace imsl_ls
