// Bodies clamped to the ground (fix0): the body that carries the first node
// of a main body keeps the position and rotation of its frame at set-up.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_fix0_input_type {
    std::string mbdy_name;     // main body clamped
    double disable_at = -1.0;  // time from which the clamp is off; negative: not used
    double enable_at = -1.0;   // time from which the clamp is on; negative: not used
};

namespace topologi_constraint_fix0 {

// Reads one fix0 block up to its "end" line into the record.
void constraint_fix0_input(masterfile_type*& masterfile, ctr_fix0_input_type& fix0);
// Appends one default record, keeping the earlier ones in order.
void inc_constraint_fix0(farray<ctr_fix0_input_type, 1>& list);
// One type-3 constraint per record 1..count, in order.
void constraint_fix0_init(structur_type& structure, const farray<ctr_fix0_input_type, 1>& list, int count);

}  // namespace topologi_constraint_fix0
