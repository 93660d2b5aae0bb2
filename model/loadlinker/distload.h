// Generalised forces of a beam element and its body from a distributed-load
// link: the load function integrated over the stretch with its Gauss rule.
#pragma once

#include "model/loadlinker/distloadlink.h"
#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

namespace distload {

// Adds the stretch's load (global axes) to the body frame entries of QEXTALL
// (force global, moment about the frame origin in frame axes, arms at the
// displaced Gauss points), the consistent nodal loads to the element's node
// entries and load accumulators, and, when totfrc is allocated, the total
// force and moment about the origin of body1 to totfrc.
void distload_update(distloadlink_type& link, farray<double, 1>& totfrc, const body_type& body1);
// Asks for the memory that distload_update of the record reads first (its
// basis values at the points and its element's node entries; the Gauss sums
// of a link's stretches lie in one run read in order), so that a caller can
// start it one record ahead; changes nothing.
void distload_prefetch(const distloadlink_type& link);
// Earlier variant that takes the function values as element-axes loads and
// keeps no totals.
void distload_update_old(distloadlink_type& link);

}  // namespace distload
