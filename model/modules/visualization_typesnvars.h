// Records of the visualisation file kept with the structure's bodies.
#pragma once

#include "utils/utils/farray.h"

// Eigenmode frames of one body for the visualisation file: per mode, per
// animation step of one cycle and per element, six values at each of the
// element's two end points.
struct visualization_body_type {
    farray<double, 3> structure_eigenmodes;  // modes of the structure's bodies
    farray<double, 3> system_eigenmodes;     // modes of the whole system
};
