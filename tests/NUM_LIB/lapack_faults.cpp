/*
 * Runs the real LAPACK drivers under their own names and then, on request, alters what they
 * return. A test fills a slot through the scoped guard; the wrapper for that routine calls LAPACK
 * with the arguments unchanged, edits the outputs and empties the slot. The slots are plain
 * globals shared by tests and wrappers, so arming and the call must follow one another on one
 * thread.
 */
#include "lapack_faults.h"

#include <dlfcn.h>

#include "lapack_prototypes.h"

namespace lapack_faults {
geevx_fault geevx;
gesvd_fault gesvd;
gees_fault gees;
}  // namespace lapack_faults

namespace {
// RTLD_NEXT searches the objects after the one holding this code and so finds LAPACK's routine; a
// default search could return the wrapper itself, which would then call itself without end.
template <class Fn>
Fn next_symbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void dgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
                        const int* n, double* a, const int* lda, double* wr, double* wi, double* vl,
                        const int* ldvl, double* vr, const int* ldvr, int* ilo, int* ihi,
                        double* scale, double* abnrm, double* rconde, double* rcondv, double* work,
                        const int* lwork, int* iwork, int* info, lapack_len l1, lapack_len l2,
                        lapack_len l3, lapack_len l4) {
    using fn = void (*)(const char*, const char*, const char*, const char*, const int*, double*,
                        const int*, double*, double*, double*, const int*, double*, const int*, int*,
                        int*, double*, double*, double*, double*, double*, const int*, int*, int*,
                        lapack_len, lapack_len, lapack_len, lapack_len);
    static const fn real = next_symbol<fn>("dgeevx_");
    real(balanc, jobvl, jobvr, sense, n, a, lda, wr, wi, vl, ldvl, vr, ldvr, ilo, ihi, scale, abnrm,
         rconde, rcondv, work, lwork, iwork, info, l1, l2, l3, l4);
    auto& f = lapack_faults::geevx;
    // A query with lwork = -1 computes only the workspace size; letting it pass keeps the fault
    // for the call that does the work.
    if (!f.armed || *lwork == -1) return;
    // An info of 0 in the slot leaves LAPACK's own status standing.
    if (f.info != 0) *info = f.info;
    // With n = 3 this sets wi[2] to 1. The test on n keeps order zero from writing in front of the
    // array.
    if (f.unpaired_last && *n >= 1) wi[*n - 1] = 1.0;
    f = lapack_faults::geevx_fault{};
}

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                        const int* lda, double* s, double* u, const int* ldu, double* vt,
                        const int* ldvt, double* work, const int* lwork, int* info, lapack_len l1,
                        lapack_len l2) {
    using fn = void (*)(const char*, const char*, const int*, const int*, double*, const int*,
                        double*, double*, const int*, double*, const int*, double*, const int*, int*,
                        lapack_len, lapack_len);
    static const fn real = next_symbol<fn>("dgesvd_");
    real(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info, l1, l2);
    auto& f = lapack_faults::gesvd;
    if (!f.armed || *lwork == -1) return;
    if (f.info != 0) *info = f.info;
    f = lapack_faults::gesvd_fault{};
}

extern "C" void dgees_(const char* jobvs, const char* sort, lapack_dselect2 select, const int* n,
                       double* a, const int* lda, int* sdim, double* wr, double* wi, double* vs,
                       const int* ldvs, double* work, const int* lwork, int* bwork, int* info,
                       lapack_len l1, lapack_len l2) {
    using fn = void (*)(const char*, const char*, lapack_dselect2, const int*, double*, const int*,
                        int*, double*, double*, double*, const int*, double*, const int*, int*, int*,
                        lapack_len, lapack_len);
    static const fn real = next_symbol<fn>("dgees_");
    real(jobvs, sort, select, n, a, lda, sdim, wr, wi, vs, ldvs, work, lwork, bwork, info, l1, l2);
    auto& f = lapack_faults::gees;
    if (!f.armed || *lwork == -1) return;
    if (f.info != 0) *info = f.info;
    // One shot: a second call under the same guard sees LAPACK's result.
    f = lapack_faults::gees_fault{};
}
