// The free wind: the wind block reader, the wind frame matrices, the wind
// initialisation and closing, the free-wind query and the wind-field export.
#pragma once

#include <cstdint>

#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_calls {

// Reads the wind block (the file positioned after its opening line) up to
// its first "end" line into windturb_typesnvars::gwsd. The end of the model
// file inside the block ends the reading with an error line.
void windinput(masterfile_type*& masterfile);
// The matrices between the wind frame and the global frame from yaw, tilt and roll (rad).
void make_trans_matrices(double yaw, double tilt, double roll, mat33& wind_to_global, mat33& global_to_wind);
// Prepares the wind for the query, once, after the structure and the rotors are initialised.
void getwindspeed_init();
// Closes the turbulence box of the selected format.
void closewind();
// Samples the free wind on the export grid and writes one plane per
// sampling step; first_evaluation is true on the first residual evaluation of a step.
void export_windfield(bool first_evaluation);

// The turbulence scale factors carried from query to query back to one.
void reset_state();

}  // namespace windturb_calls

// The free wind (global components, m/s) at a global position at the
// current simulation time; the tower shadow is applied when the lowest bit
// of shadow is set.
extern "C" void GETWINDSPEED(const double* pos_g, double* wsp_g, const std::int32_t* shadow);
