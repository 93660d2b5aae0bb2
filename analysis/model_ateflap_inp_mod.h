// Flap sections of the analysis model: the trailing-edge flaps of the blade
// as the unsteady aerodynamic model of the analyses sees them, with the
// slopes of lift, drag and moment over the flap angle tabulated against the
// angle of attack.
#pragma once

#include <memory>

#include "utils/utils/farray.h"

struct dsateflap_input_type;
struct flapsecinp_type;

// One flap section with its flap-angle range and fitted gradients.
struct flapinp_sec_type {
    fixed_array<double, 2> beta_range;  // flap-angle range of the gradient fit [deg]
    int naoa = 400;                     // angle-of-attack points of the tables
    farray<double, 1> vect_aoa;         // (1:naoa) angles of attack [rad], ascending
    farray<double, 1> vect_dcldb;       // (1:naoa) slope of cl over the flap angle [1/deg]
    farray<double, 1> vect_dcddb;       // (1:naoa) slope of cd [1/deg]
    farray<double, 1> vect_dcmdb;       // (1:naoa) slope of cm [1/deg]
};

// The flap sections of one blade.
struct flapinp_all_type {
    int nflapsec = 0;                          // number of flap sections
    farray<flapinp_sec_type, 1> flapinp_sec;   // (1:nflapsec)
};

namespace model_ateflap_inp_mod {

// The flap sections of the last model translation; none before the first.
extern std::shared_ptr<flapinp_all_type> aero_flapinp_all;

// Sets up the flap sections from the flap input of the aerodynamic model:
// their number, angle ranges and fitted gradients, with their log lines and,
// when the flap linearisation settings ask for them, one gradient file per
// flap section in the working folder.
void init_atef_inp(const dsateflap_input_type* flap_input, flapinp_all_type& flaps);

// Allocates and fills the gradient tables of one flap section whose
// beta_range and naoa are set, from that flap section's polar table.
void init_atef_lin_coeff(flapinp_sec_type& flap_sec, const flapsecinp_type& flap_table);

// Number of flap angles of the fit over the range lo to hi [deg]: about 1.2
// per degree, at least 2.
int flap_angle_count(double lo, double hi);

// Least-squares straight line y = theta_hat(1) + theta_hat(2) x through the
// n points (x_vect(i), y_vect(i)).
void linear_lsq_fit(int n, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect,
                    fixed_array<double, 2>& theta_hat);

// Writes the gradient tables of a flap section to a formatted file on unit.
void writeout_flap_prof_grad(const flapinp_sec_type& flap_sec, int unit);

// Value of a gradient table (n points over the angle of attack) at the angle
// aoa [rad], wrapped into [-pi, pi).
double intpol_aoa2y(int n, double aoa, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect);

// Straight-line interpolation of y_vect at x, the abscissae taken as equally
// spaced between x_vect(1) and x_vect(n).
double y_intpolvect(int n, double x, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect);

}  // namespace model_ateflap_inp_mod
