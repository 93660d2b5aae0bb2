// Structural matrices of the analysis model per operational point.
#pragma once

#include <string>

#include "COMMON_LIB/analysis_model_types.h"
#include "utils/utils/farray.h"

namespace model_structural_matrices_mod {

// Sets up mass, damping and stiffness of the three substructures and the
// external systems at point k into system_data::opstate_mat(k); with the
// blade-only switch off it also stores the rotor and drivetrain inertias of
// the point. Sets quenmarglobals::error_flag when it cannot.
void setup_structural_matrices_3b(int& k);

// Element structural damping into tcelas of point iop.
void setup_damping_part(int isub, const element_data_type& elem, const std::string& damp_type, int iop);
// Spectral damping matrix of a body of order n from its mass and elastic
// stiffness blocks and the target logarithmic decrements of its lowest modes.
void spectral_damp(int n, const farray<double, 2>& m, const farray<double, 2>& k, int nmodes,
                   const farray<double, 1>& logds, farray<double, 2>& damp_mat);
// Structural damping reference at operational point 0 and zero speeds.
void init_struct_damp_rayleigh();

}  // namespace model_structural_matrices_mod
