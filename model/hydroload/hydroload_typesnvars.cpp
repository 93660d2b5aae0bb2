/*
 * Holds the shared hydrodynamic object, null until set and after reset.
 */
#include "model/hydroload/hydroload_typesnvars.h"

namespace hydroload_typesnvars {
std::shared_ptr<hydro_object_type> hydro_object;
void reset_state() {
    hydro_object.reset();
}

}  // namespace hydroload_typesnvars
