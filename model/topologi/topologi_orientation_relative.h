// Relative orientations: a child main body or external system placed relative
// to a node of a mother main body. The rotation conventions are those of the
// base orientations, except that Euler parameters are taken as written.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_orientation_relative {

// Reads one "relative" entry, from the line after its "begin" line through
// its "end" line, into the entry (which holds the defaults). An entry without
// a mother, a child or a rotation line, or an unknown line, ends the run.
void orientation_relative_input(masterfile_type*& masterfile, topologi_typesnvars::ori_rel_input_type& entry);

// Appends one default entry; the caller adds one to the count.
void inc_ori_rel(farray<topologi_typesnvars::ori_rel_input_type, 1>& list);

// One error line for each of entries 1..nori_rel that has not been applied;
// the run goes on.
void check_for_unused_relative_orientations(const farray<topologi_typesnvars::ori_rel_input_type, 1>& list,
                                            int nori_rel);

}  // namespace topologi_orientation_relative
