// Rotor aerodynamics initialisation, and the quasi-steady rotor loads that
// the wake model asks for.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_calls2 {

// Builds the blades and sections of one rotor from its aero input: section
// count and places on the blade centre lines, profile data, orientation and
// aerodynamic reference point, the rotor radius, the induction and noise
// set-up. Input the rotor cannot be built from ends the run with a message
// naming the rotor or the file.
void aeroload_init(rotor_type& rotor, aeinp_type& aeinp);

// Radius, uniform free wind and the quasi-steady BEM induction of a rotor for
// the global wind vector wsp.
void get_aeroload_quasi(rotor_type& rotor, aeinp_type& aeinp, const vec3& wsp);

}  // namespace aeroload_calls2
