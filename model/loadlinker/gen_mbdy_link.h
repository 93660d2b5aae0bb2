// Links of the load objects (rotor blades and hubs, drag, hydrodynamic and
// soil elements) to the bodies of their main bodies.
#pragma once

#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

// Frame record of a load object, or the hub record of a rotor.
struct base_link_type;

// One link between a load object and a main body.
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
