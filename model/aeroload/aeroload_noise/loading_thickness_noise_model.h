// Loading-thickness noise source model: its panel array sizes.
#pragma once

namespace loading_thickness_noise_model {

// Profile contour points, blades and sections of the panel arrays; -1
// while they do not exist.
extern int nprf_in_lt_noise_model;
extern int nblades_in_lt_noise_model;
extern int nscts_in_lt_noise_model;
// Time of the previous step (s).
extern double time_prev_in_lt_noise_model;
extern bool lt_tables_allocated;

void lt_noise_alloc(int lt_model_type, int nprf, int nblades, int nscts_max);
void lt_noise_dealloc();

}  // namespace loading_thickness_noise_model
