// Reader of the structure block of the model file: file requests, the system
// eigenanalysis request and the main-body, orientation, constraint and
// external-system sub-blocks, in the order rules of the block.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_calls {

// Reads the structure block into a new structure input record; called right
// after its "begin new_wmx_structure" line, returns after its "end" line. A
// second block replaces the record of the first after an error line. Fatal
// input errors end the run (exit status 1).
void topologi_input(masterfile_type*& masterfile);

// Appends one default main body to the record's list and points the
// main-body view at the grown list.
void inc_main_body(topologi_typesnvars::structure_input_type& structure);

}  // namespace topologi_calls
