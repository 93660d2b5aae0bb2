// Node-to-node joints (fix1): a node of one main body clamped to a node of
// another (or the same) main body, in position and rotation, as they stand at
// set-up. The split of a main body joins its consecutive bodies with them.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

// One node-to-node joint, as read from a fix1 block or as added by the split
// of a main body at the junction of two of its bodies.
struct ctr_fix1_input_type {
    std::string mbdy1_name;    // main body of the first node
    std::string mbdy2_name;    // main body of the second node
    int node1 = 0;             // main-body node of the first node
    int node2 = 0;             // main-body node of the second node
    int next_body1 = 0;        // at a node shared by two bodies: 0 the earlier body's last node, else the later body's first
    int next_body2 = 0;        // the same choice for the second node
    double disable_at = -1.0;  // time from which the joint is off; negative: not used
    double enable_at = -1.0;   // time from which the joint is on; negative: not used
};

namespace topologi_constraint_fix1 {

// Reads one fix1 block up to its "end" line into the record.
void constraint_fix1_input(masterfile_type*& masterfile, ctr_fix1_input_type& fix1);

// Appends one default record, keeping the earlier ones in order; the caller
// adds one to the count and fills the record.
void inc_constraint_fix1(farray<ctr_fix1_input_type, 1>& list);

// Four constraints per record 1..count, in order: the position (type 4), then
// the rotation locks (type 6) of the axis pairs x-y, x-z and y-z of the first
// body's frame.
void constraint_fix1_init(structur_type& structure, const farray<ctr_fix1_input_type, 1>& list, int count);

}  // namespace topologi_constraint_fix1
