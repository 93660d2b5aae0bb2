// Near-wake induction of a rotor with swept blades.
#pragma once

#include <cstddef>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

// The fit of the seven influence coefficients of the first two trailed-vortex
// layers over the sweep ratio and the radial distance: five tables of
// 5 x 6 x 7 values, (k, j, i) with k fastest, k the coefficient of the inner
// polynomial (k = 1 the fourth power), j that of the outer one (j = 1 the
// fifth power), i the coefficient produced.
using inf_coeff_table_type = fixed_array<double, 5, 6, 7>;

// A data set of the five fit tables, in the order: axial region 1, axial
// region -1, axial region -2, tangential region 1, tangential regions -1 and
// -2. A value that the set does not hold is marked missing; the model can
// only be set up from a complete set.
struct inf_coeff_data_type {
    fixed_array<inf_coeff_table_type, 5> table{};
    fixed_array<fixed_array<bool, 5, 6, 7>, 5> given{};
    bool complete() const;
    int missing() const;
};

// The swept-blade near-wake state of one rotor. Counts: nb blades, n BEM
// points per blade, n_cp = n - 2 control points (control point i at BEM
// point i + 1), n_tp = n - 1 trailing points. Arrays over trailed vorticity
// are indexed (trailing point, control point, blade), a last index of extent
// 2 is the velocity component (1 axial, 2 tangential); positions lead with
// their x, y, z in the rotor polar frame. Each array is one flat buffer,
// first index fastest; the index helpers below give the offsets that the
// workers of the near-wake iteration use.
struct nearwake_sweep_state_type {
    farray<double, 1> akima_x_r_break;      // (n) spline of the quarter-chord line over radius
    farray<double, 1> akima_y_r_break;
    farray<double, 1> akima_z_r_break;
    farray<double, 2> akima_x_r_coef;       // (4, n)
    farray<double, 2> akima_y_r_coef;
    farray<double, 2> akima_z_r_coef;
    farray<double, 2> rbemfac;              // (n, nb) weight of a BEM point between two control points
    farray<double, 2> bemvfac;              // (n_tp, nb) weight of a trailing point between two BEM points
    farray<int, 2> rbemint;                 // (n, nb)
    farray<int, 2> bemvint;                 // (n_tp, nb)
    farray<double, 2> r_bem;                // (n, nb) radius of each BEM point (m)
    farray<double, 2> r_cp;                 // (n_cp, nb)
    farray<double, 2> r_tp;                 // (n_tp, nb)
    farray<double, 2> psi_cp;               // (n_cp, nb) azimuth (rad)
    farray<double, 2> psi_tp;               // (n_tp, nb)
    farray<double, 2> psi_bem;              // (n, nb)
    farray<double, 3> pos_rp_14c_bem;       // (3, n, nb) quarter-chord point (m)
    farray<double, 3> pos_rp_14c_tp;        // (3, n_tp, nb)
    farray<double, 3> pos_rp_34c_bem;       // (3, n, nb) three-quarter-chord point (m)
    farray<double, 2> gammael;              // (0:n_tp, nb) bound circulation, ends held at zero (m2/s)
    farray<double, 2> ang_tilt_local;       // (n_tp, nb) local tilt angle (rad)
    farray<double, 2> cos_tilt_local;       // (n_tp, nb)
    farray<double, 2> sin_tilt_local;       // (n_tp, nb)
    farray<double, 3> w;                    // (n_cp, nb, 2) accepted near-wake induced velocity (m/s)
    farray<double, 3> w_lasttime;           // w of the previous time step
    farray<double, 3> w_iter;               // w of the running iteration
    farray<double, 3> fac_x;                // (n_tp, n_cp, nb) input factor of the first decay term
    farray<double, 3> fac_y;                // the same for the second
    farray<double, 3> phi_ip;               // (n_tp, n_cp, nb) decay-angle scale
    farray<double, 3> phi_ss;
    farray<double, 3> phi_ii_ip;
    farray<double, 3> w_bound_fac_matrix_x; // (n_cp, n_cp, nb) bound-vortex induction per unit circulation
    farray<double, 3> w_bound_fac_matrix_y;
    farray<double, 3> w_bound_fac_matrix_z;
    farray<double, 3> w_bound_rp_save;      // (3, n_cp, nb) velocity of the curved bound vortex
    farray<double, 3> d_x;                  // (n_tp, n_cp, nb) amplitude of the first decay term
    farray<double, 3> d_y;                  // amplitude of the second
    farray<double, 3> phii_convcorr;        // (n_tp, n_cp, nb) decay-angle scale with the convection correction
    farray<double, 3> phiii_phii_ratio_convcorr;
    farray<double, 4> a_ary_7_matrix_ax;    // (7, n_tp, n_cp, nb) axial influence coefficients
    farray<double, 4> a_ary_7_matrix_tan;   // tangential ones
    farray<double, 4> xw;                   // (n_tp, n_cp, nb, 2) accepted state of the first decay term
    farray<double, 4> xw_iter;
    farray<double, 4> yw;                   // accepted state of the second decay term
    farray<double, 4> yw_iter;
    farray<double, 4> xw_dec;               // xw decayed over one step
    farray<double, 4> yw_dec;
    farray<double, 2> chord_bem;            // (n, nb) (m)
    farray<double, 2> chord_cp;             // (n_cp, nb)
    farray<double, 2> xc;                   // (n_cp, nb) lag states of the bound circulation
    farray<double, 2> xc_iter;
    farray<double, 2> yc;
    farray<double, 2> yc_iter;
    farray<double, 2> zc;
    farray<double, 2> zc_iter;
    farray<double, 2> gammaelsteady;        // (0:n_tp, nb) quasi-steady circulation of the previous step
    farray<double, 2> gammaelsteady_iter;
    farray<double, 2> beta;                 // (n_tp, nb) angle the wake travels in one step (rad)
    inf_coeff_table_type inf_coeff_mat_ax_reg1{};
    inf_coeff_table_type inf_coeff_mat_ax_regm1{};
    inf_coeff_table_type inf_coeff_mat_ax_regm2{};
    inf_coeff_table_type inf_coeff_mat_tan_reg1{};
    inf_coeff_table_type inf_coeff_mat_tan_regm{};
    double relax_safety = 0.0;
    double relax_factor = 0.0;
    double decay_a1 = 1.359;
    double decay_b1 = 1.0;
    double decay_a2 = 0.359;
    double decay_b2 = 4.0;
    bool relax_recalc = false;
    bool tip_changed = false;
    int n_cp = 0;
    int n_tp = 0;
    farray<int, 3> hr_region;               // (n_tp, n_cp, nb) region of the pair: 1, -1 or -2
    int nw_iter_min = 500;
    int nw_iter_max = 0;
    double nw_iter_mean = 0.0;
    farray<double, 1> r_tip;                // (nb) tip radius (m)
    farray<double, 1> r_tip_old;            // r_tip at the last geometry set-up
    farray<double, 1> x_rp_tip;             // (nb) tip x in the rotor polar frame (m)
    farray<double, 1> x_rp_tip_old;
    bool geometry_set = false;              // the geometry was set up at least once
};

