// Records of the soil springs as the load linker and the model driver see
// them: the soil elements with their load points. No block of this build
// creates the object, so it stays absent.
#pragma once

#include <memory>
#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

struct soil_element_type {
    std::string mbdy_name;                 // main body that carries the element
    farray<aero_section_type, 1> sec;      // load points along the element
    base_link_type link_data;              // frame of the element, kept by the load linker
};

struct soil_object_type {
    int nelm = 0;
    farray<soil_element_type, 1> elm;      // elm(1..nelm)
};

namespace soil_typesnvars {
// The soil elements; null without soil input.
extern std::shared_ptr<soil_object_type> soil_object;
}  // namespace soil_typesnvars
