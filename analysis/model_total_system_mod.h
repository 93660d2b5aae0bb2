// The linear system of the whole turbine at one operational point: its
// dimensions and its matrices (structural, aerodynamic, input and output,
// first-order open-loop and, with the controller, closed-loop).
#pragma once

namespace model_total_system_mod {

// Dimensions of the open-loop system (and of the controller and closed-loop
// systems when the controller is included) for the point system_data::inow.
void setup_total_system_dims(int nphis_modal, int nds, int ndi);
// Builds the linear system of operational state iop; no_aero skips the
// aerodynamic matrices, no_io the input and output matrices. A failure sets
// model_reduction_mod::model_red_error.
void setup_total_system_matrices_3b(int iop, int nphis_modal, int ndofs_modal, int nds, int ndi, bool no_aero,
                                    bool no_io);

}  // namespace model_total_system_mod
