// The visualisation file of a simulation.
#pragma once

#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/structure_typesnvars.h"

namespace visualization {

// Creates the visualisation file and its buffers.
void init_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

// Writes the header and initial data into the visualisation file.
void structure_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

}  // namespace visualization
