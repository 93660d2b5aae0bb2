// The constraint set-up of the structure: the constraint objects of every
// entry of the constraint input.
#pragma once

#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_constraint {

// Creates, in the structure, the constraint objects of every entry of the
// constraint input; called once, after the bodies have been positioned.
void constraint_init(structur_type& structure, topologi_typesnvars::constraint_input_type& cinput);

}  // namespace topologi_constraint
