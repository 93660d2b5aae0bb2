// Near-wake induction of a rotor with swept blades.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"

struct nearwake_sweep_state_type {};

namespace aeroload_induction_nearwake_sweep {

// Creates the rotor's swept-blade near-wake state, sized from its BEM state.
void get_induction_nearwake_sweep_init(rotor_type& rotor);
// Advances the swept-blade near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_sweep_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

// The decay-function solvers of the swept blade: one pass of the near-wake
// iteration for all blades of a rotor, with the counts, shapes and storage
// of the straight-blade solvers (aeroload_induction_nearwake.h). In the
// tangential members the new tangential vorticity is weighted by the
// convection-correction ratio phiii_phii_ratio_convcorr (T, P, B), the last
// argument; the axial component carries no such weight.

// One exponential decay function, axial component.
void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter);

// Two exponential decay functions, axial component.
void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter);

// Two exponential decay functions, axial and tangential components.
void cal_w_iter_2exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, const double* yw_dec,
                            const double* fac_y, double* xw_iter, double* yw_iter, double* w_iter,
                            const double* phiii_phii_ratio_convcorr);

// One exponential decay function, axial and tangential components.
void cal_w_iter_1exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, double* xw_iter,
                            double* w_iter, const double* phiii_phii_ratio_convcorr);

}  // namespace aeroload_induction_nearwake_sweep
