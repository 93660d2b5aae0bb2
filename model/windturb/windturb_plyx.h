// Plyx-format turbulence box: look-up, initialisation and closing.
#pragma once

#include "utils/utils/farray.h"

namespace windturb_plyx {

void get_turb_plyx(const vec3& posm, vec3& turb);
void turb_plyx_init();
void close_turb_plyx();

}  // namespace windturb_plyx