namespace aeroload_induction_nearwake_sweep {

// Offsets into the flat buffers, counted from the first element (all
// indices as in the record: k trailing point, i control point, b blade,
// c component, all from 1; the circulation's k from 0).
inline std::size_t at_tb(int k, int b, int ntp) {
    return static_cast<std::size_t>((k - 1) + (b - 1) * ntp);
}
inline std::size_t at_tpb(int k, int i, int b, int ntp, int ncp) {
    return static_cast<std::size_t>((k - 1) + ntp * ((i - 1) + ncp * (b - 1)));
}
inline std::size_t at_tpbc(int k, int i, int b, int c, int ntp, int ncp, int nb) {
    return static_cast<std::size_t>((k - 1) + ntp * ((i - 1) + ncp * ((b - 1) + nb * (c - 1))));
}
inline std::size_t at_pbc(int i, int b, int c, int ncp, int nb) {
    return static_cast<std::size_t>((i - 1) + ncp * ((b - 1) + nb * (c - 1)));
}
inline std::size_t at_gamma(int k, int b, int ntp) { return static_cast<std::size_t>(k + (ntp + 1) * (b - 1)); }

// The fit tables of this build: the values known so far, the others missing.
const inf_coeff_data_type& inf_coeff_data();

// Creates the rotor's swept-blade near-wake state, sized from its BEM state,
// with the fit tables of this build; the model is refused (the run stops)
// while those tables are incomplete.
void get_induction_nearwake_sweep_init(rotor_type& rotor);
// The same from a given data set of fit tables.
void get_induction_nearwake_sweep_init(rotor_type& rotor, const inf_coeff_data_type& data);
// Advances the swept-blade near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_sweep_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

// Decay of the states over one step and the input factors of the first
// decay term: beta (n_tp, nb), phii_convcorr, d_x and fac_x (n_tp, n_cp, nb),
// xw and xw_dec (n_tp, n_cp, nb, 2).
void cal_xw_dec_facx(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phii_convcorr,
                     const double* d_x, const double* xw, double* xw_dec, double* fac_x);
// The same with the second decay term, four times as fast.
void cal_xw_yw_dec_facxy(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phii_convcorr,
                         const double* d_x, const double* d_y, const double* xw, const double* yw, double* xw_dec,
                         double* yw_dec, double* fac_x, double* fac_y);
// Relaxes w_iter (n_cp, nb, 2) towards w in place and gives the largest
// squared change of the axial component; not a number when a change is none.
void cal_resmax(int nblades, int ncontrol, double relax_factor, const double* w, double* w_iter, double& resmax);
// Velocity of the curved bound vortex at every control point:
// w_bound_rp_save (3, n_cp, nb) from the factor matrices (n_cp, n_cp, nb)
// and gammael (0:n_tp, nb).
void cal_w_bound_3d(int nblades, int ntrailed, int ncontrol, const double* w_bound_fac_matrix_x,
                    const double* w_bound_fac_matrix_y, const double* w_bound_fac_matrix_z, const double* gammael,
                    double* w_bound_rp_save);
// The seven influence coefficients a_ary(1..7) of one fit table at the
// radial distance r_dist and the sweep ratio psi_norm.
void cal_first_two_layers_inf_coeff_trans(const double* inf_coeff_mat_tras, double r_dist, double psi_norm,
                                          double* a_ary);
// The relaxation factor of the swept-blade near-wake iteration.
void cal_relax_factor(rotor_type& rotor);

// Stages of the update step. The sections of every blade in the rotor polar
// frame (chord, quarter- and three-quarter-chord points, radius and azimuth),
// the control and trailing points and the maps between them; radii that do
// not increase from root to tip stop the run.
void set_blade_geometry(rotor_type& rotor, nearwake_sweep_state_type& s);
// The near-wake velocity of the control points and the bound vortex onto
// every section's induc_nw_g.
void write_section_induction(rotor_type& rotor, const aeinp_type& aeinp, nearwake_sweep_state_type& s);
// An azimuth difference wrapped into [-pi, pi).
double wrap_azimuth(double dpsi);
// The region of a pair of trailing point and control point (1 outboard, -1
// and -2 inboard) from its relative radial distance e = (r_tp - r_cp) / r_tp
// and azimuth difference dpsi, with the radius variable x and the sweep
// ratio of the fit, the latter limited to [-1, 1] with a warning line.
int classify_pair(double e, double dpsi, double& x, double& sweep);
// Whether a pass of the iteration is its last: residual below 1e-6 (a
// residual that is no number is not) or the 500th pass.
bool pass_converged(double res, int counter);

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
