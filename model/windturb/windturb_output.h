// Wind output channels: the free wind at a fixed point or at the wind-field
// centre, in global or non-rotating rotor coordinates.
#pragma once

#include <string_view>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace windturb_output {

// One output line whose first word is "wind": appends its two or three channels.
void wind_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);
// Values (and, where blank, names, units and descriptions) of the wind channels of the object.
void wind_calc_output(const rotor_list_type* rotors, std::string_view action, output_type& object);

}  // namespace windturb_output
