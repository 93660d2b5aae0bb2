// Modal results of the structural and aeroelastic eigenvalue analyses.
// Arrays are indexed (quantity, mode, point) as their comments say.
#pragma once

#include "farray.h"

namespace result_data {

extern int nmodes;          // structural modes to compute
extern int naemodes;        // aeroelastic modes to compute
extern double omega2;       // highest rotor speed of the structural modal analysis
extern bool wind_over_tip;  // set at start-up; no computation consults it

extern farray<double, 2> modal_oper_data;   // 3 x points: wind speed, pitch, rotor speed

// Structural modes.
extern farray<double, 2> modalfreq;         // modes x points: natural frequencies
extern farray<double, 2> dampratio;         // modes x points: damping ratios
extern farray<double, 2> struct_modalmass;  // modes x points: modal masses
extern farray<double, 3> realmode;          // structural DOFs x modes x points
extern farray<double, 3> imagmode;

// Aeroelastic modes.
extern farray<double, 2> aeroelas_freq;       // modes x points
extern farray<double, 2> aeroelas_dratio;     // modes x points
extern farray<double, 2> aeroelas_realpart;   // modes x points: real parts of the eigenvalues
extern farray<double, 2> aeroelas_modalmass;  // modes x points
extern farray<double, 3> aeroelas_remo;       // structural DOFs x modes x points
extern farray<double, 3> aeroelas_immo;
extern farray<double, 3> aerodyn_ds_remo;     // dynamic-stall states x modes x points
extern farray<double, 3> aerodyn_ds_immo;
extern farray<double, 3> aerodyn_di_remo;     // dynamic-inflow states x modes x points
extern farray<double, 3> aerodyn_di_immo;
extern farray<double, 3> force_remo;          // aerodynamic force components x modes x points
extern farray<double, 3> force_immo;
extern farray<double, 3> x_remo;              // state components x modes x points
extern farray<double, 3> x_immo;

}  // namespace result_data
