// Superelements: reduced substructures built at a given time of a simulation.
#pragma once

#include "model/modules/esys.h"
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

// Writes to unit the rows of one external system in a listing of a vector:
// its ndof values, taken from vec at positions first .. first + ndof - 1,
// six to a row after 45 blank columns, each row closed by two blanks and the
// system's name in 256 columns; the last row is filled with blank fields.
void superelement_write_esys_rows(int unit, const esys_type& es, const farray<double, 1>& vec, int first);

}  // namespace superelement
