// The multibody structure as one record: its bodies and the constraints that
// join them. Code that is not handed the record reaches it through gpstrc.
#pragma once

#include "farray.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/constraint_typesnvars.h"

// Modal results of an eigenanalysis, one entry per mode; absent until an
// eigenanalysis creates them.
struct eigen_modes_type {
    farray<double, 1> frequency;
    farray<double, 1> damping;
};

// A distributed load on the structure. The structure never holds one: the
// list exists so that the residual can refuse any entry.
struct distload_type {};

struct structur_type {
    int nbody = 0;                      // bodies in use, body(1 .. nbody)
    int ncstr = 0;                      // constraints in use, cstr(1 .. ncstr)
    int ndistload = 0;                  // entries of distload
    farray<body_type, 1> body;          // owned by the record; absent in a new record
    farray<constraint_type, 1> cstr;    // owned by the record; absent in a new record
    farray<distload_type, 1> distload;  // made only by structur_initialise; always empty
    eigen_modes_type structure_modes;   // eigenanalysis of the structure
    eigen_modes_type system_modes;      // eigenanalysis of the whole system
};
using structure_type = structur_type;

namespace structure_typesnvars {
// The structure of the run; unset until the model driver points it at its record.
extern structur_type* gpstrc;
// Points written along each beam element to the animation file.
extern int animationpoints;
// Unit of the open animation file; 0 until the file is opened.
extern int fid_animation;
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace structure_typesnvars
