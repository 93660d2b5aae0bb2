// The aero block of the model file, and the per-evaluation loads of a rotor
// with the free wind over its induction grid.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_calls {

// Reads one aero block (the file positioned after its "begin aero" line) into
// a new aero input record and a new rotor record appended to the two lists.
// Failures are lines in the log; the model file ending inside the block
// ends it with its final check.
void aeroinput(masterfile_type*& masterfile);

// Loads of every section of one rotor at one evaluation of the coupled
// equations; newstep on the first evaluation of a time step, startseq
// switches the start-up ramp on.
void get_aeroload(rotor_type& rotor, aeinp_type& aeinp, bool newstep, bool startseq);

// Free wind over the rotor's induction grid (polar grid or vertical-axis
// discs), sampled only with newstep; vinf the rotor-mean wind in the rotor
// polar frame (BEM), zero without induction state.
void get_rotor_freewind(rotor_type& rotor, vec3& vinf, bool newstep);

// Rotor radius from the blade tips (the last sections' pos_g): for one blade
// the tip's distance from the rotor axis through center_g, else the mean
// distance of the tips from their mean point.
double tip_radius(const rotor_type& rotor);

}  // namespace aeroload_calls
