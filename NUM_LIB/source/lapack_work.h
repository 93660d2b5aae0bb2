// Work arrays of the routines over LAPACK: copies of a caller's matrix or
// vector into a work, factor or solution array, and workspaces sized by
// LAPACK's own answer to a workspace query. The storage obtained here lives
// for the call that asked for it.
#pragma once

#include <cmath>
#include <complex>

#include "farray.h"

namespace lapack_work {

// Copies rows 1..nr of columns 1..nc from one column-major array to another,
// each with its own leading dimension. Copying an array onto itself changes
// nothing and is skipped.
template <class T>
void copy_columns(int nr, int nc, const T* src, int lds, T* dst, int ldd) {
    if (src == dst && lds == ldd) return;
    for (int j = 0; j < nc; ++j) {
        const T* s = src + static_cast<long>(j) * lds;
        T* d = dst + static_cast<long>(j) * ldd;
        for (int i = 0; i < nr; ++i) d[i] = s[i];
    }
}

// Copies elements 1..n; nothing to do when the two are one array.
template <class T>
void copy_vector(int n, const T* src, T* dst) {
    if (src == dst) return;
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}

// Length of a workspace from LAPACK's answer to a query: the nearest integer,
// no elements when it is below 1 (a refused query leaves no answer).
inline int workspace_length(double w) {
    if (!(w >= 1.0)) return 0;
    return static_cast<int>(std::llround(w));
}
inline int workspace_length(const std::complex<double>& w) { return workspace_length(w.real()); }

// Runs a LAPACK call twice: first as a workspace query (length -1, whose
// status is not examined), then with a workspace of the length it answered.
// `call(work, lwork)` makes the call with the given workspace.
template <class T, class Call>
void with_queried_workspace(Call call) {
    const int query = -1;
    T answer{};
    call(&answer, &query);
    const int lwork = workspace_length(answer);
    farray<T, 1> work;
    work.allocate(lwork);
    call(work.data(), &lwork);
}

}  // namespace lapack_work
