// Reader of the orientation sub-block of the structure block: it hands each
// base and relative entry to its reader and appends it to its list.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_orientation {

// Reads the sub-block from the line after its "begin" line through its "end"
// line, appending to the lists of the record. An unknown line ends the run.
void orientation_input(masterfile_type*& masterfile, topologi_typesnvars::orientation_input_type& orientation);

}  // namespace topologi_orientation
