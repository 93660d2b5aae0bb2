// Tip noise source model: the tip-vortex spectrum of a blade tip at one
// observer.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace tip_noise_model {

// Tip noise spectrum of the outermost section of a blade at one observer,
// one value per band into pres_spctrm: model type (1, 2 or 10), chord,
// angle of attack (deg), the flow and section velocities and the observer
// position in the model's frame.
void tip_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                        double chord, double aoa, double uinf_x, double uinf_y, double uinf_z, double vsec_x,
                        double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl);

}  // namespace tip_noise_model
