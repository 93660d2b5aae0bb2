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

}  // namespace turbulence_isotropic_mod
