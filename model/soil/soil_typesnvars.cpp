/*
 * Holds the program-wide pointer to the soil elements, null until set and after a reset.
 */
#include "model/soil/soil_typesnvars.h"

namespace soil_typesnvars {
std::shared_ptr<soil_object_type> soil_object;
void reset_state() {
    soil_object.reset();
}

}  // namespace soil_typesnvars
