// Entry points of the aeroelastic model: reading one model file and
// initialising the model read from it.
#pragma once

#include <string_view>

namespace multibodyproto {

// Prepares the global run record, logs which model file is opened and from
// which folder, and has the master reader read every block of the file.
void readinput(std::string_view filename);

// Initialises the model read before: structure, integration coefficients
// and topology, then aerodynamics, wind, user libraries, load links, outputs
// and solver. Sets quenmarglobals::error_flag when it cannot.
void initialize();

}  // namespace multibodyproto
