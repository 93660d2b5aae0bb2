// Optimal pitch and rotor speed over a range of wind speeds.
#pragma once

#include "utils/utils/farray.h"

namespace compute_optimal_operation_mod {

// State of the search, kept from one wind speed to the next and between calls.
extern double wind;        // wind speed of the current point [m/s]
extern double theta;       // pitch of the current trial in the analysis sign [rad]
extern double omega;       // rotor speed of the current trial [rad/s]
extern double ax;          // search interval of the free variable
extern double bx;
extern double power_diff;  // |reference power - aerodynamic power| of the last evaluation [kW]
extern int icount;         // objective evaluations in the current pass

// Fills system_data::optimal_ops_data (wind speed, pitch, rotor speed,
// aerodynamic power and thrust by system_data::noptiwinds points): first
// without blade deformation, then, when the user asked for it, with it.
// Clears quenmarglobals::runcomputation at its end.
void compute_optimal_operation();
// Prepares the result array, writes the banner and sets the run switch.
void start_compute_optimal_operation();
// Run switch off.
void done_compute_optimal_operation();
// Objective of the search at the normalised position x in [-1, 1]: the power
// difference [kW] of the steady state there.
double f(double& x);
// Aerodynamic torque [Nm] of the steady state on the work point 0 at the
// point (wind speed, pitch in the analysis sign, rotor speed).
void compute_torque_at_operational_point(const vec3& point, double& torque);

}  // namespace compute_optimal_operation_mod
