// The visualisation file of a simulation (HDF5): the time window and the
// initial geometry of the bodies, blades and external systems; their
// positions and orientations at every output step of the window, buffered in
// memory and written once at its end; the frequencies, damping and animated
// shapes of the modes of the eigenanalyses.
//
// The file is created once; every later procedure opens it again by name,
// adds to the groups the header made and closes it.
#pragma once

#include <string_view>

#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/structure_typesnvars.h"

namespace visualization {

// Rows of every time buffer of the window, the rows stored so far, and
// whether the buffers have been written (one window per run).
extern int rows;
extern int row;
extern bool saved;

// Sizes the buffers of the window, the beam and outline data of the bodies,
// and creates the file with its version attribute.
void init_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

// Writes the header and initial data into the visualisation file and stores
// the initial state as the first row when the window holds it.
void structure_visualization(structur_type& structure, farray<rotor_link_type, 1>& rotorslink);

// Stores one time step of the structure's states in the visualisation
// buffers, when the time lies in the window. A step beyond the buffers or
// after the save stores nothing (one warning).
void structure_visualization_write(structur_type& structure);

// Writes the buffered time steps to the visualisation file and releases the
// buffers; a second call does nothing.
void structure_visualization_save(structur_type& structure);

// Writes the eigenmodes of the kind name ("structure" or "system") of the
// structure, its bodies and external systems into the visualisation file and
// releases the bodies' mode frames of that kind.
void eigenmode_visualization(structur_type& structure, std::string_view name);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace visualization
