// Translation of the aeroelastic model into the analysis model.
#pragma once

#include <string_view>

namespace model_translator_mod {

// Builds the analysis model in model_data and system_data from the
// aeroelastic model and the current operational points. On failure it logs
// its message and sets quenmarglobals::error_flag.
void tarvik2_model_translation();
// True after a translation that stopped on an error: its stages leave the
// analysis model built in part (substructures, points or matrices missing).
// False at start and after a translation that completed.
extern bool translation_failed;
// Whether the analyses may run on the analysis model: false after the last
// translation stopped on an error, with an error line saying that `what`
// (e.g. "the steady state") cannot be computed for that reason and the
// error flag set; the translation's own error line comes before it.
bool analysis_model_ready(std::string_view what);
// Releases the analysis matrices of the last translation (the per-point
// matrix records and the aerodynamic, steady-force and bearing matrices)
// and forgets the Rayleigh damping, so that the model can be translated
// again for another number of points. Arrays that do not exist are left
// as they are.
void deallocate_matrices();
// True while model_data::pi_pitch_controller holds its scheduling
// coefficients in working units (1/rad, 1/rad^2): set by the translation that
// converts the coefficients as the analysis block gives them (degrees) and by
// the controller tuning that stores its own, so that a later translation
// leaves them as they are. False at start and before a model is read
// (initialization_mod::initialize_vars).
extern bool pitch_controller_in_working_units;
// Gives the translated analysis model its storage: per operational point the
// motion matrices, load vector and element derivative arrays of every
// substructure, body and element (with the element derivatives computed),
// the base derivatives of the rotating substructures, the structural
// matrices of every point and the steady-force, aerodynamic and bearing
// matrices of the linear system, all at their final sizes.
void allocate_matrices();
// Releases the analysis model: the substructures with everything they hold,
// the global DOF records and the bearing outputs, moment-vector outputs,
// state outputs, bearing inputs and external-system force inputs. The
// force and moment inputs and the force-vector outputs, the structural and
// system matrices and all counts stay as they are. A model that was built
// only in part, or not at all, is released as far as it exists.
void deallocate_model();

}  // namespace model_translator_mod
