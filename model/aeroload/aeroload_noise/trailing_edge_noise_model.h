// Trailing-edge noise of a blade section: the turbulent boundary layer at the
// trailing edge rebuilt from integral data (law of the wall and wake) or from
// tabulated profiles, its turbulence quantities across the layer, and the
// far-field or wall-pressure spectrum of TNO-type and Amiet-type models, with
// Doppler shift, directivity, convective amplification and serrations.
//
// The model keeps its settings, constants and work tables in this module;
// calls must not overlap. Profile tables hold a quantity at the nx2 wall
// nodes (index 1 nearest the wall) and at the nx2 - 1 midpoints (name ending
// in 1); the combined grid of nex = 2 nx2 - 1 points interleaves them.
#pragma once

#include <set>
#include <string>

#include "utils/utils/farray.h"

namespace trailing_edge_noise_model {

// ---- Table sizes and bookkeeping ---------------------------------------------
extern int nx2, nex, nkl, nk1, nk3;
extern int nw_alloc, nx2_alloc, nex_alloc, nk1_alloc, nk3_alloc, nkl_alloc;
// Sizes used when the spectrum routine must create the tables itself.
extern int nx2_in_te_noise_model, nkl_in_te_noise_model;
// True between calls; false during a call that found the tables created.
extern bool local_alloc_in_te_noise_model;
// Request of the diagnostic output (profile files, log lines), its unit and
// the copies that one call uses.
extern bool lwrt_in_te_noise_model;
extern bool lwte;
extern int iout_in_te_noise_model, iote;
// Tag appended to the names of the diagnostic files (four blanks: none).
extern std::string my_mpi_tag_in_te_noise_model, my_mpi_tag;
// The blade section of the next spectrum, named in its messages (set by the
// caller; empty for a spectrum outside a rotor run).
extern std::string section_in_te_noise_model;
// Bands of the last spectrum that had no finite value and were set to the
// floor of the spectrum (1e-90), by the spectrum routine or the Amiet models.
extern int nfloor_in_te_noise_model;
// The sections and sides whose floored bands have been reported: one warning
// each, not one per call.
extern std::set<std::string> floor_reported_in_te_noise_model;

// ---- Model constants and switches --------------------------------------------
extern double pival;
extern double c4p;             // convection velocity over mean velocity
extern double cap;             // factor of the moving-axis decorrelation width
extern double alpha_pressuct;  // wall-normal velocity variance over kinetic energy
extern double alpha_ekt;       // normalisation of the energy spectrum "F_XI"
extern double beta1c, beta2c, beta3c;  // stretching of the length scale along 1, 2, 3
extern int moving_axis_spct_type;      // 0 frozen turbulence, 1 Gaussian, 2 Lorentzian, 3 exponential
extern int moving_axis_cnst_type;      // 1 constant width, 2 width growing as kl^2
extern double moving_axis_eps;
extern int nrj_spectrum;
extern double xi_min, xi_center, xi_max;
extern double cst_vkga;
extern fixed_array<double, 4> polya_1, polya_2;
extern fixed_array<double, 10> polyga;
extern int i_serration;
extern double h_serration, l_serration;
extern fixed_array<double, 2> direct_lhf;  // directivity: low, high frequencies
extern fixed_array<double, 2> cvampl_lhf;  // convective amplification: low, high

// ---- Angle grid over [0, pi] ---------------------------------------------------
extern fixed_array<double, 49> th0pi, ct0pi, st0pi, ct20pi, st20pi, ct40pi, dtheta0pi;

// ---- Work tables (flags: 0 false, 1 true) -------------------------------------
extern farray<double, 1> k1_tab, k1_tab1, k3_tab, k3_tab1;
extern farray<double, 3> kl_tab, phim_tab, kl_tab1, phim_tab1;
extern farray<int, 2> dokltab;
extern farray<double, 1> x2_tab, x2_tab1;
extern farray<double, 1> u1_x2_tab, shear_x2_tab, u1_x2_tab1, shear_x2_tab1;
extern farray<double, 1> kt_x2_tab, et_x2_tab, kt_x2_tab1, et_x2_tab1;
extern farray<double, 1> kk_x2_tab, nut_x2_tab, kk_x2_tab1, nut_x2_tab1;
extern farray<double, 1> tau_x2_tab, tau_x2_tab1;
extern farray<double, 1> ac_x2_tab, upp_x2_tab, ac_x2_tab1, upp_x2_tab1;
extern farray<double, 1> lint_x2_tab, lint_x2_tab1;
extern farray<double, 2> l2_x2_tab, l2_x2_tab1;
extern farray<double, 1> x2e, u1e, linte, nute;
extern farray<double, 2> l2e;
extern farray<int, 3> intl2e;
extern farray<double, 3> corl2e;

// Creates the work tables for nw frequencies, nx2 wall nodes and nkl
// wavenumber points; tables that exist already end the run.
void te_noise_alloc(int nw, int nx2_in, int nkl_in);
// Frees the work tables that exist and resets the sizes.
void te_noise_dealloc();

// Interleaves a node table (n values) and its midpoint table (n - 1) into a
// combined table of m = 2n - 1 values, and back; another m ends the run.
void tabs_to_t2(int n, const double* tab, const double* tab1, int m, double* t2);
void t2_to_tabs(int m, const double* t2, int n, double* tab, double* tab1);

// Mean velocity, shear and curvature of the log law with Coles' wake at the
// n wall distances x2, from the edge velocity, friction velocity and the
// boundary-layer thickness.
void coles_law(int n, const double* x2, double ue, double utau, double delta, double* u1, double* shear,
               double* upp);
// Mixing-length turbulence at the n points: kinetic energy and dissipation
// (read or rewritten by bldata), eddy viscosity, time scale, Kolmogorov
// wavenumber, integral length and the wall-normal correlation length l2
// (n x nw, point index fastest) at the nw angular frequencies.
void calc_l2u2du2(int n, const double* x2, const double* uy, const double* shear, double* kturb, double* eturb,
                  double delta, double unused1, double unused2, int nw, const double* omega, int bldata, int noisemod,
                  double* nut, double* tau, double* kk, double* lint, double* l2);
// The wall-normal correlation approach of model 9: a notice, then the run ends.
[[noreturn]] void construct_corl2(int n, const double* x2_node, const double* x2_mid, int ne, const double* yy,
                                  const double* l2, double* corl2tab);
// Integral of exp(-((y - y0)/alpha)^2) over the node table by Simpson's rule
// with the midpoints.
double int_corl2(double alpha, double y0, int n, const double* y_tab, const double* y_tab1);

// ---- Wavenumber tables and the model families ---------------------------------
// Moving-axis spreading density of the given shape at the frequency offset x
// (rad/s) and width eps.
double moving_axis_spectrum(int spct_type, double x, double eps);
// Wavenumber points of one direction and wall position refined around the
// moving-axis peak; dokl 0 when the band misses [klmin, klmax].
void distribute_kl1_center_refined(int n, double klmin, double klcen, double klmax, double* kla, int& dokl, int ix2,
                                   int ith, double omega, double uc, double costh, double w, double nut);
void newton_raphson_poly4(double x0, double& root, double tol, const fixed_array<double, 5>& p,
                          const fixed_array<double, 4>& dp, double res_factor, int itmax);
// Spanwise wavenumber grid of frozen turbulence.
void distribute_kl3_center_refined(int n, double klmin, double klcen, double klmax, double* kla, int& dokl,
                                   double omega, double uc, double chord);
// Wavenumber grids and moving-axis values of every combined-grid position for
// one angular frequency.
void calc_kl_phim(double omega, int noisemod, int splsurfp, double chord, int nx, const double* u1, const double* lint,
                  const double* l2, const double* nut);
// Integrand of the TNO wall-pressure spectrum for the points A and B.
double intgd_tno(double omega, int method, int splsurfp, double k1, double k3, double phim, int ia, double x2a,
                 double u1a, double sha, double kta, double linta, double l2a, int ib, double x2b, double u1b,
                 double shb, double ktb, double lintb, double l2b, double cl2ab);
// Normalised energy-spectrum shape of type nrj_spectrum.
double ek_xi(double xi, double c);
// Wavenumber integrals of the integrand: along one direction, over the
// spanwise wavenumber, over the spanwise modes of a serrated edge.
double integrate_kl_tno(double omega, int method, int splsurfp, int ith, double costh, double sinth, int ia,
                        double x2a, double u1a, double sha, double kta, double linta, double l2a, int ib, double x2b,
                        double u1b, double shb, double ktb, double lintb, double l2b, double cl2ab);
double integrate_k3_tno(double omega, int method, int splsurfp, int ia, double x2a, double u1a, double sha, double kta,
                        double linta, double l2a, int ib, double x2b, double u1b, double shb, double ktb, double lintb,
                        double l2b, double cl2ab);
double integrate_n3_tno(double omega, int method, int splsurfp, double k1, double phim, int ia, double x2a, double u1a,
                        double sha, double kta, double linta, double l2a, int ib, double x2b, double u1b, double shb,
                        double ktb, double lintb, double l2b, double cl2ab);
// TNO surface-pressure spectrum of frequency index iw: the wall-normal
// integral of the wavenumber integrals, times 4 rho^2 (and omega/c0 in the
// far field).
double te_noise_surfp_tno(int iw, double omega, int bldata, int noisemod, int splsurfp);
double integrate_yt_tno(int iw, double omega, int method, int splsurfp, int ib, double x2b, double u1b, double shb,
                        double ktb, double lintb, double l2b);
double integrate_th_tno(int iw, double omega, int method, int splsurfp, int ia, double x2a, double u1a, double sha,
                        double kta, double linta, double l2a, int ib, double x2b, double u1b, double shb, double ktb,
                        double lintb, double l2b);
// Complex trailing-edge lift response (main term and leading-edge
// back-scattering) for one frequency and observer direction.
void calc_lift_te(double omega, double k1, double k3, double semichord, double x1obs, double uedge, double uc,
                  double mach, double sigma, double& lift_re, double& lift_im);
// Far-field spectrum of the Amiet-type models 30 and 31 at nw frequencies.
void te_noise_amiet(int nw, const double* omega, double* pres_spctrm, int bldata, int noisemod, int splsurfp,
                    double chord, double dspan, double uedge, double utau, double delta, double x1obs, double x3obs,
                    double x2obs);
double integrate_y_surfp_amiet(int iw, double omega, double k1, double k3, int bldata, int noisemod, int splsurfp);
// Far-field spectrum of the Amiet-type model 51 (radiation function and a
// two-point wall-pressure spectrum of the profile).
void te_noise_amiet_new(int nw, const double* omega, double* pres_spctrm, double chord, double dspan, double u,
                        double x, double z, double y);
double integrate_yt_amiet_new(double omega, double c, double x, double k, double ky, double mach, double beta2,
                              double sigma, double x2, double u1, double s, double kt, double l);
double intgd_amiet_new(double omega, double k1, double ky, double x2p, double u1p, double sp, double ktp, double lp,
                       double x2, double u1, double s, double kt, double l);
double radfun(double k, double k1, double ky, double c, double x, double mach, double sigma, double beta2);
// Linear factor on the spectral density of a serrated trailing edge per
// frequency (Hz), from the boundary-layer thickness over chord, 2h/c, a third
// serration parameter and lambda/2h.
void serration_reduction_factor(double delta_c, double amp_c, double third, double ratio, int nf, const double* frq,
                                double* psdxfact);
void add_tes(double alpha, double amp_c, double third, double ratio, int nf, const double* frq, double* dspl_tes);

// Trailing-edge noise spectrum of one side of one blade section for one
// observer: nw values into pres_spctrm (far field for splsurfp 1, wall
// pressure for 2). Any bad input ends the run.
void te_noise_spectrum(int nw, const double* omega, double* pres_spctrm, int bldata, int noisemod, int splsurfp,
                       int suct_pres_side, int ny, double xtew, const double* yd, const double* uy, const double* kine,
                       const double* epsi, double chord, double dspan, double uinf, double u_edge, int i_serration_in,
                       double h_serration_in, double l_serration_in, double delta, double dstar, double cf_edge,
                       double dpdx_edge, double vsrc_x, double vsrc_y, double vsrc_z, double xobsl, double yobsl,
                       double zobsl);

}  // namespace trailing_edge_noise_model
