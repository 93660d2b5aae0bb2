// Jet-wake tower shadow.
#pragma once

#include "utils/utils/farray.h"

namespace windturb_tshadow_jet {

void tshadow_jet_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact);

}  // namespace windturb_tshadow_jet
