// The constraint set-up of the structure: the constraint objects of every
// entry of the constraint input, and the output sensors of the constraints.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_constraint {

// Creates, in the structure, the constraint objects of every entry of the
// constraint input; called once, after the bodies have been positioned.
void constraint_init(structur_type& structure, topologi_typesnvars::constraint_input_type& cinput);

void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

}  // namespace topologi_constraint
