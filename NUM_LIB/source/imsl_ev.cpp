/*
 * Solves dense eigenvalue problems with LAPACK: real or complex matrices, with or without vectors,
 * and the generalized symmetric problem. The solvers work on copies because LAPACK overwrites its
 * matrices, and they leave their outcome in the library error code, 0 on success. The standard
 * solvers order the values by decreasing modulus, except devccg, which hands back LAPACK's own
 * order; dgvcsp orders by signed value. devcrg sorts positions itself to keep pairs and vectors
 * together, while devlrg and devlcg share order_by_decreasing_key.
 */
#include "imsl_ev.h"

#include <algorithm>
#include <cmath>

#include "dlasrt2.h"
#include "farray.h"
#include "ffmt.h"
#include "imsl.h"
#include "lapack_prototypes.h"
#include "lapack_work.h"
#include "units.h"

namespace imsl_ev {
namespace {

using zcomplex = std::complex<double>;
using lapack_work::copy_columns;
using lapack_work::with_queried_workspace;

void say(const char* text) { units::write_line(units::stdout_unit, (ffmt::line() << text).str()); }

int select_for_lapack(const double* wr, const double* wi) { return imsl_ev::select(*wr, *wi); }

// Work copy of A(1:N, 1:N) laid out with the caller's leading dimension (the
// solver is given that one; an LDA below N is refused by the solver).
template <class T>
void work_copy(farray<T, 2>& w, int n, const T* a, int lda) {
    // When lda is at least n (and n is not 0) the copy has exactly the stride the solver is told.
    // When lda is smaller, say 2 for n = 3, the copy is still 3 by 3 and has room for all n rows.
    const int ldw = std::max({1, lda, n});
    w.allocate(ldw, n);
    copy_columns(n, n, a, lda, w.data(), ldw);
}

// Puts EVAL(1..N) in decreasing order of KEY(1..N) with the stable sort,
// through a temporary copy. Returns the sort's status; EVAL is left as it
// was when the sort failed.
int order_by_decreasing_key(int n, farray<double, 1>& key, zcomplex* eval) {
    farray<int, 1> pos;
    pos.allocate(n);
    for (int p = 1; p <= n; ++p) pos(p) = p;
    int status = 0;
    // The keys are sorted in place too, so afterwards key no longer matches the caller's original
    // positions.
    dlasrt2_("D", n, key.data(), pos.data(), status);
    if (status != 0) return status;
    farray<zcomplex, 1> tmp;
    tmp.allocate(n);
    // pos began as 1..N and followed the keys, so it now names the old place of each value: keys
    // 1, 4, 2 give pos 2, 3, 1. Going through tmp keeps a value from being overwritten before it
    // is read.
    for (int j = 1; j <= n; ++j) tmp(j) = eval[pos(j) - 1];
    for (int j = 1; j <= n; ++j) eval[j - 1] = tmp(j);
    return 0;
}

}  // namespace

// devlrg must hand dgees a selection function, but with the sort flag "N" LAPACK does not call it,
// so this constant has no effect on the order.
int select(const double& /*wr*/, const double& /*wi*/) { return -1; }

void devcrg(const int& n, const double* a, const int& lda, zcomplex* eval, zcomplex* evec,
            const int& ldevec) {
    // LAPACK requires leading dimensions of at least 1, even when n is 0.
    const int nv = std::max(1, n);
    farray<double, 2> acopy;
    work_copy(acopy, n, a, lda);
    farray<double, 1> wr, wi, scale, rconde, rcondv;
    farray<double, 2> vl, vr;
    farray<int, 1> iwork;
    wr.allocate(n);
    wi.allocate(n);
    scale.allocate(n);
    rconde.allocate(n);
    rcondv.allocate(n);
    vl.allocate(1, 1);
    vr.allocate(nv, n);
    iwork.allocate(2 * n);
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;

    with_queried_workspace<double>([&](double* work, const int* lwork) {
        // Balances the matrix and computes right vectors only, without condition numbers; vl is a
        // placeholder that is not referenced.
        dgeevx_("B", "N", "V", "N", &n, acopy.data(), &lda, wr.data(), wi.data(), vl.data(), &nv,
                vr.data(), &nv, &ilo, &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work,
                lwork, iwork.data(), &info);
    });
    if (info != 0) {
        say("*** ERROR in solving eigenvalue problem");
        imsl_error_transfer_ = info;
        return;
    }

    // One sort entry per real eigenvalue and per conjugate pair, keyed by the
    // modulus of its first member.
    farray<double, 1> key;
    farray<int, 1> pos;
    key.allocate(n);
    pos.allocate(n);
    int k = 0;
    // With wr = 1, 3, 3 and wi = 0, 4, -4 the entries are key 1 at position 1 and key 5 at
    // position 2, so k ends at 2. Sorting turns pos into 2, 1, and the output reads 3+4i, 3-4i, 1.
    for (int p = 1; p <= n;) {
        if (wi(p) != 0.0 && p == n) {
            // A pair without its second member: only non-finite input makes
            // the solver return this, and there is no vector to pair with.
            say("*** ERROR in solving eigenvalue problem");
            imsl_error_transfer_ = n;
            return;
        }
        ++k;
        key(k) = std::sqrt(wr(p) * wr(p) + wi(p) * wi(p));
        pos(k) = p;
        p += wi(p) == 0.0 ? 1 : 2;
    }
    int status = 0;
    dlasrt2_("D", k, key.data(), pos.data(), status);
    if (status != 0) {
        say("*** ERROR in sorting eigenvalues");
        imsl_error_transfer_ = status;
        return;
    }

    // m is the next output column and p the solver's column. A pair fills m and m + 1, so m can
    // run ahead of j.
    int m = 1;
    for (int j = 1; j <= k; ++j) {
        const int p = pos(j);
        zcomplex* col = evec + static_cast<long>(m - 1) * ldevec;
        if (wi(p) == 0.0) {
            eval[m - 1] = zcomplex(wr(p), 0.0);
            for (int r = 1; r <= n; ++r) col[r - 1] = zcomplex(vr(r, p), 0.0);
            m += 1;
        } else {
            zcomplex* col2 = col + ldevec;
            eval[m - 1] = zcomplex(wr(p), wi(p));
            eval[m] = zcomplex(wr(p), -wi(p));
            for (int r = 1; r <= n; ++r) {
                // For a pair the solver keeps the real part of one vector in column p and its
                // imaginary part in p + 1. That vector belongs to the value with positive
                // imaginary part, which comes first; its conjugate belongs to the second.
                col[r - 1] = zcomplex(vr(r, p), vr(r, p + 1));
                col2[r - 1] = zcomplex(vr(r, p), -vr(r, p + 1));
            }
            m += 2;
        }
    }
    imsl_error_transfer_ = 0;
}

void devlrg(const int& n, const double* a, const int& lda, zcomplex* eval) {
    farray<double, 2> acopy;
    work_copy(acopy, n, a, lda);
    farray<double, 1> wr, wi;
    farray<double, 2> vs;
    farray<int, 1> bwork;
    wr.allocate(n);
    wi.allocate(n);
    vs.allocate(1, 1);
    bwork.allocate(n);
    int sdim = 0, info = 0;
    const int one = 1;

    with_queried_workspace<double>([&](double* work, const int* lwork) {
        dgees_("N", "N", select_for_lapack, &n, acopy.data(), &lda, &sdim, wr.data(), wi.data(),
               vs.data(), &one, work, lwork, bwork.data(), &info);
    });
    if (info != 0) {
        say("*** ERROR in solving eigenvalue problem");
        imsl_error_transfer_ = info;
        return;
    }

    // Every eigenvalue its own entry; the members of a pair share a key.
    for (int p = 1; p <= n; ++p) eval[p - 1] = zcomplex(wr(p), wi(p));
    farray<double, 1> key;
    key.allocate(n);
    for (int p = 1; p <= n; ++p) key(p) = std::sqrt(wr(p) * wr(p) + wi(p) * wi(p));
    const int status = order_by_decreasing_key(n, key, eval);
    // The values are already in eval at this point, so a failed sort leaves them there in the
    // solver's order.
    if (status != 0) say("*** ERROR in sorting eigenvalues");
    imsl_error_transfer_ = status;
}

void devccg(const int& n, const zcomplex* a, const int& lda, zcomplex* eval, zcomplex* evec) {
    const int nv = std::max(1, n);
    farray<zcomplex, 2> acopy;
    work_copy(acopy, n, a, lda);
    farray<zcomplex, 2> vl;
    farray<double, 1> scale, rconde, rcondv, rwork;
    vl.allocate(nv, n);
    scale.allocate(n);
    rconde.allocate(n);
    rcondv.allocate(n);
    rwork.allocate(2 * n);
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;

    with_queried_workspace<zcomplex>([&](zcomplex* work, const int* lwork) {
        // The solver writes straight into eval and evec, so evec is packed with n rows per column;
        // there is no ldevec as in devcrg. A failure is told by the error code alone.
        zgeevx_("B", "N", "V", "N", &n, acopy.data(), &lda, eval, vl.data(), &nv, evec, &nv, &ilo,
                &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work, lwork, rwork.data(),
                &info);
    });
    imsl_error_transfer_ = info;
}

void devlcg(const int& n, const zcomplex* a, const int& lda, zcomplex* eval) {
    farray<zcomplex, 2> acopy;
    work_copy(acopy, n, a, lda);
    farray<zcomplex, 2> vl, vr;
    farray<double, 1> scale, rconde, rcondv, rwork;
    vl.allocate(1, 1);
    vr.allocate(1, 1);
    scale.allocate(n);
    rconde.allocate(n);
    rcondv.allocate(n);
    rwork.allocate(2 * n);
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;
    const int one = 1;

    with_queried_workspace<zcomplex>([&](zcomplex* work, const int* lwork) {
        zgeevx_("B", "N", "N", "N", &n, acopy.data(), &lda, eval, vl.data(), &one, vr.data(), &one,
                &ilo, &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work, lwork,
                rwork.data(), &info);
    });
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }

