// Inflow-turbulence noise source model (Amiet): the spectrum of one blade
// section at one observer, its thickness correction and the rotation of the
// turbulence frame of the Mann spectrum.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace inflow_turb_noise_amiet_model {

// While rotate_turbmat_in_amiet is true, the Mann spectrum turns each
// wavenumber vector by rotmat_turbmat_in_amiet before it is evaluated.
extern bool rotate_turbmat_in_amiet;
extern mat33 rotmat_turbmat_in_amiet;

// Inflow-turbulence noise spectrum of one blade section at one observer,
// one value per band into pres_spctrm: chord, span width, free wind speed,
// turbulence intensity (%, negative: Mann), length scale, Mann Gamma and
// alpha eps^(2/3) (negative: von Karman), section height, the flow and
// section velocities and the observer position in the model's frame.
void tinflow_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, double chord,
                            double dspan, double uinf, double ti, double lturb, double gamm, double ae23,
                            double height, double uflow_x, double uflow_y, double uflow_z, double vsec_x,
                            double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl);
// Level factor per band for the profile thickness at 1 % and 10 % chord.
void tinflow_thickness_correction(int nw, const farray<double, 1>& omega, farray<double, 1>& psd_xfact_cor,
                                  double chord, double uinf, double trel1, double trel10);

}  // namespace inflow_turb_noise_amiet_model
