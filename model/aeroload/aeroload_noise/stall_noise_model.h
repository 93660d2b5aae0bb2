// Stall noise source model: its work table sizes.
#pragma once

namespace stall_noise_model {

extern int nfreq_in_stall_noise_model;
// Chordwise points and wavenumbers of the tables (110 and 121 at start).
extern int nxt_in_stall_noise_model;
extern int nk2_in_stall_noise_model;
// True while the tables exist.
extern bool stall_tables_allocated;

// Creates the tables (an even wavenumber count is made odd); tables that
// exist already end the run.
void stall_noise_alloc(int nfreq, int nxt, int nk2);
// Frees the tables and puts the sizes back to their starting values.
void stall_noise_dealloc();

}  // namespace stall_noise_model
