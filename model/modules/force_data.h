// The external force elements of the structure.
#pragma once

#include "utils/utils/farray.h"

// One external force element.
struct force_class_type {};

namespace force_data {
extern int nforce_classs;
extern farray<force_class_type, 1> force_classs;  // force_classs(1..nforce_classs)
}  // namespace force_data
