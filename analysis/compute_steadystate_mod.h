// Steady state of the operational points: induction and static deflection.
#pragma once

namespace compute_steadystate_mod {

// Computes the steady state of every operational point in ascending order,
// each starting from the deflection of the point before it, while
// quenmarglobals::runcomputation holds; with system_data::compute_grads also
// the rotor gradients. A failed point sets quenmarglobals::error_flag and the
// sweep goes on. Clears the run switch at its end.
void compute_steadystate();
// Banner line and run switch on, for a host that drives the computation.
void start_compute_steadystate();
// Run switch off.
void done_compute_steadystate();

}  // namespace compute_steadystate_mod
