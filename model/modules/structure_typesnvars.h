// The multibody structure as one record: its bodies. Code that is not handed
// the record reaches it through gpstrc.
#pragma once

#include "farray.h"
#include "model/modules/body_typesnvars.h"

struct structur_type {
    int nbody = 0;                  // bodies in use, body(1 .. nbody)
    farray<body_type, 1> body;      // owned by the record; absent in a new record
};
using structure_type = structur_type;

namespace structure_typesnvars {
// The structure of the run; unset until the model driver points it at its record.
extern structur_type* gpstrc;
}  // namespace structure_typesnvars
