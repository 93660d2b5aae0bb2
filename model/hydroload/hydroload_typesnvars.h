// Records of the hydrodynamic loads as the load linker and the model driver
// see them: the hydrodynamic elements with their load points. No block of
// this build creates the object, so it stays absent.
#pragma once

#include <memory>
#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

struct hydro_element_type {
    std::string mbdy_name;                 // main body that carries the element
    farray<aero_section_type, 1> sec;      // load points along the element
    base_link_type link_data;              // frame of the element, kept by the load linker
    bool update_states = false;            // the motion is brought to the load points at every evaluation
};

struct hydro_object_type {
    double mwl = 0.0;                      // mean water level (m)
    double mudlevel = 0.0;                 // mud level (m)
    int nelm = 0;
    farray<hydro_element_type, 1> elm;     // elm(1..nelm)
};

namespace hydroload_typesnvars {
// The hydrodynamic elements; null without hydrodynamic input.
extern std::shared_ptr<hydro_object_type> hydro_object;
}  // namespace hydroload_typesnvars
