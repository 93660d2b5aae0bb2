// Node-to-node position joints closed over a time (fix4): node 2 starts at
// its set-up offset from node 1, the offset shrinks along a cosine ramp and
// is gone from the ramp time on; the relative rotation stays free.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_fix4_input_type {
    std::string mbdy1_name;
    std::string mbdy2_name;
    int node1 = 0;
    int node2 = 0;
    double time = 2.0;         // ramp time (s)
    int next_body1 = 0;        // junction choice of node 1 (nothing sets it)
    int next_body2 = 0;
    double disable_at = -1.0;
    double enable_at = -1.0;
};

namespace topologi_constraint_fix4 {

void constraint_fix4_input(masterfile_type*& masterfile, ctr_fix4_input_type& fix4);
void inc_constraint_fix4(farray<ctr_fix4_input_type, 1>& list);
// One type-4 constraint per record, with the ramp time.
void constraint_fix4_init(structur_type& structure, const farray<ctr_fix4_input_type, 1>& list, int count);

}  // namespace topologi_constraint_fix4
