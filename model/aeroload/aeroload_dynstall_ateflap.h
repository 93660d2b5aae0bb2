// The flap-capable dynamic stall model (vek/ATEFlap): its sub-block input,
// the flap polar files and their look-up, the preparation of each section's
// static polar, the initialisation and time step of a section, and the flap
// angles set from outside.
#pragma once

#include <string_view>

#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_dynstall_ateflap {

// Smallest slope magnitude the model accepts.
extern const double zero_offset;
// The section whose polar is prepared (or was prepared last); the section
// functions below work on it.
extern profdata_type* profdata_lnk;
extern prepprof_type* dsvek_sec_lnk;

// Reads the sub-block "dynstall_ateflap" (or "dynstall_vek") up to its "end"
// line, with the polar file of every flap line.
void dynstall_ateflap_input(masterfile_type*& masterfile, dsateflap_input_type& dsateflap_input);
// Reads one flap polar data file into a flap section.
void readdsinput(std::string_view filename, flapsecinp_type& flsecpolar);
// Bilinear look-up of a flap polar table at an angle of attack (rad) and a
// flap angle (deg) on the one-degree grid of its rows.
void intpoltable_flap(const flapsecinp_type& flsec, double aoa, double beta, double& cl, double& cl_at, double& cl_fs,
                      double& cd, double& cm, double& f);

// Prepares the static polar of a section whose records exist.
void init_vekprofcoef(aero_section_type& sec, dsateflap_input_type& dsateflap_input, const fixed_array<int, 2>& sectag);
// Section functions of the prepared section at an angle of attack x (rad).
double cllin(double x);
double fcn_fullsep(double x);
double f_point(double x);
double cl_fullsep(double x);
// Value of a cubic spline with n break points.
double arm_fcn(double x, int n, const double* arm_break, const double* arm_spline);
double arm_lift(double alfa);
// Limited attached lift of a prepared polar at x.
double cl_att_lim(const prepprof_type& p, double x);

// Creates the section's records, prepares its polar and puts it on its flap.
void dynstall_ateflap_init(aero_section_type& section, dsateflap_input_type& dsateflap_input,
                           const fixed_array<int, 2>& sectag);
// Unsteady cl, cd and cm of a section for one evaluation of the rotor loads.
void dynstall_ateflap_calc(aero_section_type& section, bool newstep, dsateflap_input_type& dsateflap_input);
void calc_ateflaptimestep(aero_section_type& section, bool newstep, dsateflap_input_type& dsateflap_input);
// Flap angle (deg) of the sections of one flap on one blade.
void dynstall_ateflap_setbeta(rotor_type& rotor, int blade, int flap, dsateflap_input_type& dsateflap_input,
                              double value);
double dynstall_ateflap_getbeta(rotor_type& rotor, int blade, int flap, dsateflap_input_type& dsateflap_input);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace aeroload_dynstall_ateflap
