/*
 * Minimises the length of a residual vector under simple bounds with a trust-region
 * Levenberg-Marquardt method, and builds a constrained minimiser on top of it. The solver never
 * evaluates a function itself: each call of the solve routine takes in what the previous one asked
 * for, advances the stage kept in the handle and returns a request, 1 for residuals at x, 2 for
 * the Jacobian, negative for a stop. The handle must be initialised first and deleted last, and
 * the caller's x array must outlive it. dnconf is such a caller: it turns constraints and
 * objective into residuals and differences them for the Jacobian.
 */
#include "imsl_opt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ffmt.h"
#include "imsl.h"
#include "units.h"

namespace imsl_opt {

// ---- Bounded nonlinear least squares ---------------------------------------

struct trnlspbc_state {
    int n = 0;
    int m = 0;
    double* x = nullptr;            // the caller's iterate
    std::vector<double> lw, up;     // bounds
    // In order of index: smallest region, residual norm, Jacobian column norm, step length,
    // predicted decrease of the norm, and relative precision of the step length against the
    // region.
    double eps[6] = {};
    int iter1 = 0;                  // iteration limit
    int iter2 = 0;                  // trial steps per iteration
    double delta = 0.0;             // trust-region size

    // The want_ stages name what the caller was last asked to supply, so the next solve call knows
    // which array to read.
    enum class stage { start, want_f0, want_jacobian, want_trial, stopped };
    stage st = stage::start;
    int stop_code = 0;

