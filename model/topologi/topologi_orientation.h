// Reader of the orientation sub-block of the structure block: it hands each
// base and relative entry to its reader and appends it to its list.
#pragma once

#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_orientation {

// Reads the sub-block from the line after its "begin" line through its "end"
// line, appending to the lists of the record. An unknown line ends the run.
void orientation_input(masterfile_type*& masterfile, topologi_typesnvars::orientation_input_type& orientation);

// One node of the tree of placed bodies: the body, its parent and its
// children in the order in which they were placed.
struct ori_tree_node_type {
    std::vector<ori_tree_node_type> child;
    int nchild = 0;
    body_type* body = nullptr;
    ori_tree_node_type* mother = nullptr;  // none at the root
};

// Positions all bodies and external systems: each base orientation places
// its body in the global frame, then a depth-first walk places, through the
// relative orientations, what hangs on each placed body. Finally every
// relative orientation left unused is reported. A base main body without a
// body ends the run with "*** ERROR *** Base node not defined - error!".
void update_body_posnorientation(topologi_typesnvars::orientation_input_type& o_input);

// Appends a child node for the body to the node mother.
void add_child(ori_tree_node_type& mother, body_type* body);

// The next child body of mb from the relative orientations (found true), when
// there are relative orientations; otherwise b and found stay as they are.
void getnupdate_newbodychild_from_orientation(topologi_typesnvars::orientation_input_type& o_input, body_type* mb,
                                              body_type*& b, bool& found);

// One error line per relative orientation that has not been applied.
void check_for_unused_orientations(const topologi_typesnvars::orientation_input_type& o_input);

}  // namespace topologi_orientation
