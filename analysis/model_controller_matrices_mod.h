// State-space matrices of the controller of the closed-loop analyses: from
// user-given matrices of the operational data or assembled from the
// controller blocks of the analysis block, and the cyclic pitch controller
// entries of the pole plot.
#pragma once

#include "COMMON_LIB/analysis_types.h"
#include "utils/utils/farray.h"

namespace model_controller_matrices_mod {

// The controller blocks side by side (block-diagonal) while one controller is
// assembled: x' = A x + B u, y = C x + D u; and their wiring u = KY y + KV v,
// z = KZ y (x block states, u block inputs, y block outputs, v controller
// inputs, z controller outputs). Allocated only during update_controller.
extern farray<double, 2> amat_uncoupled;  // ndim_xc x ndim_xc
extern farray<double, 2> bmat_uncoupled;  // ndim_xc x ndim_uc
extern farray<double, 2> cmat_uncoupled;  // ndim_yc x ndim_xc
extern farray<double, 2> dmat_uncoupled;  // ndim_yc x ndim_uc
extern farray<double, 2> ky_uncoupled;    // ndim_uc x ndim_yc
extern farray<double, 2> kv_uncoupled;    // ndim_uc x ndim_ztcl
extern farray<double, 2> kz_uncoupled;    // ndim_utcl x ndim_yc

// Controller region 0 to 3 of operational point i from the region bounds
// system_data::iregion1 to iregion3.
int controller_region(int i);

// Controller matrices system_data::acmat, bcmat, ccmat, dcmat of operational
// point iop: user-given or assembled from the blocks.
void setup_controller_matrices(int iop);
// Frees the controller matrices that are allocated.
void deallocate_controller_matrices();

// Assembles the controller blocks into the controller matrices for the point
// system_data::inow; pitch (sign of the operational data), rotor speed and
// aerodynamic power go to the block updates.
void update_controller(double pitch, double omega, double power);
// Writes one block's own state space into the uncoupled matrices for region.
void update_sub_system(const sub_system_type& block, double pitch, double omega, double power, int region);
// Gains of the collective pitch and torque controller block "pi_pitch_col".
void update_collective_controller(const sub_system_type& block, double pitch, double omega, double power,
                                  int region);

// Cyclic pitch controller entries of the controller matrices for the gains
// (proportional, integral, phase angle [rad]).
void update_cyclic_controller(double pitch, double omega, int ngains, const double* gains);

// ---- Plant inputs and sensor rows of the open loop ----

// Column of the plant input with the given input number in the plant input
// matrices: the inputs in model-file order, flap inputs left out when the
// flap model is inactive. 0 for a number that no active input carries.
int plant_input_column(int input_no);

// Plant input matrix system_data::dofbmat (ndofs x ndim_u) of operational
// point iop: bearing-moment and flap columns, unit forces and moments on
// their DOFs. An input outside its matrix is refused with an error line,
// quenmarglobals::error_flag and model_reduction_mod::model_red_error,
// before any column is written.
void setup_input_matrices(int iop);

// Output rows of the open loop at operational point iop (nphis the reduced
// coordinates of the system being built): bearing, force, moment and state
// sensors, and the acceleration sensors composed from the state equation.
void setup_output_matrices(int iop, int nphis);

}  // namespace model_controller_matrices_mod
