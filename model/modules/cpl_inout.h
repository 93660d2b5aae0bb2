// Coupling with an outside flow solver: two flags and two hooks, named for
// inserting the forces of a coupled solver, that the residual evaluation
// calls for every rotor. Nothing in the system sets the flags, and the hooks
// leave everything as it is.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"

namespace cpl_inout {
// Flags of the coupling; nothing in the system sets them.
extern bool is_fsi;
extern bool is_velnor;

// (the rotor's link, the rotor, the Newton iteration number, the rotor's
// number): return at once.
void cpl_fsi_insert_forces(rotor_link_type& link, rotor_type& rotor, int iteration, int rotor_nr);
void cpl_velnor_insert_forces(rotor_link_type& link, rotor_type& rotor, int iteration, int rotor_nr);
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace cpl_inout
