// Natural cubic spline of the noise tools: second derivatives at the data
// points from the tridiagonal system with zero end curvature, and value or
// slope at a point or at ascending points, continued a little beyond the
// data. Kept apart from the other interpolation modules on purpose.
#pragma once

#include "utils/utils/farray.h"

namespace spline_mod {

// Second derivatives y2(1..n) of the natural spline through (x, y).
void spline_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& y2);
// Value (order 0) or slope (order 1) at xp; reversed data, a point farther
// out than twice the end interval, or another order stop the run.
void spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                   double xp, double& yval, int order);
// The same at np ascending points.
void spline_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                         int np, const farray<double, 1>& xp, farray<double, 1>& yp, int order);

}  // namespace spline_mod
