// Dynamic-stall data of the aerodynamic sections of the blade, the profile
// functions of the dynamic-stall model, and the unsteady state-space matrices
// (dynamic stall and dynamic inflow) of one section at one operational point.
#pragma once

#include "utils/utils/farray.h"

namespace model_dynamic_stall_mod {

// Per section s of the blade's aerodynamic body, rows: 1 zero-lift angle,
// 2 drag and 3 moment at it, 4 slope of the linear lift line, 5 upper and
// 6 lower full-separation angle, 7 lower and 8 upper limit of the linear
// region (angles in rad). (1:8, 1:nsec)
extern farray<double, 2> blade_ds_data;
// 1 for a section without lift, else 0. (1:nsec)
extern farray<int, 1> zerolift;
// Section of the blade body on which the one-argument functions work.
extern int iap;

// Initialises blade_ds_data and zerolift of every section after the model
// translation; sets quenmarglobals::error_flag when a root search fails.
void initial_ds_data();

// Lift of section iap less a quarter of its linear lift at alpha [rad]: zero
// where the separation point reaches 0.
double fcn_fullsep(double& alpha);

// Profile functions of section iap at the angle of attack [rad]: lift and
// lift slope with the linear region, separation point and its slope, lift of
// fully separated flow and its slope.
double cl_iap(double aoa);
double clp_iap(double aoa);
double f_point(double aoa);
double dfda(double aoa);
double cl_fullsep(double aoa);
double dclfs_da(double aoa);

// The 17 model coefficients of section isec at the steady state of
// operational point iop: time scale and rates, steady coefficients and slopes,
// separation terms.
void compute_aero_model_coefficients(int isec, int iop, fixed_array<double, 17>& c);

// Force derivatives, dynamic-stall and dynamic-inflow state matrices of
// section isec at operational point iop from its coefficients c, stored in
// the section's aerodynamic state.
void compute_force_sect_tmat(const fixed_array<double, 17>& c, int isec, int iop);

}  // namespace model_dynamic_stall_mod
