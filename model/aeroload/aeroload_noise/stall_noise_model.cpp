#include "model/aeroload/aeroload_noise/stall_noise_model.h"

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/general/input_tools.h"

namespace stall_noise_model {

int nfreq_in_stall_noise_model = 0;
int nxt_in_stall_noise_model = 110;
int nk2_in_stall_noise_model = 121;
bool stall_tables_allocated = false;

void stall_noise_alloc(int nfreq, int nxt, int nk2) {
    if (stall_tables_allocated) {
        for (const char* t : {"!!", "!! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'STALL_NOISE_ALLOC' ",
                              "!! THEY SHOULD HAVE BEEN DEALLOCATED USING 'STALL_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                              "!!! STOP COMPUTING !!!"})
            logging::log_plain_line((ffmt::line() << t).str());
        input_tools::stop_run();
    }
    nfreq_in_stall_noise_model = nfreq;
    nxt_in_stall_noise_model = nxt;
    nk2_in_stall_noise_model = nk2 % 2 == 0 ? nk2 + 1 : nk2;
    stall_tables_allocated = true;
}

void stall_noise_dealloc() {
    stall_tables_allocated = false;
    nfreq_in_stall_noise_model = 0;
    nxt_in_stall_noise_model = 110;
    nk2_in_stall_noise_model = 121;
}

// The stall spectrum is not part of this build: noise goes off.
void stall_noise_spectrum(int, const farray<double, 1>&, std::span<double>, int, double, double, double, double, double,
                          double, double, double, double, double, double, double) {
    aeroload_noise::noise_log("stall_noise_spectrum is not available in this build.");
    aeroload_noise::switch_off();
}

}  // namespace stall_noise_model
