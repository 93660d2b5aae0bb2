// Quadrature of tabulated integrands: Simpson's rule on each interval of an
// uneven table with the integrand also sampled at the interval midpoints,
// the trapezoidal rule, and the composite rule of a constant-step table.
#pragma once

#include <complex>

#include "utils/utils/farray.h"

namespace integrate_mod {

// Sum over the intervals of (x(i+1) - x(i))/6 * (y(i) + 4 y1(i) + y(i+1)),
// y at the n nodes, y1 at the n - 1 midpoints.
void simpson_integrate(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y1,
                       double& result);
void simpson_integrate_cx(int n, const farray<double, 1>& x, const farray<std::complex<double>, 1>& y,
                          const farray<std::complex<double>, 1>& y1, std::complex<double>& result);
double simpson_integrate_fct(int n, const farray<double, 1>& xtab, const farray<double, 1>& ftab,
                             const farray<double, 1>& ftab1);
void trapez_integrate(int n, const farray<double, 1>& x, const farray<double, 1>& y, double& result);
void trapez_integrate_cx(int n, const farray<double, 1>& x, const farray<std::complex<double>, 1>& y,
                         std::complex<double>& result);
// Composite Simpson rule on a constant-step table, the last interval of an
// even count by the trapezoid. A step that is not constant or a negative
// count stops the run; no points give 0.
void order2_dxcst_integrate(int nx, const farray<double, 1>& x, const farray<double, 1>& y, double& result);

}  // namespace integrate_mod
