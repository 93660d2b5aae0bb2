// Dense factorisations of the noise tools: Cholesky factorisation with its
// solve, and the forward substitution of a lower-triangular system. Kept
// apart from the library solvers on purpose: storage, pivot tests and
// messages are the noise code's own.
#pragma once

#include "utils/utils/farray.h"

namespace linear_algebra_mod {

// A = L L^T from the upper triangle of a: the strict lower part of L into
// the lower triangle of a, its diagonal into diagl. A pivot sum <= 0 stops
// the run.
void cholesky_decomposition(int n, farray<double, 2>& a, farray<double, 1>& diagl);
// (L L^T) x = b with the factor as cholesky_decomposition leaves it; x may
// be b itself.
void cholesky_solve(int n, const farray<double, 2>& a, const farray<double, 1>& diagl, const farray<double, 1>& b,
                    farray<double, 1>& x);
// L x = b for a lower-triangular l (diagonal in l) after a conditioning test
// on its diagonal; x may be b itself. Returns at once for n < 1.
void lowtriangular_solve(int n, const farray<double, 2>& l, const farray<double, 1>& b, farray<double, 1>& x);

// P A = L U by Crout's method with implicit partial pivoting (rows weighed
// by their largest magnitude, ties to the later row); indx holds the row
// exchanged with row j at step j. A row of zeros stops the run; a zero
// pivot becomes 1e-20.
void lu_decomposition(int n, farray<double, 2>& a, farray<int, 1>& indx);
// A x = b with the factors and exchanges of lu_decomposition; x may be b.
void lu_solve(int n, const farray<double, 2>& a, const farray<int, 1>& indx, const farray<double, 1>& b,
              farray<double, 1>& x);
// The inverse of a, column by column; a is replaced by its factors.
void lu_inverse(int n, farray<double, 2>& a, farray<double, 2>& ainv);

}  // namespace linear_algebra_mod
