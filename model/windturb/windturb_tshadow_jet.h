// Jet tower shadow: the tower's wake as a plane turbulent jet whose strength
// follows from the drag of the tower, on the global z axis.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// One row of the jet tower table: height, radius (m) and drag coefficient.
struct tsj_sec_type {
    double z = 0.0;
    double radius = 0.0;
    double cd = 0.0;
};

struct tsj_input_type {
    int nsec = 0;
    farray<tsj_sec_type, 1> sec;  // rows from the base (largest z) to the top
    double tower_offset = 0.0;
};

namespace windturb_tshadow_jet {

extern tsj_input_type tsj_input;

// Reads the sub-block up to its "end" line; true when it is complete.
bool tshadow_jet_input(masterfile_type*& masterfile);
void tshadow_jet_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact);
void gettower_radius_cd(double z, double& r, double& cd);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace windturb_tshadow_jet
