// Translation of the aeroelastic model into the analysis model.
#pragma once

namespace model_translator_mod {

// Builds the analysis model in model_data and system_data from the
// aeroelastic model and the current operational points. On failure it logs
// its message and sets quenmarglobals::error_flag.
void tarvik2_model_translation();
// Releases the analysis matrices before a translation for new points.
void deallocate_matrices();

}  // namespace model_translator_mod
