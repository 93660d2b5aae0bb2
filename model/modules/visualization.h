// The visualisation file of a simulation.
#pragma once

#include <string_view>

#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/structure_typesnvars.h"

namespace visualization {

// Creates the visualisation file and its buffers.
void init_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

// Writes the header and initial data into the visualisation file.
void structure_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

// Stores one time step of the structure's states in the visualisation buffers.
void structure_visualization_write(structur_type& structure);

// Writes the buffered time steps to the visualisation file.
void structure_visualization_save(structur_type& structure);

// Writes the eigenmodes named name ("structure") of the structure and its
// bodies into the visualisation file.
void eigenmode_visualization(structur_type& structure, std::string_view name);

}  // namespace visualization
