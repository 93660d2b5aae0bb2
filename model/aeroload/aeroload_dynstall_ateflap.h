// The unified (vek/ATEFlap) dynamic stall model of a section, with
// trailing-edge flaps.
#pragma once

#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_dynstall_ateflap {

// Creates the section's state and prepares its polars; sectag is (blade, section).
void dynstall_ateflap_init(aero_section_type& section, dsateflap_input_type& dsateflap_input,
                           const fixed_array<int, 2>& sectag);
// Sets the section's cl, cd and cm from its angle of attack and relative speed.
void dynstall_ateflap_calc(aero_section_type& section, bool newstep, dsateflap_input_type& dsateflap_input);
// Sets the angle of one flap (1..99) on the sections of one blade.
void dynstall_ateflap_setbeta(rotor_type& rotor, int blade, int flap, dsateflap_input_type& dsateflap_input,
                              double value);

}  // namespace aeroload_dynstall_ateflap
