// Stall (separated-flow) noise of a blade section: an empirical wall-pressure
// field behind the separation point, scattered by the airfoil edges and
// integrated along the chord with an empirical chordwise coherence. Model
// frame: x along the chord, y along the span, z normal to the chord plane.
// Chordwise tables come in twins: the plain table at the points xtab, the
// twin (name ending in 1) at the interval midpoints xtab1, for Simpson's rule.
#pragma once

#include <span>

#include "utils/utils/farray.h"

namespace stall_noise_model {

// Requested and allocated sizes of the tables.
extern int nxt_in_stall_noise_model;  // chordwise points asked for (110 at start)
extern int nk2_in_stall_noise_model;  // spanwise wavenumbers asked for (121 at start)
extern int nxtab, nk2;
extern int nw_alloc, nxt_alloc, nk2_alloc;
// True between calls; false during a spectrum call on tables it found.
extern bool local_alloc_in_stall_noise_model;
// One-shot request of separation damping for the next spectrum call, and
// the damping switch of the current call.
extern bool ldamp_in_stall_noise_model;
extern bool ldamp;
// Weights of the high and the low Reynolds-number regime.
extern double ihr_regime, ilr_regime;
extern double pival;
// Low- and high-frequency convective amplification of the current call.
extern fixed_array<double, 2> cvampl_lhf_in_stall;

// Work tables (see the note at the top of the file).
extern farray<double, 1> xtab, xtab1, lcx_tab, lcx_tab1, sdp_tab, sdp_tab1, spp_tab, spp_tab1;
extern farray<double, 1> x1rtab, x1rtab1, x1itab, x1itab1, frcvd, frcvd1, ficvd, ficvd1;
extern farray<double, 1> frtab, frtab1, fitab, fitab1, g2tab, g2tab1, stlx, stlx1;
extern farray<double, 1> rtab, rtab1, itab, itab1;
extern farray<double, 1> sppwall, edgecor, k2tab, xntab;

// ---- Tables and point distributions -----------------------------------------------------

// Creates the tables for nw frequencies, nxt chordwise points (more than 50)
// and nk2 spanwise wavenumbers (made odd); tables that exist already end the run.
void stall_noise_alloc(int nw, int nxt, int nk2);
// Frees the tables and puts the requested sizes back to 110 and 121.
void stall_noise_dealloc();
// nxt chordwise points from 0 to chord, fine behind the separation point.
void distribute_xtab(double chord, double xsep, int nxt, farray<double, 1>& x);
// x(i) = x0 + (x1 - x0) (t + (ratio - 1) t^2) / ratio, t = (i - 1)/(n - 1).
void quadratic_distribute(int n, double x0, double x1, farray<double, 1>& x, double ratio);

// ---- Wall pressure and separation ---------------------------------------------------------

void calc_reyn_regime(double reyn, double& wh, double& wl);
// Index of the first point more than a thousandth of the chord behind xsep.
void loc_xsep1_in_stall(double chord, double xsep, int npts, const farray<double, 1>& xpos, int& ixsep);
// Chordwise correlation length [m] at the points.
void lcorx_stall_model(double chord, double reyn, double xsep, int npts, const farray<double, 1>& xpos,
                       farray<double, 1>& lx);
// End of the damped zone behind the separation point, index and location.
void loc_xsep2_in_stall(double chord, double xsep, int ixsep, int npts, const farray<double, 1>& xpos,
                        const farray<double, 1>& lx, int& ixsepdp, double& xsepdp);
void sepdp_stall_model(double chord, double xsep, int ixsep, double xsepdp, int ixsepdp, int npts,
                       const farray<double, 1>& xpos, farray<double, 1>& sep_damp);
// Wall-pressure spectrum [Pa^2 s] at the points for the angular frequency omega_s.
void sppwall_stall_model(double omega_s, double chord, double dspan, double uflow, double reyn, double xsep, int npts,
                         const farray<double, 1>& xpos, const farray<double, 1>& lx,
                         const farray<double, 1>& sep_damp, farray<double, 1>& spp);

// ---- Coherence ------------------------------------------------------------------------------

double coherence_ngam1(double st, double xi, double reyn);
double coherence_ngam2(double st, double eta);
double phigam2(double st, double lx, double chord, double ky);
void stall_model_intky(double st, double lx, double chord, double fac, double ky, double& res);
double integrated_gam2(double st, double fac);
double phigam1(double st, double kxl);
void stall_model_intkx(double st, double lx, double third, double kx, double fifth, double& res);
double integrated_gam1(double st);
double sinc2_nfct(double x);

// ---- Edge scattering and the chordwise integration --------------------------------------------

// Response of the airfoil edges at x [m from the leading edge] to a convected
// wall-pressure wave.
void calc_edge_scatter(double w, double q, double k2, double b, double u, double uc, double m, double x,
                       double& fr, double& fi);
// Incident-wave factor between x and the trailing edge.
void calc_incident_wavecvdamp(int flag, double k, double c, double x, double& fr, double& fi);
// Simpson's rule with the midpoint values rtab1, itab1 (xtab1 not read).
void integrate_chord_cx(int npts, const farray<double, 1>& xt, const farray<double, 1>& rt,
                        const farray<double, 1>& it, const farray<double, 1>& xt1, const farray<double, 1>& rt1,
                        const farray<double, 1>& it1, double& res_r, double& res_i);

// Far-field stall-noise spectrum of the section at the observer, one value
// per angular frequency; noisemod 0 (coherent chord) or 1 (partially coherent).
void stall_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                          double chord, double dspan, double xsep, double uinf_x, double uinf_y, double uinf_z,
                          double vsec_x, double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl);

}  // namespace stall_noise_model
