// Mann's uniform-shear spectral tensor of sheared atmospheric turbulence:
// the von Karman tensor distorted by a mean shear acting over a
// wavenumber-dependent eddy lifetime. Axis 1 along the mean flow, axis 3
// along its gradient.
#pragma once

#include <complex>

namespace mannturb_mod {

// pi as the turbulence routines use it, and the imaginary unit.
extern double pival;
extern std::complex<double> iu;
// Eddy lifetime by the hypergeometric function (true) or by the fitted
// closed formula (false).
extern bool lflag_in_mannturb;

// The six components of the tensor at (k1, k2, k3); k30 the undistorted
// third component.
void mann_turb_k123(double k1, double k2, double k3, double length_scale, double gamma, double alpha_eps,
                    double& k30, double& phi11, double& phi22, double& phi33, double& phi12, double& phi13,
                    double& phi23);
// Exact eddy lifetime; not available: it stops the run.
[[noreturn]] double lifetime(double k, double length_scale, double gamma);
// The six components integrated over k3 from -1e4/L to 1e4/L.
void mann_turb_k12(double k1, double k2, double length_scale, double gamma, double alpha_eps, double& phi11_k12,
                   double& phi22_k12, double& phi33_k12, double& phi12_k12, double& phi13_k12, double& phi23_k12);

// ---- Exponential integral and the Q function ---------------------------------------

// e^z E1(z), the method chosen by the modulus, imaginary part and argument of z.
void exp_e1(std::complex<double>& value, std::complex<double> z);
// E1(z) by its power series; not a number after the failure lines.
void e1zseries(std::complex<double>& value, std::complex<double> z);
// e^z E1(z) by its continued fraction; not a number after the failure lines.
void expe1zcfr(std::complex<double>& value, std::complex<double> z);
// e^z E1(z) and E1(z) by a 150-term series or a 120-term continued fraction.
void expe1zzhangjin(std::complex<double>& value, std::complex<double> z);
void e1zzhangjin(std::complex<double>& value, std::complex<double> z);
// Step function, 1/2 at 0.
double heaviside(double x);
// Q(x, y1, y2, s) of the plane-bounded spectra.
void qval(std::complex<double>& q, double x, double y1, double y2, double s);

// Cross-spectra of the six components between two points at the heights
// height_a and height_b above a blocking plane normal to axis 3, integrated
// over k3.
void mann_turb_k12_b(double k1, double k2, double length_scale, double gamma, double alpha_eps, double height_a,
                     double height_b, std::complex<double>& phi11_k12_b, std::complex<double>& phi22_k12_b,
                     std::complex<double>& phi33_k12_b, std::complex<double>& phi12_k12_b,
                     std::complex<double>& phi13_k12_b, std::complex<double>& phi23_k12_b);

}  // namespace mannturb_mod
