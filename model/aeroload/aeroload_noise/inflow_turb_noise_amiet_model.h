// Inflow-turbulence noise of a blade section by Amiet's flat-plate theory:
// the upwash wavenumber spectrum (von Karman or Mann's sheared tensor, with
// an optional turbulence-frame rotation), the far-field noise spectrum with
// its lift response, Doppler shift and convective amplification, the
// thickness correction, the surface-pressure spectrum at a chord point and
// the gust responses behind it. Model frame: x along the chord with the
// flow, y along the span, z normal to the chord-span plane.
#pragma once

#include <complex>
#include <span>

#include "utils/utils/farray.h"

namespace inflow_turb_noise_amiet_model {

extern double pival;
// Rotation between the blade-section frame and the turbulence frame, and
// whether the Mann spectrum is integrated with it; set by the noise step.
extern mat33 rotmat_turbmat_in_amiet;
extern bool rotate_turbmat_in_amiet;
// Logarithmic k3 table (90 nodes from kmin to kmax) and the Mann tensor at
// its nodes (node, i, j) and interval midpoints; they exist only during a
// spectrum call.
extern farray<double, 1> k3tab;
extern farray<double, 3> rtab, rtab1;
extern double kmin, kmax;
extern int ik3;
// Low- and high-frequency convective amplification of the last call.
extern fixed_array<double, 2> cvampl_lhf_in_ti;

// Upwash spectrum at the gust wavenumbers (k1, k2) [m^4/s^2]: von Karman when
// gamm or ae23 is negative, Mann when ti is negative; any other choice stops.
double phiww(double k1, double k2, double ti, double uvar, double lscale, double gamm, double ae23);
double phiww_vk(double k1, double k2, double uvar, double lscale);

// Far-field pressure spectrum [Pa^2 s/rad] of the section's strip at the
// observer (x, y, z) for each angular frequency; u the flow relative to the
// section, v the section's motion relative to the observer.
void tinflow_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, double chord,
                            double dspan, double uref, double ti, double lscale, double gamm, double ae23, double ux,
                            double uy, double uz, double vx, double vy, double vz, double x, double y, double z);
// Lift response of the flat plate to the gust (kx, ky), leading-edge term
// and back-scattering correction.
void calc_liftb(double kx, double ky, double b, double x, double mx, double sigma, double& lre, double& lim);
// Factor per frequency by which the airfoil's thickness reduces the spectrum;
// t1 and t10 the relative thicknesses at 1 % and 10 % chord.
void tinflow_thickness_correction(int nw, const farray<double, 1>& omega, farray<double, 1>& psd_xfact_cor,
                                  double chord, double uflow, double t1, double t10);

// Spectrum of the pressure jump at the chord point xchord [m from the leading
// edge], integrated over the spanwise gust wavenumber.
void tinflow_surfp_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, double xchord,
                            double chord, double uref, double ti, double lscale, double gamm, double ae23,
                            double unused, double urel);
// Compressible gust response at xc = (x - b)/b, -1 < xc < 1.
void calc_loadg(double omega, double k1, double k2, double bhalf, double mach, double xc, double& gre,
                double& gim);
// Incompressible gust response on the Sears function (k2b below 0.3), else
// its leading-edge form.
void calc_loadg_sears(double xc, double k1b, double k2b, double& gre, double& gim);
std::complex<double> sears_fct_approx(double x);
// x(i) = x0 + (x1 - x0) (s + (ratio - 1) s^2) / ratio, s = (i - 1)/(n - 1).
void quadratic_distribute(int n, double x0, double x1, farray<double, 1>& x, double ratio);

// Rotor form of the spectrum, not released: every call stops the run with a
// notice that points to tinflow_noise_spectrum.
[[noreturn]] void tinflow_rotor_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm,
                                               double chord, double dspan, double uref, double ti, double lscale,
                                               double unused, double theta, double rotspeed, double ux, double uy,
                                               double uz, double xsec, double ysec, double hsub, double xobs,
                                               double yobs, double zobs);
// Real approximation of the magnitude of the Sears function.
double sears_fct_approx_amiet(double x);

}  // namespace inflow_turb_noise_amiet_model
