#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"

#include "model/aeroload/aeroload_noise/aeroload_noise.h"

namespace inflow_turb_noise_amiet_model {

bool rotate_turbmat_in_amiet = false;
mat33 rotmat_turbmat_in_amiet{};

// The inflow-turbulence spectrum and its thickness correction are not part
// of this build: noise goes off.
void tinflow_noise_spectrum(int, const farray<double, 1>&, std::span<double>, double, double, double, double, double,
                            double, double, double, double, double, double, double, double, double, double, double,
                            double) {
    aeroload_noise::noise_log("tinflow_noise_spectrum is not available in this build.");
    aeroload_noise::switch_off();
}

void tinflow_thickness_correction(int, const farray<double, 1>&, farray<double, 1>&, double, double, double, double) {
    aeroload_noise::noise_log("tinflow_thickness_correction is not available in this build.");
    aeroload_noise::switch_off();
}

}  // namespace inflow_turb_noise_amiet_model
