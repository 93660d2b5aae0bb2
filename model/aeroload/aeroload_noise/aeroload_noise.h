// Aerodynamic noise of a rotor: set-up and the per-step computation. Noise is
// switched on by an aero_noise sub-block of an aero block.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_noise {

// True once the noise model has been set up.
extern bool aeroload_noise_init;

// One-time set-up of the noise model; returns at once while noise is off.
void aeronoise_init(rotor_type& rotor);
// With compute the noise computation of the step, else the store of the
// rotor's section state; returns at once while noise is off.
void aeronoise_calc(rotor_type& rotor, bool compute);

}  // namespace aeroload_noise
