// Structural matrices of the analysis model per operational point.
#pragma once

namespace model_structural_matrices_mod {

// Sets up mass, damping and stiffness of the three substructures and the
// external systems at point k into system_data::opstate_mat(k); with the
// blade-only switch off it also stores the rotor and drivetrain inertias of
// the point. Sets quenmarglobals::error_flag when it cannot.
void setup_structural_matrices_3b(int& k);

}  // namespace model_structural_matrices_mod
