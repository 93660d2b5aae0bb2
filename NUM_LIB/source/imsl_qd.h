// Quadrature entries of the numerical library: adaptive integration (DQDAGS)
// and Gauss rules by weight code (DGQRUL). Both report through the shared
// error code (imsl.h), read with IERCD right after the call.
#pragma once

#include "quadpack_subst.h"

namespace imsl_qd {

// Fixed settings of DQDAGS: the 21-point Gauss-Kronrod rule, at most 1000
// subintervals, a real work array of 4 lists of that length.
constexpr int key = 2;
constexpr int limit = 1000;
constexpr int lenw = 4 * limit;

// DQDAGS: the integral of f over [a, b] to max(errabs, errrel*|integral|).
// The error code becomes the completion code of the adaptive integrator:
// 0 reached, 1 subinterval limit, 2 round-off, 3 bad integrand, 6 invalid
// tolerances (result and errest 0, no evaluation). The integrand must not
// itself call DQDAGS.
void dqdags(const quadpack_subst::integrand& f, double a, double b, double errabs, double errrel,
            double& result, double& errest);

// DGQRUL: the n points (qx) and weights (qw) of the Gauss rule of weight
// code iweigh:
//   1 Gauss-Legendre, weight 1 on [-1, 1] (orders 1..20, 32, 64), ascending
//   2 Chebyshev-Gauss-Lobatto, 1/sqrt(1 - x^2), end points included, descending
//   3 Gauss-Chebyshev second kind, sqrt(1 - x^2), descending
//   4 Gauss-Hermite, exp(-x^2) (orders 1..20, 30, 32, 40, 50, 60, 64), ascending
//   5 Gauss-Jacobi, (1 - x)^betaw (1 + x)^alpha on [-1, 1], ascending
//   6 generalised Gauss-Laguerre, x^alpha exp(-x) on (0, inf), ascending
// The error code becomes 0 after a rule of codes 1..6, and 1 for any other
// code (no rule; qx and qw are not written). Fixed points (nfix, qxfix) are
// not supported and never read: the plain rule is returned. qx and qw point
// to element 1 of arrays with room for n values. An order that a tabulated
// rule does not hold ends the process (see quadrule_subst.h).
void dgqrul(int n, int iweigh, double alpha, double betaw, int nfix, const double* qxfix, double* qx, double* qw);

}  // namespace imsl_qd
