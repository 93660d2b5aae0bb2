// Near-wake induction of the trailed vorticity of a horizontal-axis rotor,
// on top of the BEM induction.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

struct nearwake_state_type {};

namespace aeroload_induction_nearwake {

// Creates the rotor's near-wake state, sized from its BEM state.
void get_induction_nearwake_init(rotor_type& rotor);
// Advances the near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

// The decay-function solvers: one pass of the near-wake iteration for all
// blades of a rotor. The counts come first (blades B, trailed vortices T,
// sections P); each array argument is the start of the caller's storage,
// laid out first index fastest: gammael(0:T, B), cos_tilt_local and
// sin_tilt_local (T, B), fac_x and fac_y (T, P, B), the states xw_dec,
// yw_dec, xw_iter, yw_iter (T, P, B, 2) and w_iter (P, B, 2), the last index
// the component (1 axial, 2 tangential). The axial members read and write
// the axial plane (the first T*P*B, resp. P*B values) alone. The new states
// and the induced velocities are overwritten, never read.

// One exponential decay function, axial component.
void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter);

// One exponential decay function, axial and tangential components.
void cal_w_iter_1exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, double* xw_iter,
                            double* w_iter);

// Two exponential decay functions, axial component.
void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter);

// Two exponential decay functions, axial and tangential components.
void cal_w_iter_2exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, const double* yw_dec,
                            const double* fac_y, double* xw_iter, double* yw_iter, double* w_iter);

namespace detail {
// The one pass behind every decay-function solver, of the straight and the
// swept blade alike. The tangential component is formed when sin_tilt_local
// is given, the second decay function when yw_dec, fac_y and yw_iter are
// given, and the new tangential vorticity is weighted by the
// convection-correction ratio (T, P, B) when ratio is given; each of these
// is null otherwise. Shapes and storage as for the solvers above.
void cal_w_iter_pass(int nblades, int ntrailed, int nsections, const double* gammael,
                     const double* cos_tilt_local, const double* sin_tilt_local,
                     const double* xw_dec, const double* fac_x, const double* yw_dec,
                     const double* fac_y, const double* ratio, double* xw_iter, double* yw_iter,
                     double* w_iter);
}  // namespace detail

}  // namespace aeroload_induction_nearwake
