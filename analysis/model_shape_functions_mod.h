// Shape functions of the two-node beam elements of the analysis model: the
// six section motions (translations x, y, z and rotations about x, y, z) at a
// relative position xi of the element (0 first node, 1 second node) from the
// nine element degrees of freedom (rotations of the first node, translations
// and rotations of the second node).
#pragma once

#include "COMMON_LIB/analysis_model_types.h"
#include "utils/utils/farray.h"

namespace model_shape_functions_mod {

using mat69 = fixed_array<double, 6, 9>;

// Transformation of the section motion on the element axis to the motion of
// the shear centre: the identity with (1,6) = -y_sc and (2,6) = +x_sc.
mat66 tsb_fcn(const element_data_type& elem);

// Shape functions with bending about the element axis (dispatch as for
// nsb_shape_fcn).
mat69 n_shape_fcn(const element_data_type& elem, double xi);
// Derivatives along the element axis z = xi L of the two shape-function
// matrices (dispatch as for nsb_shape_fcn).
mat69 n_dshape_dz_fcn(const element_data_type& elem, double xi);
mat69 nsb_dshape_dz_fcn(const element_data_type& elem, double xi);
mat69 n_dshape_dz_fcn_ucpl(const element_data_type& elem, double xi);
mat69 nsb_dshape_dz_fcn_ucpl(const element_data_type& elem, double xi);
mat69 n_dshape_dz_fcn_cpl(const element_data_type& elem, double xi);

// Shape functions with bending interpolated on the shear-centre axis:
// beam model 0 the uncoupled Timoshenko functions, 1 those of the fully
// populated section; any other beam model logs a warning and takes the
// uncoupled ones.
mat69 nsb_shape_fcn(const element_data_type& elem, double xi);
// Uncoupled Timoshenko functions with the twist coupled into bending through
// the shear-centre offsets.
mat69 nsb_shape_fcn_ucpl(const element_data_type& elem, double xi);
// Uncoupled Timoshenko functions about the element axis.
mat69 n_shape_fcn_ucpl(const element_data_type& elem, double xi);
// Polynomial functions of an element with a fully populated section stiffness.
mat69 n_shape_fcn_cpl(const element_data_type& elem, double xi);

}  // namespace model_shape_functions_mod
