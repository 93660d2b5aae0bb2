// Zero of a real function of one real variable in a bracketing interval: a
// safeguarded combination of the secant rule and bisection.
#pragma once

#include <functional>

// The function searched: one real by reference (a private copy of the point),
// a real result.
using dfzero_function = std::function<double(double&)>;

// B and C are the ends of the interval (either order); on return B holds the
// better approximation and C the other end of the final interval. R is a first
// guess, used only strictly inside the interval. RE and AE are the relative
// and absolute tolerances, MAXFN the limit on evaluations of F. IFLAG:
//   0 converged (or an exact zero found), 3 collapsed on a sign change while
//   |f| grew (a pole), 4 collapsed without a sign change, 5 MAXFN reached.
void dfzero_(const dfzero_function& f, double& b, double& c, const double& r, const double& re,
             const double& ae, const int& maxfn, int& iflag);
