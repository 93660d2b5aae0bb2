// Potential-flow tower shadow of towers that follow a main body.
#pragma once

#include "utils/utils/farray.h"

// One tower of the model.
struct pot2_tower_type {
    double time_last = 0.0;  // simulation time of the last refresh of the tower geometry (s)
};

namespace windturb_tshadow_pot2 {

void tshadow_pot2_calc(const vec3& pos_g, const vec3& wsp_g, pot2_tower_type& tower, vec3& fact);
void tshadow_pot2_init(pot2_tower_type& tower);

}  // namespace windturb_tshadow_pot2
