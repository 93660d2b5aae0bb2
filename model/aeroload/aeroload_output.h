// Aerodynamic output channels of a rotor: the sensor lines of the "aero"
// group and their values at each output step.
#pragma once

#include <string_view>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_output {

// One output line whose first word is "aero": appends its channels.
void aero_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of the "aero" channels of the object from the rotor state.
void aero_calc_output(const rotor_list_type* rotors, const aeinp_list_type* aeinps, std::string_view action,
                      output_type& object);

}  // namespace aeroload_output
