// Operational-state copies, and the static airfoil coefficients of the aerodynamic sections of the blade body
// and their slopes by the angle of attack.
#pragma once

#include "COMMON_LIB/analysis_model_types.h"

namespace misc_fcn_mod {

// Coefficient of section isec at the angle of attack aoa [rad], from the
// section's Akima splines. An angle of magnitude above pi is shifted by pi
// towards zero and written back; an angle outside the section's valid range
// gives a warning line in the log and the continued end cubic. A section
// without an airfoil table gives an error line, quenmarglobals::error_flag
// and a quiet NaN.
double cl(int isec, double& aoa);
double cd(int isec, double& aoa);
double cm(int isec, double& aoa);
double clp(int isec, double& aoa);
// Second slope of the lift: the spline service has none and returns 0 after
// its error line on standard output.
double clpp(int isec, double& aoa);
double cdp(int isec, double& aoa);
double cmp(int isec, double& aoa);

// Copies the steady element states (relative rotation, steady deflection and
// its rotations) of every body and element of substructure isub from one
// operational state to another; element frames, origins and derivatives of
// the destination are left for the caller to recompute.
void copy_opstate_body_kine(const opstate_type& opstate_from, opstate_type& opstate_to, int isub);

// A new operational state of substructure isub made from the state opstate:
// every other component at its default, the three leading values copied, and
// one body and element kinematics record per body and element of the
// substructure holding copies of opstate's rotations, positions and
// deflection values (no derivative or motion arrays).
opstate_type initial_opstate_copy(const opstate_type& opstate, int isub);

}  // namespace misc_fcn_mod
