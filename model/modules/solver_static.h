// The static equilibrium solver of the structure.
#pragma once

namespace solver_static {

// State of the static solver: index maps, sparse pattern and factors.
struct solver_static_type {};

extern solver_static_type* solver_statics;

void solver_static_init_static(solver_static_type*& statics);
void solver_static_update_static(solver_static_type& statics);
void solver_static_solve_static(solver_static_type& statics);
void solver_static_delete(solver_static_type*& statics);

}  // namespace solver_static
