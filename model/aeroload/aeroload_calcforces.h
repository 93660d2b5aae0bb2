// Section aerodynamics of a rotor: the profile data of every section from
// the blade-layout (ae) and profile-coefficient (pc) data, the rotational
// correction of the lift tables, the dynamic-stall set-up and the
// profile-coefficient file, the angle of attack and the section forces with
// their start-up ramp.
#pragma once

#include <string>

#include "model/aeroload/aeroload_tools.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_calcforces {

// (blade, section) handed to the unified dynamic stall set-up, and the
// buffer in which its time-constant lines are composed.
extern fixed_array<int, 2> sectag;
extern std::string dyn_stall_message;
// Section position relative to the rotor centre in rotor coordinates, the
// largest lift change below 25 degrees and the bypass line of the
// rotational correction.
extern vec3 pos_nonr;
extern const double pwd1;
extern std::string cl_slope_warning_message;

// Builds the profile data of every section of one blade (each section's
// radius set and its profdata created with its initial values). Input that
// the tables cannot be built from ends the run with a message naming the
// aero rotor or the data file.
void get_ae_data(const aeinp_type& aeinp, rotor_blade_type& blade, const ae_data_type& ae_data,
                 const pc_data_type& pc_data);

// Gives every section of the rotor its own profile data from the rotor's pc
// file and the ae data read by the caller; releases the sets of both.
void get_aeroloads_normal_init(rotor_type& rotor, aeinp_type& aeinp, ae_data_type& ae_data);

// Rotational correction of the lift tables of one blade.
void pc_3d_correct_snel(rotor_type& rotor, rotor_blade_type& blade);

// At the rotor's first load evaluation: rotational correction, dynamic-stall
// choice and set-up, profile-coefficient file.
void get_aeroloads_post_init(rotor_type& rotor, aeinp_type& aeinp);

// Relative speed and angle of attack of every section.
void calc_alfavrel(rotor_type& rotor);

// Lift, drag and moment per unit span and the ramped section force and moment.
void get_aeroloads_normal(rotor_type& rotor, bool startseq);

}  // namespace aeroload_calcforces
