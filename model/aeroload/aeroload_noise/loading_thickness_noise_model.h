// Loading-thickness noise source model: its panel state per blade section
// (current and previous step) and the acoustic pressure time series.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace loading_thickness_noise_model {

// Profile contour points, blades and sections of the panel arrays; -1
// while they do not exist.
extern int nprf_in_lt_noise_model;
extern int nblades_in_lt_noise_model;
extern int nscts_in_lt_noise_model;
// Time of the previous step (s).
extern double time_prev_in_lt_noise_model;
extern bool lt_tables_allocated;

// Panel state of every blade section, current step and previous step (m1),
// global frame: span vector (3, blade, section) [m]; static pressure on
// the two sides of the flat-plate contour (2, blade, section) [Pa]; contour
// point positions and velocities (point, 3, blade, section) [m], [m/s];
// pressure at each contour point (point, blade, section) [Pa].
extern farray<double, 3> spvct_in_lt, spvctm1_in_lt;
extern farray<double, 3> pnrm_in_lt, pnrmm1_in_lt;
extern farray<double, 4> xyzprf_in_lt, xyzprfm1_in_lt;
extern farray<double, 4> xyzvel_in_lt, xyzvelm1_in_lt;
extern farray<double, 3> pload_in_lt, ploadm1_in_lt;

// Stores the counts and creates the panel arrays (nprf contour points).
void lt_noise_alloc(int lt_model_type, int nprf, int nblades, int nscts_max);
void lt_noise_dealloc();

// Acoustic pressure of loading noise and of thickness noise of one blade
// section at one observer (global frame) at time `time`, the previous step
// at timem1 (first: no previous step). m: global to section frame. The
// point tables are the section's columns of the panel arrays,
// nprf_in_lt_noise_model rows by 3 components, of which the first npr rows
// are used; spvctm1, xyzvel, xyzprfm1 and xyzvelm1 may be rewritten.
void lt_noise_timeseries(double time, double timem1, bool first, double& pac_load, double& pac_thick, int noisemod,
                         int datamod, const mat33& m, double chord, double dspan, std::span<const double> spvct,
                         std::span<double> spvctm1, std::span<const double> pnrm, std::span<const double> pnrmm1,
                         int npr, std::span<const double> xyzp, std::span<double> xyzv, std::span<const double> prld,
                         std::span<double> xyzpm1, std::span<double> xyzvm1, std::span<const double> prldm1,
                         double vrel_x, double vrel_y, double vrel_z, double xobs, double yobs, double zobs);
// The section's current panel state becomes its previous-step state: time,
// span vector, contour positions and velocities (npr rows of columns of
// nprf_in_lt_noise_model rows), and the side pressures (noisemod 1 and 3)
// or the point pressures (noisemod 2).
void lt_noise_renew_m1(int noisemod, int npr, double time, std::span<const double> spvct,
                       std::span<const double> pnrm, std::span<const double> xyzp, std::span<const double> xyzv,
                       std::span<const double> prld, double& timem1, std::span<double> spvctm1,
                       std::span<double> pnrmm1, std::span<double> xyzpm1, std::span<double> xyzvm1,
                       std::span<double> prldm1);

}  // namespace loading_thickness_noise_model
