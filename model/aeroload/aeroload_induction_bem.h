// Blade element momentum induction of a horizontal-axis rotor: the
// bemwake_method input with its data files, the BEM state on the polar grid
// of the rotor disc, its post-initialisation from the rotor geometry, the
// per-step update with dynamic inflow, tip loss, wake rotation, vortex
// cylinder and near-wake coupling, the quasi-steady variant, and the
// rotor-plane queries.
#pragma once

#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_induction_bem {

// Reads the bemwake_method sub-block up to its end line into the aero input
// record, with the a-CT, a-CT table and custom tip-loss files it names. Every
// input error ends the run.
void get_induction_bem_input(masterfile_type*& masterfile, aeinp_type& aeinp);

// Creates the rotor's BEM state (the rotor's dyn_induc exists). A rotor with
// too few radial points or with blades of unequal section counts ends the run.
void get_induction_bem_init(rotor_type& rotor, aeinp_type& aeinp);

// Radii (first call only), a-CT polynomials of the grid, custom tip loss and
// cell areas from the rotor geometry.
void get_induction_bem_post_init(rotor_type& rotor, const aeinp_type& aeinp);

// Axial induction factor a of the thrust coefficient ct: the point's cubic
// coef (or the a-CT table) below |ct| 2.5, its tangent above; the sign of ct.
void calculate_a_from_ct(const rotor_type& rotor, const aeinp_type& aeinp, const fixed_array<double, 4>& coef,
                         double ct, double& a);

// Azimuth of a section in the rotor plane, in [-pi, pi]; 0 on the axis.
double get_azi(const rotor_type& rotor, const aero_section_type& section);
// Area mean of the grid's induced velocity, non-rotating rotor frame.
void get_rotor_mean_induc(const rotor_type& rotor, vec3& v);
// Area mean of the grid's free wind, global frame.
void get_rotor_average_windspeed(const rotor_type& rotor, vec3& v);

// One time step of the induction; vinf is the rotor-mean relative free wind
// in the non-rotating rotor frame (its first component is negated for a
// mirrored rotor).
void get_induction_bem_update(rotor_type& rotor, aeinp_type& aeinp, bool new_step, vec3& vinf);

// Quasi-steady induction of blade 1 for the free wind wsp_r (non-rotating
// rotor frame), handed to every section of every blade.
void get_induction_bem_quasi(rotor_type& rotor, const aeinp_type& aeinp, const vec3& wsp_r);

}  // namespace aeroload_induction_bem
