// Akima cubic splines for tabulated curves (centre lines, induction tables,
// aerofoil coefficients): build once, evaluate value and first derivative.
// Each routine leaves its outcome in the library error code.
#pragma once

namespace imsl_cs {
// DCSAKM: builds the spline through n points into BR(n) and CO(4, n).
// Error code 0; abscissae that are not strictly increasing are refused with
// -2 (n below 1 with -1), BR and CO then left as they were.
void dcsakm(const int& n, const double* xdata, const double* fdata, double* br, double* co);
// DCSVAL: the spline's value at x; nintv = number of intervals. Error code 0.
double dcsval(const double& x, const int& nintv, const double* br, const double* co);
// DCSDER: the first derivative at x when ideriv is 1 (error code 0); any other
// order prints a line, sets the error code 1 and returns 0.
double dcsder(const int& ideriv, const double& x, const int& nintv, const double* br,
              const double* co);
}  // namespace imsl_cs
