// Hydrodynamic output channels: the sensor lines of the "hydro" group of an
// output block and their values at every output step: water surface, water
// particle velocity and acceleration, dynamic pressure, the loads of a
// section of a hydro element, and the total force and moment of the hydro
// elements.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/hydroload/hydroload_typesnvars.h"

namespace hydroload_output {

// The value record of a water channel without data: "empty", "empty", blank unit, 0.
extern output_value_type ov_empty;

// One output line whose first word is "hydro": appends its 1, 3 or 6
// channels, or logs the line and leaves the object as it was.
void hydro_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values (and, while blank, descriptions, names and units) of the "hydro"
// channels of the object, each handed to the output unless excluded.
void hydro_calc_output(std::string_view action, output_type& object);

// The section of the element nearest to the radius (curve length), 1 to the
// element's section count.
int getnearestsecnumber_hy(const hydro_element_type& element, double radius);

}  // namespace hydroload_output
