// The hydrodynamic elements: one line of hydrodynamic sections along a main
// body, read from a hydro_element sub-block, placed on the main body's
// centre line with its coefficients and cross-section geometry, and loaded at
// every evaluation by Morison inertia and drag on the relative motion of
// water and section, rotation lift, torsional friction, buoyancy, dynamic
// wave pressure and axial damping and added mass.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/hydroload/hydroload_typesnvars.h"

namespace hydroload_element {

// Appends one element with default values.
void hydroelement_add(hydro_object_type& object);
// Reads one hydro_element sub-block into element.
void hydroelement_input(masterfile_type*& masterfile, hydro_element_type& element);
// The element's sections on its main body: places, frames, path length,
// coefficients and geometry from the table, point values. Input that cannot
// give sections stops the run naming the element.
void hydroelement_init(hydro_element_type& element);
// Loads of every section at the present state of structure and water.
void hydroelement_getload(hydro_element_type& element, hydro_object_type& object, bool first);
// The same in still water, without dynamic pressure.
void hydroelement_getload_ini(hydro_element_type& element, hydro_object_type& object);

}  // namespace hydroload_element
