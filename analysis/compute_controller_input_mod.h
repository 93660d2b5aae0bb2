// Controller operating regions and the PI controller tuning input.
#pragma once

#include "utils/utils/farray.h"

namespace compute_controller_input_mod {

// Power-curve factors k of P = c + k V^3 over the interior points of the
// variable-speed range, element j for point iregion1 + j [W/(m/s)^3].
extern farray<double, 1> kfactor_fit;
// Mean tip-speed ratio over those points; 0 when there are none.
extern double lambda_opt;

// Classifies the operational points into the controller's operating regions
// (system_data::iregion1 to iregion4, unless given), fits the power curve of
// the variable-speed range, averages rated power and speed over the
// constant-power points and logs them; needs the steady-state results.
void compute_controller_regions();
// Region-3 points of the last tuning that reached the pitch controller and,
// per point (element k for point iregion3 + k - 1): pitch angle [rad],
// aerodynamic gains dQ/dtheta [Nm/rad] and dQ/dOmega [Nm/(rad/s)] and their
// fits over the pitch angle.
extern int nreg3;
extern farray<double, 1> reg3_theta;
extern farray<double, 1> dqaero_dtheta;
extern farray<double, 1> dqaero_domega;
extern farray<double, 1> dqdt_fit;
extern farray<double, 1> dqdo_fit;

// Sets the run switch and announces the tuning in the log.
void start_compute_controller_input();
// PI torque and pitch tuning from the steady states of the operational
// points into model_data::pi_torque_controller and pi_pitch_controller, with
// the report in system_data::controller_input_filename. Returns 0.
int compute_controller_input();
// Clears the run switch.
void done_compute_controller_input();

}  // namespace compute_controller_input_mod
