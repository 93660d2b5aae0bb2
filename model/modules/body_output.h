// Output channels of the bodies: forces, moments, node deflections and
// rotations, pitch angle and speed, tower reactions and node states.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"

namespace body_output {

// One output line whose first word is "body": appends its channels.
void body_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of the "body" channels of the object from the structure.
void body_output_calc(structur_type* structure, std::string_view action, output_type& object);

}  // namespace body_output
