// Entries of the soil springs that the model driver calls. Without a soil
// object they do nothing.
#pragma once

namespace soil_calls {
void soil_preinit();
void soil_postinit();
// Spring loads of every soil element at its load points; also the load
// function of the numerical added stiffness and damping of the soil links.
void get_soilload();
}  // namespace soil_calls
