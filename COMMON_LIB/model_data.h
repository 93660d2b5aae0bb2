// The analysis model and its description of the controller, the system inputs
// and the sensors. Filled by the analysis block reader and the model
// translator; read by the analyses and the driver's writers.
#pragma once

#include "analysis_model_types.h"
#include "analysis_types.h"
#include "farray.h"

namespace model_data {

// The analysis model: 1 ground-fixed, 2 rotating axisymmetric, 3 rotating
// three-bladed substructure.
extern farray<model_substructure_type, 1> substructure;
// One record per global degree of freedom of the analysis model.
extern farray<global_dof_type, 1> global_dof_data;
extern int ndofs_global;       // number of global DOFs
extern int idof_gen_global;    // global index of the generator (rotor-speed) DOF
extern int idof_pitch_global;  // global index of the pitch DOF
extern int idof_yaw_global;    // global index of the yaw DOF
extern int ibody_tower_top;    // number of the tower-top body
extern double nac_l;           // nacelle length
extern double sft_l;           // shaft length
extern bool upwind_turbine;    // the rotor is upwind of the tower

// Work flags of the model translator: controller, cyclic controller, inputs
// and outputs, pitch, rotor speed and yaw present.
extern bool is_controller;
extern bool is_cyclic_controller;
extern bool is_io;
extern bool is_pitch;
extern bool is_omega;
extern bool is_yaw;

extern double rho;   // air density of the analysis
extern int nopstate; // number of operational points
// The operational data came from the controller variant of the operational
// data file and were read without error.
extern bool is_user_defined_controller;

// Dynamic stall model: A1, A2, b1, b2 and the pressure and boundary-layer time constants.
extern double a1coef;
extern double a2coef;
extern double b1coef;
extern double b2coef;
extern double taupre;
extern double taubly;

// Induction model, near-wake part: a and k0 to k3.
extern double a_nw;
extern double k0_nw;
extern double k1_nw;
extern double k2_nw;
extern double k3_nw;
// Induction model, far-wake part: a and k0 to k3.
extern double a_fw;
extern double k0_fw;
extern double k1_fw;
extern double k2_fw;
extern double k3_fw;

extern pi_pitch_controller_type pi_pitch_controller;
extern pi_torque_controller_type pi_torque_controller;
extern pi_cyclic_controller_type pi_cyclic_controller;

// Blocks of the controller block diagram; records 1 to nsub_system in use.
extern farray<sub_system_type, 1> sub_system;
extern int nsub_system;

// System inputs; each count holds the number of records in use.
extern farray<beta_input_type, 1> beta_input;
extern int nbeta_inputs;
extern farray<load_input_type, 1> f_input;
extern int nf_inputs;
extern farray<load_input_type, 1> m_input;
extern int nm_inputs;
extern farray<esys_force_input_type, 1> esys_force_input;
extern int nesys_force_input;
extern farray<bearing_input_type, 1> b_input;
extern int nb_inputs;

// System outputs (sensors); each count holds the number of records in use.
extern farray<state_output_type, 1> s_output;
extern int ns_outputs;
extern farray<vector_output_type, 1> f_output;
extern int nf_outputs;
extern farray<vector_output_type, 1> m_output;
extern int nm_outputs;
extern farray<bearing_output_type, 1> b_output;
extern int nb_outputs;

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace model_data
