// External systems: blocks of extra degrees of freedom whose dynamics a user
// library computes, joined to the bodies through constraints. The record
// holds, so far, what the constraints read and write of a system: its
// degree-of-freedom count, its states, a work vector and the constraint
// forces on its states.
#pragma once

#include "utils/utils/farray.h"

struct esys_type {
    int ndof = 0;                  // nr + nq, the length of every state vector
    farray<double, 1> wrkndof;     // work vector of the coupled Newton step
    farray<double, 1> qall;        // states
    farray<double, 1> gres;        // constraint forces on the states
};

namespace esys {
// All external systems of the run, numbered from 1; nesys in use.
extern farray<esys_type, 1> esyss;
extern int nesys;
}  // namespace esys
