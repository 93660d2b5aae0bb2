// Near-wake induction of the trailed vorticity of a horizontal-axis rotor,
// on top of the BEM induction.
#pragma once

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// The near-wake state of one rotor. Radial stations of a blade: nb BEM
// points (one per aero section), n_cp = nb - 2 control points at BEM points
// 2..nb - 1 and n_tp = nb - 1 trailing points, the first at BEM point 1, the
// last at BEM point nb. Arrays over pairs are indexed (trailing point,
// control point), then blade, then velocity component (1 axial, 2
// tangential); X and Y name the first and the second exponential decay
// function.
struct nearwake_type {
    farray<double, 1> rbemfac;             // (nb) factor of BEM point j in its control-point interval
    farray<double, 1> bemvfac;             // (n_tp) factor of trailing point k in its BEM-point interval
    farray<int, 1> rbemint;                // (nb) upper index of that control-point interval
    farray<int, 1> bemvint;                // (n_tp) lower index of that BEM-point interval
    farray<double, 1> r_cp;                // (n_cp) radius of each control point (m)
    farray<double, 1> r_tp;                // (n_tp) radius of each trailing point (m)
    farray<double, 1> r_bem;               // (nb) radius of each BEM point (m)
    farray<double, 2> gammael;             // (0:n_tp, B) bound circulation, ends held at zero (m2/s)
    farray<double, 2> ang_tilt_local;      // (n_tp, B) local tilt angle of the inflow (rad)
    farray<double, 2> cos_tilt_local;      // (n_tp, B) its cosine, signed by the rotation sense
    farray<double, 2> sin_tilt_local;      // (n_tp, B) its sine
    farray<double, 3> w;                   // (n_cp, B, 2) near-wake induced velocity (m/s)
    farray<double, 3> w_lasttime;          // w at the end of the last completed time step
    farray<double, 3> w_iter;              // w of the current pass
    farray<double, 3> fac_x;               // (n_tp, n_cp, B) input factor of the first decay function
    farray<double, 3> fac_y;               // the same for the second
    farray<double, 3> convcorr;            // (n_tp, n_cp, B) convection correction
    farray<double, 4> xw;                  // (n_tp, n_cp, B, 2) first decay state at the start of the step
    farray<double, 4> xw_iter;             // its iterate
    farray<double, 4> yw;                  // second decay state at the start of the step
    farray<double, 4> yw_iter;             // its iterate
    farray<double, 4> xw_dec;              // xw decayed over the step
    farray<double, 4> yw_dec;              // yw decayed over the step
    farray<double, 2> phi;                 // (n_tp, n_cp) decay angle (rad)
    farray<double, 2> phi_straight;        // (n_tp, n_cp) decay coefficient of a straight vortex
    farray<double, 2> xc;                  // (n_cp, B) first lag state of the circulation
    farray<double, 2> xc_iter;
    farray<double, 2> yc;                  // second lag state
    farray<double, 2> yc_iter;
    farray<double, 2> zc;                  // third lag state
    farray<double, 2> zc_iter;
    farray<double, 2> d_x;                 // (n_tp, n_cp) amplitude of the first decay function
    farray<double, 2> d_y;                 // amplitude of the second
    farray<double, 2> gammaelsteady;       // (0:n_tp, B) quasi-steady circulation of the last step
    farray<double, 2> gammaelsteady_iter;  // its iterate
    farray<double, 2> beta;                // (n_tp, B) angle the wake travels in one time step (rad)
    farray<double, 3> a_hr;                // (4, n_tp, n_cp) coefficients of the convection weight
    fixed_array<double, 4, 5> a_pos{};     // fit of a_hr for a trailing point at or outboard of the control point
    fixed_array<double, 4, 5> a_neg{};     // fit of a_hr for a trailing point inboard of it
    double relax_safety_factor = 0.0;
    double r_rotor_last = 0.0;             // rotor radius at the last geometry refresh (m)
    double relax_factor = 0.0;             // weight of the previous pass in the relaxation
    bool relax_recalc = false;             // recompute the relaxation factor at the next step
    int n_cp = 0;
    int n_tp = 0;
    int iter_min = 500;
    int iter_max = 0;
    double iter_sum = 0.0;
    bool geometry_set = false;             // the geometry was built at least once
};

namespace aeroload_induction_nearwake {

// Working vectors of the update: the inflow at the inner and the outer BEM
// point of a trailing point's interval, and one section's near-wake velocity
// in the polar frame. The update must not run for two rotors at once.
extern vec3 vl_inner;
extern vec3 vl_outer;
extern vec3 vec3_temp;

// Reads the nearwake_method sub-block into the near-wake options of aeinp.
void get_induction_nearwake_input(masterfile_type*& masterfile, aeinp_type& aeinp);

// Creates the rotor's near-wake state, sized from its BEM state, and sets
// the far-wake coupling factor of every BEM point to 0.8.
void get_induction_nearwake_init(rotor_type& rotor);
// Advances the near wake by one time step and writes induc_nw_g of every section.
void get_induction_nearwake_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep);

// The geometry refresh: radii of the BEM, control and trailing points, the
// maps between them and the decay parameters of every pair.
void refresh_geometry(rotor_type& rotor, const aeinp_type& aeinp);
// The maps between the BEM points and the control and trailing points, from
// the radii r_bem, r_cp and r_tp of the state: bemvint/bemvfac place each
// trailing point between two BEM points, rbemint/rbemfac each BEM point
// between two control points (extrapolated beyond the first and the last).
void set_interpolation_maps(nearwake_type& nw, int nb);
// The polar-frame inflow vrel_rp of every section.
void set_section_inflow(rotor_type& rotor);
// Angle step, tilt and convection correction of every blade from the
// sections' polar-frame inflow.
void set_pass_geometry(rotor_type& rotor);
// Bound circulation and its lag states of every blade and control point.
void calc_circulation(rotor_type& rotor, const aeinp_type& aeinp);
// The near-wake velocity w of the control points onto every section's induc_nw_g.
void write_section_induction(rotor_type& rotor, const aeinp_type& aeinp);
// The relaxation factor of the near-wake iteration.
void cal_relax_factor(rotor_type& rotor);
// The iteration report of an update step in the log: with nw_log_output 1,
// one line per step (log_nsteps 1) or a statistics line at the end of each
// log interval from the smallest and largest pass count and the sum of the
// pass counts of the interval, which are then reset; after the iteration
// limit, the three limit lines with the relaxation safety factor and the
// relaxation factor.
void log_iteration_report(int nw_log_output, double kfw1, int passes, int& iter_min, int& iter_max, double& iter_sum);
void log_iteration_limit(double relax_safety, double relax_factor);
// Mean over a reduced time step ds (distance in half chords) of the
// three-term step response of the circulation lag, 0 for ds -> 0, 1 for
// long steps.
double mean_lag_response(double ds);

// Decay of the states over one time step and the input factors, one
// exponential decay function. Counts B, n_tp, n_cp; arrays as the
// near-wake state holds them, first index fastest: beta (n_tp, B), phi and
// d_x (n_tp, n_cp), convcorr and fac_x (n_tp, n_cp, B), xw and xw_dec
// (n_tp, n_cp, B, 2).
void cal_xw_dec_facx(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phi,
                     const double* convcorr, const double* d_x, const double* xw, double* xw_dec,
                     double* fac_x);
// The same with the second decay function, four times as fast.
void cal_xw_yw_dec_facxy(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phi,
                         const double* convcorr, const double* d_x, const double* d_y, const double* xw,
                         const double* yw, double* xw_dec, double* yw_dec, double* fac_x, double* fac_y);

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
