// Near-wake induction of the trailed vorticity of a horizontal-axis rotor,
// on top of the BEM induction.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

struct nearwake_state_type {};

namespace aeroload_induction_nearwake {

// Creates the rotor's near-wake state, sized from its BEM state.
void get_induction_nearwake_init(rotor_type& rotor);
// Advances the near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

}  // namespace aeroload_induction_nearwake
