// Dynamic-stall data of the aerodynamic sections of the analysis model and
// the profile functions of the dynamic-stall model.
#pragma once

namespace model_dynamic_stall_mod {

// Section of the blade body on which the one-argument functions work.
extern int iap;

// Initialises the dynamic-stall data of every section after the model
// translation; sets quenmarglobals::error_flag on failure.
void initial_ds_data();

// Profile functions of section iap at the angle of attack [rad]. Where the
// model is not available they set quenmarglobals::error_flag and return a
// quiet NaN, which the callers test through the flag.
double cl_iap(double aoa);
double clp_iap(double aoa);
double f_point(double aoa);
double dfda(double aoa);
double cl_fullsep(double aoa);
double dclfs_da(double aoa);

}  // namespace model_dynamic_stall_mod
