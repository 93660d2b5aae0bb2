// Held position components of a body frame (fix2): for each of the global
// directions x, y, z switched on, the frame origin of the body that carries
// the main body's first node keeps that component of its position at set-up.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_fix2_input_type {
    std::string mbdy_name;
    int mbdy_nodenr = 1;                 // no command sets it: always the first node
    fixed_array<int, 3> dofnr{0, 0, 0};  // switches of x, y, z; held when exactly 1
};

namespace topologi_constraint_fix2 {

void constraint_fix2_input(masterfile_type*& masterfile, ctr_fix2_input_type& fix2);
void inc_constraint_fix2(farray<ctr_fix2_input_type, 1>& list);
// One type-2 constraint per switched-on component, records in order, x, y, z.
void constraint_fix2_init(structur_type& structure, const farray<ctr_fix2_input_type, 1>& list, int count);

}  // namespace topologi_constraint_fix2