    // Moduli in extended range, so that the squares of finite parts cannot
    // overflow; conjugate members get identical keys.
    farray<double, 1> key;
    key.allocate(n);
    for (int i = 1; i <= n; ++i) {
        const long double re = eval[i - 1].real();
        const long double im = eval[i - 1].imag();
        key(i) = static_cast<double>(std::sqrt(re * re + im * im));
    }
    imsl_error_transfer_ = order_by_decreasing_key(n, key, eval);
}

void dgvcsp(const int& n, const double* a, const int& lda, const double* b, const int& ldb,
            double* eval, double* evec, const int& ldevec) {
    // Work copies of the whole arrays.
    farray<double, 1> atemp, btemp;
    const long na = static_cast<long>(std::max(0, lda)) * std::max(0, n);
    const long nb = static_cast<long>(std::max(0, ldb)) * std::max(0, n);
    atemp.allocate(static_cast<int>(std::max(1L, na)));
    btemp.allocate(static_cast<int>(std::max(1L, nb)));
    for (long i = 0; i < na; ++i) atemp.data()[i] = a[i];
    for (long i = 0; i < nb; ++i) btemp.data()[i] = b[i];

    const int itype = 1;
    int info = 0;
    // Here a refused query ends the call with its status.
    const int query = -1;
    double wq = 0.0;
    // A length of -1 asks dsygv only for its preferred workspace size, returned in wq; the copies
    // are still intact for the real call below.
    dsygv_(&itype, "V", "U", &n, atemp.data(), &lda, btemp.data(), &ldb, eval, &wq, &query, &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }
    const int lwork = lapack_work::workspace_length(wq);
    farray<double, 1> work;
    work.allocate(lwork);
    // Only the upper triangles are used as input. On success atemp holds the eigenvectors by
    // column, still with stride lda, and btemp a factor of B.
    dsygv_(&itype, "V", "U", &n, atemp.data(), &lda, btemp.data(), &ldb, eval, work.data(), &lwork,
           &info);
    if (info != 0) {
        imsl_error_transfer_ = info;
        return;
    }

    // Decreasing order, vectors following their values.
    for (int i = 1; i <= n / 2; ++i) std::swap(eval[i - 1], eval[n - i]);
    // The solver's values ascend, so reversing them is enough: -5, 1, 2 becomes 2, 1, -5. Output
    // column j takes solver column n - j + 1, which mirrors the swap of the values.
    for (int j = 1; j <= n; ++j) {
        const double* src = atemp.data() + static_cast<long>(n - j) * lda;
        double* dst = evec + static_cast<long>(j - 1) * ldevec;
        for (int r = 0; r < n; ++r) dst[r] = src[r];
    }
    // Unit Euclidean length instead of the solver's B-normalisation.
    for (int j = 1; j <= n; ++j) {
        double* col = evec + static_cast<long>(j - 1) * ldevec;
        double s = 0.0;
        for (int r = 0; r < n; ++r) s += col[r] * col[r];
        // A column (3, 4) has length 5 and becomes (0.6, 0.8). Scaling a vector does not change
        // its eigenvalue, so eval stays as it is.
        const double len = std::sqrt(s);
        for (int r = 0; r < n; ++r) col[r] /= len;
    }
    imsl_error_transfer_ = 0;
}

}  // namespace imsl_ev
