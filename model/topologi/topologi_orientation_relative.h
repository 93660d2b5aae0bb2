// Relative orientations: a child main body or external system placed relative
// to a node of a mother main body. The rotation conventions are those of the
// base orientations, except that Euler parameters are taken as written.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/modules/body_typesnvars.h"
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

// Places what hangs on the placed mother body mb: scans entries 1..nori_rel
// in order for unused ones whose mother node lies on mb; places every such
// external-system child up to the first such body child, which it places
// (rotation, position, velocity, acceleration, angular velocity and Euler
// parameter rates from the mother's frame state), returns in b with found
// true, and stops. Applied entries are marked used. found is false when no
// body child was placed; b is then unchanged.
void getnupdate_newbodychild_from_relative_orientation(farray<topologi_typesnvars::ori_rel_input_type, 1>& list,
                                                       int nori_rel, body_type* mb, body_type*& b, bool& found);

// Euler parameter rates 1/2 T2EULERDOT(e) w of a frame with Euler parameters
// e turning with the angular velocity w given in its own axes.
utils::vec4 eulerdot_of(const utils::vec4& e, const vec3& w);

}  // namespace topologi_orientation_relative
