// One aerodynamic drag element: its sub-block, its sections on the main
// body and their drag loads.
#pragma once

#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aerodrag_element {

// Appends one default element to the object's list.
void aerodragelement_add(aerodrag_object_type& object);
// Reads one aerodrag_element sub-block (the file positioned after its
// opening line) into the element. A second "nsec" line is refused with an
// error line; the end of the model file ends the sub-block with an error line.
void aerodragelement_input(masterfile_type*& masterfile, aerodrag_element_type& element);
// Places the sections on the main body and gives them their coefficient and
// diameter. An element without table rows gets no drag (with a warning).
void aerodragelement_init(aerodrag_element_type& element);
// Drag loads of the sections; the wind is looked up again when new_wind is true.
void aerodragelement_getload(bool new_wind, aerodrag_element_type& element);
// Drag loads without the start-up factor, the wind always looked up.
void aerodragelement_getload_ini(aerodrag_element_type& element);

}  // namespace aerodrag_element
