// Output sensors of the "dll" group: the values handed to a user library
// ("outvec") and the values it returned ("inpvec"), by library number or by
// name, and copies of other sensors found by identifier ("sensor_id").
#pragma once

#include <string_view>

#include "model/dll/dll_vars.h"

namespace dll_output {

// Appends one sensor for a line whose first word is "dll" to the output
// object, or leaves the object as it was when the line is refused.
void ctr_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Gives every sensor of the object its work record and links each copying
// ("sensor_id") sensor to its source: the input channels of the libraries
// first, then the sensors of every output object of the model.
void ctr_output_init(const dll_info_list_type& list, output_type& object);

// Values (and, while blank, texts) of the object's "dll" sensors at an output
// step, each handed to the output routing with the step's action.
void ctr_calc_output(const dll_info_list_type& list, std::string_view action, output_type& object);

}  // namespace dll_output
