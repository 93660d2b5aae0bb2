// Blade element momentum induction of a horizontal-axis rotor.
#pragma once

#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_induction_bem {

// Sets up the rotor's BEM state (the rotor's dyn_induc exists).
void get_induction_bem_init(rotor_type& rotor, aeinp_type& aeinp);
// Completes the BEM state from the rotor geometry.
void get_induction_bem_post_init(rotor_type& rotor, aeinp_type& aeinp);
// Advances the induction by one time step; vinf is the rotor-mean wind in the rotor polar frame.
void get_induction_bem_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep, const vec3& vinf);
// Quasi-steady induction for a uniform wind in rotor coordinates.
void get_induction_bem_quasi(rotor_type& rotor, aeinp_type& aeinp, const vec3& wsp_r);

}  // namespace aeroload_induction_bem
