// Steps of the general output system: set-up of the output blocks after the
// model initialisation, the rows of a time step and the end of a run.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace genout_calls {

void make_output(output_type& object, bool flag);

// Output intervals in solver steps and the sensor set-up, after the model
// initialisation.
void init_output();

// Writes every output that is due at the current time.
void do_output();

// Completes and closes every output at the current step.
void end_output();

}  // namespace genout_calls
