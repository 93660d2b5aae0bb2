// The separation-point (SO) dynamic stall model of a section: the static
// separation function of the polar follows a first-order lag.
#pragma once

#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_dynstall_so {

// Reads the sub-block "dynstall_so" up to its "end" line.
void dynstall_so_input(masterfile_type*& masterfile, dsso_input_type& dsso_input);
// Creates the section's SO state from its profile data and the model's
// constants; sectag (blade, section) names the section in a warning.
void dynstall_so_init(aero_section_type& section, const dsso_input_type& dsso_input,
                      const fixed_array<int, 2>& sectag = fixed_array<int, 2>{0, 0});
// Sets the section's cl, cd and cm from its angle of attack and relative speed.
void dynstall_so_calc(aero_section_type& section, bool newstep, const dsso_input_type& dsso_input);

}  // namespace aeroload_dynstall_so
