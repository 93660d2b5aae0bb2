// The one hydrodynamic object of a model: the water and the hydrodynamic
// elements. Absent (null) in a model without a hydro block.
#pragma once

#include <memory>

#include "model/hydroload/hydroload_element_types.h"
#include "model/hydroload/hydroload_water.h"
#include "utils/utils/farray.h"

struct hydro_object_type {
    int nelm = 0;
    farray<hydro_element_type, 1> elm;     // elm(1..nelm), in file order
    water_properties_type water;
};

namespace hydroload_typesnvars {
// The hydrodynamic object; null without hydrodynamic input.
extern std::shared_ptr<hydro_object_type> hydro_object;
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace hydroload_typesnvars
