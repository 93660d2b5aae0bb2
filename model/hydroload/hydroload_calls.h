// Entries of the hydrodynamic loads that the model driver calls. Without a
// hydrodynamic object they do nothing.
#pragma once

namespace hydroload_calls {
// The water model and every hydrodynamic element.
void hydroload_init();
// Loads of every hydrodynamic element at its load points.
void get_hydroload(bool newstep);
}  // namespace hydroload_calls
