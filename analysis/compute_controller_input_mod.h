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
// PI torque and pitch tuning from the steady-state results, written to the
// file named by system_data::controller_input_filename.
void compute_controller_input();

}  // namespace compute_controller_input_mod
