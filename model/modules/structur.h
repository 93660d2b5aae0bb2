// Procedures of the multibody structure record.
#pragma once

#include <string_view>

#include "model/modules/body.h"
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

// Opens the animation file and writes its header and the first state.
void structure_animation_header(structur_type& structure, std::string_view name, int length);

// Newmark predictor of every body of the structure, in index order.
void structure_update_predictor(structur_type& structure);

// Adds the Newton increments, scaled by the relaxation factor, to the states
// of bodies and external systems and the multiplier increments to lambda.
void structure_increment(structur_type& structure, const body::solver_var_type& solver_var);

// Residuals of every body and external system with the constraint forces,
// left in their TOTRES.
void structure_residual(structur_type& structure);

}  // namespace structur
