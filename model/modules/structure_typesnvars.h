// The multibody structure as one record: its bodies and the constraints that
// join them. Code that is not handed the record reaches it through gpstrc.
#pragma once

#include "farray.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/constraint_typesnvars.h"

struct structur_type {
    int nbody = 0;                      // bodies in use, body(1 .. nbody)
    int ncstr = 0;                      // constraints in use, cstr(1 .. ncstr)
    farray<body_type, 1> body;          // owned by the record; absent in a new record
    farray<constraint_type, 1> cstr;    // owned by the record; absent in a new record
};
using structure_type = structur_type;

namespace structure_typesnvars {
// The structure of the run; unset until the model driver points it at its record.
extern structur_type* gpstrc;
}  // namespace structure_typesnvars
