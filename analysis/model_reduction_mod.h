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

// ---- Closed-loop aero-servo-elastic system ----------------------------------

// Couples the open loop of the current point with the linear controller into
// the twelve closed-loop matrices of system_data (amat_ase ... fvmat_loc_v_ase),
// state vector [plant states; controller states]. The controller reads the
// plant outputs indx_ztcl and adds its commands to the plant inputs
// indx_utcl; the algebraic loop through the plant feed-through is solved with
// the inverse of I - Fz Dc. Clears model_red_error, and sets it when that
// matrix is singular (the closed-loop matrices are then not filled).
void setup_closedloop_matrices();

}  // namespace model_reduction_mod
