// Jet-wake tower shadow of towers that follow a main body.
#pragma once

#include "utils/utils/farray.h"

// One tower of the model.
struct jet2_tower_type {
    double time_last = 0.0;  // simulation time of the last refresh of the tower geometry (s)
};

namespace windturb_tshadow_jet2 {

void tshadow_jet2_calc(const vec3& pos_g, const vec3& wsp_g, jet2_tower_type& tower, vec3& fact);
void tshadow_jet2_init(jet2_tower_type& tower);

}  // namespace windturb_tshadow_jet2
