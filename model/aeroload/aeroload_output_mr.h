// Aerodynamic output channels of the rotors of a multi-rotor turbine: the
// sensor lines of the "aero_mr" group (each naming its rotor) and their values.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace aeroload_output_mr {

// One output line whose first word is "aero_mr": appends its channels.
void aero_output_mr(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of the "aero_mr" channels of the object.
void aero_calc_output_mr(std::string_view action, output_type& object);

}  // namespace aeroload_output_mr
