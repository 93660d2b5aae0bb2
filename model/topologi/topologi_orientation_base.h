// Base orientations: a main body placed in the global frame with its position,
// rotation and initial rotation speed.
//
// Rotations of the input: Euler parameters with the scalar part first; each
// rotation line composes onto the rotation of the lines before it, about the
// axes of the frame as already rotated (A = A(before) * A(line)); angles in
// degrees. Euler angles t1, t2, t3 stand for Rx(t1)*Ry(t2)*Rz(t3); an axis
// (x, y, z) with an angle t for (cos(t/2), sin(t/2)*(x, y, z)), the axis taken
// as given.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_orientation_base {

// Reads one "base" entry, from the line after its "begin" line through its
// "end" line, into the entry (which holds the defaults). An entry without a
// body, a rotation or a position line, or an unknown line, ends the run.
void orientation_base_input(masterfile_type*& masterfile, topologi_typesnvars::ori_base_input_type& entry);

// Appends one default entry; the caller adds one to the count.
void inc_ori_base(farray<topologi_typesnvars::ori_base_input_type, 1>& list);

}  // namespace topologi_orientation_base
