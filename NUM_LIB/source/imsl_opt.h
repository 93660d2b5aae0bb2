// Minimisation with equality constraints, solved as a bounded nonlinear
// least-squares problem by a trust-region solver driven through reverse
// communication.
#pragma once

namespace imsl_opt {

// ---- Bounded nonlinear least squares (reverse communication) -----------------
//
// Minimises |F(x)|^2 for F: R^n -> R^m within lw <= x <= up. The solver keeps
// the caller's x and updates it in place. Each dtrnlspbc_solve call returns a
// request: 1 wants F(x) in fvec, 2 wants the Jacobian (m x n, column by
// column) at x in fjac, a negative value means the solver has stopped:
//   -1 iteration limit reached        -2 trust region smaller than eps(1)
//   -3 |F| below eps(2)               -4 Jacobian zero (every column below eps(3))
//   -5 step shorter than eps(4)       -6 predicted reduction of |F| below eps(5)
// eps(6) is the precision of the trial step. When the solver stops, x holds the
// best point found and fvec its residuals.

struct trnlspbc_state;
using trnlspbc_handle = trnlspbc_state*;

constexpr int tr_success = 1501;
constexpr int tr_invalid_option = 1502;
constexpr int tr_out_of_memory = 1503;

int dtrnlspbc_init(trnlspbc_handle& handle, const int& n, const int& m, double* x, const double* lw,
                   const double* up, const double* eps, const int& iter1, const int& iter2, const double& rs);
int dtrnlspbc_solve(trnlspbc_handle& handle, double* fvec, double* fjac, int& rci_request);
int dtrnlspbc_delete(trnlspbc_handle& handle);

// ---- DNCONF ----------------------------------------------------------------------

// Problem callback: (M, ME, N, x, active, f, g). active holds N flags, all
// true (-1, every bit set); f receives the objective value and g(1..M) the
// constraint values.
using dnconf_fcn = void (*)(const int& m, const int& me, const int& n, const double* x, const int* active, double& f,
                            double* g);

// Minimises g1^2 + ... + gME^2 + f^2 within xlb <= x <= xub from xguess
// (M must equal ME, and M <= N). ibtype, xscale and iprint are not used.
// Failures are written on standard output and set the error code: 1 M differs
// from ME, 2 the solver cannot be set up, 3 a solver step fails, 4 the
// iteration limit was reached before the solution met a stopping test,
// 5 the solver cannot be released. A normal return leaves the error code as
// it was.
void dnconf(dnconf_fcn fcn, const int& m, const int& me, const int& n, const double* xguess, const int& ibtype,
            const double* xlb, const double* xub, const double* xscale, const int& iprint, const int& maxitn,
            double* x, double& fvalue);

}  // namespace imsl_opt
