// Procedures of the multibody structure record.
#pragma once

#include "model/modules/structure_typesnvars.h"

namespace structur {

// Appends one default body record to the structure's bodies, keeping the
// earlier ones, and makes body_typesnvars::bodies view the whole array. The
// records move to new storage: references into the array taken before are
// stale afterwards, while the views a body keeps into its own vectors stay
// valid.
void inc_body_array(structur_type& structure);

}  // namespace structur
