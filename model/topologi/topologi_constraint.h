// The constraints of the structure: output sensors of the fixed and library
// constraints, and the set-up of the constraint objects of every entry of the
// constraint input.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_constraint {

void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Creates, in the structure, the constraint objects of every entry of the
// constraint input; called once, after the bodies have been positioned.
void constraint_init(structur_type& structure, topologi_typesnvars::constraint_input_type& cinput);

}  // namespace topologi_constraint
