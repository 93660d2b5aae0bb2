// Load linker records as the load objects see them: a load point with its
// place on the main body, the structure's motion there and its load, and
// the link of a set of load points to a main body. The load linker
// completes them with its own fields.
#pragma once

#include "utils/utils/farray.h"

struct load_point_type {
    vec3 pos_mbdy{};      // position on the main body's centre line, main-body frame (m)
    mat33 tmat_mbdy{};    // orientation of the centre line there
    mat33 tmat_mbdy_t{};  // its transpose
    double s = 0.0;       // distance along the body from the first point (m)
    mat33 tmat_gl{};      // point-to-global orientation
    mat33 tmat_gl_t{};    // its transpose
    vec3 pos_gl{};        // global position (m)
    vec3 vel_gl{};        // global velocity (m/s)
    vec3 acc_gl{};        // global acceleration (m/s2)
    vec3 force{};         // load per unit length, point frame (N/m)
    vec3 moment{};        // moment per unit length, point frame (Nm/m)
};

// One link between a set of load points and a main body.
struct genlink_type {};
