// Akima piecewise cubic: build, value and first derivative. These routines do
// the numerical work of the spline front routines and leave the error code
// alone.
//
// A spline of n points is BR(1..n), the breakpoints, and CO(4, n), column i
// holding the cubic CO(1,i) + CO(2,i) d + CO(3,i) d**2 + CO(4,i) d**3 of the
// interval [BR(i), BR(i+1)] with d = x - BR(i).
#pragma once

namespace imsl_fvn {
// Builds the spline through (x(i), y(i)), i = 1..n; x strictly increasing.
void fvn_d_akima(const int& n, const double* x, const double* y, double* br, double* co);
// Value at x of the spline of nintv intervals (nintv + 1 breakpoints).
double fvn_d_spline_eval(const double& x, const int& nintv, const double* br, const double* co);
// First derivative at x.
double fvn_d_spline_deriv(const double& x, const int& nintv, const double* br, const double* co);
}  // namespace imsl_fvn
