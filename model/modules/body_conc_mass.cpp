// Concentrated-mass terms of a body at its current state and the
// definiteness test of the body's elastic matrices.
#include <cmath>
#include <complex>

#include "imsl.h"
#include "imsl_ev.h"
#include "model/modules/body.h"

namespace body {

void check_def(int n, const double* a, int lda, int& info) {
    info = 0;
    if (n < 1) return;
    farray<std::complex<double>, 1> evs;
    farray<std::complex<double>, 2> evec;
    evs.allocate(n);
    evec.allocate(n, n);
    imsl_ev::devcrg(n, a, lda, evs.data(), evec.data(), n);
    if (imsl::iercd() != 0) {
        // Without eigenvalues the matrix cannot be shown to be definite.
        info = -1;
        return;
    }
    const double re1 = evs(1).real();
    const double s1 = re1 < 0.0 ? -1.0 : 1.0;
    for (int i = 2; i <= n; ++i) {
        const double re = evs(i).real();
        const double si = re < 0.0 ? -1.0 : 1.0;
        if (si != s1 && std::fabs(re / re1) > 1.0e-14) {
            info = -1;
            return;
        }
    }
}

}  // namespace body
