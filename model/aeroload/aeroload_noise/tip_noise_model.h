// Tip-vortex formation noise of a blade tip: band levels of a rounded tip
// (model 1), a flat tip (model 2) or a Gaussian shape in the chord Strouhal
// number (model 10), turned into a spectral density per band with a
// directivity and a convective amplification. Model frame: x along the
// chord, y along the span, z normal to the chord plane.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace tip_noise_model {

// Low- and high-frequency directivity and convective amplification of the
// last call (both entries alike).
extern fixed_array<double, 2> direct_lhf_in_tip;
extern fixed_array<double, 2> cvampl_lhf_in_tip;

// Far-field tip-noise pressure spectral density per angular frequency; aoa
// in degrees, uinf the flow relative to the section, vsec the section's
// motion, (xobsl, yobsl, zobsl) the observer relative to the section.
void tip_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                        double chord, double aoa, double uinf_x, double uinf_y, double uinf_z, double vsec_x,
                        double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl);

}  // namespace tip_noise_model
