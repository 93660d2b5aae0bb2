// Output sensors of the fixed and library constraints.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace topologi_constraint {

void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

}  // namespace topologi_constraint
