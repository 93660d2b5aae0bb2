#include "imsl_ls.h"

#include <algorithm>
#include <cmath>

#include "farray.h"
#include "imsl.h"
#include "lapack_prototypes.h"
#include "lapack_work.h"

namespace imsl_ls {
namespace {

using zcomplex = std::complex<double>;
using lapack_work::copy_columns;
using lapack_work::copy_vector;
using lapack_work::with_queried_workspace;

// Leading dimension of a work copy or right-hand side of order n.
int ld_of(int n) { return std::max(1, n); }

// Factor and solve in one call on a copy of A laid out with LDA, in the
// precision of T: "T" when IPATH is 2, else "N". The right-hand side is
// copied into X first, so a failing factorisation leaves B in X.
template <class T, class Getrf, class Getrs>
void lu_factor_and_solve(int n, const T* a, int lda, const T* b, int ipath, T* x, Getrf getrf,
                         Getrs getrs) {
    const char trans = ipath == 2 ? 'T' : 'N';
    farray<int, 1> ipvt;
    farray<T, 2> fac;
    ipvt.allocate(n);
    // Laid out with LDA; never shorter than the N rows copied into it, even
    // when an LDA below N is about to be refused by LAPACK.
    fac.allocate(std::max({1, lda, n}), n);
    copy_vector(n, b, x);
    copy_columns(n, n, a, lda, fac.data(), lda);

    int info = 0;
    const int one = 1;
    const int ldx = ld_of(n);
    getrf(&n, &n, fac.data(), &lda, ipvt.data(), &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }
    getrs(&trans, &n, &one, fac.data(), &lda, ipvt.data(), x, &ldx, &info, 1);
    imsl_error_transfer_ = info;
}

// The symmetric indefinite factorisation U D U**T of the upper triangle of
// FAC in place, its workspace sized by a query; returns LAPACK's status.
int factor_indefinite(int n, double* fac, int ldfac, int* ipvt) {
    int info = 0;
    with_queried_workspace<double>([&](double* work, const int* lwork) {
        dsytrf_("U", &n, fac, &ldfac, ipvt, work, lwork, &info);
    });
    return info;
}

}  // namespace

// ---------------------------------------------------------------------------
// Real general systems
// ---------------------------------------------------------------------------

void dlslrg(const int& n, const double* a, const int& lda, const double* b, const int& ipath,
            double* x) {
    lu_factor_and_solve(n, a, lda, b, ipath, x, dgetrf_, dgetrs_);
}

void lslrg(const int& n, const float* a, const int& lda, const float* b, const int& ipath, float* x) {
    lu_factor_and_solve(n, a, lda, b, ipath, x, sgetrf_, sgetrs_);
}

void dlsarg(const int& n, const double* a, const int& lda, const double* b, const int& ipath,
            double* x) {
    const char trans = ipath == 1 ? 'N' : 'T';
    const int ld = ld_of(n);
    farray<int, 1> ipiv;
    farray<double, 2> fact;
    ipiv.allocate(n);
    fact.allocate(ld, n);
    copy_columns(n, n, a, lda, fact.data(), ld);

    int info = 0;
    const int one = 1;
    dgetrf_(&n, &n, fact.data(), &ld, ipiv.data(), &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }
    copy_vector(n, b, x);
    dgetrs_(&trans, &n, &one, fact.data(), &ld, ipiv.data(), x, &ld, &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }

    // Iterative refinement against the caller's matrix; the error bounds are
    // not reported.
    farray<double, 1> work;
    farray<int, 1> iwork;
    work.allocate(3 * n);
    iwork.allocate(n);
    double ferr = 0.0;
    double berr = 0.0;
    dgerfs_(&trans, &n, &one, a, &lda, fact.data(), &ld, ipiv.data(), b, &ld, x, &ld, &ferr, &berr,
            work.data(), iwork.data(), &info);
    imsl_error_transfer_ = info;
}

void dlslsf(const int& n, const double* a, const int& lda, const double* b, double* x) {
    const int ld = ld_of(n);
    farray<int, 1> ipvt;
    farray<double, 2> fac;
    ipvt.allocate(n);
    fac.allocate(ld, n);
    copy_columns(n, n, a, lda, fac.data(), ld);

    int info = 0;
    const int one = 1;
    dgetrf_(&n, &n, fac.data(), &ld, ipvt.data(), &info);
    imsl_error_transfer_ = info;
    if (info != 0) return;
    copy_vector(n, b, x);
    // The factorisation decides the outcome; the solve's status is not used.
    dgetrs_("N", &n, &one, fac.data(), &ld, ipvt.data(), x, &ld, &info);
}

void dlslsf0(const int& n, const double* a, const int& lda, const double* b, double* x) {
    const int ld = ld_of(n);
    farray<int, 1> ipvt;
    farray<double, 2> fac;
    ipvt.allocate(n);
    fac.allocate(ld, n);
    copy_columns(n, n, a, lda, fac.data(), ld);

    int info = factor_indefinite(n, fac.data(), ld, ipvt.data());
    const int one = 1;
    imsl_error_transfer_ = info;
    if (info != 0) return;
    copy_vector(n, b, x);
    dsytrs_("U", &n, &one, fac.data(), &ld, ipvt.data(), x, &ld, &info);
}

void dlftrg(const int& n, const double* a, const int& lda, double* fac, const int& ldfac, int* ipvt) {
    copy_columns(n, n, a, lda, fac, ldfac);
    int info = 0;
    dgetrf_(&n, &n, fac, &ldfac, ipvt, &info);
    imsl_error_transfer_ = info;
}

void dlfsrg(const int& n, const double* fac, const int& ldfac, const int* ipvt, const double* b,
            const int& ipath, double* x) {
    const char trans = ipath == 2 ? 'T' : 'N';
    copy_vector(n, b, x);
    int info = 0;
    const int one = 1;
    const int ldx = ld_of(n);
    dgetrs_(&trans, &n, &one, fac, &ldfac, ipvt, x, &ldx, &info);
    imsl_error_transfer_ = info;
}

void dlinrg(const int& n, const double* a, const int& lda, double* ainv, const int& ldainv) {
    farray<int, 1> ipvt;
    ipvt.allocate(n);
    copy_columns(n, n, a, lda, ainv, ldainv);

    int info = 0;
    dgetrf_(&n, &n, ainv, &ldainv, ipvt.data(), &info);
    imsl_error_transfer_ = info;
    if (info != 0) return;

    // The inversion's own status is not examined: the factorisation decided.
    with_queried_workspace<double>([&](double* work, const int* lwork) {
        dgetri_(&n, ainv, &ldainv, ipvt.data(), work, lwork, &info);
    });
}

// ---------------------------------------------------------------------------
// Symmetric positive definite, band and indefinite systems
// ---------------------------------------------------------------------------

void dlftds(const int& n, const double* a, const int& lda, double* fac, const int& ldfac) {
    copy_columns(n, n, a, lda, fac, ldfac);
    int info = 0;
    dpotrf_("U", &n, fac, &ldfac, &info);
    imsl_error_transfer_ = info;
}

void dlfsds(const int& n, const double* fac, const int& ldfac, const double* b, double* x) {
    copy_vector(n, b, x);
    int info = 0;
    const int one = 1;
    const int ldx = ld_of(n);
    dpotrs_("U", &n, &one, fac, &ldfac, x, &ldx, &info);
    imsl_error_transfer_ = info;
}

void dlftqs(const int& n, const double* a, const int& lda, const int& ncoda, double* fac,
            const int& ldfac) {
    copy_columns(ncoda + 1, n, a, lda, fac, ldfac);
    int info = 0;
    dpbtrf_("U", &n, &ncoda, fac, &ldfac, &info);
    imsl_error_transfer_ = info;
}

void dlfsqs(const int& n, const double* fac, const int& ldfac, const int& ncoda, const double* b,
            double* x) {
    copy_vector(n, b, x);
    int info = 0;
    const int one = 1;
    const int ldx = ld_of(n);
    dpbtrs_("U", &n, &ncoda, &one, fac, &ldfac, x, &ldx, &info);
    imsl_error_transfer_ = info;
}

void dlftsf(const int& n, const double* a, const int& lda, double* fac, const int& ldfac, int* ipvt) {
    copy_columns(n, n, a, lda, fac, ldfac);
    imsl_error_transfer_ = factor_indefinite(n, fac, ldfac, ipvt);
}

void dlfssf(const int& n, const double* fac, const int& ldfac, const int* ipvt, const double* b,
            double* x) {
    copy_vector(n, b, x);
    int info = 0;
    const int one = 1;
    const int ldx = ld_of(n);
    dsytrs_("U", &n, &one, fac, &ldfac, ipvt, x, &ldx, &info);
    imsl_error_transfer_ = info;
}

// ---------------------------------------------------------------------------
// Complex general systems
// ---------------------------------------------------------------------------

void dlftcg(const int& n, const zcomplex* a, const int& lda, zcomplex* fact, const int& ldfact,
            int* ipvt) {
    copy_columns(n, n, a, lda, fact, ldfact);
    int info = 0;
    zgetrf_(&n, &n, fact, &ldfact, ipvt, &info);
    imsl_error_transfer_ = info;
}

void dlficg(const int& n, const zcomplex* a, const int& lda, const zcomplex* fact,
            const int& ldfact, const int* ipvt, const zcomplex* b, const int& ipath, zcomplex* x,
            zcomplex* res) {
    const char trans = ipath == 1 ? 'N' : 'T';
    const int ld = ld_of(n);
    const int one = 1;
    int info = 0;
    copy_vector(n, b, x);
    zgetrs_(&trans, &n, &one, fact, &ldfact, ipvt, x, &ld, &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }

    farray<zcomplex, 1> work;
    farray<double, 1> rwork;
    work.allocate(2 * n);
    rwork.allocate(n);
    double ferr = 0.0;
    double berr = 0.0;
    zgerfs_(&trans, &n, &one, a, &lda, fact, &ldfact, ipvt, b, &ld, x, &ld, &ferr, &berr,
            work.data(), rwork.data(), &info);
    imsl_error_transfer_ = info;

    // Residual op(A) X - B, whatever the refinement reported.
    copy_vector(n, b, res);
    const zcomplex alpha(1.0, 0.0);
    const zcomplex beta(-1.0, 0.0);
    zgemv_(&trans, &n, &n, &alpha, a, &lda, x, &one, &beta, res, &one);
}

// ---------------------------------------------------------------------------
// Inverse, QR and singular values
// ---------------------------------------------------------------------------

void dlinds(const int& n, const double* a, const int& lda, double* ainv, const int& ldainv) {
    copy_columns(n, n, a, lda, ainv, ldainv);
    int info = 0;
    dpotrf_("U", &n, ainv, &ldainv, &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }
    dpotri_("U", &n, ainv, &ldainv, &info);
    imsl_error_transfer_ = info;
    // Both triangles of the symmetric inverse.
    for (int t = 2; t <= n; ++t) {
        for (int j = 1; j < t; ++j) {
            ainv[(t - 1) + static_cast<long>(j - 1) * ldainv] = ainv[(j - 1) + static_cast<long>(t - 1) * ldainv];
        }
    }
}

void dlqrrr(const int& nra, const int& nca, const double* a, const int& lda, const int& /*pivot*/,
            int* ipvt, double* qr, const int& ldqr, double* qraux, double* /*conorm*/) {
    copy_columns(nra, nca, a, lda, qr, ldqr);
    int info = 0;
    with_queried_workspace<double>([&](double* work, const int* lwork) {
        dgeqp3_(&nra, &nca, qr, &ldqr, ipvt, qraux, work, lwork, &info);
    });
    imsl_error_transfer_ = info;
}

void dlsvrr(const int& nra, const int& nca, const double* a, const int& lda, const int& /*ipath*/,
            const double& tol, int& irank, double* s, double* u, const int& ldu, double* v,
            const int& ldv) {
    const int m = std::min(nra, nca);
    const int ldw = ld_of(nra);
    farray<double, 2> aw;
    aw.allocate(ldw, nca);
    copy_columns(nra, nca, a, lda, aw.data(), ldw);

    const int lwork = std::max({1, 3 * m + std::max(nra, nca), 5 * m});
    farray<double, 1> work;
    work.allocate(lwork);
    int info = 0;
    dgesvd_("A", "A", &nra, &nca, aw.data(), &ldw, s, u, &ldu, v, &ldv, work.data(), &lwork, &info);
    // A decomposition that failed is reported; a successful one leaves the
    // error code as it was.
    if (info != 0) imsl_error_transfer_ = info;

    // V holds the right singular vectors as rows; make them columns.
    if (nca >= 1) {
        farray<double, 2> t;
        t.allocate(nca, nca);
        for (int j = 1; j <= nca; ++j)
            for (int i = 1; i <= nca; ++i) t(j, i) = v[(i - 1) + static_cast<long>(j - 1) * ldv];
        for (int j = 1; j <= nca; ++j)
            for (int i = 1; i <= nca; ++i) v[(i - 1) + static_cast<long>(j - 1) * ldv] = t(i, j);
    }

    // Numerical rank: singular values not below TOL times the largest. A
    // matrix without a non-zero singular value has rank 0.
    if (m < 1 || !(s[0] != 0.0)) {
        irank = 0;
        return;
    }
    const double s1 = s[0];
    double smin = s[0];
    for (int i = 2; i <= m; ++i) smin = std::min(smin, s[i - 1]);
    if (smin / s1 > tol) {
        irank = m;
        return;
    }
    irank = 1;
    for (int i = 2; i <= m; ++i) {
        if (s[i - 1] / s1 < tol) break;
        irank = i;
    }
}

}  // namespace imsl_ls
