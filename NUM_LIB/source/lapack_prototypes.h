// Prototypes of the LAPACK and BLAS routines the system calls directly, by
// their Fortran symbols. Every argument is passed by address; integers and
// logicals are 32-bit, complex values are two 64-bit reals (real part first).
// Character arguments carry a hidden length after the last ordinary argument,
// one per character argument in order; they default to 1, which is what every
// one-letter option needs.
#pragma once

#include <complex>
#include <cstddef>

extern "C" {

using lapack_len = std::size_t;
using lapack_zcomplex = std::complex<double>;
// Eigenvalue selection function of dgees (real part, imaginary part).
using lapack_dselect2 = int (*)(const double*, const double*);

// ---- Character comparison and argument error handler ----
int lsame_(const char* ca, const char* cb, lapack_len lca = 1, lapack_len lcb = 1);
// The name length has no default because routine names are longer than one letter. info holds the
// argument's position as a positive number, whereas the LAPACK routines return it negated.
void xerbla_(const char* srname, const int* info, lapack_len lsrname);

// ---- Real general systems ----
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
// L and U replace a, the unit diagonal of L not being stored. A positive info of k means U(k,k) is
// exactly zero: the factors are complete, but solving with them would divide by zero.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Takes a and ipiv exactly as dgetrf_ left them and overwrites b with the solution. It does not
// look for zero pivots, so the info of dgetrf_ has to be checked first.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, lapack_len ltrans = 1);
// The inverse overwrites the factors, so any dgetrs_ call on them must come earlier. An lwork of
// -1 only asks for the best length, returned in work(1).
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
// Needs the unfactored matrix in a as well as the factors in af, so copy the matrix before dgetrf_
// overwrites it. x enters holding the dgetrs_ solution and is improved in place; work needs 3n
// elements, iwork n.
void dgerfs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const double* af, const int* ldaf, const int* ipiv, const double* b, const int* ldb,
             double* x, const int* ldx, double* ferr, double* berr, double* work, int* iwork,
             int* info, lapack_len ltrans = 1);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
// The factors must come from sgetrf_; those of dgetrf_ have elements of twice the size and would
// be misread.
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, lapack_len ltrans = 1);

// ---- Symmetric positive definite, band and indefinite systems ----
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             lapack_len luplo = 1);
// uplo must repeat the choice made for dpotrf_, because the other triangle does not hold the
// factor.
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, lapack_len luplo = 1);
// Fills just the uplo triangle of the inverse; a caller that needs the full matrix has to mirror
// it.
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             lapack_len luplo = 1);
// Each matrix column is a column of ab with the diagonals as rows, so ldab is at least kd + 1.
// With kd = 2 the main diagonal lies in row 3 for 'U' and in row 1 for 'L'.
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info,
             lapack_len luplo = 1);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab,
             const int* ldab, double* b, const int* ldb, int* info, lapack_len luplo = 1);
// Pivots may be 2 by 2 blocks, marked by negative entries in ipiv, so this ipiv suits dsytrs_ but
// not dgetrs_.
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work,
             const int* lwork, int* info, lapack_len luplo = 1);
void dsytrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, lapack_len luplo = 1);

// ---- Complex general systems ----
void zgetrf_(const int* m, const int* n, lapack_zcomplex* a, const int* lda, int* ipiv, int* info);
// For complex factors 'T' and 'C' differ: the first transposes, the second also conjugates.
void zgetrs_(const char* trans, const int* n, const int* nrhs, const lapack_zcomplex* a,
             const int* lda, const int* ipiv, lapack_zcomplex* b, const int* ldb, int* info,
             lapack_len ltrans = 1);
void zgerfs_(const char* trans, const int* n, const int* nrhs, const lapack_zcomplex* a,
             const int* lda, const lapack_zcomplex* af, const int* ldaf, const int* ipiv,
             const lapack_zcomplex* b, const int* ldb, lapack_zcomplex* x, const int* ldx,
             double* ferr, double* berr, lapack_zcomplex* work, double* rwork, int* info,
             lapack_len ltrans = 1);

// ---- Eigen-solutions ----
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
            double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
            const int* lwork, int* info, lapack_len ljobvl = 1, lapack_len ljobvr = 1);
