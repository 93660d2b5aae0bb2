// Wake model of upstream turbines: the wake sub-block, the set-up of the
// deficit profiles and meandering paths, the wake wind at a point, the wake
// output sensor and the deficit files.
#pragma once

#include <string_view>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_wake_types.h"
#include "model/general/global_vars.h"
#include "utils/utils/farray.h"

struct bem_state_type;

namespace windturb_wake_calls {

void windturb_wake_input(wake_data_type& wake, masterfile_type*& masterfile);
void windturb_wake_init(wake_data_type& wake, const global_vars::global_type& global, double scale_time_start);

// The near-rotor profile of a source at its operating point from a
// quasi-steady computation of the rotor.
void get_near_deficit(wake_deficit_type& near, const wake_source_type& source, rotor_type& rotor,
                      const wake_data_type& wake);
// The expanded profile from the axial induction of the first azimuth row of
// a BEM grid: rotor radius r, mean wind u, mean axial induction abar of blade 1.
void near_deficit_profile(wake_deficit_type& near, const bem_state_type& bem, double r, double u, double abar,
                          int dwm_model);
void get_downstream_deficit(wake_data_type& wake, const rotor_type& rotor);
void get_downstream_deficit_multi(wake_data_type& wake, const rotor_type& rotor, int i);

// The low-pass filter of one component (2 lateral, 3 vertical) of a source's path.
void meander_filter(wake_data_type& wake, wake_source_type& source, int component, double fc);

vec3 windturb_wake_getpos(double time, const wake_data_type& wake, const wake_source_type& source);
void windturb_wake_getwsp(double time, wake_data_type& wake, double factor, const vec3& posm, const vec3& pos_g,
                          vec3& wspm);

// One output line whose first word is "wind_wake": appends its channels.
void wind_wake_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);
// Values of the "wind_wake" channels of the object from the wake data.
void wind_wake_calc_output(const wake_data_type* wake, std::string_view action, output_type& object);

void read_user_defined_deficit(wake_data_type& wake, rotor_type& rotor);
void write_final_deficit(const wake_data_type& wake, double r);
void write_ct_cq(const wake_data_type& wake, const rotor_type& rotor);

}  // namespace windturb_wake_calls
