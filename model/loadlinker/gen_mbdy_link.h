// Load linker records as the load objects see them: a load point with its
// place on the main body, the structure's motion there and its load, and
// the link of a set of load points to a main body; the links of the rotor
// blades and hubs. The load linker completes them with its own fields.
#pragma once

#include "model/modules/body_typesnvars.h"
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

// Frame record of a load object, or the hub record of a rotor.
struct base_link_type {
    mat33 tbase{};    // global axes to the object's axes
    mat33 tbase_t{};  // its transpose
    vec3 xbase{};     // global position of the frame origin (m)
    vec3 vbase{};     // global velocity of the frame origin (m/s)
    vec3 obase{};     // angular velocity, object axes (rad/s)
};

// One link between a set of load points and a main body.
struct genlink_type {
    base_link_type* baselink = nullptr;  // the owner's frame record
    farray<double, 1> totfrc;            // total force and moment (6), made on demand
};

// Where a rotor's hub sits on the structure.
struct hublink_type {
    base_link_type* hld = nullptr;  // the rotor's hub record
    int hubnode = 0;                // node of the shaft body; 0: its last node
    body_type* shaft = nullptr;     // the body that carries the hub
    int hubvec = 0;                 // signed shaft frame axis along the rotor axis, +-1 to +-3
};
using hub_link_type = hublink_type;

// The link of one rotor's blades and hub to the structure.
struct rotor_link_type {
    farray<genlink_type, 1> bladelinks;  // one per blade, in blade order
    hublink_type hublink;
};

namespace gen_mbdy_link {
extern farray<rotor_link_type, 1> rotorslink;  // one per rotor, in rotor order
}  // namespace gen_mbdy_link
