// Start values of the run settings, set once after the log is opened and
// before the model file is read.
#pragma once

namespace initialization_mod {

// Derives the unit factors of `constants` from constants::pi, then gives the
// run settings of system_data, model_data, result_data and filehandling_mod
// their start values, and tells the model translation that the pitch
// controller's scheduling coefficients are yet to be converted.
void initialize_vars();

}  // namespace initialization_mod
