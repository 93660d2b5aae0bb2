// The simulation block of a model file: the settings of a time-domain
// simulation (end time, solver type, initial condition, Newton iteration,
// animation and visualisation requests, iteration log interval) and the
// Newmark sub-block. Offered to a host that runs time simulations; the
// master reader of this program does not dispatch a simulation block.
#pragma once

#include "farray.h"
#include "model/genout/genout_typesnvars.h"

namespace simulation_input {

// Newton iteration settings of the time integration.
struct solver_var_type {
    double solver_relax = 1.0;       // relaxation factor of the Newton increments
    bool on_no_convergence = false;  // true: go on when a time step does not converge
    vec3 convergence_limits{10.0, 1.0, 1.0e-7};
    int max_iterations = 100;        // Newton iterations per time step at most
};

extern solver_var_type solver_var;

// Reads the block up to and including its "end" line; called right after its
// "begin" line.
void siminput(masterfile_type*& masterfile);

}  // namespace simulation_input
