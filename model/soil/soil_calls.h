// Entries of the soil springs that the model driver calls. Without a soil
// object they do nothing.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace soil_calls {
// Reads one soil block (the file positioned after its opening line) up to its
// end line; several blocks add to one list of soil elements.
void soil_input(masterfile_type*& masterfile);
void soil_preinit();
void soil_postinit();
// Spring loads of every soil element at its load points; also the load
// function of the numerical added stiffness and damping of the soil links.
void get_soilload();
// Lumped initial soil stiffness into the added stiffness of the foundation
// bodies; each element once.
void soil_update_added_stiff();
}  // namespace soil_calls
