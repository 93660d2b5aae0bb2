/*
 * Defines the shared storage for modal results, with separate sets for the structural and
 * aeroelastic analyses. No reset function exists here, so results stay until a writer replaces
 * them.
 */
#include "result_data.h"

namespace result_data {

int nmodes = 0;
int naemodes = 0;
double omega2 = 0.0;
bool wind_over_tip = false;

farray<double, 2> modal_oper_data;

farray<double, 2> modalfreq;
farray<double, 2> dampratio;
farray<double, 2> struct_modalmass;
// Both arrays need the same extents, since one index triple addresses the two parts.
farray<double, 3> realmode;
farray<double, 3> imagmode;

farray<double, 2> aeroelas_freq;
farray<double, 2> aeroelas_dratio;
farray<double, 2> aeroelas_realpart;
farray<double, 2> aeroelas_modalmass;
farray<double, 3> aeroelas_remo;
farray<double, 3> aeroelas_immo;
farray<double, 3> aerodyn_ds_remo;
farray<double, 3> aerodyn_ds_immo;
farray<double, 3> aerodyn_di_remo;
farray<double, 3> aerodyn_di_immo;
farray<double, 3> force_remo;
farray<double, 3> force_immo;
farray<double, 3> x_remo;
farray<double, 3> x_immo;

}  // namespace result_data
