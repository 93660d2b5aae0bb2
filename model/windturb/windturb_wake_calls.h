// Wake model of upstream turbines: initialisation and the wake wind.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_wake_types.h"
#include "model/general/global_vars.h"
#include "utils/utils/farray.h"

namespace windturb_wake_calls {

void windturb_wake_getwsp(double time, wake_data_type& wake, double factor, const vec3& posm, const vec3& pos_g, vec3& wspm);
void windturb_wake_init(wake_data_type& wake, const global_vars::global_type& global, double scale_time_start);

// One output line whose first word is "wind_wake": appends its channels.
void wind_wake_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);
// Values of the "wind_wake" channels of the object from the wake data.
void wind_wake_calc_output(const wake_data_type* wake, std::string_view action, output_type& object);

}  // namespace windturb_wake_calls
