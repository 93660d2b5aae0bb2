// Settings and state of the wind-field export.
#pragma once

#include <string>

#include "utils/utils/farray.h"

struct turb_export_input_type {
    fixed_array<std::string, 3> windfilename;  // u, v and w files
    fixed_array<int, 3> buffer_unit{};         // units of the open files
    fixed_array<bool, 3> turbcomp_exist{};     // a file name was given for the component
    farray<float, 1> datavec_u;                // plane buffers (nv*nw)
    farray<float, 1> datavec_v;
    farray<float, 1> datavec_w;
    int samplefrq = 1;                         // time steps per exported plane
    int nsteps = 0;                            // sampling periods
    double time_start = 0.0;                   // start time (s), a whole number
    int nv = 0;
    int nw = 0;
    float dv = 0.0f;
    float dw = 0.0f;
    int nrec = 0;                              // planes written so far
};
