// Hydrodynamic output channels: the sensor lines of the "hydro" group and
// their values.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace hydroload_output {

// One output line whose first word is "hydro": appends its channels.
void hydro_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of the "hydro" channels of the object.
void hydro_calc_output(std::string_view action, output_type& object);

}  // namespace hydroload_output
