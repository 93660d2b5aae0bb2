/*
 * Factorises dense matrices in the caller's own storage and solves linear systems by forward and
 * back substitution. Cholesky serves symmetric positive-definite matrices and pivoted LU general
 * ones; each solve needs the matrix and its side array (diagl or indx) exactly as the matching
 * factorisation left them. The inverse is built on the LU pair, while the lower-triangular solve
 * stands alone.
 */
#include "model/aeroload/aeroload_noise/linear_algebra_mod.h"

#include <cmath>
#include <utility>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace linear_algebra_mod {

// Results go only below the diagonal of a, so its diagonal and upper part keep the input. For rows
// (4, 2) and (2, 5) this gives diagl(1) = 2, a(2,1) = 2/2 = 1 and diagl(2) = sqrt(5 - 1) = 2.
void cholesky_decomposition(int n, farray<double, 2>& a, farray<double, 1>& diagl) {
    if (n < 1) return;
    for (int i = 1; i <= n; ++i) {
        // Starting at j = i sets diagl(i) before the later j divide by it.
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
        // b(i) is read before x(i) is written and is not needed again, which is what lets x and b
        // share storage.
        double s = b(i);
        for (int k = i - 1; k >= 1; --k) s = s - a(i, k) * x(k);
        x(i) = s / diagl(i);
    }
    // Back substitution with L^T: a(k, i) below the diagonal serves as element (i, k) of the
    // transpose.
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
    // The zero test comes first so that the ratio never divides by zero. Diagonal elements 1 and
    // 1e-8 give 1e8 and stop the run; off-diagonal elements play no part.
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

void lu_decomposition(int n, farray<double, 2>& a, farray<int, 1>& indx) {
    if (n < 1) return;
    farray<double, 1> vv;
    vv.allocate(n);
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j)
            if (std::abs(a(i, j)) > big) big = std::abs(a(i, j));
        if (big == 0.0)
            noise_annex_mod::stop_computing({ffmt::line() << "!!", ffmt::line() << "!! LU DECOMPOSTION FAILED BECAUSE",
                                             ffmt::line() << "!! INPUT MATRIX IS SINGULAR",
                                             ffmt::line() << "!! IN SUBROUTINE 'LU_DECOMPOSITION' ",
                                             ffmt::line() << "!!! STOP COMPUTING !!!"});
        // The weight makes the pivot choice independent of row scaling: a row multiplied by 1000
        // gets a weight 1000 times smaller.
        vv(i) = 1.0 / big;
    }
    // For rows (1, 2) and (3, 4) the weights are 0.5 and 0.25, so column 1 compares 0.5 with 0.75
    // and exchanges the rows. The factors are then U = (3, 4; 0, 2/3) and the multiplier a(2,1) =
    // 1/3.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= j - 1; ++i) {
            double s = a(i, j);
            for (int k = 1; k <= i - 1; ++k) s = s - a(i, k) * a(k, j);
            a(i, j) = s;
        }
        double big = 0.0;
        // A column of weights that are all not a number keeps its own row.
        int p = j;
        for (int i = j; i <= n; ++i) {
            double s = a(i, j);
            for (int k = 1; k <= j - 1; ++k) s = s - a(i, k) * a(k, j);
            a(i, j) = s;
            const double t = vv(i) * std::abs(s);
            if (t >= big) {
                big = t;
                p = i;
            }
        }
        if (p != j) {
            for (int k = 1; k <= n; ++k) std::swap(a(p, k), a(j, k));
            // Row j's old weight follows its row to position p; vv(j) is not read again, since
            // later columns search from j + 1 on.
            vv(p) = vv(j);
        }
        indx(j) = p;
        // Both the multipliers below and lu_solve divide by this pivot, so it must not stay zero.
        // A singular matrix without a zero row can therefore pass and give huge solution values.
        if (a(j, j) == 0.0) a(j, j) = 1.0e-20;
        if (j < n) {
            const double d = 1.0 / a(j, j);
            for (int i = j + 1; i <= n; ++i) a(i, j) = a(i, j) * d;
        }
    }
}

void lu_solve(int n, const farray<double, 2>& a, const farray<int, 1>& indx, const farray<double, 1>& b,
              farray<double, 1>& x) {
    if (n < 1) return;
    for (int i = 1; i <= n; ++i) x(i) = b(i);
    // ii marks the first nonzero right-hand element; until then the sums would only subtract
    // zeros. The unit vectors of lu_inverse gain from this.
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        // Exchanges are replayed in the order of the factorisation, interleaved with the
        // substitution, so indx is a list of swaps and not a finished permutation.
        const int p = indx(i);
        double s = x(p);
        x(p) = x(i);
        if (ii != 0) {
            for (int k = ii; k <= i - 1; ++k) s = s - a(i, k) * x(k);
        } else if (s != 0.0) {
            ii = i;
        }
        x(i) = s;
    }
    for (int i = n; i >= 1; --i) {
        double s = x(i);
        for (int k = i + 1; k <= n; ++k) s = s - a(i, k) * x(k);
        x(i) = s / a(i, i);
    }
}

void lu_inverse(int n, farray<double, 2>& a, farray<double, 2>& ainv) {
    if (n < 1) return;
    farray<int, 1> indx;
    farray<double, 1> bi, col;
    indx.allocate(n);
    bi.allocate(n);
    col.allocate(n);
    // One factorisation serves all n solves. They keep reading a, so ainv must be separate
    // storage.
    lu_decomposition(n, a, indx);
    for (int j = 1; j <= n; ++j) {
        bi.fill(0.0);
        bi(j) = 1.0;
        lu_solve(n, a, indx, bi, col);
        for (int i = 1; i <= n; ++i) ainv(i, j) = col(i);
    }
}

}  // namespace linear_algebra_mod
