// The dynamic solver of the coupled Newton step of bodies, external systems
// and constraint multipliers.
#pragma once

#include "model/modules/structure_typesnvars.h"

namespace solver {

// Resets the solver's first-call and book-keeping state before a simulation.
void solver_initialise();

// One Newton step: the increments of all bodies, external systems and
// multipliers, left for structur::structure_increment.
void solver_solve(structur_type& structure);

}  // namespace solver
