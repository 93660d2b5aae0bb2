// Interpolation tools of the aerodynamic noise code: natural cubic splines
// (set-up and evaluation of values and slopes), linear and polynomial
// interpolation, the least-squares polynomial fit, B-spline curve points, a
// smooth zero-slope transition and the merging of two periodic time series.
//
// These splines serve the noise code alone: their extrapolation band, their
// interval walk and their stop messages are those of the noise tools, not
// those of the other spline routines of the code base.
//
// Every procedure works on the caller's arrays, 1-based over the first n
// elements. Input that a procedure cannot use writes its lines to the log and
// ends the run with exit status 1.
#pragma once

#include "utils/utils/farray.h"

namespace interpolate_mod {

// Result of the last merging of two time series: the uniform grid times and
// the summed values. Allocated by adding_two_ts, released by its caller.
extern farray<double, 1> time_in_add2ts;
extern farray<double, 1> data_in_add2ts;

// ---- Cubic splines -------------------------------------------------------------

// Second derivatives y2 of the natural cubic spline through (x(i), y(i)),
// i = 1..n (x strictly increasing, n >= 2).
void spline_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, farray<double, 1>& y2);
// The same with each end either natural or of a given first derivative.
void spline_yp_init(int n, const farray<double, 1>& x, const farray<double, 1>& y, double yp_first,
                    bool yp_first_given, double yp_last, bool yp_last_given, farray<double, 1>& y2);
// Value (iorder 0) or slope (iorder 1) of the spline at xp; up to two end
// intervals beyond the table the end segment is extended.
void spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y2,
                   double xp, double& yp, int iorder);
// The same at the np ascending abscissae xp, in one walk through the table.
void spline_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y,
                         const farray<double, 1>& y2, int np, const farray<double, 1>& xp, farray<double, 1>& yp,
                         int iorder);

// ---- Linear interpolation ------------------------------------------------------

// Value (iorder 0) or interval slope (iorder 1) of the table at xp, with the
// same extrapolation band as the splines.
void linear_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, double xp, double& yp,
                   int iorder);
void linear_interp_array(int n, const farray<double, 1>& x, const farray<double, 1>& y, int np,
                         const farray<double, 1>& xp, farray<double, 1>& yp, int iorder);

// ---- Polynomials ---------------------------------------------------------------

// Value at xint of the polynomial through the n points (Neville), with the
// last correction as error estimate dy.
void polint(int n, const farray<double, 1>& xa, const farray<double, 1>& ya, double xint, double& yint,
            double& dy);
// Coefficients of that polynomial in ascending powers: coef(j) multiplies t^(j-1).
void calc_interp_poly_coef(int n, const farray<double, 1>& timets, const farray<double, 1>& ts,
                           farray<double, 1>& coef);
// Least-squares polynomial of degree ndeg through n samples by the normal
// equations; coef is indexed 0..ndeg, coef(p) multiplies t^p.
void calc_lsq_poly_coef(int n, const farray<double, 1>& timets, const farray<double, 1>& ts, int ndeg,
                        farray<double, 1>& coef);

// ---- Curves --------------------------------------------------------------------

// Points of the uniform cubic B-spline of the control polygon (x, y), nper + 1
// per segment; the routine is under check and ends the run once it has
// computed them.
void b_spline_interp(int n, const farray<double, 1>& x, const farray<double, 1>& y, int nper, int ni,
                     farray<double, 1>& xi, farray<double, 1>& yi);
// Cubic transition from f0 at t0 to f1 at t1 with zero slope at both ends.
void smooth_link_t3(int n, const farray<double, 1>& t, farray<double, 1>& f, double t0, double t1, double f0,
                    double f1);

// ---- Time series ---------------------------------------------------------------

// Sum of two periodic series on one uniform grid over the longer period: the
// shorter (slave) series is repeated to cover the longer (reference) one,
// both are resampled by natural splines and added. The result goes to
// time_in_add2ts and data_in_add2ts, nout values each.
void adding_two_ts(int nt1, const farray<double, 1>& time1, const farray<double, 1>& ts1, int nt2,
                   const farray<double, 1>& time2, const farray<double, 1>& ts2, int& nout);

}  // namespace interpolate_mod
