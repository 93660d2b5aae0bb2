// Structural modal analysis over the operational points.
#pragma once

namespace compute_modal_mod {

// Marks the computation as running and announces it in the log.
void start_compute_modal();
// Structural modes of every point into result_data; sets
// quenmarglobals::error_flag on failure.
void compute_modal();
// Allocates the structural modal result arrays anew, all zero.
void init_compute_modal();

}  // namespace compute_modal_mod
