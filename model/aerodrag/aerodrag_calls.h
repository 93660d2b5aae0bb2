// The aerodynamic drag elements of the model: their block, initialisation and loads.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace aerodrag_calls {

// Reads one drag block (the file positioned after its opening line) up to its end line.
void aerodrag_input(masterfile_type*& masterfile);
void aerodrag_init();
void get_aerodragload(bool new_wind);
void get_aerodragload_ini();

}  // namespace aerodrag_calls
