// Output sensors of the user libraries.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace dll_output {

void ctr_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

}  // namespace dll_output
