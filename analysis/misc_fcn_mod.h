// Operational-state copies, and the static airfoil coefficients of the aerodynamic sections of the blade body
// and their slopes by the angle of attack.
#pragma once

#include "COMMON_LIB/analysis_model_types.h"

namespace misc_fcn_mod {

// Coefficient of section isec at the angle of attack aoa [rad]. Where the
// coefficient splines are not available they set quenmarglobals::error_flag
// and return a quiet NaN, which the callers test through the flag.
double cl(int isec, double aoa);
double cd(int isec, double aoa);
double cm(int isec, double aoa);
double clp(int isec, double aoa);
double cdp(int isec, double aoa);
double cmp(int isec, double aoa);

// A new operational state of substructure isub made from the state opstate:
// every other component at its default, the three leading values copied, and
// one body and element kinematics record per body and element of the
// substructure holding copies of opstate's rotations, positions and
// deflection values (no derivative or motion arrays).
opstate_type initial_opstate_copy(const opstate_type& opstate, int isub);

}  // namespace misc_fcn_mod
