#include "model/aeroload/aeroload_noise/linear_algebra_mod.h"

#include <cmath>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace linear_algebra_mod {

void cholesky_decomposition(int n, farray<double, 2>& a, farray<double, 1>& diagl) {
    if (n < 1) return;
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            double s = a(i, j);
            for (int k = i - 1; k >= 1; --k) s = s - a(i, k) * a(j, k);
            if (j == i) {
                if (s <= 0.0)
                    noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                                     ffmt::line() << "!! CHOLESKY DECOMPOSTION FAILED BECAUSE",
                                                     ffmt::line() << "!! INPUT MATRIX IS NOT POSITIVE-DEFINITE",
                                                     ffmt::line() << "!! IN SUBROUTINE 'CHOLESKY_DECOMPOSITION' ",
                                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
                diagl(i) = std::sqrt(s);
            } else {
                a(j, i) = s / diagl(i);
            }
        }
    }
}

void cholesky_solve(int n, const farray<double, 2>& a, const farray<double, 1>& diagl, const farray<double, 1>& b,
                    farray<double, 1>& x) {
    if (n < 1) return;
    for (int i = 1; i <= n; ++i) {
        double s = b(i);
        for (int k = i - 1; k >= 1; --k) s = s - a(i, k) * x(k);
        x(i) = s / diagl(i);
    }
    for (int i = n; i >= 1; --i) {
        double s = x(i);
        for (int k = i + 1; k <= n; ++k) s = s - a(k, i) * x(k);
        x(i) = s / diagl(i);
    }
}

void lowtriangular_solve(int n, const farray<double, 2>& l, const farray<double, 1>& b, farray<double, 1>& x) {
    // An empty system has nothing to solve.
    if (n < 1) return;
    double dmin = std::abs(l(1, 1));
    double dmax = dmin;
    for (int i = 2; i <= n; ++i) {
        const double d = std::abs(l(i, i));
        if (d < dmin) dmin = d;
        if (d > dmax) dmax = d;
    }
    if (dmin == 0.0 || dmax / dmin > 1.0e7)
        noise_annex_mod::stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM OF CONDITIONING OF THE MATRIX",
                                         ffmt::line() << "!! IN SUBROUTINE 'LOWTRIANGULAR_SOLVE' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    x(1) = b(1) / l(1, 1);
    for (int i = 2; i <= n; ++i) {
        double s = b(i);
        for (int k = i - 1; k >= 1; --k) s = s - l(i, k) * x(k);
        x(i) = s / l(i, i);
    }
}

}  // namespace linear_algebra_mod
