// Globally adaptive integration of a real function over a finite interval
// by Gauss-Kronrod rules with bisection of the subinterval of the largest
// error estimate. Arrays are passed as pointers to their first element
// (element 1).
#pragma once

#include <functional>

namespace quadpack_subst {

// The integrand: a real function of one real variable, which receives its
// argument by reference (a function taking it by value or by const reference
// serves as well). It is handed a copy of each abscissa.
using integrand = std::function<double(double&)>;

// Driver. Checks limit >= 1 and lenw >= 4*limit (else ier = 6), cuts the
// four lists ALIST, BLIST, RLIST, ELIST of limit values each from work and
// runs dqage with iwork as IORD. Writes no message; ier is the only report:
// 0 accuracy reached, 1 limit subintervals in use, 2 round-off, 3 bad
// integrand behaviour, 6 invalid input (result and abserr 0).
void dqag(const integrand& f, double a, double b, double epsabs, double epsrel, int key, double& result,
          double& abserr, int& neval, int& ier, int limit, int lenw, int& last, int* iwork, double* work);

// The adaptive loop. key 1..6 selects the 15, 21, 31, 41, 51 or 61-point
// rule (below 1 taken as 1, above 6 as 6).
void dqage(const integrand& f, double a, double b, double epsabs, double epsrel, int key, int limit,
           double& result, double& abserr, int& neval, int& ier, double* alist, double* blist, double* rlist,
           double* elist, int* iord, int& last);

// One Gauss-Kronrod rule over [a, b]: result, error estimate, the integral
// of |f| (resabs) and of |f - mean| (resasc).
void dqk15(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);
void dqk21(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);
void dqk31(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);
void dqk41(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);
void dqk51(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);
void dqk61(const integrand& f, double a, double b, double& result, double& abserr, double& resabs,
           double& resasc);

// Keeps IORD(1..) ordered by decreasing error estimate after a bisection and
// returns the subinterval to halve next (maxerr) with its error (ermax).
void dqpsrt(int limit, int last, int& maxerr, double& ermax, const double* elist, int* iord, int& nrmax);

}  // namespace quadpack_subst
