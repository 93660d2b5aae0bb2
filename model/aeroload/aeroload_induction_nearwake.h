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

// One pass of the near wake with two exponential decay functions, axial
// component only, for all blades of a rotor. The counts come first (blades
// B, trailed vortices T, calculation points P); each array argument is the
// start of the caller's storage, laid out first index fastest:
// gammael(0:T, B), cos_tilt_local(T, B), xw_dec, fac_x, yw_dec, fac_y,
// xw_iter, yw_iter (T, P, B) and w_iter(P, B). Only the first T*P*B values
// of the states (their axial plane) are read or written.
void cal_w_iter_2exp_ax(int blade_count, int trailed_vortex_count, int point_count,
                        const double* gammael, const double* cos_tilt_local, const double* xw_dec,
                        const double* fac_x, const double* yw_dec, const double* fac_y,
                        double* xw_iter, double* yw_iter, double* w_iter);

// The same pass with the tangential component added: the states are
// (T, P, B, 2) and w_iter (P, B, 2), plane 1 axial and plane 2 tangential;
// sin_tilt_local(T, B) splits the trailed circulation into the tangential
// part.
void cal_w_iter_2exp_ax_tan(int blade_count, int trailed_vortex_count, int point_count,
                            const double* gammael, const double* cos_tilt_local,
                            const double* sin_tilt_local, const double* xw_dec, const double* fac_x,
                            const double* yw_dec, const double* fac_y, double* xw_iter,
                            double* yw_iter, double* w_iter);

}  // namespace aeroload_induction_nearwake
