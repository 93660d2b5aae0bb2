// Trailing-edge noise source model: its work table sizes.
#pragma once

namespace trailing_edge_noise_model {

// Sizes of the work tables: frequency bands, points across the boundary
// layer and wavenumbers; 0 while the tables do not exist.
extern int nfreq_in_te_noise_model;
extern int ny_in_te_noise_model;
extern int nk_in_te_noise_model;
// True while the work tables exist.
extern bool te_tables_allocated;

// Creates the work tables; tables that exist already end the run.
void te_noise_alloc(int nfreq, int ny, int nk);
// Frees the work tables and resets their sizes.
void te_noise_dealloc();

}  // namespace trailing_edge_noise_model
