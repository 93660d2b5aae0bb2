// Modified Akima spline of the noise tools: slopes at the data points from
// six weighted local cubics, and the cubic Hermite evaluation on each interval.
// Kept apart from the library's Akima spline on purpose: its end treatment,
// weights and messages are the noise code's own.
#pragma once

#include "utils/utils/farray.h"

namespace akima_modif {

// Slopes t(1..n) of the spline through (x, y); n < 3 or abscissae not
// strictly increasing stop the run.
void akima_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& t);
// The data with three points beyond each end on the parabola through the
// three end points.
void boundary_conditions(int n, farray<double, 1>& xaug, farray<double, 1>& yaug, const farray<double, 1>& x,
                         const farray<double, 1>& y);
// Slope at x1 and volatility (square of the largest |p''|) of the cubic p
// through four points.
void derivative_volatility(double& s, double& v, double x1, double x2, double x3, double x4, double y1, double y2,
                           double y3, double y4);
// Sum of the squared distances of xa, xb, xc from x0.
void distance(double& d, double x0, double xa, double xb, double xc);
// Value (or first derivative) of the spline at xval; a point outside the
// abscissae gives the end value (or 0) and a warning in the log.
void akima_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& t,
                  double xval, double& yval, bool deriv);
// The same for ni points, without warnings.
void akima_array_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& t,
                        int ni, const farray<double, 1>& xi, farray<double, 1>& gi, bool deriv);

}  // namespace akima_modif
