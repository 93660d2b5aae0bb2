// Aerodynamic centre lines of the blades (the blade_c2_def block): per blade
// a list of section points with their twist, turned into Akima splines over
// the relative polygon length for position, twist and section-frame queries.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

struct blade_c2_section_type {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double twist = 0.0;    // rad
    bool defined = false;  // set by a sec line
};

struct blade_c2_input_type {
    int nsec = 0;
    farray<blade_c2_section_type, 1> sec;
    farray<double, 1> x_s_break;
    farray<double, 1> y_s_break;
    farray<double, 1> z_s_break;
    farray<double, 1> tw_s_break;
    farray<double, 2> x_s_coef;  // (4, nsec)
    farray<double, 2> y_s_coef;
    farray<double, 2> z_s_coef;
    farray<double, 2> tw_s_coef;
    bool splines_ready = false;
};

struct blade_c2_def_type {
    farray<blade_c2_input_type, 1> c2di;  // c2di(1..nblades)
};

namespace blade_c2_def {

extern blade_c2_def_type bc2_input;
// Tangent of the latest get_blade_posnorientation call (not normalised).
extern vec3 tangent;

// Reads a blade_c2_def block (the file positioned after its opening line)
// for nblades blades. Blade and section numbers outside the blades and
// sections that exist are refused with an error line; the end of the model
// file inside the block ends it with an error line.
void blade_c2_input(masterfile_type*& masterfile, int nblades);
void akima_init(blade_c2_input_type& blade);
void get_blade_pos(blade_c2_input_type& blade, double s, vec3& pos);
void get_blade_twist(blade_c2_input_type& blade, double s, double& twist);
void get_orientation_thetaz(const vec3& tangent_vec, double thetaz, mat33& matrix);
void get_blade_posnorientation(blade_c2_input_type& blade, double s, vec3& pos, mat33& matrix);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace blade_c2_def
