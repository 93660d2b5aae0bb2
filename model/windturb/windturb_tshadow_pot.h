// Potential-flow tower shadow.
#pragma once

#include "utils/utils/farray.h"

namespace windturb_tshadow_pot {

void tshadow_pot_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact);

}  // namespace windturb_tshadow_pot
