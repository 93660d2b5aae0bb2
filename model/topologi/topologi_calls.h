// Reader of the structure block of the model file: file requests, the system
// eigenanalysis request and the main-body, orientation, constraint and
// external-system sub-blocks, in the order rules of the block.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_calls {

using topologi_typesnvars::structure_input_type;

// Reads the structure block into a new structure input record; called right
// after its "begin new_wmx_structure" line, returns after its "end" line. A
// second block replaces the record of the first after an error line. Fatal
// input errors end the run (exit status 1).
void topologi_input(masterfile_type*& masterfile);

// Appends one default main body to the record's list and points the
// main-body view at the grown list.
void inc_main_body(topologi_typesnvars::structure_input_type& structure);

// Builds the structure from the structure input, when a structure block was
// read: the main bodies split into bodies and, when there is a constraint
// input, bodies and external systems positioned, external-system initial
// conditions and constraints made.
void topologi_init(structur_type& structure);
void topologi_tarvikstructure_init(structur_type& structure, structure_input_type& input);

// Writes the structure data files that the structure block requested, in a
// fixed order; nothing without a structure block.
void topologi_write(structur_type& structure);

// The structure blocks replaced while the last model was read freed.
void reset_state();

}  // namespace topologi_calls
