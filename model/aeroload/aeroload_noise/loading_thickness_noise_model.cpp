#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"

namespace loading_thickness_noise_model {

int nprf_in_lt_noise_model = -1;
int nblades_in_lt_noise_model = -1;
int nscts_in_lt_noise_model = -1;
double time_prev_in_lt_noise_model = 0.0;
bool lt_tables_allocated = false;

void lt_noise_alloc(int, int nprf, int nblades, int nscts_max) {
    nprf_in_lt_noise_model = nprf;
    nblades_in_lt_noise_model = nblades;
    nscts_in_lt_noise_model = nscts_max;
    time_prev_in_lt_noise_model = 0.0;
    lt_tables_allocated = true;
}

void lt_noise_dealloc() {
    nprf_in_lt_noise_model = -1;
    nblades_in_lt_noise_model = -1;
    nscts_in_lt_noise_model = -1;
    time_prev_in_lt_noise_model = 0.0;
    lt_tables_allocated = false;
}

}  // namespace loading_thickness_noise_model
