// Wake model of upstream turbines: initialisation and the wake wind.
#pragma once

#include "model/windturb/windturb_wake_types.h"
#include "model/general/global_vars.h"
#include "utils/utils/farray.h"

namespace windturb_wake_calls {

void windturb_wake_getwsp(double time, wake_data_type& wake, double factor, const vec3& posm, const vec3& pos_g, vec3& wspm);
void windturb_wake_init(wake_data_type& wake, const global_vars::global_type& global, double scale_time_start);

}  // namespace windturb_wake_calls
