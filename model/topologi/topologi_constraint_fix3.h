// Locked rotations of a body node (fix3): for each global axis switched on,
// the node no longer turns about that axis.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_fix3_input_type {
    std::string mbdy_name;
    int mbdy_nodenr = 1;                 // main-body node locked
    fixed_array<int, 3> dofnr{0, 0, 0};  // switches of the rotations about x, y, z; locked when exactly 1
};

namespace topologi_constraint_fix3 {

void constraint_fix3_input(masterfile_type*& masterfile, ctr_fix3_input_type& fix3);
void inc_constraint_fix3(farray<ctr_fix3_input_type, 1>& list);
// One single-body type-6 constraint per switched-on axis, records in order, x, y, z.
void constraint_fix3_init(structur_type& structure, const farray<ctr_fix3_input_type, 1>& list, int count);

}  // namespace topologi_constraint_fix3
