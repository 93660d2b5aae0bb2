// Mean-wind shear profiles (constant, logarithmic, power law, linear), the
// user-defined shear over a lateral-vertical grid and the user-defined
// scaling of the turbulence components.
#pragma once

#include "model/windturb/windturb_typesnvars.h"

namespace windturb_shears {

// Each adds to wspm(1) the profile of the ramped mean speed wsp*factor + absolute
// at the wind-frame position posm (relative to the wind-field centre).
void get_shear_constant(const vec3& posm, vec3& wspm, double factor, double absolute);
void get_shear_logarithmic(const vec3& posm, vec3& wspm, double factor, double absolute);
void get_shear_powerlaw(const vec3& posm, vec3& wspm, double factor, double absolute);
void get_shear_linear(const vec3& posm, vec3& wspm, double factor, double absolute);

// Reads the user-defined shear file. A missing or unreadable file, and a grid
// with fewer than two or not ascending positions, end the run.
void user_defined_shear_init(user_shear_type& shear);
void get_user_defined_shear(const user_shear_type& shear, const vec3& posm, vec3& wspm, double factor,
                            double absolute);
void user_defined_shear_turbulence_init(user_shear_turb_type& shear);
void get_user_defined_shear_turbulence(const user_shear_turb_type& shear, const vec3& posm, vec3& user_turb_scale);

}  // namespace windturb_shears
