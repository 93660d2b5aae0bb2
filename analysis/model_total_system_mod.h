// The linear system of one operational point: the driver that builds it
// stage by stage and the sizes of the open-loop, controller and closed-loop
// systems.
#pragma once

namespace model_total_system_mod {

// Builds the linear system of operational point iop in system_data: the
// structural (and unless structural_only the aerodynamic) matrices, the
// second-order actuators, the reduction basis, the plant input matrix, the
// open loop, the sensor rows, the condensation of the quasi-steady
// aerodynamic states and, with system_data::include_controller, the
// controller and the closed loop. no_inputs_outputs leaves out the input and
// output matrices. A failure of any stage, also one that only sets the error
// flag (which must be clear on entry for that), is left in
// model_reduction_mod::model_red_error.
void setup_total_system_matrices_3b(int iop, int nphis, int ndofs, int naerostates_ds, int naerostates_di,
                                    bool structural_only, bool no_inputs_outputs);

// Sizes of the system of the current operational point: system_data::ndim
// after the condensation; with a controller the controller's states, inputs
// and outputs (laid out per controller block for the current region) and the
// closed-loop sizes.
void setup_total_system_dims(int nphis, int naerostates_ds, int naerostates_di);

}  // namespace model_total_system_mod
