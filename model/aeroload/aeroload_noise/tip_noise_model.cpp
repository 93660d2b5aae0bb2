#include "model/aeroload/aeroload_noise/tip_noise_model.h"

#include "model/aeroload/aeroload_noise/aeroload_noise.h"

namespace tip_noise_model {

// The tip spectrum is not part of this build: noise goes off.
void tip_noise_spectrum(int, const farray<double, 1>&, std::span<double>, int, double, double, double, double, double,
                        double, double, double, double, double, double) {
    aeroload_noise::noise_log("tip_noise_spectrum is not available in this build.");
    aeroload_noise::switch_off();
}

}  // namespace tip_noise_model
