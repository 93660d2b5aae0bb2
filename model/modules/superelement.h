// Superelements: reduced substructures built at a given time of a simulation.
#pragma once

#include "utils/utils/farray.h"

namespace superelement {

struct superelement_type {
    bool built = false;   // the superelement has been built
    double init_at = 0.0; // time at which it is built (s)
};

extern int nsuperelement;
extern farray<superelement_type, 1> superelements;  // superelements(1..nsuperelement)

// Builds the superelement once its time has come; nothing when it is built
// already or its time is later.
void superelement_initialise(superelement_type& se, double time);

// Per-step update of a built superelement.
void superelement_update(superelement_type& se);

}  // namespace superelement
