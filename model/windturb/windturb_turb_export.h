// The turbulence-export sub-block: settings of the wind-field export.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_turb_export_types.h"

namespace windturb_turb_export {

extern turb_export_input_type tmidexp;

// Reads the sub-block (the file positioned after its opening line) up to its
// "end" line; ok is true when every required setting was given and every
// setting can be used (samplefrq, nv and nw at least 1).
void tturb_export_input(masterfile_type*& masterfile, bool& ok);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace windturb_turb_export