// A complex pair fills two neighbouring columns of vl or vr, the real part and then the imaginary
// part, for the eigenvalue with positive wi; its partner is the conjugate.
void dgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
             const int* n, double* a, const int* lda, double* wr, double* wi, double* vl,
             const int* ldvl, double* vr, const int* ldvr, int* ilo, int* ihi, double* scale,
             double* abnrm, double* rconde, double* rcondv, double* work, const int* lwork,
             int* iwork, int* info, lapack_len lbalanc = 1, lapack_len ljobvl = 1,
             lapack_len ljobvr = 1, lapack_len lsense = 1);
// select is consulted only when sort is 'S'; sdim then counts the eigenvalues moved to the front.
// The Schur form replaces a.
void dgees_(const char* jobvs, const char* sort, lapack_dselect2 select, const int* n, double* a,
            const int* lda, int* sdim, double* wr, double* wi, double* vs, const int* ldvs,
            double* work, const int* lwork, int* bwork, int* info, lapack_len ljobvs = 1,
            lapack_len lsort = 1);
// Eigenvalue j is (alphar(j) + i alphai(j)) / beta(j). beta(j) can be zero for a singular b, so
// test it before dividing.
void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* b, const int* ldb, double* alphar, double* alphai, double* beta, double* vl,
            const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork,
            int* info, lapack_len ljobvl = 1, lapack_len ljobvr = 1);
// Eigenvalues come back ascending. With jobz 'V' the eigenvectors replace a; with 'N' the uplo
// triangle is still destroyed.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, lapack_len ljobz = 1,
            lapack_len luplo = 1);
// b must be positive definite and is overwritten by its Cholesky factor. An info above n reports a
// failure there: n = 5 and info = 7 point to the leading minor of order 2.
void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a,
            const int* lda, double* b, const int* ldb, double* w, double* work, const int* lwork,
            int* info, lapack_len ljobz = 1, lapack_len luplo = 1);
// Eigenvalues are complex in w, so each eigenvector takes one column, unlike dgeevx_. The second
// workspace is real, with 2n elements.
void zgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
             const int* n, lapack_zcomplex* a, const int* lda, lapack_zcomplex* w,
             lapack_zcomplex* vl, const int* ldvl, lapack_zcomplex* vr, const int* ldvr, int* ilo,
             int* ihi, double* scale, double* abnrm, double* rconde, double* rcondv,
             lapack_zcomplex* work, const int* lwork, double* rwork, int* info,
             lapack_len lbalanc = 1, lapack_len ljobvl = 1, lapack_len ljobvr = 1,
             lapack_len lsense = 1);

// ---- Singular values and QR ----
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, lapack_len ljobu = 1,
             lapack_len ljobvt = 1);
// jpvt is read on entry: a nonzero entry moves that column to the front, zero leaves it free.
// Clear it before the call for unrestricted pivoting.
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, const int* lwork, int* info);

// ---- Sorting ----
void dlasrt_(const char* id, const int* n, double* d, int* info, lapack_len lid = 1);

// ---- BLAS level 1 ----
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);

// ---- BLAS level 2 ----
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
// m and n describe a as stored, so with 'T' x has m elements and y has n. When beta is zero, y
// need not be set beforehand.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, lapack_len ltrans = 1);
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            lapack_len luplo = 1);
// Updates the uplo triangle alone, so the opposite one no longer matches it.
void dsyr_(const char* uplo, const int* n, const double* alpha, const double* x, const int* incx,
           double* a, const int* lda, lapack_len luplo = 1);
void zgemv_(const char* trans, const int* m, const int* n, const lapack_zcomplex* alpha,
            const lapack_zcomplex* a, const int* lda, const lapack_zcomplex* x, const int* incx,
            const lapack_zcomplex* beta, lapack_zcomplex* y, const int* incy,
            lapack_len ltrans = 1);

// ---- BLAS level 3 ----
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, lapack_len ltransa = 1,
            lapack_len ltransb = 1);
// k is the inner dimension: op(a) is m by k and op(b) k by n, while lda and ldb belong to the
// arrays as stored. c must not overlap a or b.
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const lapack_zcomplex* alpha, const lapack_zcomplex* a, const int* lda, const lapack_zcomplex* b,
            const int* ldb, const lapack_zcomplex* beta, lapack_zcomplex* c, const int* ldc, lapack_len ltransa = 1,
            lapack_len ltransb = 1);
// With trans 'N', a and b are n by k; with 'T' they are k by n. Just the uplo triangle of c is
// updated.
void dsyr2k_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
             const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
             double* c, const int* ldc, lapack_len luplo = 1, lapack_len ltrans = 1);

}  // extern "C"
