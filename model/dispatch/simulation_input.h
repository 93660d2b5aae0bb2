// The simulation block of a model file: the settings of a time-domain
// simulation (end time, solver type, initial condition, Newton iteration,
// animation and visualisation requests, iteration log interval) and the
// Newmark sub-block (read by the flexible-body module, which also keeps the
// Newton iteration settings written here). Offered to a host that runs time
// simulations; the master reader of this program does not dispatch a
// simulation block.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace simulation_input {

// Reads the block up to and including its "end" line; called right after its
// "begin" line.
void siminput(masterfile_type*& masterfile);

}  // namespace simulation_input
