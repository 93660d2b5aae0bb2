// Spectra of homogeneous isotropic turbulence in dimensionless wavenumber
// xi = k L: the energy spectrum family f(xi) = xi^ne / (xi^2 + ce)^xna, the
// 11 and 22 tensor components, the normalisation of f over its range, the
// search of the significant range of a spectrum function and the 22
// component integrated over the second wavenumber.
#pragma once

#include <string_view>

#include "utils/utils/farray.h"

namespace turbulence_isotropic_mod {

// The last completed range search and its ne and ce.
extern bool ximcm_search_done;
extern double ne_save;
extern double ce_save;

void calc_xnab(double ne, double& xna, double& xnb);
double f_xi(double xi, double ne, double xna, double ce);
// 4 pi Phi11 and 4 pi Phi22 from the squared components a, b, c.
double calc_phi11_xn(double a, double b, double c, double xna, double xnb, double ce);
double calc_phi22_xn(double a, double b, double c, double xna, double xnb, double ce);
// 1 / int f over [ximin, ximax]; limits out of order stop the run.
double calc_alpha_intf(double ne, double ce, double ximin, double xicen, double ximax);

// Range ximin < xicen < ximax of the spectrum function named "F_XI",
// "PHI1", "PHI2" or "P22X"; xi1 and xi3 are the fixed components of "PHI1"
// and "PHI2".
void search_ximcm(std::string_view name, double ne, double ce, double xi1, double xi3, double& ximin,
                  double& xicen, double& ximax);
double fct2search(std::string_view fct2s, double xi, double xi1, double xi3, double ne, double xna, double xnb,
                  double ce);
// int 4 pi Phi22 d xi2 over both signs of xi2.
double calc_phi22_xi13(double xi1, double xi3, double ne, double ce);
void search_ximcm_phi22_xi13(double ne, double ce, int n, const farray<double, 1>& xi13, farray<double, 1>& xi2min,
                             farray<double, 1>& xi2cen, farray<double, 1>& xi2max);

// ---- One-point spectra ------------------------------------------------------------

// Energy spectrum E(k) = 1.5 alpha sigma^2 L f(k L) at n wavenumbers.
void calc_tke_spct(int n, const farray<double, 1>& kl, double length_scale, double sigma2, double ne, double ce,
                   farray<double, 1>& ek);
// Longitudinal and transverse one-point spectra at n wavenumbers k1.
void calc_f1_f23(int n, const farray<double, 1>& k1, double length_scale, double sigma2, double ne, double ce,
                 farray<double, 1>& f1, farray<double, 1>& f23);
// One-point spectrum at k1: ifi 1 longitudinal, 2 or 3 transverse. The
// limits are searched anew unless the last search had this ne and ce.
double calc_fi(int ifi, double k1, double length_scale, double alpha, double sigma2, double ne, double ce,
               double& ximin, double& xicen, double& ximax);
// Integrand z (2b + z^2) / ((ce + a + z^2)^xna (a + z^2)^xnb).
double intgd_phiii(double a, double b, double z, double xna, double xnb, double ce);

// ---- Spectral tensor functions ----------------------------------------------------

double calc_phi22(double a, double b, double c, double ne, double ce);
double calc_phi11(double a, double b, double c, double ne, double ce);
// Von Karman energy spectrum of unit velocity variance per component.
double evk(double k, double length_scale);
// Eddy lifetime of the uniform-shear tensor at x = k L, shear factor 2.6.
double beta_mann(double x);
// Diagonal of the unit-variance uniform-shear tensor at (k1, k2, k3).
void spct_tensor_mann(double k1, double k2, double k3, double length_scale, double& phi11, double& phi22,
                      double& phi33);
// The diagonal over the grid k2tab x k3tab at k1, times factor.
void phik(double k1, double factor, double length_scale, int n, const farray<double, 1>& k2tab,
          const farray<double, 1>& k3tab, farray<double, 2>& phi11, farray<double, 2>& phi22, farray<double, 2>& phi33);

}  // namespace turbulence_isotropic_mod
