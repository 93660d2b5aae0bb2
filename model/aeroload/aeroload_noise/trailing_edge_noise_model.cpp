#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/general/input_tools.h"

namespace trailing_edge_noise_model {

int nfreq_in_te_noise_model = 0;
int ny_in_te_noise_model = 0;
int nk_in_te_noise_model = 0;
bool te_tables_allocated = false;

void te_noise_alloc(int nfreq, int ny, int nk) {
    if (te_tables_allocated) {
        for (const char* t : {"!!", "!! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'TE_NOISE_ALLOC' ",
                              "!! THEY SHOULD HAVE BEEN DEALLOTED USING 'TE_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                              "!!! STOP COMPUTING !!!"})
            logging::log_plain_line((ffmt::line() << t).str());
        input_tools::stop_run();
    }
    nfreq_in_te_noise_model = nfreq;
    ny_in_te_noise_model = ny;
    nk_in_te_noise_model = nk;
    te_tables_allocated = true;
}

void te_noise_dealloc() {
    te_tables_allocated = false;
    nfreq_in_te_noise_model = 0;
    ny_in_te_noise_model = 0;
    nk_in_te_noise_model = 0;
}

bool lwrt_in_te_noise_model = false;

// The trailing-edge spectrum and the serration factor are not part of this
// build: noise goes off.
void te_noise_spectrum(int, const farray<double, 1>&, std::span<double>, int, int, int, int, int, double,
                       std::span<const double>, std::span<const double>, std::span<const double>,
                       std::span<const double>, double, double, double, double, int, double, double, double, double,
                       double, double, double, double, double, double, double, double) {
    aeroload_noise::noise_log("te_noise_spectrum is not available in this build.");
    aeroload_noise::switch_off();
}

void serration_reduction_factor(double, double, double, double, int, const farray<double, 1>&, farray<double, 1>&) {
    aeroload_noise::noise_log("serration_reduction_factor is not available in this build.");
    aeroload_noise::switch_off();
}

}  // namespace trailing_edge_noise_model
