// The external force elements of the structure: the registry in input order
// and the elements of each kind. Every list grows by ten records when it is
// full; the lists never shrink.
#pragma once

#include "model/modules/force_types.h"
#include "utils/utils/farray.h"

namespace force_data {
extern int nforce_classs;
extern farray<force_class_type, 1> force_classs;  // force_classs(1..nforce_classs)
extern int nforce_bases;
extern farray<force_base_type, 1> force_bases;    // base elements, force_bases(1..nforce_bases)
extern int nforce_dlls;
extern farray<force_dll_type, 1> force_dlls;      // library elements, force_dlls(1..nforce_dlls)
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace force_data
