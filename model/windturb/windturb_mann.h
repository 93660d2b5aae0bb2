// Mann turbulence box: look-up, initialisation and closing.
#pragma once

#include "model/windturb/windturb_mann_types.h"
#include "model/general/global_vars.h"
#include "utils/utils/farray.h"

namespace windturb_mann {

void get_turb_mann(const vec3& posm, const mann_input_type& mann_input, mann_runtime_type& mann_state, vec3& turb);
void turb_mann_init(mann_input_type& mann_input, mann_runtime_type& mann_state, double tint, const global_vars::global_type& global, double scale_time_start);
void close_turb_mann(mann_input_type& mann_input);

}  // namespace windturb_mann
