// Records of the visualisation file kept with the structure's bodies and the
// aerodynamic blades.
#pragma once

#include "utils/utils/farray.h"

// Visualisation arrays of one body or one blade.
//
// Time buffers, one row per stored step of the visualisation window, in
// single precision: the position (3) and Euler parameters (4) of the body
// frame or the blade root; three translations per node after the first
// (body: nodes 2 to n+1; blade: sections 2 to the last, relative to the
// first section); four Euler parameters per node (body: every node; blade:
// every section).
//
// Eigenmode frames: per mode, per animation step of one cycle and per
// element, six values at each of the element's two end points.
struct visualization_body_type {
    farray<float, 2> body_positions;
    farray<float, 2> body_orientations;
    farray<float, 2> node_displacements;
    farray<float, 2> node_orientations;
    farray<double, 3> system_eigenmodes;     // modes of the whole system
    farray<double, 3> structure_eigenmodes;  // modes of the structure's bodies
};
