// Load per unit length between two load points of a link: a polynomial in
// the coordinate along the main body, fitted through the load values at its
// fit points.
#pragma once

#include "small_blas.h"
#include "utils/utils/farray.h"

struct distloadfunction_type {
    int ftype = 1;             // 1: polynomial with the basis 1, z, z**2, ...
    int ncomp = 6;             // load components: force (1:3) and moment (4:6) per unit length
    int npts = 2;              // fit points, the number of coefficients per component
    int ndegree = 1;           // degree that sets the Gauss order of the stretch links
    farray<double, 1> fz;      // basis at the position evaluated last
    farray<double, 2> c;       // c(m, j): coefficient of z**(j-1) of component m
    farray<double, 1> za;      // fit positions
    farray<double, 2> fcm;     // inverse of the basis matrix at the fit positions
    bool fcm_valid = false;
};

namespace distloadfunction {

// Allocates the basis (all 1), the coefficients (all 0), the fit positions
// and the inverse from the counts of the record.
void distloadfunction_create(distloadfunction_type& f);
// Refits the coefficients to the load values pcm(ncomp, npts), column i at
// za(i); the first call forms the inverse of the basis matrix.
void distloadfunction_update(distloadfunction_type& f, const farray<double, 2>& pcm);
// The same with column i of the load values at pcm + (i - 1) ldp.
void distloadfunction_update(distloadfunction_type& f, const double* pcm, long ldp);

namespace detail {
// y = c x for m components and n basis functions (n fixed at compile time
// when nfix > 0, m when mfix > 0), column j of c at c + j*ldc: each
// component summed from zero over the basis in its order, two components to
// a register.
template <int nfix, int mfix = 0>
inline void combine_basis(int m, int n, const double* c, long ldc, const double* x, double* y) {
    using small_blas::detail::load2;
    using small_blas::detail::pair2;
    const int nn = nfix > 0 ? nfix : n;
    if constexpr (mfix > 0) m = mfix;
    int i = 0;
    for (; i + 1 < m; i += 2) {
        pair2 s = {0.0, 0.0};
        for (int j = 0; j < nn; ++j) {
            const pair2 xj = {x[j], x[j]};
            s += xj * load2(c + i + j * ldc);
        }
        small_blas::detail::store2(y + i, s);
    }
    for (; i < m; ++i) {
        double s = 0.0;
        for (int j = 0; j < nn; ++j) s += x[j] * c[i + j * ldc];
        y[i] = s;
    }
}
}  // namespace detail

// y = c x: the components at the position whose basis vector is x; z is not
// used. Inline: every stretch calls it at each of its Gauss points. Each
// component is summed from zero over the basis in its order (the operations
// of small_blas::gemv), in a register rather than in y; the usual basis
// sizes have their loops laid out by the compiler.
inline void distloadfunction_get(const distloadfunction_type& f, double, const double* x, double* y) {
    const int m = f.ncomp, n = f.npts;
    const double* c = f.c.data();
    // Force and moment: the six components laid out as well.
    if (m == 6) {
        switch (n) {
            case 1:
                detail::combine_basis<1, 6>(m, n, c, m, x, y);
                return;
            case 2:
                detail::combine_basis<2, 6>(m, n, c, m, x, y);
                return;
            case 3:
                detail::combine_basis<3, 6>(m, n, c, m, x, y);
                return;
            default:
                break;
        }
    }
    switch (n) {
        case 1:
            detail::combine_basis<1>(m, n, c, m, x, y);
            return;
        case 2:
            detail::combine_basis<2>(m, n, c, m, x, y);
            return;
        case 3:
            detail::combine_basis<3>(m, n, c, m, x, y);
            return;
        default:
            detail::combine_basis<0>(m, n, c, m, x, y);
            return;
    }
}
// The basis at z into f.fz.
void distloadfunction_calcfz(distloadfunction_type& f, double z);

}  // namespace distloadfunction
