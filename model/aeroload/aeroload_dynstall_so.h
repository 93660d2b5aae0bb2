// The separation-point (SO) dynamic stall model of a section.
#pragma once

#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_dynstall_so {

// Creates the section's SO state from its profile data and the model's constants.
void dynstall_so_init(aero_section_type& section, const dsso_input_type& dsso_input);
// Sets the section's cl, cd and cm from its angle of attack and relative speed.
void dynstall_so_calc(aero_section_type& section, bool newstep, const dsso_input_type& dsso_input);

}  // namespace aeroload_dynstall_so
