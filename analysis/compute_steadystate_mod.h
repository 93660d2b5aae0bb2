// Steady state of the operational points: induction and static deflection.
#pragma once

namespace compute_steadystate_mod {

// Computes the steady state of every operational point into the operational
// states of the substructures; sets quenmarglobals::error_flag on failure.
void compute_steadystate();

}  // namespace compute_steadystate_mod
