// Output sensors of the main bodies.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace topologi_mainbody_output {

void mbdy_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

}  // namespace topologi_mainbody_output
