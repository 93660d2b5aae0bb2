// Radial aerodynamic tables written at a given simulation time (the
// output_at requests).
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace output_at {

// Writes the table of every request whose time has come at time t.
void calc_output_at(output_at_list_type& requests, double t);

}  // namespace output_at
