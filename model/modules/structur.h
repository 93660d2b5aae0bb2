// Procedures of the multibody structure record.
#pragma once

#include "model/modules/structure_typesnvars.h"

namespace structur {

// Appends one default body record to the structure's bodies, keeping the
// earlier ones, and makes body_typesnvars::bodies view the whole array. The
// records move to new storage: references into the array taken before are
// stale afterwards, while the views a body keeps into its own vectors stay
// valid.
void inc_body_array(structur_type& structure);

// Appends one default constraint record to the structure's constraints,
// keeping the earlier ones. The records move; the storage of their arrays
// (gradients, residuals, parameters) does not.
void inc_constraint_array(structur_type& structure);

// Numbers the constraint equations over the records in list order: nceq is
// the sum of their equation counts, lambda (all zero) and dlambda are made
// anew with nceq entries, and each record's lambda views its own block.
void structure_initialise_globals(structur_type& structure);

}  // namespace structur
