// Mann turbulence box: the sub-block reader, the component files and their
// generation, the scaling at initialisation, the look-up with its buffer of
// x planes, and closing.
#pragma once

#include <cstdint>

#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_mann_types.h"
#include "utils/utils/farray.h"

namespace windturb_mann {

// Seconds waited after each failed attempt to open a component file.
extern double open_retry_wait;
// Values of the read buffer: the planes of one read pass and of the look-up
// buffer follow from it.
extern double read_capacity;

void manninput(masterfile_type*& masterfile, mann_input_type& mann_input);
void turb_mann_verify_file(mann_input_type& mann_input, mann_runtime_type& mann_state);
void turb_mann_init(mann_input_type& mann_input, mann_runtime_type& mann_state, double ti, double t_end,
                    double t_start);
void turb_mann_new_buffer(mann_input_type& mann_input, mann_runtime_type& mann_state, int plane);
void get_turb_mann(const vec3& posm, mann_input_type& mann_input, mann_runtime_type& mann_state, vec3& turb);
void repeat_axis(double x, int n, int& i0, double& frac, int& i1);
void mirror_axis(double x, std::int64_t n, int& i0, double& frac, int& i1);
void close_turb_mann(mann_input_type& mann_input);

}  // namespace windturb_mann
