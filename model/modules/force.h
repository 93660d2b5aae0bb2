// A node load with a time law: held, random, ramped and held, ramped and
// switched off, or off; given in global or body axes.
#pragma once

#include "model/modules/body_typesnvars.h"

struct force_type {
    int type = 0;                      // 0 held, 1 random, 2 ramp then held, 3 ramp then off, 4 off
    body_type* body = nullptr;         // the loaded body
    int body_node = 0;                 // node on body
    vec3 force{0.0, 0.0, 0.0};         // applied force (N)
    vec3 moment{0.0, 0.0, 0.0};        // applied moment (N m)
    vec3 force_dir{0.0, 0.0, 0.0};     // force vector of the ramps
    vec3 moment_dir{0.0, 0.0, 0.0};    // moment vector of the ramps
    double amplitude = 0.0;            // rate factor of the ramps
    double time_limit = 0.0;           // end of the ramp (s)
    double force_scale = 0.0;
    double moment_scale = 0.0;
    bool global = true;                // force and moment in global axes; false: body axes, turned each call
};

namespace force {

// FORCE and MOMENT at time t by the law; turned into global axes when they
// are given in body axes (law 4 changes nothing).
void force_update_force(force_type& f, double t);
// Adds FORCE and MOMENT at the node to the body's loads.
void force_update(force_type& f);

}  // namespace force
