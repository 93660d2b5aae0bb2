// Entries of the hydrodynamic loads: the reader of the hydro block, and the
// initialisation and load evaluations that the model driver calls. Without a
// hydrodynamic object the entries do nothing.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace hydroload_calls {
// Reads a hydro block (after its "begin" line) into the hydrodynamic object,
// creating the object first when it does not exist.
void hydroload_input(masterfile_type*& masterfile);
// The water model and every hydrodynamic element.
void hydroload_init();
// Loads of every hydrodynamic element at its sections; first is true at
// the first evaluation of a time step.
void get_hydroload(bool first);
// Initial loads of every hydrodynamic element, in still water.
void get_hydroload_ini();
}  // namespace hydroload_calls
