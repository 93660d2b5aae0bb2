// Trailing-edge noise source model: its work table sizes.
#pragma once

#include <span>

#include "utils/utils/farray.h"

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

// Debug profile files of te_noise_spectrum while true.
extern bool lwrt_in_te_noise_model;

// Trailing-edge noise spectrum of one side (1 suction, 2 pressure) of one
// blade section at one observer, one value per band into pres_spctrm, from
// the boundary-layer state at the edge (table type bldata: 1 integral
// values, 2 the ny-point profiles yd, uy, kine, epsi), the section's chord,
// span width, inflow and edge speed, the serration arguments (model 7), the
// section velocity and the observer position in the model's frame.
void te_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int bldata, int noisemod,
                       int splsurfp, int suct_pres_side, int ny, double xtew, std::span<const double> yd,
                       std::span<const double> uy, std::span<const double> kine, std::span<const double> epsi,
                       double chord, double dspan, double uinf, double u_edge, int i_serration, double h_serration,
                       double l_serration, double delta, double dstar, double cf_edge, double dpdx_edge, double vsrc_x,
                       double vsrc_y, double vsrc_z, double xobsl, double yobsl, double zobsl);
// Linear level factor per band of a serrated trailing edge, from the
// boundary-layer thickness and serration height over chord, an option
// value, the serration spacing over height and the band centres (Hz).
void serration_reduction_factor(double delta_c, double h_c, double option, double l_h, int nfreq,
                                const farray<double, 1>& freq, farray<double, 1>& xfact);

}  // namespace trailing_edge_noise_model
