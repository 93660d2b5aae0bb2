// Stall noise source model: its work table sizes.
#pragma once

#include <span>

#include "utils/utils/farray.h"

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

// Stall noise spectrum of one blade section at one observer, one value per
// band into pres_spctrm, for the separation location xsep along the chord
// (m), the flow and section velocities and the observer position in the
// model's frame. A location off the chord leaves the spectrum unwritten.
void stall_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                          double chord, double dspan, double xsep, double uinf_x, double uinf_y, double uinf_z,
                          double vsec_x, double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl);

}  // namespace stall_noise_model
