// Dispatch of the induction model of a rotor by the aero input's
// induction_method (0 none, 1 BEM, 2 BEM with near wake, 3 vertical-axis
// rotor): set-up, post-initialisation, per-step update and the radius check
// that holds the BEM update while the blade folds back.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_induction_calls {

void get_induction_init(rotor_type& rotor, aeinp_type& aeinp);
void get_induction_post_init(rotor_type& rotor, aeinp_type& aeinp);
// Advances the induction on the first evaluation of a time step.
void get_induction(rotor_type& rotor, aeinp_type& aeinp, vec3& vinf, bool newstep);
// ok: the outer sections of the first blade lie at strictly increasing
// distances from the rotor axis; else one warning line.
void determine_bem_rad_mono_incr(const rotor_type& rotor, bool& ok);

}  // namespace aeroload_induction_calls
