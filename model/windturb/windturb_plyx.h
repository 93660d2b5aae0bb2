// Plyx-format turbulence box: time series of the three velocity components
// on a polar grid in the rotor plane, one file per component. The sub-block
// reader, the initialisation (header, mean levels, scale factors, first
// buffer), the look-up with its moving buffer of time steps, and closing.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// Input of the plyx box, filled by the sub-block reader.
struct turb_plyx_input_type {
    fixed_array<std::string, 3> windfilename{};  // files of the u, v and w components
    // u standard deviation scaling; v and w standard deviations relative to u.
    vec3 std_scaling{1.0, 0.800000011920929, 0.5};
    fixed_array<int, 3> buffer_unit{};
};

// Run-time state of the plyx box; per-component fields index 1 = u, 2 = v, 3 = w.
struct turb_plyx_runtime_type {
    int buffer_diameters = 2;  // buffer length in rotor diameters of mean-wind travel
    int buffer_steps = 0;      // buffer length in time steps of the series
    std::string title;         // title of the last file header read
    fixed_array<int, 3> n2t{};   // time step records in the file
    fixed_array<int, 3> ifak{};  // divisor from stored integers to m/s
    fixed_array<float, 3> l1{};  // length scale (m)
    fixed_array<float, 3> tit{}; // turbulence intensity of the file
    farray<float, 2> rst;        // (component, 1..nst+1) radii (m), centre first
    fixed_array<int, 3> nat{};   // azimuth positions
    fixed_array<int, 3> nst{};   // radial positions, centre not counted
    fixed_array<int, 3> nvt{};   // values per time step record, centre included
    fixed_array<float, 3> dtt{}; // time step of the series (s)
    fixed_array<float, 3> ut{};  // mean wind of the file (m/s)
    fixed_array<float, 3> turb_mean_level{};
    fixed_array<float, 3> scale_factor{};
    farray<double, 2> bufp;      // (component, (step - 1) * nvt + point)
    fixed_array<int, 3> turb_buffer_t_start{};  // series record held in buffered step 1
    vec3 var_target{};
};

namespace windturb_plyx {

extern turb_plyx_input_type tfid;
extern turb_plyx_runtime_type tfod;

void plyxinput(masterfile_type*& masterfile);
void turb_plyx_init();
int buf_pos(int s, int j, int r, int k);
void turb_plyx_new_buffer(int k);
void get_turb_plyx(const vec3& posm, vec3& turb);
void close_turb_plyx();

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace windturb_plyx
