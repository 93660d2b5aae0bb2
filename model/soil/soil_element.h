// One soil element: spring-table interpolation, placing of its sections on
// the foundation body and the soil loads on them.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/soil/soil_typesnvars.h"

namespace soil_element {

// Appends one element with default values.
void soilelement_add(soil_object_type& obj);
// Appends one spring table with default values.
void force_input_add(soil_input_type& input);
// Reads one soil_element sub-block (the file positioned after its opening
// line) into elm, the element just appended.
void soilelement_input(masterfile_type*& masterfile, soil_element_type& elm);
// Reads set input.set of the soil data file input.filename into the last
// spring table of input.fi. Errors of the file end the run.
void read_soil_data(soil_input_type& input);

// Load per unit length of a spring table at depth z and signed deflection x;
// odd in x, 0 outside the depth range and for tables of fewer than two rows
// or deflections.
double interpol_table(double z, double x, const farray<double, 1>& zlist, const farray<double, 1>& ylist,
                      const farray<double, 2>& f, std::string_view method);
// Its slope with respect to the deflection (forward difference).
double interpol_table_d1(double z, double x, const farray<double, 1>& zlist, const farray<double, 1>& ylist,
                         const farray<double, 2>& f, std::string_view method);

// Places the sections equally along the centre line of the main body.
void soilelement_preinit(soil_element_type& elm);
// Stores the set-up state of the sections and the initial spring stiffnesses;
// the load linker must have set the sections' motion.
void soilelement_postinit(soil_element_type& elm);
// Spring and damping loads per unit length of all sections, section frame.
void soilelement_getload(soil_element_type& elm);

}  // namespace soil_element

namespace soil_element {
// Adds the initial stiffness of the lateral and axial springs, lumped at the
// beam nodes, to the added stiffness of the bodies of the element's main
// body; once per element.
void soilelement_update_added_stiff(soil_element_type& elm);
}  // namespace soil_element
