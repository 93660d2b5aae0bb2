#include "model/aeroload/aeroload_noise/aeroload_noise.h"

namespace aeroload_noise {

bool aeroload_noise_init = false;

// An aero_noise sub-block is passed over whole when the model file is read,
// so noise stays off and both entries return at once.
void aeronoise_init(rotor_type&) {}

void aeronoise_calc(rotor_type&, bool) {}

}  // namespace aeroload_noise
