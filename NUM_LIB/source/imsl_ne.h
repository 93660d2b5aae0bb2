// Root finding of the numerical library.
#pragma once

#include "dfzero.h"

namespace imsl_ne {
// DZBREN: a zero of F between A and B, starting at their midpoint. ERRABS and
// ERRREL are the absolute and relative tolerances, MAXFN the limit on
// evaluations. On return B holds the better approximation to the zero and A
// the other end of the final interval. The error code is the status of the
// search (0 converged, 3 pole, 4 no sign change, 5 evaluations exhausted).
void dzbren(const dfzero_function& f, const double& errabs, const double& errrel, double& a,
            double& b, const int& maxfn);
}  // namespace imsl_ne
