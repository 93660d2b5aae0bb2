// Induction of a vertical-axis rotor on a stack of horizontal discs: the
// vawtwake_method sub-block, the set-up of the discs, grid points, influence
// coefficients and filters, the post-initialisation, and the per-step update
// of the induced velocities.
#pragma once

#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_induction_vawt {

// Unit-circle point (x, y) of the grid point at which the kernels are evaluated.
extern fixed_array<double, 2> pos;

// Reads the vawtwake_method sub-block up to its end line into the aero input.
void get_induction_vawt_input(masterfile_type*& masterfile, aeinp_type& aeinp);

// Builds the vertical-axis state of the rotor (its dyn_induc exists).
// Fewer than three discs, or a blade with fewer sections than the first,
// end the run.
void get_induction_vawt_init(rotor_type& rotor, aeinp_type& aeinp);

// Active discs and their first mean wind, from the sections' positions and
// free winds. Two discs at one height end the run.
void get_induction_vawt_post_init(rotor_type& rotor);

// Induced velocity of every grid point and section for one time step.
void get_induction_vawt_update(rotor_type& rotor, const aeinp_type& aeinp, bool newstep, double factor);

// Azimuth of a section in a disc's axes (tgd), in [-pi, pi].
double get_azi(const rotor_type& rotor, const mat33& t, const aero_section_type& sec);

// Kernels of the influence coefficients.
double func_x(double theta);
double func_y(double theta);

}  // namespace aeroload_induction_vawt
