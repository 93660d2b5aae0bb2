// Controller operating regions and the PI controller tuning input.
#pragma once

namespace compute_controller_input_mod {

// Classifies the operational points into the controller's operating regions
// and fits the aerodynamic gain curves; needs the steady-state results.
void compute_controller_regions();
// PI torque and pitch tuning from the steady-state results, written to the
// file named by system_data::controller_input_filename.
void compute_controller_input();

}  // namespace compute_controller_input_mod
