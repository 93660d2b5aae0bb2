// Gauss quadrature rules: tabulated Gauss-Legendre and Gauss-Hermite rules,
// closed-form Chebyshev rules, and the Gauss-Jacobi and generalised
// Gauss-Laguerre rules computed by recurrence.
//
// Arrays are passed as pointers to their first element (element 1) and must
// hold at least NORDER values; a rule writes elements 1..NORDER and nothing
// else. No routine keeps state between calls or touches the numerical error
// code. A tabulated rule asked for an order it does not hold writes its
// lines to standard output and ends the process with exit status 1.
#pragma once

namespace quadrule_subst {

// Gauss-Legendre on [-1, 1], weight 1: orders 1 to 20, 32 and 64; points
// ascending.
void legendre_set(int norder, double* xtab, double* weight);

// Chebyshev-Gauss-Lobatto rule for 1/sqrt(1 - x^2) on [-1, 1], both end
// points included, points descending from 1 to -1; NORDER at least 2.
void cheb_tc_set(int norder, double* xtab, double* weight);

// Gauss-Chebyshev rule of the second kind for sqrt(1 - x^2) on [-1, 1],
// points descending; writes nothing for NORDER below 1.
void cheb_u_set(int norder, double* xtab, double* weight);

// Gauss-Hermite on the real line, weight exp(-x^2): orders 1 to 20, 30, 32,
// 40, 50, 60 and 64; nodes ascending.
void hermite_set(int norder, double* xtab, double* weight);

// Gauss-Jacobi rule for (1 - x)^alpha (1 + x)^beta on [-1, 1], nodes
// ascending. Expects alpha > -1 and beta > -1 (not tested); writes nothing
// for NORDER below 1.
void jacobi_com(int norder, double* xtab, double* weight, double alpha, double beta);

// Generalised Gauss-Laguerre rule for x^alpha exp(-x) on (0, inf), nodes
// ascending. Expects alpha > -1 (not tested); writes nothing for NORDER
// below 1.
void laguerre_com(int norder, double* xtab, double* weight, double alpha);

// Newton polishing of a root estimate x of the monic Jacobi (Laguerre)
// polynomial of degree NORDER, at most 10 steps. dp2 is the derivative and
// p1 the polynomial of degree NORDER - 1 at the x of the last evaluation.
// b and c are the recurrence coefficients B(1..NORDER), C(1..NORDER).
void jacobi_root(double& x, int norder, double alpha, double beta, double& dp2, double& p1,
                 const double* b, const double* c);
void laguerre_root(double& x, int norder, double alpha, double& dp2, double& p1, const double* b,
                   const double* c);

// The three-term recurrence at x: p2 the monic polynomial of degree NORDER,
// dp2 its derivative, p1 the polynomial of degree NORDER - 1.
void jacobi_recur(double& p2, double& dp2, double& p1, double x, int norder, double alpha,
                  double beta, const double* b, const double* c);
void laguerre_recur(double& p2, double& dp2, double& p1, double x, int norder, double alpha,
                    const double* b, const double* c);

// Reverses elements 1..n of a.
void dvec_reverse(int n, double* a);
// Exchanges x and y.
void d_swap(double& x, double& y);

}  // namespace quadrule_subst
