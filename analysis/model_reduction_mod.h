// Reduced coordinates of the analysis model.
#pragma once

namespace model_reduction_mod {

// The last set-up of the reduced coordinates left no structural degree of
// freedom (or could not be made).
extern bool model_red_error;

// Sets up the indices of the reduced coordinates of the bodies and bearings
// of the substructures that are not locked.
void setup_phi_indices();

// Release the open-loop matrices (A to Dv_loc_v and the modal mass, damping
// and stiffness) and the closed-loop matrices, each only when allocated.
void deallocate_openloop_matrices();
void deallocate_closedloop_matrices();

}  // namespace model_reduction_mod