    std::vector<double> x_acc;      // accepted point
    std::vector<double> f;          // residuals at x_acc
    double fnorm = 0.0;
    std::vector<double> jac;        // Jacobian at x_acc, m x n by columns
    std::vector<double> step;       // step of the current trial
    // Length of the trial after clipping to the bounds, so it can be well below delta.
    double snorm = 0.0;
    double pred = 0.0;              // predicted reduction of |F|^2 for the trial
    // Counts accepted steps, and also each run of iter2 rejected trials.
    int iter = 0;
    // Rejections since the last accepted step or the last full run of iter2.
    int trials = 0;
};

namespace {

double norm2(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// Solves (A + lambda I) s = b for the symmetric positive semi-definite A of
// order k by Cholesky; false when the shifted matrix is not positive definite.
bool shifted_solve(const std::vector<double>& a, int k, double lambda, const std::vector<double>& b,
                   std::vector<double>& s) {
    // Row-major working copy. Only its lower triangle is used as the factor L, so A stays intact
    // for the next shift. Example: A = [4 2; 2 5] with no shift gives L = [2 0; 1 2].
    std::vector<double> l(a);
    for (int i = 0; i < k; ++i) l[static_cast<std::size_t>(i * k + i)] += lambda;
    for (int j = 0; j < k; ++j) {
        double d = l[static_cast<std::size_t>(j * k + j)];
        for (int p = 0; p < j; ++p) d -= l[static_cast<std::size_t>(j * k + p)] * l[static_cast<std::size_t>(j * k + p)];
        // Written as a negated comparison so that a pivot that is not a number fails too. s is
        // still untouched at this point.
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        l[static_cast<std::size_t>(j * k + j)] = d;
        for (int i = j + 1; i < k; ++i) {
            double v = l[static_cast<std::size_t>(i * k + j)];
            for (int p = 0; p < j; ++p) v -= l[static_cast<std::size_t>(i * k + p)] * l[static_cast<std::size_t>(j * k + p)];
            l[static_cast<std::size_t>(i * k + j)] = v / d;
        }
    }
    // Forward substitution with L, in place. With the factor above and b = (8, 12) it gives (4,
    // 4).
    s = b;
    for (int i = 0; i < k; ++i) {
        double v = s[static_cast<std::size_t>(i)];
        for (int p = 0; p < i; ++p) v -= l[static_cast<std::size_t>(i * k + p)] * s[static_cast<std::size_t>(p)];
        s[static_cast<std::size_t>(i)] = v / l[static_cast<std::size_t>(i * k + i)];
    }
    // Back substitution with L transposed, hence the swapped index p * k + i. The example ends at
    // s = (1, 2).
    for (int i = k - 1; i >= 0; --i) {
        double v = s[static_cast<std::size_t>(i)];
        for (int p = i + 1; p < k; ++p) v -= l[static_cast<std::size_t>(p * k + i)] * s[static_cast<std::size_t>(p)];
        s[static_cast<std::size_t>(i)] = v / l[static_cast<std::size_t>(i * k + i)];
    }
    return true;
}

// Levenberg-Marquardt step of the free variables: the smallest shift that
// makes the system solvable, then the shift that brings the step inside the
// trust region.
void lm_step(const std::vector<double>& a, int k, const std::vector<double>& b, double delta, double precision,
             std::vector<double>& s, std::vector<double>& s_full) {
    // The shift is measured against the largest diagonal entry, so it follows the scaling of the
    // Jacobian; a zero diagonal falls back to 1.
    double scale = 0.0;
    for (int i = 0; i < k; ++i) scale = std::max(scale, a[static_cast<std::size_t>(i * k + i)]);
    if (scale <= 0.0) scale = 1.0;
    double lambda = 1.0e-14 * scale;
    while (!shifted_solve(a, k, lambda, b, s_full)) lambda *= 10.0;
    // The nearly unshifted step is the answer when it already fits. s_full is handed back in
    // either case, for the caller's convergence test.
    s = s_full;
    auto len = [](const std::vector<double>& v) { return norm2(v); };
    if (len(s_full) <= delta) return;
    // Bracket the shift, then bisect it geometrically.
    double lo = lambda, hi = std::max(lambda, scale);
    std::vector<double> t;
    while (shifted_solve(a, k, hi, b, t), len(t) > delta) hi *= 10.0;
    s = t;
    // Invariant: the shift lo gives a step that is too long, hi one that fits, and s is the step
    // of hi. The geometric mean suits a bracket spanning many decades: between 1e-14 and 1 it
    // tries 1e-7.
    for (int it = 0; it < 200; ++it) {
        const double mid = std::sqrt(lo * hi);
        shifted_solve(a, k, mid, b, t);
        const double l = len(t);
        if (l > delta) {
            lo = mid;
        } else {
            hi = mid;
            s = t;
            // Close enough below the region size: with delta 100 and precision 1e-5, a length from
            // 99.999 to 100 ends the search.
            if (delta - l <= precision * delta) break;
        }
        if (hi / lo < 1.0 + 1.0e-12) break;
    }
}

// Puts the accepted point and its residuals back into the caller's arrays, which may still hold a
// rejected trial, then makes the stop permanent under the given code.
void stop(trnlspbc_state& h, double* fvec, int code, int& request) {
    for (int j = 0; j < h.n; ++j) h.x[j] = h.x_acc[static_cast<std::size_t>(j)];
    for (int i = 0; i < h.m; ++i) fvec[i] = h.f[static_cast<std::size_t>(i)];
    h.st = trnlspbc_state::stage::stopped;
    h.stop_code = code;
    request = code;
}

// Plans the next trial step from the accepted point and its Jacobian.
void plan_step(trnlspbc_state& h, double* fvec, int& request) {
    const int n = h.n, m = h.m;
    // Needed here as well as after an accepted step, because the starting point reaches this
    // function without having been tested.
    if (h.fnorm < h.eps[1]) return stop(h, fvec, -3, request);
    // Stops with -4 only if every column of the Jacobian is shorter than eps[2]; one longer column
    // is enough to go on.
    bool all_zero = true;
    for (int j = 0; j < n && all_zero; ++j) {
        double c = 0.0;
        for (int i = 0; i < m; ++i) c += h.jac[static_cast<std::size_t>(j * m + i)] * h.jac[static_cast<std::size_t>(j * m + i)];
        if (std::sqrt(c) >= h.eps[2]) all_zero = false;
    }
    if (all_zero) return stop(h, fvec, -4, request);

    // Gradient of |F|^2 / 2 and the variables free to move.
    std::vector<double> g(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            g[static_cast<std::size_t>(j)] += h.jac[static_cast<std::size_t>(j * m + i)] * h.f[static_cast<std::size_t>(i)];
    // A variable on a bound is held when descent would push it outside. At a lower bound of 0, a
    // gradient of 2 asks for a decrease and holds it, while -2 leaves it free.
    std::vector<int> freev;
    for (int j = 0; j < n; ++j) {
        const double xj = h.x_acc[static_cast<std::size_t>(j)];
        const double gj = g[static_cast<std::size_t>(j)];
        const bool at_low = xj <= h.lw[static_cast<std::size_t>(j)] && gj > 0.0;
        const bool at_up = xj >= h.up[static_cast<std::size_t>(j)] && gj < 0.0;
        if (!at_low && !at_up) freev.push_back(j);
    }
    const int k = static_cast<int>(freev.size());
    if (k == 0) return stop(h, fvec, -5, request);
    // Normal equations restricted to the free variables: a is J**T J and b is -J**T F, both
    // indexed by position in freev rather than by variable number.
    std::vector<double> a(static_cast<std::size_t>(k * k), 0.0), b(static_cast<std::size_t>(k), 0.0);
    for (int p = 0; p < k; ++p) {
        const int jp = freev[static_cast<std::size_t>(p)];
        b[static_cast<std::size_t>(p)] = -g[static_cast<std::size_t>(jp)];
        for (int q = 0; q < k; ++q) {
            const int jq = freev[static_cast<std::size_t>(q)];
            double s = 0.0;
            for (int i = 0; i < m; ++i)
                s += h.jac[static_cast<std::size_t>(jp * m + i)] * h.jac[static_cast<std::size_t>(jq * m + i)];
            a[static_cast<std::size_t>(p * k + q)] = s;
        }
    }

    // Residuals of the linear model for a step within the bounds.
    auto clipped = [&](const std::vector<double>& sf, std::vector<double>& s) {
        // Expands the step to all n variables, held ones staying at 0, and cuts it at the bounds.
        // What is stored is the movement left after clamping.
        s.assign(static_cast<std::size_t>(n), 0.0);
        for (int p = 0; p < k; ++p) {
            const int j = freev[static_cast<std::size_t>(p)];
            const double xt = std::clamp(h.x_acc[static_cast<std::size_t>(j)] + sf[static_cast<std::size_t>(p)],
                                         h.lw[static_cast<std::size_t>(j)], h.up[static_cast<std::size_t>(j)]);
            s[static_cast<std::size_t>(j)] = xt - h.x_acc[static_cast<std::size_t>(j)];
        }
    };
    // Norm of F + J s, the residual the linear model predicts after the step s.
    auto model_norm = [&](const std::vector<double>& s) {
        std::vector<double> r(h.f);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i)
                r[static_cast<std::size_t>(i)] += h.jac[static_cast<std::size_t>(j * m + i)] * s[static_cast<std::size_t>(j)];
        return norm2(r);
    };

    // Each pass either returns or cuts delta to a quarter or less, so the loop ends at the latest
    // when delta falls below eps[0].
    for (;;) {
        std::vector<double> sf, sfull, s, s_unbounded;
        lm_step(a, k, b, h.delta, h.eps[5], sf, sfull);
        // Converged when even the full step promises almost nothing.
        clipped(sfull, s_unbounded);
        // Compares norms, not their squares, and uses the step without the region limit, so a
        // small region alone does not pass for convergence.
        if (h.fnorm - model_norm(s_unbounded) < h.eps[4]) return stop(h, fvec, -6, request);
        clipped(sf, s);
        h.snorm = norm2(s);
        if (h.snorm < h.eps[3]) return stop(h, fvec, -5, request);
        const double mn = model_norm(s);
        // Difference of squares, to match the actual reduction computed later: norms of 5 now and
        // 3 predicted give 16.
        h.pred = h.fnorm * h.fnorm - mn * mn;
        // Only a positive prediction is offered as a trial, since the solve routine divides by it.
        if (h.pred > 0.0) {
            h.step = s;
            for (int j = 0; j < n; ++j) h.x[j] = h.x_acc[static_cast<std::size_t>(j)] + s[static_cast<std::size_t>(j)];
            h.st = trnlspbc_state::stage::want_trial;
            request = 1;
            return;
        }
        // Clipping can spoil the model's decrease. Taking the smaller of region and step makes the
        // cut bite: a step of 2 in a region of 10 gives 0.5.
        h.delta = 0.25 * std::min(h.delta, h.snorm);
        if (h.delta < h.eps[0]) return stop(h, fvec, -2, request);
    }
}

}  // namespace

int dtrnlspbc_init(trnlspbc_handle& handle, const int& n, const int& m, double* x, const double* lw,
                   const double* up, const double* eps, const int& iter1, const int& iter2, const double& rs) {
    // Cleared first, so a refused call leaves a null handle that the other two routines reject.
    handle = nullptr;
    if (n < 1 || m < 1 || x == nullptr || lw == nullptr || up == nullptr || eps == nullptr || iter1 < 1 ||
        iter2 < 1 || !(rs > 0.0))
        return tr_invalid_option;
    // Each tolerance must lie strictly between 0 and 1; the negated form also refuses a value that
    // is not a number.
    for (int k = 0; k < 6; ++k)
        if (!(eps[k] > 0.0 && eps[k] < 1.0)) return tr_invalid_option;
    // Equal bounds are accepted and pin the variable.
    for (int j = 0; j < n; ++j)
        if (!(lw[j] <= up[j])) return tr_invalid_option;
    auto* h = new (std::nothrow) trnlspbc_state;
    if (h == nullptr) return tr_out_of_memory;
    h->n = n;
    h->m = m;
    // Only the pointer is kept: trial points are written straight into the caller's array. Bounds
    // and tolerances are copied.
    h->x = x;
    h->lw.assign(lw, lw + n);
    h->up.assign(up, up + n);
    std::copy(eps, eps + 6, h->eps);
    h->iter1 = iter1;
    h->iter2 = iter2;
    h->delta = rs;
    handle = h;
    return tr_success;
}

// Returns a status for the call itself; the progress of the search is reported through
// rci_request. Between calls the caller must fill fvec or fjac as requested and leave x alone.
int dtrnlspbc_solve(trnlspbc_handle& handle, double* fvec, double* fjac, int& rci_request) {
    if (handle == nullptr || fvec == nullptr || fjac == nullptr) return tr_invalid_option;
    trnlspbc_state& h = *handle;
    const int n = h.n, m = h.m;
    using stage = trnlspbc_state::stage;
    switch (h.st) {
        case stage::start:
            h.x_acc.assign(static_cast<std::size_t>(n), 0.0);
            for (int j = 0; j < n; ++j) {
                // A start outside the bounds is moved onto them, so every later step begins from a
                // feasible point.
                h.x[j] = std::clamp(h.x[j], h.lw[static_cast<std::size_t>(j)], h.up[static_cast<std::size_t>(j)]);
                h.x_acc[static_cast<std::size_t>(j)] = h.x[j];
            }
            h.st = stage::want_f0;
            rci_request = 1;
            return tr_success;
        case stage::want_f0:
            h.f.assign(fvec, fvec + m);
            h.fnorm = norm2(h.f);
            h.st = stage::want_jacobian;
            rci_request = 2;
            return tr_success;
        case stage::want_jacobian:
            // Column j occupies the m entries from j * m, the layout the caller must use.
            h.jac.assign(fjac, fjac + static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
            plan_step(h, fvec, rci_request);
            return tr_success;
        case stage::want_trial: {
            const std::vector<double> ft(fvec, fvec + m);
            const double ftnorm = norm2(ft);
            const double actual = h.fnorm * h.fnorm - ftnorm * ftnorm;
            // Share of the predicted reduction really obtained. Norms going from 5 to 4 with 16
            // predicted give 9 / 16, about 0.56: accepted, region unchanged.
            const double rho = actual / h.pred;
            if (std::isfinite(ftnorm) && rho > 1.0e-4) {
                for (int j = 0; j < n; ++j) h.x_acc[static_cast<std::size_t>(j)] = h.x[j];
                h.f = ft;
                h.fnorm = ftnorm;
                h.iter += 1;
                h.trials = 0;
                // The region grows only if the model was good and the step nearly reached its
                // edge; a shorter step was not limited by it.
                if (rho > 0.75 && h.snorm > 0.99 * h.delta) h.delta = 2.0 * h.delta;
                if (rho < 0.25) h.delta = 0.25 * h.snorm;
                // The order matters: a small residual or a short step on the last permitted
                // iteration is reported as such, not as the iteration limit.
                if (h.fnorm < h.eps[1]) {
                    stop(h, fvec, -3, rci_request);
                } else if (h.snorm < h.eps[3]) {
                    stop(h, fvec, -5, rci_request);
                } else if (h.iter >= h.iter1) {
                    stop(h, fvec, -1, rci_request);
                } else if (h.delta < h.eps[0]) {
                    stop(h, fvec, -2, rci_request);
                } else {
                    h.st = stage::want_jacobian;
                    rci_request = 2;
                }
                return tr_success;
            }
            // Rejected: back to the accepted point with a smaller region.
            for (int j = 0; j < n; ++j) h.x[j] = h.x_acc[static_cast<std::size_t>(j)];
            h.delta = 0.25 * std::min(h.delta, h.snorm);
            h.trials += 1;
            // A full run of rejections costs one iteration, so the iteration limit also ends a
            // search that never accepts a step.
            if (h.trials >= h.iter2) {
                h.trials = 0;
                h.iter += 1;
                if (h.iter >= h.iter1) {
                    stop(h, fvec, -1, rci_request);
                    return tr_success;
                }
            }
            if (h.delta < h.eps[0]) {
                stop(h, fvec, -2, rci_request);
                return tr_success;
            }
            // The accepted point has not moved, so its stored Jacobian is reused with the smaller
            // region and no new one is requested.
            plan_step(h, fvec, rci_request);
            return tr_success;
        }
        // Further calls repeat the final residuals and the same stop code.
        case stage::stopped:
            for (int i = 0; i < m; ++i) fvec[i] = h.f[static_cast<std::size_t>(i)];
            rci_request = h.stop_code;
            return tr_success;
    }
    return tr_invalid_option;
}

int dtrnlspbc_delete(trnlspbc_handle& handle) {
    if (handle == nullptr) return tr_invalid_option;
    delete handle;
    // Nulling the caller's handle makes a second delete return tr_invalid_option.
    handle = nullptr;
    return tr_success;
}

// ---- DNCONF ----------------------------------------------------------------------

namespace {

// Tolerances of the solver, set by every call that passes the check of ME.
double eps_saved[6] = {};

void message(const char* text) { units::write_line(units::stdout_unit, (ffmt::line() << text).str()); }

}  // namespace

// Minimises the sum of squares of the equality constraints and the objective, the objective being
// the last of me + 1 residuals. The error code is written only on failure: 1 inequality
// constraints, 2 setup, 3 solve, 4 iteration limit, 5 release.
void dnconf(dnconf_fcn fcn, const int& m, const int& me, const int& n, const double* xguess, const int& /*ibtype*/,
            const double* xlb, const double* xub, const double* /*xscale*/, const int& /*iprint*/,
            const int& maxitn, double* x, double& fvalue) {
    if (me != m) {
        message("Sorry, DNCONF can presently only solve with equality constraints");
        imsl_error_transfer_ = 1;
        return;
    }
    const int nn = n > 0 ? n : 0;
    const int mf = me + 1;
    std::vector<double> g(static_cast<std::size_t>(std::max(nn, me > 0 ? me : 0)), 0.0);
    std::vector<int> active(static_cast<std::size_t>(nn), -1);
    std::vector<double> fvec(static_cast<std::size_t>(mf), 0.0);
    std::vector<double> fjac(static_cast<std::size_t>(mf) * static_cast<std::size_t>(nn), 0.0);
    std::vector<double> xh(static_cast<std::size_t>(nn), 0.0);
    for (double& e : eps_saved) e = 1.0e-5;
    // x is the solver's iterate from here on and receives each trial point; xguess is only read.
    for (int j = 0; j < nn; ++j) x[j] = xguess[j];

    const int trial_limit = 100;
    const double region = 100.0;
    trnlspbc_handle handle = nullptr;
    if (dtrnlspbc_init(handle, n, mf, x, xlb, xub, eps_saved, maxitn, trial_limit, region) != tr_success) {
        message("Error in DTNLSPBC_INIT");
        imsl_error_transfer_ = 2;
        return;
    }

    const double h = 1.0e-8;
    int request = 0;
    for (;;) {
        if (dtrnlspbc_solve(handle, fvec.data(), fjac.data(), request) != tr_success) {
            message("Error in DTNLSPBC_SOLVE");
            imsl_error_transfer_ = 3;
            dtrnlspbc_delete(handle);
            return;
        }
        if (request >= -6 && request <= -1) break;
        if (request == 1) {
            fcn(m, me, n, x, active.data(), fvalue, g.data());
            for (int i = 0; i < me; ++i) fvec[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i)];
            fvec[static_cast<std::size_t>(me)] = fvalue;
        } else if (request == 2) {
            // Forward differences with the absolute step h.
            fcn(m, me, n, x, active.data(), fvalue, g.data());
            // The base values go into every column first, so each can be differenced in place. A
            // base of 2 and a shifted value of 2.00000003 give a slope of about 3.
            for (int j = 0; j < nn; ++j) {
                for (int i = 0; i < me; ++i)
                    fjac[static_cast<std::size_t>(j * mf + i)] = g[static_cast<std::size_t>(i)];
                fjac[static_cast<std::size_t>(j * mf + me)] = fvalue;
            }
            for (int j = 0; j < nn; ++j) {
                // Rebuilt for each column so that only component j is shifted.
                for (int k = 0; k < nn; ++k) xh[static_cast<std::size_t>(k)] = x[k];
                xh[static_cast<std::size_t>(j)] += h;
                fcn(m, me, n, xh.data(), active.data(), fvalue, g.data());
                for (int i = 0; i < me; ++i) {
                    double& c = fjac[static_cast<std::size_t>(j * mf + i)];
                    c = (g[static_cast<std::size_t>(i)] - c) / h;
                }
                double& c = fjac[static_cast<std::size_t>(j * mf + me)];
                c = (fvalue - c) / h;
            }
        }
    }
    // fvalue may come from a shifted or rejected point. The stop has restored fvec to the accepted
    // point, whose last entry is the objective there.
    fvalue = fvec[static_cast<std::size_t>(me)];
    if (dtrnlspbc_delete(handle) != tr_success) {
        message("Error in DTRNLSPBC_DELETE");
        imsl_error_transfer_ = 5;
        return;
    }
    // Stopping at the iteration limit is not a solution.
    if (request == -1) {
        message("DNCONF: iteration limit reached before a stopping criterion was met");
        imsl_error_transfer_ = 4;
    }
}

}  // namespace imsl_opt
