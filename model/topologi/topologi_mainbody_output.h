// Output sensors of the main bodies.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace topologi_mainbody_output {

void mbdy_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Locates the bodies, elements and positions of the object's "mbdy" channels.
void mbdy_output_init(output_type& object);

// Values of the "mbdy" channels of the object.
void mbdy_output_calc(std::string_view action, output_type& object);

}  // namespace topologi_mainbody_output
