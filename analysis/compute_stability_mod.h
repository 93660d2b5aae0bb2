// Aeroelastic and aero-servo-elastic stability analysis over the
// operational points.
#pragma once

namespace compute_stability_mod {

// Marks the computation as running and announces it in the log.
void start_compute_stability();
// Aeroelastic modes of every point into result_data; sets
// quenmarglobals::error_flag on failure.
void compute_stability();
// Marks the analysis as finished: results may be drawn, the run switch is off.
void done_compute_stability();
// Sets system_data::npoints to the operational points and allocates the
// aeroelastic result arrays anew, all zero.
void init_compute_stability();

}  // namespace compute_stability_mod
