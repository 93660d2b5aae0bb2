// Modal reduction of the linearised turbine and its open-loop system: the
// reduced coordinates of bodies and bearings under the substructure locks,
// the reduction basis of an operational point from the body eigenvectors,
// the projection onto the reduced coordinates, the first-order open-loop
// matrices with the dynamic-inflow and dynamic-stall states, and the
// condensation of the quasi-steady aerodynamic states.
#pragma once

#include "utils/utils/farray.h"

namespace model_reduction_mod {

// Failure of the last reduction step: no reduced coordinate left, a failed
// body eigen-solution, a singular modal mass or quasi-steady block, or a
// refused input or output record of the last build of the total system.
extern bool model_red_error;

// Numbers the reduced coordinates of every body, bearing and substructure
// under the current locks, sets system_data::nphis3 and nphis, and writes
// the overview to the log when system_data::verbose is odd.
void setup_phi_indices();

// Creates the open-loop matrices of system_data for nstates first-order
// states and nphis reduced coordinates (A zero-filled; with no_inputs_outputs
// false also B, Bv, Bv_loc, C, D, Dv, Dv_loc, zero-filled).
void allocate_openloop_matrices(bool no_inputs_outputs, int nstates, int nphis);
// Releases the eleven open-loop matrices that exist.
void deallocate_openloop_matrices();
// Releases the closed-loop matrices that exist.
void deallocate_closedloop_matrices();

// Reduction basis system_data::opstate_mat(iop).phi_mat (ndofs x nphis):
// the identity when nphis equals ndofs, else assembled from the body bases.
void setup_phi_matrix(int iop, int nphis, int ndofs);
// Assembles the reduction basis of point iop from the body bases: blade-group
// copies on the three-bladed substructure, the identity on the external
// systems.
void loadortoevecs(int iop);
// Body bases of point iop: a bearing coordinate per bearing DOF and the
// lowest eigenvectors of the body's elastic DOFs with the bearings held.
void computeortoevecs(int iop);
// Sign rule of the body eigenvectors (columns of evecs): the component of
// largest magnitude, the first of equal ones, is made non-negative;
// imaxloc(k) receives its row.
void orient_eigenvectors(farray<double, 2>& evecs, farray<int, 1>& imaxloc);

// Projects the structural, aerodynamic and input matrices of point iop onto
// the reduced coordinates and assembles the first-order open-loop system
// (states: dynamic inflow, dynamic stall, modal displacements, velocities).
void setup_openloop_matrices(int iop, int nphis, int naerostates_ds, int naerostates_di, bool structural_only,
                             bool no_inputs_outputs);

// Condenses the quasi-steady aerodynamic states (dynamic stall when
// system_data::quasi_steady_ds, inflow when system_data::dyninflow is 1) out
// of the open-loop system.
void reduce_aero_states_openloop_matrices(int nphis, int naerostates_ds, int naerostates_di, bool no_inputs_outputs);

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
