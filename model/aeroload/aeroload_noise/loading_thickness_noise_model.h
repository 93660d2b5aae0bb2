// Loading and thickness noise of the blade sections in the time domain: the
// panel state of every blade section at the current and the previous noise
// step, and the surface terms of the Ffowcs Williams-Hawkings equation
// (Farassat's formulation 1A, impermeable surface) summed over a section's
// profile panels at the current time.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace loading_thickness_noise_model {

// Profile contour points, blades and sections of the panel arrays; -1 while
// they do not exist.
extern int nprf_in_lt;
extern int nblds_in_lt;
extern int nscts_in_lt;
// Time of the previous loading-thickness step (s).
extern double timem1_in_lt;

// Per section (blade before section), current step and previous step (m1):
// contour point positions and velocities (point, component, blade, section),
// point pressures (point, blade, section), the two panel pressures of the
// flat contour (panel, blade, section) and the span direction.
extern farray<double, 4> xyzprf_in_lt, xyzprfm1_in_lt, xyzvel_in_lt, xyzvelm1_in_lt;
extern farray<double, 3> pload_in_lt, ploadm1_in_lt;
extern farray<double, 3> pnrm_in_lt, pnrmm1_in_lt;
extern farray<double, 3> spvct_in_lt, spvctm1_in_lt;
// Work arrays of the section being evaluated: unit panel normals (panel,
// component), now and before, panel areas and panel pressures.
extern farray<double, 2> nvct_in_lt, nvctm1_in_lt;
extern farray<double, 1> dsurf_in_lt, prload_in_lt, prloadm1_in_lt;

// Creates and clears the panel state; arrays that exist already end the run.
void lt_noise_alloc(int lt_model_type, int nprf, int nblds, int nscts);
// Copies one section's current state into its previous-step arrays and the
// current time into timem1: the span vector (3), the two panel pressures
// (models 1 and 3) or the first npr point pressures (model 2), and the first
// npr rows of the point tables. A point table holds its three components
// one after the other, each of size()/3 rows (the section's slab of the
// panel arrays, or a table of exactly npr rows).
void lt_noise_renew_m1(int noisemod, int npr, double timec, std::span<const double> spndir,
                       std::span<const double> prnrm, std::span<const double> xyzp, std::span<const double> xyzv,
                       std::span<const double> prld, double& timem1, std::span<double> spndirm1,
                       std::span<double> prnrmm1, std::span<double> xyzpm1, std::span<double> xyzvm1,
                       std::span<double> prldm1);
// Releases the panel state and resets the sizes.
void lt_noise_dealloc();

// Loading and thickness acoustic pressures [Pa] of one section at the observer
// (obsx, obsy, obsz) at time timec. The contour has npr points; the point
// tables are laid out as for lt_noise_renew_m1. trmat turns every vector
// before it enters a product. With firstcalc the previous-step state is set
// to the current one; else the velocities xyzv become the backward
// differences of the positions.
void lt_noise_timeseries(double timec, double timem1, bool firstcalc, double& pacload, double& pacthick,
                         int noisemod, int datamod, const mat33& trmat, double chord, double dspan,
                         std::span<const double> spndir, std::span<double> spndirm1, std::span<const double> prnrm,
                         std::span<const double> prnrmm1, int npr, std::span<const double> xyzp,
                         std::span<double> xyzv, std::span<const double> prld, std::span<double> xyzpm1,
                         std::span<double> xyzvm1, std::span<const double> prldm1, double state1, double state2,
                         double state3, double obsx, double obsy, double obsz);

}  // namespace loading_thickness_noise_model
