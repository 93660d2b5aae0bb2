// Flap sections of the analysis model: the trailing-edge flaps of the blade
// as the unsteady aerodynamic model of the analyses sees them.
#pragma once

#include <memory>

#include "utils/utils/farray.h"

struct dsateflap_input_type;

// One flap section with its flap-angle range and fitted gradients.
struct flapinp_sec_type {
    fixed_array<double, 2> beta_range;  // flap-angle range of the gradient fit [deg]
};

// The flap sections of one blade.
struct flapinp_all_type {
    int nflapsec = 0;                          // number of flap sections
    farray<flapinp_sec_type, 1> flapinp_sec;   // (1:nflapsec)
};

namespace model_ateflap_inp_mod {

// The flap sections of the last model translation; none before the first.
extern std::shared_ptr<flapinp_all_type> aero_flapinp_all;

// Sets up the flap sections from the flap input of the aerodynamic model:
// their number, angle ranges and fitted gradients, with its log lines.
void init_atef_inp(const dsateflap_input_type* flap_input, flapinp_all_type& flaps);

}  // namespace model_ateflap_inp_mod
