// Reader of one main_body sub-block of the structure block: name, body and
// node distribution, damping, gravity, concentrated masses, copies of
// earlier main bodies, and the centre-line, cross-section, distributed
// damping and visualization profile sub-blocks.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_mainbody {

// Reads the sub-block from the line after its "begin main_body" line through
// its "end" line into the record, which holds the defaults and is the last of
// the main-body list. Returns only for a complete main body; every failure
// ends the run (exit status 1).
void topologi_main_body_input(masterfile_type*& masterfile, topologi_typesnvars::main_body_input_type& mbdy);

// Appends one concentrated mass with every field zero; count grows by one.
void inc_conc_mass_array(farray<topologi_typesnvars::conc_mass_input_type, 1>& list, int& count);

// Splits every main body of the structure input into bodies appended to the
// structure's body list: elements with their sections, geometry and damping,
// concentrated masses, initialised bodies; the main body keeps its body
// numbers and node positions. Every junction of two bodies gets a relative
// orientation and a fix1 joint, appended to the orientation and constraint
// inputs (made when there are none). Bad counts or mass nodes end the run.
void mbody_fillinputdata(structur_type& structure, topologi_typesnvars::structure_input_type& input);

// Appends one entry to a main body's body numbers; count grows by one (a
// count below 1 starts the list anew). The caller sets the new entry.
void inc_body_nr_vec_array(farray<int, 1>& body_nr_vec, int& count);

}  // namespace topologi_mainbody
