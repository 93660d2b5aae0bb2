// Steps of the general output system: set-up of the output objects after the
// model initialisation, the output step of each time step, the early end of a
// run, and the close of what is still open when a run ends.
#pragma once

#include <cstdint>

#include "model/genout/genout_typesnvars.h"

namespace genout_calls {

// One output step of one object at the current simulation time: channels
// numbered and "open" sent at the first call, "newstep", the owners' values
// inside the object's window ("1" on its first row, blank afterwards), and
// "close" at its last step. flag is handed to the general sensors.
void make_output(output_type& object, bool flag);

// Output intervals in solver steps, the first due step, and the sensor
// set-ups, once after the model initialisation.
void init_output();

// Animation and visualisation steps, then every output object that is due at
// the current time (or at its last step), then the output_at requests.
void do_output();

// A run that stops early: every object whose window has not ended writes the
// row of the current step (when its window has begun) and closes now.
void end_output();

// The end of a run: "close" to every object of the model that was opened and
// has not been closed (a window without a last step, a host that stopped
// before it), so that its files are complete.
void close_open_outputs();

// The writers of the result-file formats, in the routing table of the output
// system (slots already filled are kept).
void install_result_writers();

// No run being stopped by a failed result file, as before any model was read.
void reset_state();

}  // namespace genout_calls

// One output step of an output object, for user libraries and other hosts:
// a pointer to the object and a 4-byte logical flag (true when its lowest bit
// is set).
extern "C" void MAKE_OUTPUT(output_type* output, const std::int32_t* flag);
