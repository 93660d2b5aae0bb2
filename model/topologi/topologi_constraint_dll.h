// Constraints whose equations a user library computes (the "dll" sub-blocks
// of the constraint sub-block): the set-up that creates their type-100
// records and lends the library the storage of the residuals and gradient
// blocks, and the update that has the library refresh them.
#pragma once

#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

// One "dll" sub-block of the constraint input.
struct constraint_dll_type;

namespace topologi_constraint_dll {

// Sets up the first count records of list as type-100 constraints of the
// structure, in input order.
void constraint_dll_init(structur_type& structure, farray<constraint_dll_type, 1>& list, int count);

// Refreshes the body states held for the library of entry dll_index and
// calls its update procedure with the time; the library writes the
// residuals and gradients of the constraint record through the storage it
// received at set-up.
void constraint_dll_update(double time, int dll_index);

}  // namespace topologi_constraint_dll
