// Initialisation and update of the external force elements.
#pragma once

#include "model/modules/force_data.h"

namespace force_class {

// Initialises one force element by its kind.
void force_class_initialise(force_class_type& force);

// Updates every force element in list order at the time; each adds its force
// and moment at its body node to the body's load vector.
void force_class_update_all(double time);

}  // namespace force_class
