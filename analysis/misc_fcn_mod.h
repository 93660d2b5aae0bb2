// Static airfoil coefficients of the aerodynamic sections of the blade body
// and their slopes by the angle of attack.
#pragma once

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

}  // namespace misc_fcn_mod
