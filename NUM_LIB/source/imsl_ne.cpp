#include "imsl_ne.h"

#include <utility>

#include "imsl.h"

namespace imsl_ne {

void dzbren(const dfzero_function& f, const double& errabs, const double& errrel, double& a,
            double& b, const int& maxfn) {
    const double r = (a + b) * 0.5;
    dfzero_(f, a, b, r, errrel, errabs, maxfn, imsl_error_transfer_);
    // The search leaves its best point in its first end; the caller takes the
    // zero from B.
    std::swap(a, b);
}

}  // namespace imsl_ne
