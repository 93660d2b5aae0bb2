// Special functions of the noise source models: complex arithmetic, the real
// and complex error function, Fresnel integrals and the combinations of them
// in the lift-response terms, and Bessel functions of the first kind.
#pragma once

#include <complex>
#include <string_view>

#include "utils/utils/farray.h"

namespace special_integrals_mod {

using cx = std::complex<double>;

// ---- Complex arithmetic --------------------------------------------------------

cx cxprod(cx a, cx b);
cx cxdiv(cx a, cx b);
cx cxinv(cx z);
cx cxpow2(cx z);
// Principal square root, branch cut on the negative real axis.
cx cxsqrt(cx z);
// sin(x)/x, 1 for |x| <= 1e-8.
double sincard(double x);

// ---- Error function and Fresnel integrals ----------------------------------------

void calc_re_erf(double x, double& erf);
// C(x) and S(x) = int_0^x cos, sin(pi t^2/2) dt: series, recurrence and
// asymptotic forms.
void calc_re_fresnel_integral(double x, double& c, double& s);
// The same by a series and a continued fraction; a series that fails to
// converge stops the run.
void calc_fresnel_integral(double x, double& c, double& s);
// (C(s), S(s)) with s = sqrt(2x/pi).
cx ecx_x(double x);
cx phi0sqrti_x(double x);
void calc_cx_erf(cx z, cx& erf);
// C(z) + i S(z).
void calc_cx_fresnel_integral(cx z, cx& e);
cx ecx_z(cx z);
cx phi0sqrti_z(cx z);
cx escxs_z(cx z);

// ---- Bessel functions --------------------------------------------------------------

// J_(alpha+k)(x), k = 0 .. nb - 1, into b(1 .. nb); ncalc = nb when all
// have full accuracy, less when only the first ncalc do, negative for an
// argument out of range (then only b(1) is set, to 0).
void rjbesl(double x, double alpha, int nb, farray<double, 1>& b, int& ncalc);
// J_0(x) .. J_n(x) into b(1 .. n + 1).
void bessel_iseries(int n, double x, farray<double, 1>& b);
// J_n(x); not a number for n < 0.
double bessel_iorder(int n, double x);

// ---- Machine constants and error reports ------------------------------------------

// Level of the last error report, and its second field (set to 0, unread).
extern int ialpha;
extern int idelta;

// Machine constants of IEEE arithmetic; an index out of range stops the run.
double d1mach(int i);
int i1mach(int i);
float r1mach(int i);
// Table entry i: mode 0 integers, 1 single, otherwise double.
void amach(int mode, int i, int& i1, float& r1, double& d1);
// Test of the arithmetic: test 0 when it keeps more than double precision.
void amtest(double& test, double d);
double amsub1(double a);
// Framed error report of a subprogram; a "." flag closes it, and a closed
// report of level 2 or above stops the run.
void ermsg(std::string_view subprogram, int number, int level, std::string_view message, std::string_view flag);
void derv1(std::string_view label, double value, std::string_view flag);
void derm1(std::string_view subprogram, int number, int level, std::string_view message, std::string_view label,
           double value, std::string_view flag);
void erfin();

// ---- Sine and cosine of pi x and of pi x^2 / 2 --------------------------------------

double dsinpx(double x);
double dcospx(double x);
double dcspxx(double x);
double dsnpxx(double x);

// ---- Fresnel integrals by rational approximations -----------------------------------

double dfrenc(double x);
double dfrens(double x);
// Auxiliary functions: C = 1/2 + f sin(pi x^2/2) - g cos(pi x^2/2),
// S = 1/2 - f cos(pi x^2/2) - g sin(pi x^2/2).
double dfrenf(double x);
double dfreng(double x);
// mode 1 C, 2 S, 3 f, 4 g; the values of the last argument are kept.
double dfren1(int mode, double x);

}  // namespace special_integrals_mod
