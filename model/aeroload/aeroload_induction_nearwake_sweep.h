// Near-wake induction of a rotor with swept blades.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

struct nearwake_sweep_state_type {};

namespace aeroload_induction_nearwake_sweep {

// Creates the rotor's swept-blade near-wake state, sized from its BEM state.
void get_induction_nearwake_sweep_init(rotor_type& rotor);
// Advances the swept-blade near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_sweep_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

}  // namespace aeroload_induction_nearwake_sweep
